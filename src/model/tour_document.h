// The one tour held in memory: its lists, its records and the application-wide
// defaults and preferences every operation on it consults.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/preference.h"
#include "model/profile_map_style.h"
#include "model/records.h"
#include "model/track.h"
#include "model/waypoint.h"
#include "platform/i18n.h"

namespace tb {

class UserInterface;

inline constexpr const char* kNewTourQuestion =
    TrNoop("この操作を行うと未保存のデータはすべて消去されます。\n本当に実行しますか？");

class TourDocument {
  public:
    TWaypointList Waypoints{true};
    TRouteList Routes;
    TTrackList Tracks;
    // Kept across tours: neither a new tour nor opening a file empties it.
    TWaypointList WaypointClipboard{true};

    TDocumentProperty DocumentProperty;
    TExportStyle ExportStyle;
    tb::KmlOptions KmlOptions;
    tb::StaticMapOptions StaticMapOptions;
    TTrackProperty TrackDefaults;
    TRouteProperty RouteDefaults;
    tb::ProfileMapStyle ProfileDefaults;
    TPreference Preference;
    std::string FileName;  // empty for a new tour
    // Suffix of the next "新規" waypoint name.
    std::int32_t NewWaypointCounter = 1;

    // Every record at its default, the lists empty, the tour in the
    // preference's time zone.
    TourDocument();
    TourDocument(const TourDocument&) = delete;
    TourDocument& operator=(const TourDocument&) = delete;

    // After the settings have been read over the defaults: the tour starts in
    // the preference's time zone.
    void AdoptSettings();

    // Asks the confirmation; on Yes empties the three lists (the clipboard
    // stays), Title, Description and Keywords (Author stays), takes the
    // preference's time zone and forgets the file name. Returns whether it was done.
    bool NewTour(UserInterface& ui, const char* question = kNewTourQuestion);
    // Empties the three lists and the tour's texts without asking.
    void ClearTour();

    bool IsEmpty() const;
    void ClearWaypoints() { Waypoints.Clear(); }
    void ClearRoutes() { Routes.Clear(); }
    void ClearTracks() { Tracks.Clear(); }

    // Replaces the preferences and recomputes every track's statistics with
    // them. The tour's own time zone does not change.
    void ChangePreferences(const TPreference& preference);

    // A new track with the default track properties and profile style.
    std::unique_ptr<TTrack> NewTrack() const;
    // A new route with the default route properties.
    std::unique_ptr<TWaypointList> NewRoute() const;
    // ComputeTrackStatistics with the preference's values.
    void ComputeStatistics(TTrack& track, const TSegmentLengths* ahead = nullptr) const;
};

}  // namespace tb
