// TTemplateDialog: "テンプレートの設定", the page and style sheet templates and
// the language of the page's own texts.
#pragma once

#include <QDialog>

#include "publish/web_page.h"
#include "storage/settings.h"

class QComboBox;
class QLineEdit;

namespace tb::app {

class TTemplateDialog : public QDialog {
    Q_OBJECT
  public:
    TTemplateDialog(AppSettings& settings, UserInterface& ui, QWidget* parent = nullptr);
    // Shows the settings' templates; true when OK stored them.
    bool Edit();
    void accept() override;

  private:
    AppSettings& settings_;
    UserInterface& ui_;
    // The folder chosen with the HTML button, stored only on OK.
    AppSettings pending_;
    QLineEdit* htmlBox_ = nullptr;
    QLineEdit* cssBox_ = nullptr;
    QComboBox* languageBox_ = nullptr;
};

}  // namespace tb::app
