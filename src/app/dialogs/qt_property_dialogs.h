// The property dialogs behind the core's PropertyDialogs seam: the list
// commands and the track editor open them through it. Each dialog is made
// once and reused.
#pragma once

#include <QPointer>
#include <memory>

#include "app/dialogs/waypoint_dialog.h"
#include "model/dialogs/property_dialogs.h"
#include "model/preference.h"

class QWidget;

namespace tb {
class UserInterface;
}

namespace tb::app {

class TNewWaypointDialogSimple;
class TProfileMapDialog;
class TRoutePropertyDialog;
class TTrackPropertyDialog;

class QtPropertyDialogs : public PropertyDialogs {
  public:
    QtPropertyDialogs(UserInterface& ui, QWidget* owner);
    ~QtPropertyDialogs() override;

    // What the owner hands in before a dialog opens: the photo settings and
    // the lists a chosen photo is placed on and a profile preview draws.
    struct Values {
        WaypointDialogValues Photo;
        const TWaypointList* Waypoints = nullptr;
        TPreference Preference;
    };
    void SetValues(const Values& values) { values_ = values; }
    const Values& GetValues() const { return values_; }

    bool NewWaypoint(TWaypoint& waypoint) override;
    bool EditWaypoint(TWaypoint& waypoint, bool groupMode) override;
    bool EditRoute(TWaypointList& route, bool groupMode) override;
    bool EditTrack(TTrack& track, bool groupMode) override;

    TNewWaypointDialogSimple& NewWaypointDialog();
    TWaypointDialog& WaypointDialog();
    TRoutePropertyDialog& RouteDialog();
    TTrackPropertyDialog& TrackDialog();
    TProfileMapDialog& ProfileDialog();

  private:
    UserInterface& ui_;
    QPointer<QWidget> owner_;
    Values values_;
    // Children of the owner window, made on first use; freed with this
    // object unless the window went first.
    QPointer<TNewWaypointDialogSimple> newWaypoint_;
    QPointer<TWaypointDialog> waypoint_;
    QPointer<TRoutePropertyDialog> route_;
    QPointer<TTrackPropertyDialog> track_;
    QPointer<TProfileMapDialog> profile_;
};

}  // namespace tb::app
