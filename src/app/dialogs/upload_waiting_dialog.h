// TUploadWaitingDialog: "アップロード", shown while the upload worker runs.
// It has no close button; only OK (once the worker ended), "中止" and
// "強制終了" close it.
#pragma once

#include <QDialog>

#include "publish/ftp_upload.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tb::app {

class TUploadWaitingDialog : public QDialog, public UploadWaitView {
    Q_OBJECT
  public:
    explicit TUploadWaitingDialog(QWidget* parent = nullptr);

    void SetMessage(const std::string& text) override;
    void SetErrorLine(const std::string& text) override;
    void SetProgressRange(int maximum) override;
    void SetProgressPosition(int position) override;
    void SetFinished() override;
    Button RunModal(UploadUpdateQueue& updates) override;

    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* ForceButton() const { return force_; }

    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Close(Button button);

    QLabel* message_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* force_ = nullptr;
    QTimer* poll_ = nullptr;
    UploadUpdateQueue* updates_ = nullptr;
    Button result_ = Button::Cancel;
    bool closing_ = false;
};

}  // namespace tb::app
