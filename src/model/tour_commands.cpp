/*
 * Carries out the tour's list commands on a TourDocument: collecting checked items, moving and
 * deleting items by index, and copying, cutting and pasting waypoints through the document's
 * clipboard. It also converts between tracks, routes and waypoints, edits one or many items
 * through PropertyDialogs, and finds the tour's bounding box and centre. Index-based commands
 * ignore out-of-range indices instead of failing. Group edits run a dialog on a throwaway template
 * item. Only when the dialog returns true are chosen fields copied from the template onto each
 * selected item.
 */
#include "model/tour_commands.h"

#include <algorithm>
#include <functional>
#include <string>
#include "platform/i18n.h"

namespace tb {

namespace {

// Accepts 0 to count-2, since the last item has nothing below it. For example, with 3 items, index
// 2 returns false and nothing moves.
template <class List>
bool MoveDown(List& list, int index) {
    const int count = static_cast<int>(list.Count());
    if (index < 0 || index >= count - 1) return false;
    list.Exchange(static_cast<std::size_t>(index), static_cast<std::size_t>(index + 1));
    return true;
}

// Accepts 1 to count-1; index 0 has nothing above it.
template <class List>
bool MoveUp(List& list, int index) {
    const int count = static_cast<int>(list.Count());
    if (index <= 0 || index >= count) return false;
    list.Exchange(static_cast<std::size_t>(index), static_cast<std::size_t>(index - 1));
    return true;
}

// The valid indices of the set, ascending and each once.
std::vector<int> ValidIndices(const std::vector<int>& indices, int count) {
    // Example: {3, 1, 3, -1, 9} with count 5 gives {1, 3}. Sorting must come before std::unique,
    // which only drops adjacent duplicates.
    std::vector<int> result;
    for (int i : indices) {
        if (i >= 0 && i < count) result.push_back(i);
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

template <class List>
void DeleteIndices(List& list, const std::vector<int>& indices) {
    std::vector<int> valid = ValidIndices(indices, static_cast<int>(list.Count()));
    // Deleting from the highest index down keeps the lower indices pointing at the items they
    // named.
    for (auto it = valid.rbegin(); it != valid.rend(); ++it)
        list.Delete(static_cast<std::size_t>(*it));
}

// Example: "A" and "B" give "A～B".
std::string JoinedName(const std::string& first, const std::string& last) {
    return first + "～" + last;
}

// A waypoint made from a track point: every point field, an automatic name.
std::unique_ptr<TWaypoint> NamedWaypointFromPoint(const TTrackPoint& point) {
    auto waypoint = std::make_unique<TWaypoint>(point);
    waypoint->Name = NextAutomaticName();
    return waypoint;
}

// Copies are marked Checked, so pasted and converted waypoints come out checked.
std::unique_ptr<TWaypoint> TickedCopy(const TWaypoint& waypoint) {
    auto copy = std::make_unique<TWaypoint>(waypoint);
    copy->Checked = true;
    return copy;
}

// A track through the points of a route or waypoint selection; nothing for
// fewer than 2 points.
void AppendTrackThrough(TourDocument& document, const TWaypointList& points) {
    // Only the listed point fields are copied. The track starts from document.NewTrack(), is named
    // after its first and last point, and gets its statistics before it is moved into the list.
    if (points.Count() < 2) return;
    std::unique_ptr<TTrack> track = document.NewTrack();
    track->Name = JoinedName(points.Front().Name, points.Back().Name);
    track->Points.reserve(static_cast<std::size_t>(points.Count()));
    for (const TWaypoint& waypoint : points) {
        TTrackPoint point;
        point.Latitude = waypoint.Latitude;
        point.Longitude = waypoint.Longitude;
        point.Height = waypoint.Height;
        point.Time = waypoint.Time;
        point.Speed = waypoint.Speed;
        point.HeartRate = waypoint.HeartRate;
        point.Cadence = waypoint.Cadence;
        point.Waypoint = waypoint.Waypoint;
        track->Add(point);
    }
    document.ComputeStatistics(*track);
    document.Tracks.Add(std::move(track));
}

}  // namespace

TWaypointList CheckedWaypoints(TWaypointList& waypoints) {
    TWaypointList selection(false);
    for (TWaypoint& waypoint : waypoints) {
        if (waypoint.Checked) selection.AddReference(waypoint);
    }
    return selection;
}

RouteSelection CheckedRoutes(TRouteList& routes) {
    RouteSelection selection;
    for (auto& route : routes) {
        // The list owns these items; removing an item from the list invalidates its pointer in any
        // selection.
        if (route->Checked) selection.push_back(route.get());
    }
    return selection;
}

TrackSelection CheckedTracks(TTrackList& tracks) {
    TrackSelection selection;
    for (auto& track : tracks) {
        if (track->Checked) selection.push_back(track.get());
    }
    return selection;
}

// The counter advances only after the dialog returns true, so a cancelled dialog leaves the next
// name number unchanged. The time is now, in the tour's time zone.
bool NewWaypoint(TourDocument& document, PropertyDialogs& dialogs) {
    auto waypoint = std::make_unique<TWaypoint>();
    waypoint->Name = Format(Tr("新規{1}"), {std::to_string(document.NewWaypointCounter)});
    waypoint->Time = NowInZone(document.DocumentProperty.TimeZone);
    if (!dialogs.NewWaypoint(*waypoint)) return false;
    document.Waypoints.Add(std::move(waypoint));
    ++document.NewWaypointCounter;
    return true;
}

bool MoveWaypointDown(TourDocument& document, int index) {
    return MoveDown(document.Waypoints, index);
}
bool MoveWaypointUp(TourDocument& document, int index) {
    return MoveUp(document.Waypoints, index);
}
bool MoveRouteDown(TourDocument& document, int index) {
    return MoveDown(document.Routes, index);
}
bool MoveRouteUp(TourDocument& document, int index) {
    return MoveUp(document.Routes, index);
}
bool MoveTrackDown(TourDocument& document, int index) {
    return MoveDown(document.Tracks, index);
}
bool MoveTrackUp(TourDocument& document, int index) {
    return MoveUp(document.Tracks, index);
}

void DeleteWaypoints(TourDocument& document, const std::vector<int>& indices) {
    DeleteIndices(document.Waypoints, indices);
}
void DeleteRoutes(TourDocument& document, const std::vector<int>& indices) {
    DeleteIndices(document.Routes, indices);
}
void DeleteTracks(TourDocument& document, const std::vector<int>& indices) {
    DeleteIndices(document.Tracks, indices);
}

void CopyWaypoints(TourDocument& document, const TWaypointList& waypoints) {
    // An empty selection leaves the clipboard as it was.
    if (waypoints.Empty()) return;
    // Copies first: the selection may refer to the clipboard's own items.
    std::vector<std::unique_ptr<TWaypoint>> copies;
    for (const TWaypoint& waypoint : waypoints)
        copies.push_back(std::make_unique<TWaypoint>(waypoint));
    document.WaypointClipboard.Clear();
    for (auto& copy : copies)
        document.WaypointClipboard.Add(std::move(copy));
}

// The clipboard is replaced only when at least one index is valid. Items are copied in ascending
// order and then deleted from the back, as in DeleteIndices.
void CutWaypoints(TourDocument& document, const std::vector<int>& indices) {
    std::vector<int> valid = ValidIndices(indices, document.Waypoints.Count());
    if (valid.empty()) return;
    document.WaypointClipboard.Clear();
    for (int i : valid)
        document.WaypointClipboard.Add(std::make_unique<TWaypoint>(document.Waypoints[i]));
    for (auto it = valid.rbegin(); it != valid.rend(); ++it)
        document.Waypoints.Delete(*it);
}

// The index must name an existing waypoint; otherwise nothing is inserted and 0 is returned.
// position advances so the clipboard order is kept: with clipboard [A, B] and index 2, A lands at
// 2, B at 3, and the old item 2 moves to 4. The clipboard keeps its items, so pasting again adds
// more copies.
int PasteWaypointsBefore(TourDocument& document, int index) {
    if (index < 0 || index >= document.Waypoints.Count()) return 0;
    int position = index;
    for (const TWaypoint& waypoint : document.WaypointClipboard) {
        document.Waypoints.Insert(position++, TickedCopy(waypoint));
    }
    return document.WaypointClipboard.Count();
}

// Returns the number of waypoints added, which is the clipboard's count.
int PasteWaypointsAtEnd(TourDocument& document) {
    for (const TWaypoint& waypoint : document.WaypointClipboard)
        document.Waypoints.Add(TickedCopy(waypoint));
    return document.WaypointClipboard.Count();
}

// Every point of each track becomes a waypoint; null entries are skipped.
void TracksToWaypoints(TourDocument& document, const TrackSelection& tracks) {
    for (const TTrack* track : tracks) {
        if (!track) continue;
        for (const TTrackPoint& point : track->Points)
            document.Waypoints.Add(NamedWaypointFromPoint(point));
    }
}

// Tracks with fewer than 2 points make no route; each other track becomes one route named after
// it.
void TracksToRoutes(TourDocument& document, const TrackSelection& tracks) {
    for (const TTrack* track : tracks) {
        if (!track || track->Count() < 2) continue;
        std::unique_ptr<TWaypointList> route = document.NewRoute();
        route->Name = track->Name;
        for (const TTrackPoint& point : track->Points)
            route->Add(NamedWaypointFromPoint(point));
        document.Routes.Add(std::move(route));
    }
}

// All copies are made before any is appended, and they are added in route order.
void RoutesToWaypoints(TourDocument& document, const RouteSelection& routes) {
    std::vector<std::unique_ptr<TWaypoint>> copies;
    for (const TWaypointList* route : routes) {
        if (!route) continue;
        for (const TWaypoint& point : *route)
            copies.push_back(TickedCopy(point));
    }
    for (auto& copy : copies)
        document.Waypoints.Add(std::move(copy));
}

void RoutesToTracks(TourDocument& document, const RouteSelection& routes) {
    for (const TWaypointList* route : routes) {
        if (route) AppendTrackThrough(document, *route);
    }
}

// Fewer than 2 waypoints make no route. Otherwise the route holds checked copies and is named
// after the first and last waypoint.
void WaypointsToRoute(TourDocument& document, const TWaypointList& waypoints) {
    if (waypoints.Count() < 2) return;
    std::unique_ptr<TWaypointList> route = document.NewRoute();
    route->Name = JoinedName(waypoints.Front().Name, waypoints.Back().Name);
    for (const TWaypoint& waypoint : waypoints)
        route->Add(TickedCopy(waypoint));
    document.Routes.Add(std::move(route));
}

void WaypointsToTrack(TourDocument& document, const TWaypointList& waypoints) {
    AppendTrackThrough(document, waypoints);
}

// Only Icon, Section and ImageLink are copied from the template, matching the fields the waypoint
// form edits in group mode. A cancelled dialog changes nothing.
bool EditWaypointsTogether(PropertyDialogs& dialogs, TWaypointList& waypoints) {
    std::unique_ptr<TWaypoint> group = std::make_unique<TWaypoint>();
    group->Name = Tr("無題");
    group->Opacity = 1.0;
    if (!dialogs.EditWaypoint(*group, true)) return false;
    for (TWaypoint& waypoint : waypoints) {
        waypoint.Icon = group->Icon;
        waypoint.Section = group->Section;
        waypoint.ImageLink = group->ImageLink;
    }
    return true;
}

// The template route comes from NewRoute but is never added to the document. Only colour, width
// and opacity reach the selected routes, so names and keywords stay per route.
bool EditRoutesTogether(TourDocument& document, PropertyDialogs& dialogs, const RouteSelection& routes) {
    std::unique_ptr<TWaypointList> group = document.NewRoute();
    if (!dialogs.EditRoute(*group, true)) return false;
    for (TWaypointList* route : routes) {
        if (!route) continue;
        route->Color = group->Color;
        route->Width = group->Width;
        route->Opacity = group->Opacity;
    }
    return true;
}

// Name, keywords and points are not copied, so each track keeps its own. The profile style is
// copied whole.
bool EditTracksTogether(TourDocument& document, PropertyDialogs& dialogs, const TrackSelection& tracks) {
    std::unique_ptr<TTrack> group = document.NewTrack();
    if (!dialogs.EditTrack(*group, true)) return false;
    for (TTrack* track : tracks) {
        if (!track) continue;
        track->Color = group->Color;
        track->Width = group->Width;
        track->Opacity = group->Opacity;
        track->DoReduce = group->DoReduce;
        track->TargetPoints = group->TargetPoints;
        track->HiddenRadius = group->HiddenRadius;
        track->HideInitial = group->HideInitial;
        track->HideFinal = group->HideFinal;
        track->ProfileMapStyle = group->ProfileMapStyle;
    }
    return true;
}

bool EditWaypoint(PropertyDialogs& dialogs, TWaypoint& waypoint) {
    return dialogs.EditWaypoint(waypoint, false);
}
bool EditRoute(PropertyDialogs& dialogs, TWaypointList& route) {
    return dialogs.EditRoute(route, false);
}
bool EditTrack(PropertyDialogs& dialogs, TTrack& track) {
    return dialogs.EditTrack(track, false);
}

TBoundingBox TourBoundingBox(const TourDocument& document) {
    TBoundingBox box;
    if (!document.Waypoints.Empty()) box.Widen(WaypointListBoundingBox(document.Waypoints));
    if (!document.Routes.Empty()) box.Widen(RouteListBoundingBox(document.Routes));
    if (!document.Tracks.Empty()) box.Widen(document.Tracks.BoundingBox());
    // No point at all (empty lists, or only empty routes and tracks): the
    // Japanese islands rather than an inverted box.
    if (IsEmptyBoundingBox(box)) return TBoundingBox{24.0, 123.0, 46.0, 146.0};
    return box;
}

// The midpoint of the bounding box on each axis, at height 0.
TSpherical TourCentre(const TourDocument& document) {
    TBoundingBox box = TourBoundingBox(document);
    TSpherical centre;
    centre.Latitude = (box.MinLatitude + box.MaxLatitude) / 2.0;
    centre.Longitude = (box.MinLongitude + box.MaxLongitude) / 2.0;
    centre.Height = 0.0;
    return centre;
}

// Runs the list-level LinkSectionWaypoints on the document's waypoints and tracks.
void LinkSectionWaypoints(TourDocument& document) {
    LinkSectionWaypoints(document.Waypoints, document.Tracks);
}

}  // namespace tb
