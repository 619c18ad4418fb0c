/*
 * Tests the track analysis: distance splits, statistics of a stretch, climb finding, per-point
 * graph series and their reduction to a few points per column, and colouring by value classes.
 * Tracks come from rows of north metres, seconds and height through PointAt, so expected values
 * can be worked out by hand. Split tables are checked against ComputeTrackStatistics on the same
 * track.
 */
#include "analysis/track_analysis.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>
#include <random>

#include "../model/track_test_support.h"
#include "model/track_filters.h"
#include "model/waypoint.h"

namespace tb {
namespace {

using test::PointAt;

// Points (north metres, seconds, height); heart rate 100 + index.
TTrack MakeTrack(const std::vector<std::array<double, 3>>& rows) {
    TTrack t;
    for (const auto& r : rows)
        t.Add(PointAt(r[0], r[1], r[2]));
    return t;
}

// The statistics are computed into the track itself, so t is changed and the result is a copy of
// what it holds afterwards.
TrackStatistics Statistics(TTrack& t, const TPreference& p = {}) {
    ComputeTrackStatistics(t, p);
    return t.TrackStatistics;
}

// Every split table must add up to the track's own statistics.
void ExpectSplitsAddUp(TTrack& t, const std::vector<TSplit>& splits) {
    const TrackStatistics s = Statistics(t);
    ASSERT_FALSE(splits.empty());
    int seconds = 0, moving = 0;
    double climb = 0, descent = 0;
    for (std::size_t k = 0; k < splits.size(); ++k) {
        seconds += splits[k].Seconds;
        moving += splits[k].MovingSeconds;
        climb += splits[k].Climb;
        descent += splits[k].Descent;
        if (k > 0) {
            // Consecutive splits must touch in distance, with no gap and no overlap.
            EXPECT_EQ(splits[k].StartDistance, splits[k - 1].EndDistance);
        }
    }
    EXPECT_EQ(seconds, s.ElapsedTime);
    EXPECT_EQ(moving, s.MovingTime);
    EXPECT_NEAR(splits.back().EndDistance, s.MovingSurfaceDistance, 1e-6);
    // Times and distance must match the track exactly, but climb and descent may each differ from
    // the totals by up to half a metre.
    EXPECT_NEAR(climb, s.TotalClimb, 0.5 + 1e-9);
    EXPECT_NEAR(descent, s.TotalDescent, 0.5 + 1e-9);
}

double SecondsOf(TDateTime t) {
    // A TDateTime difference counts days, as the 10 / 86400.0 used below for 10 s also shows, so
    // multiplying by 86400 gives seconds from the base time.
    return (t - test::kBaseTime) * 86400.0;
}

TEST(Splits, HandComputedTracks) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> rows;
        double length;
        // Expected boundary positions as (segment end point, share of that
        // segment's measured length before the boundary).
        std::vector<int> seconds;
        // Expected MovingSeconds per split, one entry per split like seconds.
        std::vector<int> moving;
    };
    // 100 m every 60 s. Boundaries at 300 m fall on points; the measured
    // segments are not exactly 100 m, so the boundary lies within a fraction
    // of a second of them.
    std::vector<std::array<double, 3>> even;
    // Eleven points cover 1000 m. At 300 m per split that makes three full splits of 180 s and a
    // 100 m remainder of 60 s.
    for (int i = 0; i <= 10; ++i)
        even.push_back({100.0 * i, 60.0 * i, 0.0});
    // For far-apart points, 60 + 900/2800·1740 ≈ 619.3 s and 60 + 1900/2800·1740 ≈ 1240.7 s round
    // to 619 and 1241, which leaves 622 s and 559 s out of 1800. For long stop, the first split
    // runs to 1200 s but moves only 300 + 300 s. For no times, 1200 m makes two splits of zero
    // seconds.
    const std::vector<Case> cases = {
        {"even walk", even, 300.0, {180, 180, 180, 60}, {180, 180, 180, 60}},
        // 100 m in 60 s, then 2800 m in 1740 s: both boundaries in the long segment.
        {"far-apart points",
         {{0, 0, 0}, {100, 60, 0}, {2900, 1800, 0}},
         1000.0,
         {619, 622, 559},
         {619, 622, 559}},
        // 500 m in 300 s, a 600 s stop drifting 3 m, 700 m in 420 s: the km
        // boundary lies 500 m into the second walk (300 s after it starts).
        {"long stop",
         {{0, 0, 0}, {250, 150, 0}, {500, 300, 0}, {503, 900, 0}, {853, 1110, 0}, {1203, 1320, 0}},
         1000.0,
         {1200, 120},
         {600, 120}},
        // A 20 s stop is shorter than MinStopTime: it counts as moving.
        {"short stop",
         {{0, 0, 0}, {500, 300, 0}, {500, 320, 0}, {1500, 920, 0}},
         1000.0,
         {620, 300},
         {620, 300}},
        {"shorter than one split", {{0, 0, 0}, {100, 60, 5}, {200, 120, 10}}, 1000.0, {120}, {120}},
        {"no times", {{0, 0, 0}, {600, 0, 0}, {1200, 0, 0}}, 1000.0, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTrack t = MakeTrack(c.rows);
        const std::vector<TSplit> splits = ComputeSplits(t, TPreference{}, c.length);
        ASSERT_EQ(splits.size(), c.seconds.size());
        for (std::size_t k = 0; k < splits.size(); ++k) {
            EXPECT_EQ(splits[k].Seconds, c.seconds[k]) << k;
            EXPECT_EQ(splits[k].MovingSeconds, c.moving[k]) << k;
            if (k + 1 < splits.size()) {
                // Every boundary except the last sits exactly on a multiple of the split length;
                // the last one ends at the track's end.
                EXPECT_DOUBLE_EQ(splits[k].EndDistance, c.length * (k + 1));
            }
        }
        ExpectSplitsAddUp(t, splits);
    }
}

TEST(Splits, BoundaryTimeIsInterpolatedOnTheMeasuredSegment) {
    TTrack t = MakeTrack({{0, 0, 0}, {100, 60, 0}, {2900, 1800, 0}});
    // Splits measure along SlantDistance, so the expected times use a and b rather than the
    // nominal 100 m and 2800 m.
    const double a = SlantDistance(t[1], t[0]), b = SlantDistance(t[2], t[1]);
    const std::vector<TSplit> splits = ComputeSplits(t, TPreference{}, 1000.0);
    ASSERT_EQ(splits.size(), 3u);
    // The boundary falls at point 1's 60 s plus the share (1000 − a)/b of the segment's 1740 s.
    EXPECT_NEAR(SecondsOf(splits[0].EndTime), 60.0 + (1000.0 - a) / b * 1740.0, 1e-3);
    EXPECT_NEAR(SecondsOf(splits[1].EndTime), 60.0 + (2000.0 - a) / b * 1740.0, 1e-3);
    EXPECT_EQ(splits[1].StartTime, splits[0].EndTime);
    EXPECT_NEAR(splits[2].EndDistance, a + b, 1e-6);
    // 1000 m in 619 s.
    EXPECT_NEAR(splits[0].AverageSpeed, 1000.0 / 619 * 3.6, 1e-9);
}

TEST(Splits, ABoundaryOnAPointLeavesTheStopThereToTheNextSplit) {
    // Points 2 and 3 are both at 800 m, so the 600 s between them is a stop right at the boundary.
    TTrack t = MakeTrack({{0, 0, 0}, {400, 240, 0}, {800, 480, 0}, {800, 1080, 0}, {1200, 1320, 0}});
    t[0].HeartRate = 100;
    t[1].HeartRate = 120;
    t[4].HeartRate = 150;
    // Using the profile distance of point 2 puts the split boundary exactly on that point.
    const double atPoint2 = ComputeTrackProfile(t, TPreference{}).Distance[2];
    const std::vector<TSplit> splits = ComputeSplits(t, TPreference{}, atPoint2);
    ASSERT_EQ(splits.size(), 2u);
    EXPECT_EQ(splits[0].Seconds, 480);
    // The second split runs from 480 s to 1320 s, which is 840 s; only its 240 s of walking count
    // as moving, so the stop belongs to this split.
    EXPECT_EQ(splits[1].Seconds, 840);
    EXPECT_EQ(splits[1].MovingSeconds, 240);
    EXPECT_DOUBLE_EQ(splits[0].AverageHeartRate, 110.0);
    EXPECT_DOUBLE_EQ(splits[1].AverageHeartRate, 150.0);
    ExpectSplitsAddUp(t, splits);
}

TEST(Splits, ClimbAndDescentAddUpToTheTrackOnARandomTrack) {
    // The random track has 20000 points and seed 7.
    TTrack t = test::RandomTrack(20000, 7);
    t[100].HeartRate = 90;
    for (double length : {1000.0, 333.3, 50000.0}) {
        SCOPED_TRACE(length);
        ExpectSplitsAddUp(t, ComputeSplits(t, TPreference{}, length));
    }
    // A zero or near-zero length yields an empty table rather than an endless one, and a single
    // point has no distance to split.
    EXPECT_TRUE(ComputeSplits(t, TPreference{}, 0.0).empty());
    EXPECT_TRUE(ComputeSplits(t, TPreference{}, 1e-9).empty());
    TTrack one = MakeTrack({{0, 0, 0}});
    EXPECT_TRUE(ComputeSplits(one, TPreference{}, 1000.0).empty());
}

TEST(Stretch, EqualsTheStatisticsOfTheTrackCutAtTheSamePoints) {
    TTrackList list;
    TTrack& t = list.Add();
    t.Points = test::RandomTrack(6000, 3).Points;
    const TPreference preference{};
    const std::size_t a = 1234, b = 4321;
    const TrackStatistics stretch = StretchStatistics(t, a, b, preference);
    const TrackStatistics whole = StretchStatistics(t, 0, t.Count() - 1, preference);
    // Cut by the track split command: the second half at a, then the first of that at b - a.
    ASSERT_TRUE(SplitTrack(list, 0, a));
    ASSERT_TRUE(SplitTrack(list, 1, b - a));
    TTrack& cut = list[1];
    ASSERT_EQ(cut.Count(), b - a + 1);
    // Statistics of a stretch must equal the full statistics of the same points cut out as their
    // own track.
    EXPECT_EQ(stretch, Statistics(cut, preference));
    EXPECT_NE(stretch, whole);

    TTrack original;
    // t was cut apart above, so a fresh track from the same seed checks that the whole-range
    // stretch equals ordinary statistics.
    original.Points = test::RandomTrack(6000, 3).Points;
    EXPECT_EQ(whole, Statistics(original, preference));
}

TEST(Stretch, LeavesLinkedWaypointsAlone) {
    TWaypointList waypoints;
    TWaypoint& w = waypoints.Add(std::make_unique<TWaypoint>());
    TTrack t = test::RandomTrack(500, 5);
    t[300].Waypoint = w.Link();
    // ComputeTrackStatistics fills the linked waypoint's PointStatistics; the stretch over points
    // 200 to 400 must change neither those nor the link.
    ComputeTrackStatistics(t, TPreference{});
    const TPointStatistics before = w.PointStatistics;
    ASSERT_GT(before.HorizontalDistance, 0);
    StretchStatistics(t, 200, 400, TPreference{});
    EXPECT_EQ(w.PointStatistics, before);
    EXPECT_EQ(t[300].Waypoint, w.Link());
}

TEST(Stretch, PointsBetweenTimes) {
    TTrack t = MakeTrack({{0, 0, 0}, {100, 60, 0}, {200, 120, 0}, {300, 180, 0}});
    std::size_t first = 9, last = 9;
    // The start time is inclusive. The end 10 s past point 2 stops there, because point 3 comes 50
    // s later.
    ASSERT_TRUE(PointsBetween(t, t[1].Time, t[2].Time + 10 / 86400.0, first, last));
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(last, 2u);
    // A window wholly after the last point finds nothing.
    EXPECT_FALSE(PointsBetween(t, t[3].Time + 1.0, t[3].Time + 2.0, first, last));
}

// A track north along a height profile: a point every 50 m, 30 s apart.
TTrack ProfileTrack(const std::vector<double>& heights) {
    TTrack t;
    for (std::size_t i = 0; i < heights.size(); ++i)
        t.Add(PointAt(50.0 * i, 30.0 * i, heights[i]));
    return t;
}

// Heights rising linearly from a to b over `steps` further points.
void Ramp(std::vector<double>& h, double to, int steps) {
    // Each ramp starts from the last height. On an empty vector it first puts a 0, so the first
    // ramp yields steps + 1 heights.
    const double from = h.empty() ? 0.0 : h.back();
    if (h.empty()) h.push_back(from);
    for (int i = 1; i <= steps; ++i)
        h.push_back(from + (to - from) * i / steps);
}

TEST(Climbs, HandComputedProfiles) {
    struct Case {
        const char* name;
        std::vector<double> heights;
        std::vector<std::pair<double, double>> climbs;  // (start height, gain)
    };
    std::vector<Case> cases;
    {
        std::vector<double> h;
        // Each step is 50 m, so 40 steps cover 2 km.
        Ramp(h, 100, 40);  // 100 m over 2 km
        Ramp(h, 0, 40);
        cases.push_back({"one hill", h, {{0, 100}}});
    }
    {
        std::vector<double> h;
        Ramp(h, 30, 10);
        Ramp(h, 0, 10);
        cases.push_back({"a bump below the minimum", h, {}});
    }
    {
        std::vector<double> h;
        Ramp(h, 80, 16);
        Ramp(h, 50, 6);  // falls 30 m > max(8 m, 20 m)
        Ramp(h, 150, 20);
        cases.push_back({"two climbs split by a fall", h, {{0, 80}, {50, 100}}});
    }
    {
        std::vector<double> h;
        Ramp(h, 80, 16);
        Ramp(h, 65, 3);  // falls 15 m: within the limit
        Ramp(h, 150, 20);
        cases.push_back({"a dip inside one climb", h, {{0, 150}}});
    }
    {
        std::vector<double> h;
        Ramp(h, 300, 60);
        Ramp(h, 275, 5);  // 25 m is less than 10 % of 300 m
        Ramp(h, 400, 25);
        cases.push_back({"a big climb keeps a 25 m dip", h, {{0, 400}}});
    }
    {
        std::vector<double> h;
        Ramp(h, 60, 24);
        // Heights alternate between 59 and 57, ending on 57 at i = 13. The second climb starts
        // there and gains 63 m to reach 120.
        for (int i = 0; i < 14; ++i)
            h.push_back(i % 2 ? 57 : 59);  // 700 m within 5 m of the top
        Ramp(h, 120, 24);
        cases.push_back({"a plateau ends the climb", h, {{0, 60}, {57, 63}}});
    }
    {
        std::vector<double> h;
        Ramp(h, 60, 24);
        for (int i = 0; i < 14; ++i)
            h.push_back(50);  // 10 m below: a dip, not a plateau
        Ramp(h, 120, 24);
        cases.push_back({"a long shallow dip does not", h, {{0, 120}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTrack t = ProfileTrack(c.heights);
        const std::vector<TClimb> climbs = FindClimbs(t, TPreference{});
        ASSERT_EQ(climbs.size(), c.climbs.size());
        for (std::size_t k = 0; k < climbs.size(); ++k) {
            // The start height is read through StartPoint, and Length must equal the span between
            // the start and end distances.
            EXPECT_DOUBLE_EQ(t[climbs[k].StartPoint].Height, c.climbs[k].first) << k;
            EXPECT_DOUBLE_EQ(climbs[k].Gain, c.climbs[k].second) << k;
            EXPECT_NEAR(climbs[k].Length, climbs[k].EndDistance - climbs[k].StartDistance, 1e-9);
        }
    }
}

TEST(Climbs, GradientsAndTheMinimumGain) {
    // 2 % for 1 km, 20 % for 200 m, 2 % for 1 km.
    std::vector<double> h;
    // Twenty steps of 50 m rising 20 m make 2 %. Four steps rising 40 m over 200 m make 20 %. That
    // gives 80 m over 2200 m in all, about 3.64 % on average.
    Ramp(h, 20, 20);
    Ramp(h, 60, 4);
    Ramp(h, 80, 20);
    TTrack t = ProfileTrack(h);
    std::vector<TClimb> climbs = FindClimbs(t, TPreference{});
    ASSERT_EQ(climbs.size(), 1u);
    const TClimb& c = climbs[0];
    EXPECT_EQ(c.StartPoint, 0u);
    EXPECT_EQ(c.EndPoint, h.size() - 1);
    EXPECT_DOUBLE_EQ(c.Gain, 80.0);
    EXPECT_NEAR(c.AverageGradient, 80.0 / 2200.0 * 100.0, 0.1);
    EXPECT_NEAR(c.MaxGradient, 20.0, 0.1);
    EXPECT_NEAR(c.Length, 2200.0, 5.0);
    // With 100.0 as the third argument, the 80 m climb is no longer found.
    EXPECT_TRUE(FindClimbs(t, TPreference{}, 100.0).empty());
}

TEST(Series, ValuesPerPoint) {
    // Points 1 and 2 share both place and time, which makes a zero-second segment.
    TTrack t = MakeTrack({{0, 0, 0}, {100, 60, 10}, {100, 60, 10}, {300, 120, 30}});
    t[1].HeartRate = 120;
    t[3].Cadence = 80;
    const TTrackProfile profile = ComputeTrackProfile(t, TPreference{});
    const std::vector<double> speed = SeriesValues(t, profile, GraphQuantity::Speed);
    EXPECT_NEAR(speed[1], SlantDistance(t[1], t[0]) / 60 * 3.6, 1e-9);
    // The first point takes the speed of the first segment.
    EXPECT_EQ(speed[0], speed[1]);
    EXPECT_EQ(speed[2], speed[1]);  // a zero-second segment keeps the previous speed
    const std::vector<double> heart = SeriesValues(t, profile, GraphQuantity::HeartRate);
    // Quantities a point does not carry read as NaN.
    EXPECT_TRUE(std::isnan(heart[0]));
    EXPECT_EQ(heart[1], 120);
    EXPECT_TRUE(std::isnan(SeriesValues(t, profile, GraphQuantity::Cadence)[2]));
    const std::vector<double> gradient = SeriesValues(t, profile, GraphQuantity::Gradient);
    EXPECT_TRUE(std::isnan(gradient[0]));
    // The gradient at point 3 is its 20 m rise over the horizontal distance from point 2.
    EXPECT_NEAR(gradient[3], 20.0 / (profile.Horizontal[3] - profile.Horizontal[2]) * 100.0, 1e-9);
    EXPECT_EQ(profile.Seconds[3], 120.0);
    // A distance 1 m short of point 3 still picks point 3, and a negative distance gives point 0.
    EXPECT_EQ(NearestPoint(profile.Distance, profile.Distance[3] - 1.0), 3);
    EXPECT_EQ(NearestPoint(profile.Distance, -5.0), 0);
}

TEST(Series, ReductionKeepsEveryColumnsExtremes) {
    // A random walk of a million points with one spike at 777777, reduced to 640 columns over a
    // window that excludes both ends.
    const std::size_t n = 1'000'000;
    std::mt19937 rng(11);
    std::normal_distribution<double> step(0.0, 1.0);
    std::vector<double> x(n), y(n);
    double v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = static_cast<double>(i) * 0.7;
        v += step(rng);
        y[i] = v;
    }
    y[777'777] = 1e6;  // a spike
    const int columns = 640;
    const double x0 = 1000.0, x1 = x[n - 1] - 5000.0;
    const std::vector<TGraphPoint> r = ReduceSeries(x, y, x0, x1, columns);
    // At most four kept points per column, plus the two columns outside the window.
    ASSERT_LE(r.size(), 4u * (columns + 2));
    // One kept point lies on each side of the window, so the drawn line reaches both edges.
    EXPECT_LT(r.front().X, x0);
    EXPECT_GT(r.back().X, x1);
    // Per column, the lowest and highest values drawn are the true ones.
    std::vector<double> lo(columns, 1e300), hi(columns, -1e300), rlo(columns, 1e300), rhi(columns, -1e300);
    const double scale = columns / (x1 - x0);
    auto col = [&](double xv) { return static_cast<int>(std::floor((xv - x0) * scale)); };
    // For each column, the true minimum and maximum are taken from every sample whose x falls in
    // it.
    for (std::size_t i = 0; i < n; ++i) {
        const int c = col(x[i]);
        if (c < 0 || c >= columns) continue;
        lo[c] = std::min(lo[c], y[i]);
        hi[c] = std::max(hi[c], y[i]);
    }
    for (std::size_t k = 0; k < r.size(); ++k) {
        if (k > 0) {
            EXPECT_LT(r[k - 1].Index, r[k].Index);
        }
        // Kept points must be the original samples, in increasing index order.
        EXPECT_EQ(r[k].Y, y[r[k].Index]);
        const int c = col(r[k].X);
        if (c < 0 || c >= columns) continue;
        rlo[c] = std::min(rlo[c], r[k].Y);
        rhi[c] = std::max(rhi[c], r[k].Y);
    }
    EXPECT_EQ(lo, rlo);
    EXPECT_EQ(hi, rhi);
}

TEST(Series, ReductionBreaksTheLineWhereValuesAreMissing) {
    std::vector<double> x, y;
    for (int i = 0; i < 100; ++i) {
        x.push_back(i);
        // Values 40 to 59 are missing.
        y.push_back(i >= 40 && i < 60 ? kNoValue : i);
    }
    const std::vector<TGraphPoint> r = ReduceSeries(x, y, 0, 99, 10);
    int gaps = 0;
    for (const TGraphPoint& p : r)
        gaps += std::isnan(p.Y);
    // The missing run must become exactly one NaN point, which breaks the line.
    EXPECT_EQ(gaps, 1);
    // An empty window (x0 equal to x1) gives nothing.
    EXPECT_TRUE(ReduceSeries(x, y, 5, 5, 10).empty());
}

TEST(Colouring, ClassesRunsAndThinning) {
    std::vector<double> v;
    for (int i = 0; i < 100; ++i)
        v.push_back(i);
    v[50] = kNoValue;
    // Value 50 is missing and value 99 is a spike.
    v[99] = 1e6;  // a spike does not stretch the scale
    const TColouring c = ColourTrack(v);
    // Six limits give five classes, numbered 0 to 4, and the spike leaves the top limit below 100.
    ASSERT_EQ(c.Limits.size(), 6u);
    EXPECT_LT(c.Limits.back(), 100.0);
    std::vector<int> classes;
    for (std::size_t k = 0; k < c.Runs.size(); ++k) {
        classes.push_back(c.Runs[k].Class);
        ASSERT_GE(c.Runs[k].Points.size(), 2u);
        // Each run starts where the previous one ends: the line stays whole.
        if (k > 0) {
            EXPECT_EQ(c.Runs[k].Points.front(), c.Runs[k - 1].Points.back());
        }
    }
    // Class −1 is the run around the missing value.
    EXPECT_EQ(classes, (std::vector<int>{0, 1, 2, -1, 2, 3, 4}));
    EXPECT_EQ(c.Runs.back().Points.back(), 99u);

    // 100000 equal values with 5 classes and 1000 as the last argument form one run in the middle
    // class, thinned to about 1000 points.
    const TColouring flat = ColourTrack(std::vector<double>(100000, 7.0), 5, 1000);
    ASSERT_EQ(flat.Runs.size(), 1u);
    EXPECT_EQ(flat.Runs[0].Class, 2);
    EXPECT_NEAR(static_cast<double>(flat.Runs[0].Points.size()), 1000.0, 2.0);
    // When every value is missing, there are no limits.
    EXPECT_TRUE(ColourTrack(std::vector<double>(10, kNoValue)).Limits.empty());
}

}  // namespace
}  // namespace tb
