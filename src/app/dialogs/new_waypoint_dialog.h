// "地点の新規作成": a waypoint from typed coordinates.
#pragma once

#include <QDialog>

#include "model/waypoint.h"

class QLineEdit;
class QPushButton;

namespace tb {
class UserInterface;
}

namespace tb::app {

class TNewWaypointDialogSimple : public QDialog {
    Q_OBJECT
  public:
    TNewWaypointDialogSimple(UserInterface& ui, QWidget* parent = nullptr);

    // Fills the boxes from the waypoint, which OK then writes into.
    void Begin(TWaypoint& waypoint);
    // Begin, then modal; true when OK stored the boxes.
    bool Execute(TWaypoint& waypoint);

    QLineEdit* NameBox = nullptr;
    QLineEdit* LatLonBox = nullptr;
    QLineEdit* HeightBox = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

  private:
    void OkButtonClick();
    UserInterface& ui_;
    TWaypoint* target_ = nullptr;
};

}  // namespace tb::app
