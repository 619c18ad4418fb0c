// The two height commands on a tour: what they change, what they leave, the
// statistics after, and their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "model/tour_document.h"
#include "model/tour_history.h"
#include "model/track_filters.h"
#include "recording_ui.h"
#include "terrain/hgt.h"
#include "terrain/terrain_heights.h"
#include "test_support.h"
#include "tile_test_server.h"

namespace tb {
namespace {

using test::TempDir;
using test::TestSurface;

// A 3" SRTM tile of the surface with corner (35, 138) in dir.
void WriteSurfaceTile(const TempDir& dir) {
    // Same layout as an SRTM 3" file: 1201² big-endian int16 samples, row 0 at latitude 36 and
    // column c at longitude 138 + c/1200.
    const int size = 1201;
    std::string bytes(static_cast<std::size_t>(size) * size * 2, '\0');
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c) {
            const auto v = static_cast<std::int16_t>(std::lround(TestSurface(36.0 - r / 1200.0, 138.0 + c / 1200.0)));
            bytes[(static_cast<std::size_t>(r) * size + c) * 2] = static_cast<char>((v >> 8) & 0xff);
            bytes[(static_cast<std::size_t>(r) * size + c) * 2 + 1] = static_cast<char>(v & 0xff);
        }
    test::WriteFileBytes(dir.File("N35E138.hgt"), bytes);
}

// A hike north-east across the tile, one point a second, its barometer off by up to 15 m.
TTrack& AddHike(TourDocument& doc, double noise, int points = 2000) {
    TTrack& track = doc.Tracks.Add(doc.NewTrack());
    track.Name = "登山";
    // The fixed seed gives every hike of a test the same noise sequence.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    for (int i = 0; i < points; ++i) {
        // Each point is 0.00002° further north and east, so 2000 points reach (35.44, 138.44);
        // TDateTime counts days, so i/86400 adds one second per point.
        const double lat = 35.40 + i * 0.00002, lon = 138.40 + i * 0.00002;
        // Heights are the surface plus up to ±noise metres, rounded to whole metres.
        track.Add(TTrackPoint(lat, lon, std::round(TestSurface(lat, lon) + jitter(random)), 45000.0 + i / 86400.0));
    }
    // These noisy heights give the statistics that later count as the recorded climb.
    doc.ComputeStatistics(track);
    return track;
}

TEST(TerrainHeights, ReplaceSetsCheckedObjectsAndRecomputesTheClimb) {
    TempDir dir;
    WriteSurfaceTile(dir);
    TourDocument doc;
    TTrack& hike = AddHike(doc, 15.0);
    // Point 2000, at (10, 10), has no tile and must keep 321 m.
    hike.Add(TTrackPoint(10.0, 10.0, 321.0, 45000.5));  // beyond the terrain: kept
    doc.ComputeStatistics(hike);
    TTrack& other = AddHike(doc, 15.0, 10);
    // Unchecked objects are left out of the count and left untouched.
    other.Checked = false;
    auto wp = std::make_unique<TWaypoint>();
    wp->Latitude = 35.5;
    wp->Longitude = 138.5;
    wp->Height = 0;
    doc.Waypoints.Add(std::move(wp));
    auto off = std::make_unique<TWaypoint>();
    off->Latitude = 35.5;
    off->Longitude = 138.5;
    off->Height = 5;
    off->Checked = false;
    doc.Waypoints.Add(std::move(off));
    auto route = doc.NewRoute();
    auto rp = std::make_unique<TWaypoint>();
    rp->Latitude = 35.6;
    rp->Longitude = 138.6;
    rp->Height = 9;
    route->Add(std::move(rp));
    doc.Routes.Add(std::move(route));
    const double otherHeight = other[3].Height;
    const std::int32_t noisyClimb = hike.TrackStatistics.TotalClimb;

    HgtSource source(dir.path().string());
    test::RecordingUserInterface ui;
    const TerrainHeightResult result = ReplaceHeightsFromTerrain(doc, source, ui);

    // Considered: the 2001 hike points, the checked waypoint and the route point; changed: all of
    // them but the uncovered one.
    EXPECT_EQ(result.considered, 2001u + 1u + 1u);
    EXPECT_EQ(result.changed, 2002u);
    EXPECT_EQ(result.uncovered, 1u);
    // With an uncovered point the status adds how many kept their height; no dialog is shown.
    EXPECT_EQ(ui.LastStatus(0), "2002 点の標高を地形から設定しました。地形の標高がない 1 点は元のままです。");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_NEAR(hike[700].Height, TestSurface(hike[700].Latitude, hike[700].Longitude), 1.0);
    EXPECT_EQ(hike[2000].Height, 321.0);
    EXPECT_EQ(other[3].Height, otherHeight);
    EXPECT_NEAR(doc.Waypoints[0].Height, TestSurface(35.5, 138.5), 1.0);
    EXPECT_EQ(doc.Waypoints[1].Height, 5.0);
    EXPECT_NEAR(doc.Routes[0][0].Height, TestSurface(35.6, 138.6), 1.0);
    // The climb is the terrain's, not the barometer's, and the statistics say so.
    ASSERT_EQ(result.tracks.size(), 1u);
    // The result keeps the climb from before the replacement next to the one the terrain gives.
    EXPECT_EQ(result.tracks[0].recordedClimb, noisyClimb);
    EXPECT_EQ(result.tracks[0].terrainClimb, hike.TrackStatistics.TotalClimb);
    TTrack truth;
    // The truth track holds the exact surface heights at the same places and times, plus the
    // uncovered point, as the best the terrain can give.
    for (int i = 0; i < 2000; ++i)
        truth.Add(TTrackPoint(hike[i].Latitude, hike[i].Longitude, TestSurface(hike[i].Latitude, hike[i].Longitude),
                              hike[i].Time));
    truth.Add(hike[2000]);
    doc.ComputeStatistics(truth);
    // 2 m leeway: the tile stores whole metres and the lookup interpolates between them.
    EXPECT_NEAR(hike.TrackStatistics.TotalClimb, truth.TrackStatistics.TotalClimb, 2);
    EXPECT_NE(noisyClimb, hike.TrackStatistics.TotalClimb);
}

TEST(TerrainHeights, FillOnlyTouchesMissingHeights) {
    TempDir dir;
    WriteSurfaceTile(dir);
    TourDocument doc;
    TTrack& hike = AddHike(doc, 0.0, 50);
    // A height of 0 counts as missing; the absurd 4000 m at point 11 is not missing and must stay.
    hike[10].Height = 0.0;
    hike[20].Height = 0.0;
    const double kept = hike[11].Height = 4000.0;
    doc.ComputeStatistics(hike);
    HgtSource source(dir.path().string());
    test::RecordingUserInterface ui;
    const TerrainHeightResult result = FillMissingHeights(doc, source, ui);
    // Only the two zero heights are considered; the rest of the noise-free hike is not.
    EXPECT_EQ(result.considered, 2u);
    EXPECT_EQ(result.changed, 2u);
    EXPECT_NEAR(hike[10].Height, TestSurface(hike[10].Latitude, hike[10].Longitude), 1.0);
    EXPECT_NEAR(hike[20].Height, TestSurface(hike[20].Latitude, hike[20].Longitude), 1.0);
    EXPECT_EQ(hike[11].Height, kept);
    // The maximum still shows the kept 4000 m.
    EXPECT_EQ(hike.TrackStatistics.MaxHeight, 4000);
    // Nothing is uncovered, so the status has no second sentence.
    EXPECT_EQ(ui.LastStatus(0), "2 点の標高を地形から設定しました。");
}

TEST(TerrainHeights, TrackKeepsTheRecordedClimbOfTheFirstReplacementThroughUndo) {
    TempDir dir;
    WriteSurfaceTile(dir);
    TourDocument doc;
    TTrack& hike = AddHike(doc, 15.0, 300);
    const TrackStatistics recorded = hike.TrackStatistics;
    const double recordedHeight = hike[100].Height;
    HgtSource source(dir.path().string());
    test::RecordingUserInterface ui;

    // Nothing to fill: the heights are still the recorded ones.
    EXPECT_EQ(FillMissingHeights(doc, source, ui).changed, 0u);
    // -1 marks no recorded climb; filling nothing must not set it.
    EXPECT_EQ(hike.RecordedClimb, -1);
    EXPECT_EQ(hike.RecordedDescent, -1);

    TourHistory history;
    {
        // The hike is touched before the replacement, and the undo below gives back its recorded
        // heights.
        TourChange change(history, doc, "標高の置き換え");
        change.Touch(hike);
        ReplaceHeightsFromTerrain(doc, source, ui);
    }
    // The first replacement keeps the climb and descent that the barometer heights gave.
    EXPECT_EQ(hike.RecordedClimb, recorded.TotalClimb);
    EXPECT_EQ(hike.RecordedDescent, recorded.TotalDescent);
    const TrackStatistics terrain = hike.TrackStatistics;
    ASSERT_NE(terrain.TotalClimb, recorded.TotalClimb);

    // A second replacement replaces terrain heights: the recorded climb stays.
    hike[100].Height += 50.0;
    doc.ComputeStatistics(hike);
    ReplaceHeightsFromTerrain(doc, source, ui);
    EXPECT_EQ(hike.RecordedClimb, recorded.TotalClimb);
    EXPECT_EQ(hike.TrackStatistics.TotalClimb, terrain.TotalClimb);

    // The second replacement ran outside any TourChange, so one undo goes back before the first:
    // no recorded climb, the barometer height and the old statistics.
    ASSERT_TRUE(history.Undo(doc));
    EXPECT_EQ(doc.Tracks[0].RecordedClimb, -1);
    EXPECT_EQ(doc.Tracks[0].RecordedDescent, -1);
    EXPECT_EQ(doc.Tracks[0][100].Height, recordedHeight);
    EXPECT_EQ(doc.Tracks[0].TrackStatistics, recorded);
    ASSERT_TRUE(history.Redo(doc));
    EXPECT_EQ(doc.Tracks[0].RecordedClimb, recorded.TotalClimb);
    EXPECT_EQ(doc.Tracks[0].RecordedDescent, recorded.TotalDescent);
    EXPECT_EQ(doc.Tracks[0].TrackStatistics, terrain);

    // Pieces of the track do not claim the whole track's recorded climb.
    ASSERT_TRUE(SplitTrack(doc.Tracks, 0, 150));
    EXPECT_EQ(doc.Tracks[0].RecordedClimb, -1);
    EXPECT_EQ(doc.Tracks[1].RecordedClimb, -1);
}

TEST(TerrainHeights, NothingCheckedAndUnreadableTerrain) {
    TempDir dir;
    TourDocument doc;
    TTrack& hike = AddHike(doc, 0.0, 5);
    hike.Checked = false;
    HgtSource source(dir.path().string());
    test::RecordingUserInterface ui;
    // With the only track unchecked there is nothing to change, and the one message says so.
    ReplaceHeightsFromTerrain(doc, source, ui);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{kMessageNoHeightTargets});

    hike.Checked = true;
    const double before = hike[2].Height;
    // A broken tile of the right name: all five points are uncovered and keep their heights, and
    // one warning names the file.
    test::WriteFileBytes(dir.File("N35E138.hgt"), "broken");
    HgtSource broken(dir.path().string());
    ui.Clear();
    const TerrainHeightResult result = ReplaceHeightsFromTerrain(doc, broken, ui);
    EXPECT_EQ(result.uncovered, 5u);
    EXPECT_EQ(hike[2].Height, before);
    EXPECT_EQ(ui.TextsTitled("警告"),
              std::vector<std::string>{"地形の標高を読み取れない所がありました。読み取れた標高は反映しました。\n" +
                                       dir.File("N35E138.hgt") +
                                       ": SRTMの標高ファイルの大きさが1秒・3秒どちらのタイルとも合いません。"});
}

}  // namespace
}  // namespace tb
