/*
 * Carries out the terrain height commands in three steps. It first collects pointers to the points
 * of checked tracks, routes and waypoints that the mode concerns. It then asks the source for all
 * their heights in one Lookup call, writes the heights found and recomputes the statistics of the
 * checked tracks. Track points are gathered first, together with a parallel owner index, so each
 * written height can be traced back to its track. The result holds the counts, each track's climb
 * before and after, and the source's problems, which are also shown to the user.
 */
#include "terrain/terrain_heights.h"

#include <cmath>

#include "model/tour_document.h"
#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {
namespace {

// In FillMissing only a height of exactly 0 counts as missing.
bool Concerns(TerrainHeightMode mode, const TSpherical& p) {
    return mode == TerrainHeightMode::ReplaceAll || p.Height == 0.0;
}

// Terrain heights are kept to the decimetre: finer is only noise of the model.
double Rounded(double h) { return std::round(h * 10.0) / 10.0; }

}  // namespace

TerrainHeightResult ApplyTerrainHeights(TourDocument& document, ElevationSource& source, TerrainHeightMode mode,
                                        UserInterface& ui) {
    TerrainHeightResult result;
    // Where each concerned point lives, in the order of the positions asked.
    std::vector<TSpherical*> points;
    std::vector<TTrack*> tracks;
    // For each point, the index of its track in tracks (none for routes and waypoints).
    std::vector<std::size_t> owner;
    // Marks the points of routes and waypoints, which have no track statistics to update.
    constexpr std::size_t kNoTrack = static_cast<std::size_t>(-1);
    // Set by any checked route or waypoint even when none of its points is concerned, so the info
    // box appears only when nothing at all is checked.
    bool anyChecked = false;
    for (auto& track : document.Tracks) {
        if (!track->Checked) continue;
        tracks.push_back(track.get());
        for (auto& p : track->Points)
            if (Concerns(mode, p)) {
                points.push_back(&p);
                owner.push_back(tracks.size() - 1);
            }
    }
    for (auto& route : document.Routes) {
        if (!route->Checked) continue;
        anyChecked = true;
        for (int i = 0; i < route->Count(); ++i)
            if (Concerns(mode, (*route)[i])) points.push_back(&(*route)[i]);
    }
    for (int i = 0; i < document.Waypoints.Count(); ++i) {
        TWaypoint& w = document.Waypoints[i];
        anyChecked = anyChecked || w.Checked;
        if (w.Checked && Concerns(mode, w)) points.push_back(&w);
    }
    // Track points were collected first, so padding to the end gives every route and waypoint
    // point kNoTrack.
    owner.resize(points.size(), kNoTrack);
    if (!anyChecked && tracks.empty()) {
        ui.ShowInfoBox(Tr(kMessageNoHeightTargets));
        return result;
    }
    result.considered = points.size();
    std::vector<GeoPosition> positions(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) positions[i] = {points[i]->Latitude, points[i]->Longitude};
    // Every height starts as NaN; a point the source does not cover stays NaN and is counted as
    // uncovered.
    std::vector<double> heights(points.size(), kNoHeight);
    {
        BusyCursor busy(ui);
        source.Lookup(positions, heights);
    }
    // The recorded climb is read before any height changes, so the result can show both values.
    for (TTrack* track : tracks) {
        TrackClimbChange change;
        change.name = track->Name;
        change.recordedClimb = track->TrackStatistics.TotalClimb;
        change.recordedDescent = track->TrackStatistics.TotalDescent;
        result.tracks.push_back(change);
    }
    // The tour changes from here on, in one go.
    std::vector<bool> trackChanged(tracks.size(), false);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (std::isnan(heights[i])) {
            ++result.uncovered;
            continue;
        }
        // Example: 123.46 m is stored as 123.5 m.
        points[i]->Height = Rounded(heights[i]);
        ++result.changed;
        if (owner[i] != kNoTrack) trackChanged[owner[i]] = true;
    }
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        TTrack& track = *tracks[k];
        // The first replacement keeps the recorded climb; later ones replace
        // terrain heights, whose climb is not the recorded one.
        if (trackChanged[k] && track.RecordedClimb < 0) {
            track.RecordedClimb = track.TrackStatistics.TotalClimb;
            track.RecordedDescent = track.TrackStatistics.TotalDescent;
        }
        // Every checked track is recomputed, whether or not its points changed, and its new climb
        // is read back.
        document.ComputeStatistics(*tracks[k]);
        result.tracks[k].terrainClimb = tracks[k]->TrackStatistics.TotalClimb;
        result.tracks[k].terrainDescent = tracks[k]->TrackStatistics.TotalDescent;
    }
    result.problems = source.AllProblems();
    if (!result.problems.empty()) {
        std::string text = Tr("地形の標高を読み取れない所がありました。読み取れた標高は反映しました。");
        // At most five problems are listed: eight give five lines plus a note of three more.
        const std::size_t shown = std::min<std::size_t>(result.problems.size(), 5);
        for (std::size_t i = 0; i < shown; ++i) text += "\n" + result.problems[i];
        if (result.problems.size() > shown)
            text += Format(Tr("\nほか {1} 件"), {std::to_string(result.problems.size() - shown)});
        ui.ShowWarningBox(text);
    }
    std::string status = Format(Tr("{1} 点の標高を地形から設定しました。"), {std::to_string(result.changed)});
    if (result.uncovered > 0)
        status += Format(Tr("地形の標高がない {1} 点は元のままです。"), {std::to_string(result.uncovered)});
    ui.SetStatusText(0, status);
    return result;
}

TerrainHeightResult FillMissingHeights(TourDocument& document, ElevationSource& source, UserInterface& ui) {
    return ApplyTerrainHeights(document, source, TerrainHeightMode::FillMissing, ui);
}

TerrainHeightResult ReplaceHeightsFromTerrain(TourDocument& document, ElevationSource& source, UserInterface& ui) {
    return ApplyTerrainHeights(document, source, TerrainHeightMode::ReplaceAll, ui);
}

}  // namespace tb
