// TCyberJapanTermsDialog: "地理院地図データのご利用条件", the terms of the
// national map service's map data.
#pragma once

#include <QDialog>

class QLabel;

namespace tb::app {

// The national map service's terms of use page.
inline constexpr const char* kGsiTermsUrl = "https://www.gsi.go.jp/kikakuchousei/kikakuchousei40182.html";

class TCyberJapanTermsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TCyberJapanTermsDialog(QWidget* parent = nullptr);
    QLabel* Link() const { return link_; }

  private:
    QLabel* link_ = nullptr;
};

}  // namespace tb::app
