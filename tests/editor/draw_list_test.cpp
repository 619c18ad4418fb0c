// The draw list: track paths with same-pixel skipping, waypoint circles, hit
// items, hover search and the information box.
#include <gtest/gtest.h>

#include <random>

#include "editor/draw_list.h"
#include "model/conversions.h"

namespace tb {
namespace {

// A wandering track of n points around 35 N 139 E, 1 s apart.
std::unique_ptr<TTrack> Wander(std::size_t n, unsigned seed, double stepMetres = 3.0) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> turn(0.0, 0.3);
    auto track = std::make_unique<TTrack>();
    double lat = 35.0, lon = 139.0, heading = 0.0, t = 42008.375;
    for (std::size_t i = 0; i < n; ++i) {
        track->Points.emplace_back(lat, lon, 100.0 + i % 50, t);
        heading += turn(rng);
        lat += stepMetres * std::cos(heading) / 111000.0;
        lon += stepMetres * std::sin(heading) / 91000.0;
        t += 1.0 / 86400.0;
    }
    return track;
}

// What the redraw means: every point projected, a point on the pixel of the
// previous one skipped, drawn points inside the canvas hit-testable.
std::vector<HitItem> NaiveHits(const TTrack& track, const TEditorView& view, int trackIndex) {
    std::vector<HitItem> hits;
    EditorPixel last;
    for (std::size_t i = 0; i < track.Count(); ++i) {
        const EditorPixel px = view.ToPixel(track[i].Latitude, track[i].Longitude);
        if (i > 0 && px == last) continue;
        last = px;
        if (view.Inside(px))
            hits.push_back({px.X, px.Y, HitKind::TrackPoint, trackIndex, static_cast<int>(i)});
    }
    return hits;
}

TEST(DrawList, IndexedPathsGiveTheSameHitsAsProjectingEveryPoint) {
    TTrackList tracks;
    tracks.Add(Wander(20000, 1));
    tracks.Add(Wander(777, 2, 40.0));
    TWaypointList none;
    TrackIndexCache cache;
    TEditorView view;
    view.Fit(tracks.BoundingBox());
    const TSpherical fitted = view.ViewCentre;
    // Fitted, every zoom step, and panned so that the track leaves and re-enters the canvas.
    std::vector<std::pair<double, TSpherical>> views = {{view.ViewScale, fitted}};
    for (double scale : ZoomTable)
        views.push_back({scale, fitted});
    views.push_back({2.5, TSpherical{tracks[0][5000].Latitude, tracks[0][5000].Longitude, 0.0}});
    views.push_back({1.0, TSpherical{tracks[0][12345].Latitude, tracks[0][12345].Longitude, 0.0}});
    for (const auto& [scale, centre] : views) {
        view.ViewScale = scale;
        view.ViewCentre = centre;
        const EditorDrawList list = BuildDrawList(tracks, none, view, {}, cache);
        std::vector<HitItem> want = NaiveHits(tracks[0], view, 0);
        const std::vector<HitItem> second = NaiveHits(tracks[1], view, 1);
        want.insert(want.end(), second.begin(), second.end());
        ASSERT_EQ(list.HitItems, want) << "scale " << scale;
        // Every hit point lies on a drawn run, and no run repeats a pixel in a row.
        std::size_t drawn = 0;
        for (const TrackPath& path : list.Tracks) {
            for (const auto& run : path.Runs) {
                for (std::size_t i = 1; i < run.size(); ++i)
                    ASSERT_NE(run[i], run[i - 1]);
                for (const EditorPixel& px : run)
                    drawn += view.Inside(px);
            }
        }
        EXPECT_GE(drawn, want.size() > 0 ? want.size() - 2 : 0);
    }
}

TEST(DrawList, HighlightWaypointsAndScaleBar) {
    TTrackList tracks;
    tracks.Add(Wander(100, 3));
    tracks.Add(Wander(100, 4));
    tracks[1].Color = 0x00FF00;
    TWaypointList waypoints;
    auto add = [&](double lat, double lon) {
        auto w = std::make_unique<TWaypoint>();
        w->Latitude = lat;
        w->Longitude = lon;
        waypoints.Add(std::move(w));
    };
    TEditorView view;
    view.ViewCentre = {35.0, 139.0, 0.0};
    view.ViewScale = 1.0;
    add(35.0, 139.0);
    add(35.0, 139.0);        // same pixel as the one before: not drawn
    add(35.0, 139.0000001);  // still the same pixel
    add(36.0, 139.0);        // off the canvas
    add(35.0002, 139.0);     // drawn
    add(35.0, 139.0);        // same pixel as the first, but not as the previous drawn one
    TrackIndexCache cache;
    const EditorDrawList list = BuildDrawList(tracks, waypoints, view, {true, true, 1}, cache);
    ASSERT_EQ(list.Tracks.size(), 2u);
    EXPECT_FALSE(list.Tracks[0].Highlight);
    EXPECT_TRUE(list.Tracks[1].Highlight);
    EXPECT_EQ(list.Tracks[1].Color, 0x00FF00);
    ASSERT_EQ(list.Waypoints.size(), 3u);
    std::vector<int> waypointHits;
    for (const HitItem& h : list.HitItems)
        if (h.Kind == HitKind::Waypoint) waypointHits.push_back(h.Point);
    EXPECT_EQ(waypointHits, (std::vector<int>{0, 4, 5}));
    // Waypoints come after the tracks, so they win the hover.
    EXPECT_EQ(list.HitItems.back().Kind, HitKind::Waypoint);
    EXPECT_EQ(list.ScaleLabel, "100m");
    EXPECT_EQ(list.ScaleBar.front().From, (EditorPixel{20, 630}));
    EXPECT_EQ(list.ScaleBar.front().To, (EditorPixel{120, 630}));
    EXPECT_EQ(list.ScaleBar.size(), 12u);
    EXPECT_EQ(list.ScaleLabelCentre, (EditorPixel{70, 608}));

    const EditorDrawList hidden = BuildDrawList(tracks, waypoints, view, {false, false, -1}, cache);
    EXPECT_TRUE(hidden.Tracks.empty());
    EXPECT_TRUE(hidden.HitItems.empty());
}

TEST(DrawList, HoverFindsTheLastItemWithinFivePixels) {
    const std::vector<HitItem> items = {
        {100, 100, HitKind::TrackPoint, 0, 7},
        {103, 104, HitKind::Waypoint, -1, 2},
        {300, 300, HitKind::TrackPoint, 1, 0},
    };
    EXPECT_EQ(FindHoverItem(items, 100, 100), 1);  // both in reach: the later one
    EXPECT_EQ(FindHoverItem(items, 97, 96), 0);    // 5 away from the first only
    EXPECT_EQ(FindHoverItem(items, 306, 300), -1);
    EXPECT_EQ(FindHoverItem(items, 303, 304), 2);
    EXPECT_EQ(FindHoverItem({}, 0, 0), -1);
}

TEST(DrawList, InformationBoxTexts) {
    TTrackList tracks;
    TTrack& track = tracks.Add();
    track.Name = "日光東照宮から中禅寺湖への長い山道コース";
    track.Points.emplace_back(35.0, 139.0, 1234.7, ParseDateTimeText("2015/01/04", "09:05:07"));
    track.Points.emplace_back(35.0, 139.0, -3.9, ParseDateTimeText("2015/01/04", "09:05:08"));
    TWaypointList waypoints;
    auto w = std::make_unique<TWaypoint>();
    w->Name = "華厳の滝";
    w->Height = 1269.9;
    w->Time = ParseDateTimeText("2016/12/31", "23:59:59");
    waypoints.Add(std::move(w));
    TEditorView view;

    const InfoBox left = MakeInfoBox({100, 50, HitKind::TrackPoint, 0, 1}, tracks, waypoints, view);
    EXPECT_EQ(left.Line1, "日光東照宮から中禅寺湖への長い山");
    EXPECT_EQ(left.Line2, "No.2  2015/01/04 09:05:08 -3m");
    EXPECT_EQ(left.Left, 110);
    EXPECT_EQ(left.Top, 50);
    EXPECT_EQ(left.FrameColor, 0x005058FF);
    EXPECT_EQ(left.FillColor, 0x00C8D4FF);

    const InfoBox right = MakeInfoBox({325, 60, HitKind::Waypoint, -1, 0}, tracks, waypoints, view);
    EXPECT_EQ(right.Line1, "華厳の滝");
    EXPECT_EQ(right.Line2, "2016/12/31 23:59:59 1269m");
    EXPECT_EQ(right.Left, 105);
    EXPECT_EQ(right.FrameColor, 0x00DFB08A);
    EXPECT_EQ(right.FillColor, 0x00FFECE1);

    EXPECT_EQ(Utf8Prefix("abc", 5), "abc");
    EXPECT_EQ(Utf8Prefix("あいう", 2), "あい");
}

}  // namespace
}  // namespace tb
