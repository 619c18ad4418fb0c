/*
 * Asks which exported HTML page to upload, through which FTP account and into which directory. The
 * account list and the start account are read from AppSettings each time Ask runs. Picking an
 * account fills the directory box with that account's BaseDir. OK is held back until
 * CheckUploadRequest accepts the file, the account and the directory. Only then does Ask return
 * the request and save the chosen slot as DefaultHost.
 */
#include "app/dialogs/ftp_file_upload_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/dialogs/tab_chain.h"

#include "platform/ui.h"
#include "app/main/texts.h"

namespace tb::app {

TFtpFileUploadDialog::TFtpFileUploadDialog(AppSettings& settings, UserInterface& ui, QWidget* parent)
    : QDialog(parent), settings_(settings), ui_(ui) {
    setObjectName(QStringLiteral("FtpFileUploadDialog"));
    setWindowTitle(TrQ("FTPアップロード"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    htmlFileBox_ = new QLineEdit(this);
    htmlFileBox_->setObjectName(QStringLiteral("HtmlFileBox"));
    auto* browse = new QPushButton(TrQ("参照..."), this);
    browse->setObjectName(QStringLiteral("BrowseButton"));
    browse->setAutoDefault(false);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(htmlFileBox_, 1);
    fileRow->addWidget(browse);
    form->addRow(TrQ("HTMLファイル"), fileRow);
    hostBox_ = new QComboBox(this);
    hostBox_->setObjectName(QStringLiteral("HostBox"));
    form->addRow(TrQ("FTPアカウント"), hostBox_);
    targetDirBox_ = new QLineEdit(this);
    targetDirBox_->setObjectName(QStringLiteral("TargetDirBox"));
    form->addRow(TrQ("転送先ディレクトリ"), targetDirBox_);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    buttons->addButton(TrQ("キャンセル"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelButton"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &TFtpFileUploadDialog::Browse);
    // The bounds check keeps the index inside FtpAccounts, and the -1 of an emptied box is
    // ignored. Picking an account overwrites any directory typed before.
    connect(hostBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && i < kFtpAccountCount)
            targetDirBox_->setText(
                QString::fromStdString(settings_.FtpAccounts[static_cast<std::size_t>(i)].BaseDir));
    });
    TabChain({htmlFileBox_, browse, hostBox_, targetDirBox_, ok});
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("あ")) * 32);
}

std::optional<TFtpFileUploadDialog::Request> TFtpFileUploadDialog::Ask() {
    {
        // Signals are blocked while the list is refilled, so clear and addItem do not write into
        // the directory box. The directory is set explicitly below.
        const QSignalBlocker block(hostBox_);
        hostBox_->clear();
        for (const std::string& t : FtpAccountListTexts(settings_.FtpAccounts))
            hostBox_->addItem(QString::fromStdString(t));
    }
    // The explicit setText after setCurrentIndex is needed. If the refill has already left index 0
    // current and the slot is also 0, setCurrentIndex changes nothing and no signal fills the
    // directory.
    const int slot = ValidAccountSlot(settings_.DefaultHost);
    hostBox_->setCurrentIndex(slot);
    targetDirBox_->setText(
        QString::fromStdString(settings_.FtpAccounts[static_cast<std::size_t>(slot)].BaseDir));
    htmlFileBox_->setFocus();
    if (exec() != QDialog::Accepted) return std::nullopt;
    // The slot is the combo's current index, which accept has already checked through
    // CheckUploadRequest.
    Request r{htmlFileBox_->text().toStdString(), hostBox_->currentIndex(),
              targetDirBox_->text().toStdString()};
    // DefaultHost is updated only on OK, so a cancelled dialog keeps the earlier account.
    settings_.DefaultHost = r.slot;
    return r;
}

void TFtpFileUploadDialog::accept() {
    // The index goes through ValidAccountSlot before it is used to index FtpAccounts.
    const int slot = ValidAccountSlot(hostBox_->currentIndex());
    if (!CheckUploadRequest(htmlFileBox_->text().toStdString(),
                            settings_.FtpAccounts[static_cast<std::size_t>(slot)],
                            targetDirBox_->text().toStdString(), ui_))
        return;
    QDialog::accept();
}

void TFtpFileUploadDialog::Browse() {
    // Only the first returned file is used. An empty result, such as a cancelled file dialog,
    // leaves the box as it was.
    const std::vector<std::string> files = ui_.AskOpenFiles(UploadPageDialogRequest(settings_));
    if (!files.empty()) htmlFileBox_->setText(QString::fromStdString(files.front()));
}

}  // namespace tb::app
