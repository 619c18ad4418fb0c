/*
 * Shows a modal progress window while an upload worker runs and serves as its UploadWaitView.
 * RunModal resets the controls and then enters the modal loop, during which a 30 ms timer pulls
 * queued updates from the UploadUpdateQueue and applies them through the Set methods; a final
 * Deliver after the loop catches anything posted after the last tick. Only the three buttons end
 * the loop, through Close, which records the pressed button in result_ for RunModal to return.
 * Escape and window-close requests are swallowed.
 */
#include "app/dialogs/upload_waiting_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include "app/main/texts.h"

namespace tb::app {

TUploadWaitingDialog::TUploadWaitingDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("UploadWaitingDialog"));
    setWindowTitle(TrQ("アップロード"));
    // No close command: the buttons decide what happens to the transfer.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("MessageLabel"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar"));
    progress_->setTextVisible(false);
    errorLine_ = new QLabel(this);
    errorLine_->setObjectName(QStringLiteral("ErrorLabel"));
    errorLine_->setStyleSheet(QStringLiteral("color: #c00000"));
    for (QLabel* l : {message_, errorLine_}) {
        // Both labels reserve the width of 28 wide characters and one text line, so text arriving
        // later does not resize the fixed-size dialog.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("あ")) * 28);
        l->setMinimumHeight(l->fontMetrics().height());
    }
    layout->addWidget(message_);
    layout->addWidget(progress_);
    layout->addWidget(errorLine_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OkButton"));
    cancel_ = new QPushButton(TrQ("中止"), this);
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    cancel_->setToolTip(TrQ("転送を正常に終了させます。"));
    force_ = new QPushButton(TrQ("強制終了"), this);
    force_->setObjectName(QStringLiteral("ForceButton"));
    force_->setToolTip(TrQ("転送がフリーズしたときに強制切断します。システムが不安定になるおそれがありますので、必要時以外"
        "は使用しないでください。"));
    for (QPushButton* b : {ok_, cancel_, force_})
        row->addWidget(b);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok_, &QPushButton::clicked, this, [this] { Close(Button::Ok); });
    connect(cancel_, &QPushButton::clicked, this, [this] { Close(Button::Cancel); });
    connect(force_, &QPushButton::clicked, this, [this] { Close(Button::Force); });

    // The worker's updates reach the dialog on this thread.
    poll_ = new QTimer(this);
    poll_->setInterval(30);
    connect(poll_, &QTimer::timeout, this, [this] {
        if (updates_) updates_->Deliver(*this);
    });
}

void TUploadWaitingDialog::SetMessage(const std::string& text) {
    message_->setText(QString::fromStdString(text));
}

void TUploadWaitingDialog::SetErrorLine(const std::string& text) {
    errorLine_->setText(QString::fromStdString(text));
}

void TUploadWaitingDialog::SetProgressRange(int maximum) {
    // A negative maximum is clamped to 0.
    progress_->setRange(0, std::max(0, maximum));
}

void TUploadWaitingDialog::SetProgressPosition(int position) {
    progress_->setValue(position);
}

void TUploadWaitingDialog::SetFinished() {
    // Once the worker has finished, only OK can be pressed, and it becomes the default button and
    // takes focus.
    ok_->setEnabled(true);
    cancel_->setEnabled(false);
    force_->setEnabled(false);
    cancel_->setDefault(false);
    ok_->setDefault(true);
    ok_->setFocus();
}

UploadWaitView::Button TUploadWaitingDialog::RunModal(UploadUpdateQueue& updates) {
    message_->clear();
    errorLine_->clear();
    // A range of 0..0 would show a busy bar: start empty, like a page of files.
    progress_->setRange(0, 100);
    progress_->setValue(0);
    // OK starts disabled until SetFinished, and Cancel is the default, so Enter chooses Cancel
    // while the transfer runs.
    ok_->setEnabled(false);
    ok_->setDefault(false);
    cancel_->setEnabled(true);
    force_->setEnabled(true);
    cancel_->setDefault(true);
    cancel_->setFocus();
    updates_ = &updates;
    // result_ starts as Cancel, and closing_ is cleared so closeEvent refuses window closes until
    // a button goes through Close.
    result_ = Button::Cancel;
    closing_ = false;
    // Delivering once before the loop shows updates that were already queued when the window first
    // appears.
    updates.Deliver(*this);
    poll_->start();
    exec();
    poll_->stop();
    // What came after the last tick (the finish of a worker that was stopped).
    updates.Deliver(*this);
    // With updates_ cleared, the timer lambda's check finds no queue after RunModal returns.
    updates_ = nullptr;
    return result_;
}

void TUploadWaitingDialog::Close(Button button) {
    // Close(Ok) is ignored while OK is still disabled.
    if (button == Button::Ok && !ok_->isEnabled()) return;
    result_ = button;
    closing_ = true;
    // Only OK yields Accepted; the caller gets the exact button from result_ through RunModal
    // rather than from the exec code.
    QDialog::done(button == Button::Ok ? QDialog::Accepted : QDialog::Rejected);
}

void TUploadWaitingDialog::reject() {
    // Escape does not close the dialog; only its buttons do.
}

void TUploadWaitingDialog::closeEvent(QCloseEvent* event) {
    // Close requests from the window system are ignored unless Close has set closing_.
    if (!closing_) event->ignore();
}

}  // namespace tb::app
