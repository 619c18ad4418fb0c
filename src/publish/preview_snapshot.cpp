/*
 * Builds a PreviewSnapshot that stands apart from the live tour. The document-wide records and
 * file name go into the snapshot's own document, and settings and folders are copied in. Each
 * exported waypoint, route and track is added to that document as a copy, and its place there is
 * recorded in the snapshot's items, so the items point into the snapshot rather than into the
 * caller's document.
 */
#include "publish/preview_snapshot.h"

namespace tb {
std::unique_ptr<PreviewSnapshot> TakePreviewSnapshot(const TourDocument& document, const ExportItems& items,
                                                     const AppSettings& settings, const HubFolders& folders) {
    auto snapshot = std::make_unique<PreviewSnapshot>();
    TourDocument& copy = snapshot->document;
    copy.DocumentProperty = document.DocumentProperty;
    copy.ExportStyle = document.ExportStyle;
    copy.KmlOptions = document.KmlOptions;
    copy.StaticMapOptions = document.StaticMapOptions;
    copy.TrackDefaults = document.TrackDefaults;
    copy.RouteDefaults = document.RouteDefaults;
    copy.ProfileDefaults = document.ProfileDefaults;
    copy.Preference = document.Preference;
    copy.FileName = document.FileName;
    snapshot->settings = settings;
    snapshot->folders = folders;

    for (const TWaypoint& w : items.waypoints)
        snapshot->items.waypoints.AddReference(copy.Waypoints.Add(ExactCopy(w)));
    for (const TWaypointList* route : items.routes)
        snapshot->items.routes.push_back(&copy.Routes.Add(ExactCopy(*route)));
    for (const TTrack* track : items.tracks) {
        // Points are assigned on the next line after PropertyCopy, so the copied track carries the
        // same points as the original.
        std::unique_ptr<TTrack> t = TTrack::PropertyCopy(*track);
        t->Points = track->Points;
        snapshot->items.tracks.push_back(&copy.Tracks.Add(std::move(t)));
    }
    return snapshot;
}

}  // namespace tb
