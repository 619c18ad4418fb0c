#include "publish/preview_snapshot.h"

namespace tb {
namespace {

// An exact copy: a copied waypoint is otherwise a new point without its
// distance, heart rate and cadence.
std::unique_ptr<TWaypoint> CopyOf(const TWaypoint& source) {
    auto copy = std::make_unique<TWaypoint>(source);
    copy->Distance = source.Distance;
    copy->HeartRate = source.HeartRate;
    copy->Cadence = source.Cadence;
    copy->PointStatistics = source.PointStatistics;
    return copy;
}

}  // namespace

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
        snapshot->items.waypoints.AddReference(copy.Waypoints.Add(CopyOf(w)));
    for (const TWaypointList* route : items.routes) {
        auto r = std::make_unique<TWaypointList>(true);
        r->Name = route->Name;
        r->Color = route->Color;
        r->Width = route->Width;
        r->Opacity = route->Opacity;
        r->Keywords = route->Keywords;
        r->Description = route->Description;
        r->Url = route->Url;
        r->ImageSrc = route->ImageSrc;
        r->Checked = route->Checked;
        for (const TWaypoint& w : *route)
            r->Add(CopyOf(w));
        snapshot->items.routes.push_back(&copy.Routes.Add(std::move(r)));
    }
    for (const TTrack* track : items.tracks) {
        std::unique_ptr<TTrack> t = TTrack::PropertyCopy(*track);
        t->Points = track->Points;
        snapshot->items.tracks.push_back(&copy.Tracks.Add(std::move(t)));
    }
    return snapshot;
}

}  // namespace tb
