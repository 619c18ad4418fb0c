// "ルートの設定": a route's name, line style and keywords; in group mode the
// line style shared by several routes.
#pragma once

#include <QDialog>

#include "model/waypoint.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tb::app {

class ColorBox;

class TRoutePropertyDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TRoutePropertyDialog(QWidget* parent = nullptr);

    void Begin(TWaypointList& route, bool groupMode);
    bool Execute(TWaypointList& route, bool groupMode);

    QLineEdit* NameBox = nullptr;
    ColorBox* ColorBoxControl = nullptr;  // "色"
    QSpinBox* WidthBox = nullptr;
    QSpinBox* OpacityBox = nullptr;
    QLineEdit* KeywordBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

  private:
    void OKButtonClick();
    TWaypointList* target_ = nullptr;
    bool groupMode_ = false;
};

}  // namespace tb::app
