/*
 * Opens each property dialog through the PropertyDialogs interface, creating every dialog on first
 * use as a child of the owner window and reusing it afterwards. Waypoint and track edits pass
 * along the photo settings, waypoint list and preference last given to SetValues.
 */
#include "app/dialogs/qt_property_dialogs.h"

#include "app/dialogs/new_waypoint_dialog.h"
#include "app/dialogs/profile_map_dialog.h"
#include "app/dialogs/route_property_dialog.h"
#include "app/dialogs/track_property_dialog.h"

namespace tb::app {

QtPropertyDialogs::QtPropertyDialogs(UserInterface& ui, QWidget* owner) : ui_(ui), owner_(owner) {}

QtPropertyDialogs::~QtPropertyDialogs() {
    // Deleting through a QPointer does nothing for a dialog never made or one already destroyed
    // with the owner window.
    delete track_;
    delete profile_;
    delete route_;
    delete waypoint_;
    delete newWaypoint_;
}

TNewWaypointDialogSimple& QtPropertyDialogs::NewWaypointDialog() {
    if (!newWaypoint_) newWaypoint_ = new TNewWaypointDialogSimple(ui_, owner_);
    return *newWaypoint_;
}

TWaypointDialog& QtPropertyDialogs::WaypointDialog() {
    if (!waypoint_) waypoint_ = new TWaypointDialog(ui_, owner_);
    return *waypoint_;
}

TRoutePropertyDialog& QtPropertyDialogs::RouteDialog() {
    if (!route_) route_ = new TRoutePropertyDialog(owner_);
    return *route_;
}

TProfileMapDialog& QtPropertyDialogs::ProfileDialog() {
    if (!profile_) profile_ = new TProfileMapDialog(ui_, owner_);
    return *profile_;
}

TTrackPropertyDialog& QtPropertyDialogs::TrackDialog() {
    // The track dialog is given the shared profile dialog, making it first if needed, so both
    // paths use one instance.
    if (!track_) track_ = new TTrackPropertyDialog(ui_, ProfileDialog(), owner_);
    return *track_;
}

bool QtPropertyDialogs::NewWaypoint(TWaypoint& waypoint) {
    return NewWaypointDialog().Execute(waypoint);
}

bool QtPropertyDialogs::EditWaypoint(TWaypoint& waypoint, bool groupMode) {
    return WaypointDialog().Execute(waypoint, groupMode, values_.Photo);
}

bool QtPropertyDialogs::EditRoute(TWaypointList& route, bool groupMode) {
    return RouteDialog().Execute(route, groupMode);
}

bool QtPropertyDialogs::EditTrack(TTrack& track, bool groupMode) {
    // values_.Waypoints may still be null if SetValues was never called; it is passed through as
    // is.
    return TrackDialog().Execute(track, groupMode, values_.Waypoints, values_.Preference);
}

}  // namespace tb::app
