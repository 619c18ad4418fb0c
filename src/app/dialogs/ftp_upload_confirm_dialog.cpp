/*
 * Offers an upload right after a page export. The account texts and base directories come from the
 * request, not from the settings. Ask keeps a copy of the base directories so the combo handler
 * can refill the directory box when the account changes. On "はい" it returns the chosen index and
 * the typed directory; on any other close it returns nothing.
 */
#include "app/dialogs/ftp_upload_confirm_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/dialogs/tab_chain.h"
#include "app/main/texts.h"

namespace tb::app {

TFtpUploadConfirmDialog::TFtpUploadConfirmDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FtpUploadConfirmDialog"));
    setWindowTitle(TrQ("FTPアップロードの確認"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(TrQ("HTMLファイルの作成は完了しました。"), this));
    layout->addWidget(new QLabel(TrQ("続けてサーバーへアップロードすることができます。"), this));
    auto* form = new QFormLayout;
    hostBox_ = new QComboBox(this);
    hostBox_->setObjectName(QStringLiteral("HostBox"));
    targetDirBox_ = new QLineEdit(this);
    targetDirBox_->setObjectName(QStringLiteral("TargetDirBox"));
    form->addRow(TrQ("FTPアカウント"), hostBox_);
    form->addRow(TrQ("転送先ディレクトリ"), targetDirBox_);
    layout->addLayout(form);
    auto* question = new QLabel(
        TrQ("上の転送先にアップロードしますか？（あらかじめFTPの設定が必要です）"), this);
    question->setWordWrap(true);
    layout->addWidget(question);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    yes_ = new QPushButton(TrQ("はい"), this);
    yes_->setObjectName(QStringLiteral("YesButton"));
    no_ = new QPushButton(TrQ("いいえ"), this);
    no_->setObjectName(QStringLiteral("NoButton"));
    row->addWidget(yes_);
    row->addWidget(no_);
    layout->addLayout(row);
    connect(yes_, &QPushButton::clicked, this, &QDialog::accept);
    connect(no_, &QPushButton::clicked, this, &QDialog::reject);
    // The index is checked against baseDirs_, because the account texts and the directories arrive
    // as separate lists in the request.
    connect(hostBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && static_cast<std::size_t>(i) < baseDirs_.size())
            targetDirBox_->setText(QString::fromStdString(baseDirs_[static_cast<std::size_t>(i)]));
    });
    TabChain({hostBox_, targetDirBox_, yes_, no_});
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("あ")) * 30);
}

std::optional<UploadChoice> TFtpUploadConfirmDialog::Ask(const UploadConfirmRequest& request) {
    // Copied before the combo is filled, because the change handler reads baseDirs_.
    baseDirs_ = request.baseDirs;
    {
        const QSignalBlocker block(hostBox_);
        hostBox_->clear();
        for (const std::string& t : request.accountTexts)
            hostBox_->addItem(QString::fromStdString(t));
        // The index is set while signals are blocked, so the handler does not fire; the directory
        // box is filled explicitly just below.
        hostBox_->setCurrentIndex(request.selectedSlot);
    }
    const auto slot = static_cast<std::size_t>(request.selectedSlot);
    // An out-of-range slot, for example 7 with five directories, leaves the box empty. The size_t
    // cast also makes a negative slot fail the check.
    targetDirBox_->setText(slot < baseDirs_.size() ? QString::fromStdString(baseDirs_[slot]) : QString());
    // "いいえ" is the default: Enter alone does not start a transfer.
    yes_->setDefault(false);
    no_->setDefault(true);
    no_->setFocus();
    if (exec() != QDialog::Accepted) return std::nullopt;
    // The directory is returned as typed, whether or not the user edited it.
    return UploadChoice{hostBox_->currentIndex(), targetDirBox_->text().toStdString()};
}

}  // namespace tb::app
