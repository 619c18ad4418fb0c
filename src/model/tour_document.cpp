/*
 * Manages the lifetime of the single tour: construction and AdoptSettings put the tour in the
 * preference's time zone, NewTour asks and then clears, ChangePreferences recomputes track
 * statistics, and the factories build tracks and routes from the stored defaults.
 */
#include "model/tour_document.h"

#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {

TourDocument::TourDocument() {
    AdoptSettings();
}

void TourDocument::AdoptSettings() {
    DocumentProperty.TimeZone = Preference.TimeZone;
}

bool TourDocument::NewTour(UserInterface& ui, const char* question) {
    // Everything unsaved is lost, so "No" is the default button.
    if (ui.AskYesNo(Tr(question), false) != Answer::Yes) return false;
    ClearTour();
    return true;
}

void TourDocument::ClearTour() {
    Waypoints.Clear();
    Routes.Clear();
    Tracks.Clear();
    // Author is left alone; WaypointClipboard is never touched here, so it survives a new tour.
    DocumentProperty.Title.clear();
    DocumentProperty.Description.clear();
    DocumentProperty.Keywords.clear();
    DocumentProperty.TimeZone = Preference.TimeZone;
    FileName.clear();
}

bool TourDocument::IsEmpty() const {
    return Waypoints.Empty() && Routes.Empty() && Tracks.Empty();
}

void TourDocument::ChangePreferences(const TPreference& preference) {
    // Assigned before the loop because ComputeStatistics reads Preference; reversing the order
    // would recompute with the old values.
    Preference = preference;
    for (auto& track : Tracks)
        ComputeStatistics(*track);
}

std::unique_ptr<TTrack> TourDocument::NewTrack() const {
    auto track = std::make_unique<TTrack>();
    ApplyTrackProperty(*track, TrackDefaults);
    track->ProfileMapStyle = ProfileDefaults;
    return track;
}

std::unique_ptr<TWaypointList> TourDocument::NewRoute() const {
    // Qualified so the call reaches the free function; unqualified, it would resolve to this
    // member.
    return tb::NewRoute(RouteDefaults);
}

void TourDocument::ComputeStatistics(TTrack& track, const TSegmentLengths* ahead) const {
    ComputeTrackStatistics(track, Preference, ahead);
}

}  // namespace tb
