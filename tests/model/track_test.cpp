/*
 * Tests the track model: ComputeTrackStatistics against a plainly written reference, bit for bit,
 * including per-point distances and waypoint point statistics. The other tests cover stop and
 * height rules, corrupt input, segment time and speed, FindPointByTime, appending, TTrackList
 * sorting, removal and bounding boxes, copying, defaults, and the mean and deviation of speeds.
 * ReferenceStatistics fixes the expected arithmetic order, so any reordering in the real code that
 * changes a rounding bit fails these tests. Most other tests build short hand-made tracks whose
 * numbers can be traced by hand.
 */
#include "model/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/waypoint.h"
#include "track_test_support.h"

namespace tb {
namespace {

using test::kBaseTime;
using test::PointAt;

// Builds a track straight from literal points, without the per-minute generator of the tour
// fixtures.
TTrack MakeTrack(std::initializer_list<TTrackPoint> points) {
    TTrack t;
    t.Points.assign(points);
    return t;
}

// The statistics loop written out directly with the plain distance functions.
TrackStatistics ReferenceStatistics(TTrack& track, int minStop, double interval, double lowLimit,
                                    std::vector<float>* distances) {
    // A segment at or above lowLimit is moving. It adds its seconds, slant distance (`ms`) and
    // horizontal distance (`mh`). Slow segments build up a pending stop (`ps`, `pd3`, `pd2`). When
    // movement resumes, a pending stop shorter than minStop is counted as moving; otherwise it is
    // dropped. Heights are truncated to int, and a new average is taken each time the horizontal
    // window reaches `interval` and at the last point.
    TrackStatistics st;
    const auto& p = track.Points;
    const std::size_t n = p.size();
    double maxSpeed = 0, ms = 0, mh = 0;
    long long elapsed = 0, moving = 0, ps = 0;
    double pd3 = 0, pd2 = 0;
    int maxH = 0, minH = 0;
    std::vector<double> avg;
    double wd = 0, wsum = 0;
    int wc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int h = static_cast<int>(p[i].Height);
        if (i == 0) {
            maxH = minH = h;
            avg.push_back(h);
        } else {
            const double speed = SegmentSpeed(p[i], p[i - 1]);
            if (speed > maxSpeed) maxSpeed = speed;
            const long long s = static_cast<long long>(SegmentSeconds(p[i], p[i - 1]));
            const double d3 = SlantDistance(p[i], p[i - 1]), d2 = HorizontalDistance(p[i], p[i - 1]);
            elapsed += s;
            if (speed >= lowLimit) {
                moving += s, ms += d3, mh += d2;
                // For example, 60 s moving, a 20 s stop and 60 s moving with minStop 30 gives 60 +
                // 60 + 20 = 140 s.
                if (ps > 0 && ps < minStop) moving += ps, ms += pd3, mh += pd2;
                ps = 0, pd3 = pd2 = 0;
            } else {
                ps += s, pd3 += d3, pd2 += d2;
            }
            maxH = std::max(maxH, h), minH = std::min(minH, h);
            wd += d2, wsum += h, wc += 1;
            if (wd >= interval || i == n - 1) avg.push_back(wsum / wc), wd = wsum = 0, wc = 0;
        }
        // Each point records the moving horizontal distance so far, so a stop still pending is not
        // yet included.
        distances->push_back(static_cast<float>(mh));
    }
    // A trailing stop adds its time only when it has positive seconds. Its distances are added
    // whenever they are positive, so a zero-second slow jump at the end still counts, unless
    // minStop is 0 (0 < 0 fails).
    if (ps > 0 && ps < minStop) moving += ps;
    if (pd3 > 0 && ps < minStop) ms += pd3;
    if (pd2 > 0 && ps < minStop) mh += pd2;
    // The last point's distance is overwritten so that it includes a trailing stop that was just
    // counted.
    distances->back() = static_cast<float>(mh);
    double climb = 0, descent = 0;
    for (std::size_t k = 1; k < avg.size(); ++k) {
        const double d = avg[k] - avg[k - 1];
        if (d > 0)
            climb += d;
        else
            descent += -d;
    }
    st.MovingSurfaceDistance = ms, st.MovingHorizontalDistance = mh;
    st.ElapsedTime = static_cast<int>(elapsed), st.MovingTime = static_cast<int>(moving);
    st.MaxSpeed = maxSpeed;
    // Both averages divide the slant distance by seconds and multiply by 3.6 to get km/h; a time
    // under 1 s gives 0.
    st.AverageSpeed = st.ElapsedTime < 1 ? 0 : ms / st.ElapsedTime * 3.6;
    st.MovingAverageSpeed = st.MovingTime < 1 ? 0 : ms / st.MovingTime * 3.6;
    st.MaxHeight = maxH, st.MinHeight = minH;
    // nearbyint under the default rounding mode rounds halves to even, so 2.5 gives 2 and 47.5
    // gives 48.
    st.TotalClimb = static_cast<int>(std::nearbyint(climb));
    st.TotalDescent = static_cast<int>(std::nearbyint(descent));
    return st;
}

// Per-point Distance is compared exactly as well. ASSERT stops at the first mismatch instead of
// reporting thousands.
TEST(TrackStatistics, MatchesThePlainFormulaBitForBit) {
    for (unsigned seed : {1u, 2u, 3u}) {
        TTrack track = test::RandomTrack(3000, seed);
        std::vector<float> expectedDistances;
        const TrackStatistics expected = ReferenceStatistics(track, 30, 200.0, 1.0, &expectedDistances);
        ComputeTrackStatistics(track, 30, 200.0, 1.0);
        EXPECT_EQ(track.TrackStatistics, expected) << seed;
        for (std::size_t i = 0; i < track.Points.size(); ++i)
            ASSERT_EQ(track.Points[i].Distance, expectedDistances[i]) << seed << " point " << i;
        EXPECT_GT(expected.MovingTime, 0);
        EXPECT_LT(expected.MovingTime, expected.ElapsedTime);  // the random track has long stops
    }
}

// Long tracks work out their segments on all cores; the result must not move by a bit.
TEST(TrackStatistics, LongTracksMatchThePlainFormulaBitForBit) {
    // The same exact comparison on a single seeded track of 250001 points.
    TTrack track = test::RandomTrack(250001, 4);
    std::vector<float> expectedDistances;
    const TrackStatistics expected = ReferenceStatistics(track, 30, 200.0, 1.0, &expectedDistances);
    ComputeTrackStatistics(track, 30, 200.0, 1.0);
    EXPECT_EQ(track.TrackStatistics, expected);
    for (std::size_t i = 0; i < track.Points.size(); ++i)
        ASSERT_EQ(track.Points[i].Distance, expectedDistances[i]) << "point " << i;
}

// With one point there is no segment: the statistics stay default and the existing Distance is not
// overwritten.
TEST(TrackStatistics, OnePointChangesNothing) {
    TTrack track = MakeTrack({PointAt(0, 0, 10.9)});
    track.Points[0].Distance = 123.0f;
    ComputeTrackStatistics(track, 30, 200.0, 1.0);
    EXPECT_EQ(track.TrackStatistics, TrackStatistics{});
    EXPECT_EQ(track.Points[0].Distance, 123.0f);
}

// The stop must be strictly shorter than MinStopTime to count: 29 s adds to give 149, while 30 s
// and 45 s leave 120. MinStopTime 0 never counts a stop. Elapsed time always includes the stop.
TEST(TrackStatistics, StopRuns) {
    // 1 km in 60 s, a stop of `stop` seconds at the same place, 1 km in 60 s.
    struct Case {
        double stop;
        int minStop;
        int moving;
    } cases[] = {
        {20, 30, 140},                 // short stop counts as moving
        {29, 30, 149}, {30, 30, 120},  // the test is strict
        {45, 30, 120}, {20, 0, 120},   // MinStopTime 0 never counts a stop
    };
    for (const Case& c : cases) {
        TTrack track = MakeTrack(
            {PointAt(0, 0), PointAt(1000, 60), PointAt(1000, 60 + c.stop), PointAt(2000, 120 + c.stop)});
        ComputeTrackStatistics(track, c.minStop, 200.0, 1.0);
        const TrackStatistics& st = track.TrackStatistics;
        EXPECT_EQ(st.ElapsedTime, 120 + c.stop) << c.stop;
        EXPECT_EQ(st.MovingTime, c.moving) << c.stop;
        EXPECT_NEAR(st.MovingHorizontalDistance, 2000.0, 1.0);
        EXPECT_DOUBLE_EQ(st.MovingAverageSpeed, st.MovingSurfaceDistance / c.moving * 3.6);
        EXPECT_DOUBLE_EQ(st.AverageSpeed, st.MovingSurfaceDistance / st.ElapsedTime * 3.6);
    }
}

// SegmentSpeed is 0 for a segment with no time, so the 50 m jump is slow with 0 pending seconds.
// When movement resumes, a 0 s stop is not added back (it needs ps > 0), giving 2000 m. At the
// end, its distance is added (1050 m) unless MinStopTime is 0.
TEST(TrackStatistics, ZeroSecondSlowRuns) {
    // A jump of 50 m with no time passing is a slow segment of 0 s.
    struct Case {
        bool trailing;
        int minStop;
        double horizontal;
    } cases[] = {
        {false, 30, 2000.0},  // dropped when moving resumes
        {true, 30, 1050.0},   // trailing: its distance is added
        {true, 0, 1000.0},    // ...but not when MinStopTime is 0
    };
    for (const Case& c : cases) {
        TTrack track = MakeTrack({PointAt(0, 0), PointAt(1000, 60), PointAt(1050, 60)});
        if (!c.trailing) track.Points.push_back(PointAt(2050, 120));
        ComputeTrackStatistics(track, c.minStop, 200.0, 1.0);
        EXPECT_NEAR(track.TrackStatistics.MovingHorizontalDistance, c.horizontal, 1.0)
            << c.trailing << c.minStop;
        EXPECT_EQ(track.Points.back().Distance,
                  static_cast<float>(track.TrackStatistics.MovingHorizontalDistance));
        EXPECT_EQ(SegmentSpeed(track.Points[2], track.Points[1]), 0.0);
    }
}

// A speed exactly at the low limit counts as moving. The next representable double above it makes
// the segment slow, and with MinStopTime 0 it is not counted back.
TEST(TrackStatistics, SegmentAtExactlyTheLowLimitIsMoving) {
    TTrack track = MakeTrack({PointAt(0, 0), PointAt(10, 20)});
    const double speed = SegmentSpeed(track.Points[1], track.Points[0]);
    ComputeTrackStatistics(track, 0, 200.0, speed);
    EXPECT_EQ(track.TrackStatistics.MovingTime, 20);
    ComputeTrackStatistics(track, 0, 200.0, std::nextafter(speed, 1e9));
    EXPECT_EQ(track.TrackStatistics.MovingTime, 0);
    EXPECT_EQ(track.TrackStatistics.ElapsedTime, 20);
}

// 300 m north and 400 m up give a 500 m slant. 500 m in 100 s is 5 m/s, or 18 km/h, and every
// speed figure uses that slant distance.
TEST(TrackStatistics, SpeedsUseTheSlantDistance) {
    // 300 m north while climbing 400 m in 100 s: 500 m of surface distance.
    TTrack track = MakeTrack({PointAt(0, 0, 0.0), PointAt(300, 100, 400.0)});
    ComputeTrackStatistics(track, 30, 200.0, 1.0);
    const TrackStatistics& st = track.TrackStatistics;
    EXPECT_NEAR(st.MovingSurfaceDistance, 500.0, 0.5);
    EXPECT_NEAR(st.MovingHorizontalDistance, 300.0, 0.5);
    EXPECT_NEAR(st.AverageSpeed, 18.0, 0.02);
    EXPECT_NEAR(st.MovingAverageSpeed, 18.0, 0.02);
    EXPECT_NEAR(st.MaxSpeed, 18.0, 0.02);
}

TEST(TrackStatistics, HeightsAndClimb) {
    struct Case {
        std::vector<double> heights;
        double spacing;
        int maxHeight, minHeight, climb, descent;
    } cases[] = {
        {{10.9, -10.9}, 10.0, 10, -10, 0, 20},  // truncated toward zero
        // Eleven points ~100 m apart: averages 0, 7.5, 17.5, 27.5, 37.5, 47.5.
        {{0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50}, 100.5, 50, 0, 48, 0},
        {{50, 45, 40, 35, 30, 25, 20, 15, 10, 5, 0}, 100.5, 50, 0, 0, 48},
        {{0, 2, 3}, 100.5, 3, 0, 2, 0},  // 2.5 rounds half to even
        // Oscillations inside one averaging window are averaged away (120 / 7).
        {{0, 30, 0, 30, 0, 30, 0, 30}, 10.0, 30, 0, 17, 0},
    };
    for (const Case& c : cases) {
        TTrack track;
        for (std::size_t i = 0; i < c.heights.size(); ++i)
            track.Points.push_back(PointAt(c.spacing * i, 10.0 * i, c.heights[i]));
        ComputeTrackStatistics(track, 30, 200.0, 1.0);
        const TrackStatistics& st = track.TrackStatistics;
        EXPECT_EQ(st.MaxHeight, c.maxHeight) << c.heights.size();
        EXPECT_EQ(st.MinHeight, c.minHeight) << c.heights.size();
        EXPECT_EQ(st.TotalClimb, c.climb) << c.heights.size();
        EXPECT_EQ(st.TotalDescent, c.descent) << c.heights.size();
    }
}

// Heights of ±1e300 clamp to the int32 limits instead of overflowing, and a NaN height does not
// disturb them. NaN and huge times keep the elapsed time non-negative, and a NaN search time
// matches no point.
TEST(TrackStatistics, CorruptValuesDoNotOverflow) {
    TTrack track =
        MakeTrack({PointAt(0, 0, 1e300), PointAt(100, 60, -1e300), PointAt(200, 120, std::nan(""))});
    ComputeTrackStatistics(track, 30, 200.0, 1.0);
    EXPECT_EQ(track.TrackStatistics.MaxHeight, INT32_MAX);
    EXPECT_EQ(track.TrackStatistics.MinHeight, INT32_MIN);
    // Times from a damaged file: NaN and far beyond any calendar.
    TTrack times = MakeTrack({PointAt(0, 0), PointAt(100, 60), PointAt(200, 120)});
    times.Points[1].Time = std::nan("");
    times.Points[2].Time = 1e300;
    ComputeTrackStatistics(times, 30, 200.0, 1.0);
    EXPECT_GE(times.TrackStatistics.ElapsedTime, 0);
    EXPECT_EQ(FindPointByTime(times, std::nan("")), -1);
}

TEST(TrackTime, SegmentSecondsRoundToWholeSecondsButSpeedsTakeTheExactTime) {
    // Segment seconds are whole seconds: 10.4 s gives 10, and the 10.6 s segment, passed in the
    // other order, gives 11.
    EXPECT_EQ(SegmentSeconds(PointAt(0, 10.4), PointAt(0, 0)), 10.0);
    EXPECT_EQ(SegmentSeconds(PointAt(0, 0), PointAt(0, 10.6)), 11.0);
    // a segment shorter than a second (a 10 Hz log) has its own speed
    EXPECT_NEAR(SegmentSpeed(PointAt(100, 0.4), PointAt(0, 0)), 900.0, 0.01);
    EXPECT_EQ(SegmentSpeed(PointAt(100, 5), PointAt(0, 5)), 0.0);
    // ten points a second, 1 m apart: 36 km/h, moving for the whole 1.9 s
    TTrack track;
    for (int i = 0; i < 20; ++i)
        track.Add(PointAt(i, i * 0.1));
    ComputeTrackStatistics(track, 30, 200.0, 1.0);
    EXPECT_NEAR(track.TrackStatistics.MaxSpeed, 36.0, 0.01);
    EXPECT_EQ(track.TrackStatistics.ElapsedTime, 2);
    EXPECT_EQ(track.TrackStatistics.MovingTime, 2);
    EXPECT_NEAR(track.TrackStatistics.MovingAverageSpeed, 19.0 / 2 * 3.6, 0.01);
}

// The nearest point is chosen, with an exact halfway time going to the later point. Times within a
// millisecond are equal. Times before the first point or past the last (beyond that millisecond)
// give -1, as does an empty track.
TEST(TrackTime, FindPointByTime) {
    const TTrack track = MakeTrack({PointAt(0, 0), PointAt(0, 10), PointAt(0, 20), PointAt(0, 30)});
    struct Case {
        double seconds;
        int index;
    } cases[] = {
        {-1, -1},   {0, 0},       {4.999, 0}, {5, 1},  // halfway goes to the later point
        {5.001, 1}, {10.0004, 1},                      // within a millisecond is equal
        {25, 3},    {29.9, 3},    {30, 3},    {30.0005, 3}, {30.01, -1}, {1e6, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindPointByTime(track, kBaseTime + c.seconds / 86400.0), c.index) << c.seconds;
    EXPECT_EQ(FindPointByTime(TTrack{}, kBaseTime), -1);
    EXPECT_EQ(FindPointByTime(MakeTrack({PointAt(0, 0)}), kBaseTime), 0);
    EXPECT_EQ(FindPointByTime(MakeTrack({PointAt(0, 0)}), kBaseTime + 1.0 / 86400), -1);
}

// Start and end come from the first and last points. Length adds every horizontal segment, so
// going out 500 m and back gives about twice that.
TEST(TrackTime, StartEndAndLength) {
    const TTrack track = MakeTrack({PointAt(0, 0), PointAt(500, 100), PointAt(0, 200)});
    EXPECT_EQ(track.StartTime(), kBaseTime);
    EXPECT_EQ(track.EndTime(), kBaseTime + 200 / 86400.0);
    // Going back counts.
    EXPECT_NEAR(track.Length(), 2 * HorizontalDistance(track.Points[1], track.Points[0]), 0.01);
    EXPECT_GT(track.Length(), 990.0);
    EXPECT_EQ(TTrack{}.StartTime(), 0.0);
    EXPECT_EQ(TTrack{}.Length(), 0.0);
}

// Only a source point whose time exactly equals the destination's last point is dropped, and only
// that one comparison is made. The destination keeps its own properties, while appended points
// keep their fields, such as HeartRate. Appending a track to itself doubles it, because time 0 is
// not equal to the last time 10.
TEST(TrackAppend, SeamPointOccursOnce) {
    struct Case {
        std::vector<double> destination, source, expected;
    } cases[] = {
        {{0, 10}, {10, 20}, {0, 10, 20}},
        {{0, 10}, {10.001, 20}, {0, 10, 10.001, 20}},  // only an exact repeat is dropped
        {{}, {10, 20}, {10, 20}},
        {{0, 10}, {}, {0, 10}},
        {{0, 10}, {0, 10}, {0, 10, 0, 10}},  // compared with the last point only
    };
    for (const Case& c : cases) {
        TTrack d, s;
        for (double t : c.destination)
            d.Points.push_back(PointAt(0, t));
        for (double t : c.source) {
            s.Points.push_back(PointAt(1, t));
            s.Points.back().HeartRate = 99;
        }
        d.Name = "kept";
        AppendPoints(d, s);
        ASSERT_EQ(d.Points.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR((d.Points[i].Time - kBaseTime) * 86400.0, c.expected[i], 1e-6);
        if (!c.source.empty()) {
            EXPECT_EQ(d.Points[d.Points.size() - c.source.size()].HeartRate, 99);
        }
        EXPECT_EQ(d.Name, "kept");
    }
    TTrack self = MakeTrack({PointAt(0, 0), PointAt(0, 10)});
    AppendPoints(self, self);
    EXPECT_EQ(self.Points.size(), 4u);
}

TTrack& AddNamed(TTrackList& list, const char* name, std::initializer_list<double> seconds) {
    TTrack& t = list.Add();
    t.Name = name;
    for (double s : seconds)
        t.Points.push_back(PointAt(0, s));
    return t;
}

std::string Names(const TTrackList& list) {
    std::string s;
    for (const auto& t : list)
        s += t->Name + ",";
    return s;
}

// Empty has start and end 0, so it sorts first by time. By start: C 10, A 30, b 50. By end: A 40,
// b 60, C 100. Name order ignores case: A, b, C, empty.
TEST(TrackList, Sorting) {
    TTrackList list;
    AddNamed(list, "b", {50, 60});
    AddNamed(list, "C", {10, 100});
    AddNamed(list, "empty", {});
    AddNamed(list, "A", {30, 40});
    SortTrackList(list, TrackSortKey::StartTime);
    EXPECT_EQ(Names(list), "empty,C,A,b,");
    SortTrackList(list, TrackSortKey::EndTime);
    EXPECT_EQ(Names(list), "empty,A,b,C,");
    SortTrackList(list, TrackSortKey::Name);
    EXPECT_EQ(Names(list), "A,b,C,empty,");
    // Start times within a millisecond are equal, so both orders are allowed, and
    // the comparison stays consistent for the sort.
    TTrackList close;
    for (int i = 0; i < 40; ++i)
        AddNamed(close, i % 2 ? "x" : "y", {i * 0.0003});
    SortTrackList(close, TrackSortKey::StartTime);
    EXPECT_EQ(close.Count(), 40u);
}

TEST(TrackList, DeleteAndExtractIgnoreIndicesOutsideTheList) {
    TTrackList list;
    AddNamed(list, "a", {0});
    AddNamed(list, "b", {10});
    // Indices 2, 100 and the largest size_t are ignored by Delete and yield nullptr from Extract,
    // leaving both tracks in place.
    for (std::size_t index : {std::size_t{2}, std::size_t{100}, static_cast<std::size_t>(-1)}) {
        list.Delete(index);
        EXPECT_EQ(list.Extract(index), nullptr) << index;
    }
    EXPECT_EQ(Names(list), "a,b,");
    const std::unique_ptr<TTrack> b = list.Extract(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Name, "b");
    list.Delete(0);
    EXPECT_TRUE(list.Empty());
}

TEST(TrackList, BoundingBoxes) {
    TTrackList list;
    // The empty box is inverted (south 90, west 180, north -90, east -180), so the first real
    // point sets every edge. Its fields are the minimum latitude, minimum longitude, maximum
    // latitude and maximum longitude.
    EXPECT_EQ(list.BoundingBox(), (TBoundingBox{90, 180, -90, -180}));
    TTrack& a = list.Add();
    a.Points = {TTrackPoint(35.0, 135.0, 0, 0), TTrackPoint(35.5, 134.5, 0, 0)};
    list.Add();  // an empty track does not widen the box
    TTrack& c = list.Add();
    c.Points = {TTrackPoint(34.0, 136.0, 0, 0)};
    EXPECT_EQ(a.BoundingBox(), (TBoundingBox{35.0, 134.5, 35.5, 135.0}));
    EXPECT_EQ(list.BoundingBox(), (TBoundingBox{34.0, 134.5, 35.5, 136.0}));
    EXPECT_EQ(TTrack{}.BoundingBox(), (TBoundingBox{90, 180, -90, -180}));
}

TEST(TrackCopy, PropertiesPointsAndLinks) {
    TTrack source = MakeTrack({PointAt(0, 0), PointAt(10, 10)});
    source.Points[1].Waypoint.id = 7;
    std::strcpy(source.TrackId, "0123456789ABCDEF");
    source.Name = "n";
    source.Color = 1;
    source.Width = 2;
    source.Opacity = 0.3;
    source.DoReduce = false;
    source.TargetPoints = 5;
    source.HiddenRadius = 50;
    source.HideInitial = source.HideFinal = true;
    source.ProfileMapStyle.Width = 400;
    source.TrackStatistics.MaxHeight = 77;
    source.Keywords = "k";
    source.Description = "d";
    source.Url = "u";
    source.ImageSrc = "i";
    source.Checked = false;

    auto check = [&](const TTrack& t) {
        EXPECT_STREQ(t.TrackId, source.TrackId);
        EXPECT_EQ(
            std::tie(t.Name, t.Color, t.Width, t.Opacity, t.DoReduce, t.TargetPoints, t.HiddenRadius,
                     t.HideInitial, t.HideFinal, t.Keywords, t.Description, t.Url, t.ImageSrc, t.Checked),
            std::tie(source.Name, source.Color, source.Width, source.Opacity, source.DoReduce,
                     source.TargetPoints, source.HiddenRadius, source.HideInitial, source.HideFinal,
                     source.Keywords, source.Description, source.Url, source.ImageSrc, source.Checked));
        EXPECT_EQ(t.ProfileMapStyle, source.ProfileMapStyle);
        EXPECT_EQ(t.TrackStatistics, source.TrackStatistics);
    };
    // PropertyCopy takes every property, the statistics and TrackId, but no points.
    const auto copy = TTrack::PropertyCopy(source);
    check(*copy);
    EXPECT_TRUE(copy->Points.empty());

    TTrack assigned = MakeTrack({PointAt(5, 5), PointAt(6, 6), PointAt(7, 7)});
    // Assign replaces the three existing points with the source's two and carries the waypoint
    // link ids.
    assigned.Assign(source);
    check(assigned);
    ASSERT_EQ(assigned.Points.size(), 2u);
    EXPECT_EQ(assigned.Points[1].Waypoint.id, 7u);

    TTrackList from, to;
    from.Add().Assign(source);
    to.Add();
    to.Add();
    // CopyTrackList replaces the two empty tracks with a copy of the one source track. Clearing
    // the copy's links leaves the source's link at 7.
    CopyTrackList(to, from);
    ASSERT_EQ(to.Count(), 1u);
    check(to[0]);
    EXPECT_EQ(to[0].Points.size(), 2u);
    to[0].ClearWaypointLinks();
    EXPECT_TRUE(to[0].Points[1].Waypoint.empty());
    EXPECT_EQ(from[0].Points[1].Waypoint.id, 7u);
}

TEST(TrackCopy, NewValues) {
    const TTrackPoint p;
    // A new point defaults to 35/136 with -1 for speed, heart rate and cadence, and its time is
    // within a minute of now.
    EXPECT_EQ(std::make_tuple(p.Latitude, p.Longitude, p.Height, p.Distance, p.Speed, p.HeartRate, p.Cadence),
              std::make_tuple(35.0, 136.0, 0.0, 0.0f, -1.0f, int16_t{-1}, int16_t{-1}));
    EXPECT_TRUE(p.Waypoint.empty());
    EXPECT_NEAR(p.Time, Now(), 1.0 / 1440);
    const TTrack t;
    // These track defaults (colour 0xFF0000, width 5) differ from the document defaults that
    // NewTrack applies.
    EXPECT_EQ(
        std::make_tuple(t.Color, t.Width, t.Opacity, t.DoReduce, t.TargetPoints, t.HiddenRadius, t.Checked),
        std::make_tuple(0xFF0000, 5, 0.7, true, 1000, 500.0, true));
    EXPECT_EQ(t.TrackId[0], '\0');
}

TEST(TrackSpeeds, MeanAndDeviationIgnoreStandingSegments) {
    // Segments at 36 and 72 km/h, plus a standing one that does not count.
    const TTrack track = MakeTrack({PointAt(0, 0), PointAt(100, 10), PointAt(100, 20), PointAt(300, 30)});
    const double mean = AverageMovingSpeed(track);
    EXPECT_NEAR(mean, 54.0, 0.2);
    EXPECT_NEAR(SpeedDeviation(track, mean), 18.0, 0.2);
    EXPECT_EQ(AverageMovingSpeed(MakeTrack({PointAt(0, 0)})), 0.0);
    EXPECT_EQ(SpeedDeviation(TTrack{}, 0.0), 0.0);
}

TEST(TrackStatistics, LinkedWaypointsGetTheValuesAtTheirPoint) {
    // Moving 1 km, a 20 s stop, moving 1 km, then a trailing 10 s stop 20 m on.
    TTrack track = MakeTrack(
        {PointAt(0, 0), PointAt(1000, 60), PointAt(1000, 80), PointAt(2000, 140), PointAt(2000.1, 150)});
    TWaypoint start, stop, last;
    track.Points[0].Waypoint = start.Link();
    track.Points[2].Waypoint = stop.Link();
    track.Points[4].Waypoint = last.Link();
    {
        // `gone` is destroyed at the end of the block, leaving point 3 with a link to a deleted
        // waypoint that the statistics pass skips.
        TWaypoint gone;  // a link to a deleted waypoint is ignored
        track.Points[3].Waypoint = gone.Link();
    }
    // Each linked waypoint receives the running statistics at its point. The first point gets
    // defaults. At point 2 the 20 s stop is still pending, so it shows 60 s and 1000 m. The last
    // point sees the final values, with the trailing 10 s stop counted: 60 + 20 + 60 + 10 = 150 s.
    ComputeTrackStatistics(track, 30, 200.0, 1.0);
    const TrackStatistics& st = track.TrackStatistics;
    EXPECT_EQ(start.PointStatistics, TPointStatistics{});
    // The stop is not judged yet when its point is passed.
    EXPECT_EQ(stop.PointStatistics.MovingTime, 60);
    EXPECT_NEAR(stop.PointStatistics.HorizontalDistance, 1000.0, 0.5);
    EXPECT_EQ(stop.PointStatistics.TotalDistance, stop.PointStatistics.HorizontalDistance);
    // The last point carries the final values, the trailing short stop included.
    EXPECT_EQ(last.PointStatistics.MovingTime, st.MovingTime);
    EXPECT_EQ(st.MovingTime, 150);
    EXPECT_EQ(last.PointStatistics.SurfaceDistance, st.MovingSurfaceDistance);
    EXPECT_EQ(last.PointStatistics.HorizontalDistance, st.MovingHorizontalDistance);
    EXPECT_NEAR(last.PointStatistics.TotalDistance, track.Length(), 1e-6);
}

}  // namespace
}  // namespace tb
