// TFtpAccountDialog: "FTPの設定", the five FTP accounts edited as a copy.
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "publish/ftp_upload.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace tb::app {

class TFtpAccountDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TFtpAccountDialog(UserInterface& ui, QWidget* parent = nullptr);
    ~TFtpAccountDialog() override;

    // Shows the dialog on a copy of the accounts; true (and the accounts
    // replaced) when closed with OK.
    bool Edit(std::array<TFtpAccount, kFtpAccountCount>& accounts);
    // Options of the connection test (tests shorten its timeouts).
    void SetTestOptions(const FtpSessionOptions& options) { testOptions_ = options; }

    void accept() override;

  private:
    FtpAccountFields Shown() const;
    void Show(const FtpAccountFields& fields);
    void PageChanged(int slot);

    UserInterface& ui_;
    std::unique_ptr<FtpAccountEditor> editor_;
    FtpSessionOptions testOptions_;
    QComboBox* pageBox_ = nullptr;
    QLineEdit* nameBox_ = nullptr;
    QLineEdit* hostBox_ = nullptr;
    QLineEdit* userBox_ = nullptr;
    QLineEdit* passwordBox_ = nullptr;
    QLineEdit* portBox_ = nullptr;
    QCheckBox* pasvBox_ = nullptr;
    QCheckBox* tlsBox_ = nullptr;
    QLineEdit* baseDirBox_ = nullptr;
    QPushButton* testButton_ = nullptr;
};

}  // namespace tb::app
