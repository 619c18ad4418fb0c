// The commands of the main window's lists, acting on the tour: adding,
// moving, deleting, clipboard, conversions between waypoints, routes and
// tracks, group edits, boxes and section links. List indices are 0-based; an
// index set holds indices of the list (duplicates and indices outside the
// list are ignored).
#pragma once

#include <vector>

#include "model/dialogs/property_dialogs.h"
#include "model/geodesy.h"
#include "model/tour_document.h"

namespace tb {

// Selections handed to commands refer to the tour's items and never own them.
using TrackSelection = std::vector<TTrack*>;
using RouteSelection = std::vector<TWaypointList*>;

// The ticked items of a list, for the commands that act on them.
TWaypointList CheckedWaypoints(TWaypointList& waypoints);
RouteSelection CheckedRoutes(TRouteList& routes);
TrackSelection CheckedTracks(TTrackList& tracks);

// "新規" + counter, Time now, the new-waypoint dialog; on OK appended to the
// waypoint list and the counter advances. Returns whether it was added.
bool NewWaypoint(TourDocument& document, PropertyDialogs& dialogs);

// Exchange item i with i + 1 (down) or i - 1 (up); false, and nothing
// changes, when there is no such neighbour.
bool MoveWaypointDown(TourDocument& document, int index);
bool MoveWaypointUp(TourDocument& document, int index);
bool MoveRouteDown(TourDocument& document, int index);
bool MoveRouteUp(TourDocument& document, int index);
bool MoveTrackDown(TourDocument& document, int index);
bool MoveTrackUp(TourDocument& document, int index);

// Removes and frees the items, highest index first.
void DeleteWaypoints(TourDocument& document, const std::vector<int>& indices);
void DeleteRoutes(TourDocument& document, const std::vector<int>& indices);
void DeleteTracks(TourDocument& document, const std::vector<int>& indices);

// Replaces the clipboard by copies of the waypoints; an empty selection leaves
// the clipboard as it is.
void CopyWaypoints(TourDocument& document, const TWaypointList& waypoints);
// Copies the waypoints at the indices to the clipboard, then deletes them.
void CutWaypoints(TourDocument& document, const std::vector<int>& indices);
// Inserts ticked copies of the clipboard before item index (0 <= index < count,
// otherwise refused with 0). Returns the number pasted.
int PasteWaypointsBefore(TourDocument& document, int index);
int PasteWaypointsAtEnd(TourDocument& document);

// Conversions; every new item starts ticked and points get automatic names
// where they become waypoints.
void TracksToWaypoints(TourDocument& document, const TrackSelection& tracks);
void TracksToRoutes(TourDocument& document, const TrackSelection& tracks);
void RoutesToWaypoints(TourDocument& document, const RouteSelection& routes);
void RoutesToTracks(TourDocument& document, const RouteSelection& routes);
void WaypointsToRoute(TourDocument& document, const TWaypointList& waypoints);
void WaypointsToTrack(TourDocument& document, const TWaypointList& waypoints);

// Group edits: the dialog starts from the defaults (not from the items), and
// on OK the shared fields go to every item. Return whether OK was pressed.
bool EditWaypointsTogether(PropertyDialogs& dialogs, TWaypointList& waypoints);
bool EditRoutesTogether(TourDocument& document, PropertyDialogs& dialogs, const RouteSelection& routes);
bool EditTracksTogether(TourDocument& document, PropertyDialogs& dialogs, const TrackSelection& tracks);

// Editing one item; the dialog writes into it only on OK.
bool EditWaypoint(PropertyDialogs& dialogs, TWaypoint& waypoint);
bool EditRoute(PropertyDialogs& dialogs, TWaypointList& route);
bool EditTrack(PropertyDialogs& dialogs, TTrack& track);

// The box of all three lists; the Japanese islands when the tour has no point.
TBoundingBox TourBoundingBox(const TourDocument& document);
TSpherical TourCentre(const TourDocument& document);

// Links the tour's section waypoints into every track.
void LinkSectionWaypoints(TourDocument& document);

}  // namespace tb
