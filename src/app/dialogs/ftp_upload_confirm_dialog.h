// TFtpUploadConfirmDialog: "FTPアップロードの確認", offered after a page export.
#pragma once

#include <QDialog>
#include <vector>

#include "publish/ftp_upload.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tb::app {

// Implements UploadConfirmView through Ask, so code that only knows that interface can show this
// dialog.
class TFtpUploadConfirmDialog : public QDialog, public UploadConfirmView {
    Q_OBJECT
  public:
    explicit TFtpUploadConfirmDialog(QWidget* parent = nullptr);
    std::optional<UploadChoice> Ask(const UploadConfirmRequest& request) override;

  private:
    QComboBox* hostBox_ = nullptr;
    QLineEdit* targetDirBox_ = nullptr;
    QPushButton* yes_ = nullptr;
    QPushButton* no_ = nullptr;
    // The base directories from the last Ask, indexed like the combo entries.
    std::vector<std::string> baseDirs_;
};

}  // namespace tb::app
