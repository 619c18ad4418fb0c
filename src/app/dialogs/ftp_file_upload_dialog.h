// TFtpFileUploadDialog: "FTPアップロード", sends an exported page later on.
#pragma once

#include <QDialog>
#include <optional>

#include "publish/ftp_upload.h"

class QComboBox;
class QLineEdit;

namespace tb::app {

class TFtpFileUploadDialog : public QDialog {
    Q_OBJECT
  public:
    TFtpFileUploadDialog(AppSettings& settings, UserInterface& ui, QWidget* parent = nullptr);

    struct Request {
        std::string pageFile;
        int slot = 0;
        std::string targetDir;
    };
    // Shows the dialog; the checked request on OK (DefaultHost already set).
    std::optional<Request> Ask();

    void accept() override;

  private:
    void Browse();

    AppSettings& settings_;
    UserInterface& ui_;
    QComboBox* hostBox_ = nullptr;
    QLineEdit* targetDirBox_ = nullptr;
    QLineEdit* htmlFileBox_ = nullptr;
};

}  // namespace tb::app
