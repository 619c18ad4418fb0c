/*
 * Tests the track filters: tolerance thinning and target-driven reduction, the hidden-radius rule,
 * the noise filter and its maximum-speed box, and merging and splitting within a TTrackList. The
 * reduction and noise filters are checked against reference loops (ReferenceThin, ReferenceReduce,
 * ReferenceNoiseFilter) that delete points in place. Random seeded tracks run through both, and
 * the results are compared point by point with ExpectSamePoints. Hand-built geometric tracks
 * (Zigzag, SteadyTrack, NumberedTracks) cover the edge cases, where the expected counts can be
 * worked out by hand.
 */
#include "model/track_filters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "recording_ui.h"
#include "track_test_support.h"

namespace tb {
namespace {

using test::kBaseTime;
using test::PointAt;

// The thinning loop as written: delete in place, keep i on a deletion.
std::size_t ReferenceThin(TTrack& result, const TTrack& source, double x) {
    // The result starts as a full copy of the source, so thinning never touches the source. A
    // track of two points or fewer has no middle point to test.
    result.Assign(source);
    auto& p = result.Points;
    if (p.size() <= 2) return p.size();
    std::size_t i = 0;
    // Point i is the anchor and i+1 the candidate, judged against the line from i to i+2. `a` is
    // the anchor-to-candidate distance and `e` the angle between the two directions, so a*sin(e)
    // is the candidate's sideways offset from that line. A candidate closer than `x` is erased and
    // the anchor stays, so the next candidate is judged from the same anchor. The first and last
    // points are never candidates.
    while (i + 2 < p.size()) {
        const double a = FlatDistance(p[i + 1], p[i]);
        const double b = DirectionAngle(p[i + 1], p[i]);
        const double c = DirectionAngle(p[i + 2], p[i]);
        double e = std::fabs(b - c);
        // Folds the angle difference into 0..180, so directions of 350 and 10 degrees differ by
        // 20, not 340.
        if (e > 180) e = 360 - e;
        if (x > a * std::sin(e * rad))
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        else
            ++i;
    }
    return p.size();
}

// Clamps TargetPoints to at least 2 and writes that back into the source; the TargetLimits test
// relies on this write. When the target already covers every point, an unthinned copy is returned.
std::unique_ptr<TTrack> ReferenceReduce(TTrack& source) {
    auto result = std::make_unique<TTrack>();
    if (source.TargetPoints < 2) source.TargetPoints = 2;
    const std::size_t target = static_cast<std::size_t>(source.TargetPoints);
    if (target >= source.Points.size()) {
        result->Assign(source);
        return result;
    }
    double t = 0;
    std::size_t n = 0;
    int pass = 0;
    // The coarse search raises the tolerance by 5 m per pass (5, 10, … 505 m) and stops at the
    // first pass whose count is at or below the target.
    for (; pass < 101; ++pass) {
        t += 5.0;
        n = ReferenceThin(*result, source, t);
        if (n <= target) break;
    }
    // The search gives up if the 505 m pass was reached, and an exact hit is kept as is. Otherwise
    // the search steps back 5 m and retries in 0.5 m steps. For example, a break at 20 m retries
    // 15.5, 16, … and stops by 20 at the latest, since that tolerance already met the target.
    if (pass >= 100 || n == target) return result;
    t -= 5.0;
    for (int k = 0; k < 11; ++k) {
        t += 0.5;
        if (ReferenceThin(*result, source, t) <= target) break;
    }
    return result;
}

// Only Time and Latitude are compared. In these tests that is enough to tell which points were
// kept.
void ExpectSamePoints(const TTrack& a, const TTrack& b, const std::string& label) {
    ASSERT_EQ(a.Points.size(), b.Points.size()) << label;
    for (std::size_t i = 0; i < a.Points.size(); ++i) {
        ASSERT_EQ(a.Points[i].Time, b.Points[i].Time) << label << " point " << i;
        ASSERT_EQ(a.Points[i].Latitude, b.Points[i].Latitude) << label << " point " << i;
    }
}

// A zigzag whose corners stick out by `amplitude` metres.
TTrack Zigzag(std::size_t n, double amplitude) {
    TTrack t;
    for (std::size_t i = 0; i < n; ++i)
        t.Points.push_back(PointAt(100.0 * i, i, 0, i % 2 ? amplitude : 0));
    return t;
}

// Targets range from 2 up to one below the point count. The reference runs on its own copy because
// both functions may rewrite TargetPoints. The front and back times confirm that the endpoints
// always survive.
TEST(ReduceTrack, EqualsTheDeleteInPlaceLoop) {
    struct Case {
        unsigned seed;
        std::size_t points;
        int target;
    } cases[] = {{1, 2000, 100}, {2, 2000, 500}, {3, 1500, 1000}, {4, 1500, 20}, {5, 800, 2}, {6, 800, 799}};
    for (const Case& c : cases) {
        TTrack source = test::RandomTrack(c.points, c.seed);
        source.TargetPoints = c.target;
        TTrack referenceSource;
        referenceSource.Assign(source);
        const auto reduced = ReduceTrack(source);
        const auto expected = ReferenceReduce(referenceSource);
        const std::string label = "seed " + std::to_string(c.seed);
        ExpectSamePoints(*reduced, *expected, label);
        EXPECT_EQ(reduced->Points.front().Time, source.Points.front().Time) << label;
        EXPECT_EQ(reduced->Points.back().Time, source.Points.back().Time) << label;
        TTrack at505;
        // The target can only be guaranteed when the 505 m ceiling tolerance reaches it; otherwise
        // the search stops with more points than the target.
        if (ReferenceThin(at505, source, 505.0) <= static_cast<std::size_t>(c.target)) {
            EXPECT_LE(reduced->Points.size(), static_cast<std::size_t>(c.target)) << label;
        }
        // ReduceTrack leaves the source's points in place and returns a new track.
        EXPECT_EQ(source.Points.size(), c.points);  // the source keeps its points
    }
}

TEST(ReduceTrack, TargetLimits) {
    // Corners 2 km out: no tolerance up to 505 m removes them.
    TTrack wild = Zigzag(40, 2000.0);
    wild.TargetPoints = 10;
    EXPECT_EQ(ReduceTrack(wild)->Points.size(), 40u);

    TTrack line = Zigzag(50, 0.0);
    // Targets 0 and 1 are raised to 2, both in the source and in the result, and a straight line
    // then thins down to its two ends.
    for (int target : {0, 1}) {
        line.TargetPoints = target;
        const auto reduced = ReduceTrack(line);
        EXPECT_EQ(line.TargetPoints, 2);
        EXPECT_EQ(reduced->Points.size(), 2u);
        EXPECT_EQ(reduced->TargetPoints, 2);
    }

    // A target equal to the point count returns an unchanged copy, properties such as Name
    // included.
    TTrack small = test::RandomTrack(30, 9);
    small.TargetPoints = 30;
    small.Name = "small";
    const auto same = ReduceTrack(small);
    ExpectSamePoints(*same, small, "unchanged");
    EXPECT_EQ(same->Name, "small");
}

// A tiny tolerance removes every middle point because their offset from the line is zero. A zero
// tolerance on a meridian keeps all 20, because the test `x > offset` is strict and the offset
// there comes out as exactly zero.
TEST(ThinByTolerance, StraightLinesKeepOnlyTheirEnds) {
    struct Case {
        double north, east, tolerance;
        std::size_t expected;
    } cases[] = {
        {50, 0, 0.001, 2},
        {0, 50, 0.001, 2},
        {30, 40, 0.001, 2},
        {50, 0, 0.0, 20},  // a zero tolerance removes nothing from a meridian
    };
    for (const Case& c : cases) {
        TTrack line, result;
        for (int i = 0; i < 20; ++i)
            line.Points.push_back(PointAt(c.north * i, i, 0, c.east * i));
        EXPECT_EQ(ThinByTolerance(result, line, c.tolerance), c.expected) << c.north << "," << c.east;
        EXPECT_EQ(result.Points.front().Time, line.Points.front().Time);
        EXPECT_EQ(result.Points.back().Time, line.Points.back().Time);
    }
    // Two points have no middle point, so even a 1000 m tolerance keeps both.
    TTrack two = Zigzag(2, 0.0), result;
    EXPECT_EQ(ThinByTolerance(result, two, 1000.0), 2u);
    // A corner sticking out further than the tolerance survives.
    TTrack corner = Zigzag(3, 30.0);
    EXPECT_EQ(ThinByTolerance(result, corner, 10.0), 3u);
    EXPECT_EQ(ThinByTolerance(result, corner, 50.0), 2u);
}

// Points lie 100 m apart, and the radius is the distance to point 5, so point 5 is exactly on the
// boundary and is shown. HideInitial measures from the first point and HideFinal from the last, so
// point 15 is the last shown. The rule returns true for shown points.
TEST(HiddenRadius, PointsNearTheEnds) {
    TTrack track;
    for (int i = 0; i <= 20; ++i)
        track.Points.push_back(PointAt(100.0 * i, i));
    // Point 5 lies exactly at the radius: it is written.
    track.HiddenRadius = FlatDistance(track.Points[5], track.Points[0]);
    struct Case {
        bool initial, final;
        int firstShown, lastShown;
    } cases[] = {{false, false, 0, 20}, {true, false, 5, 20}, {false, true, 0, 15}, {true, true, 5, 15}};
    for (const Case& c : cases) {
        track.HideInitial = c.initial;
        track.HideFinal = c.final;
        for (int i = 0; i <= 20; ++i) {
            const bool expected = i >= c.firstShown && i <= c.lastShown;
            EXPECT_EQ(HiddenRadiusRule(track, track.Points[i]), expected) << c.initial << c.final << " " << i;
        }
    }
}

// Alternate segments of 60 m and 40 m every 10 s give 21.6 and 14.4 km/h, all at a height of 100
// m.
TTrack SteadyTrack(std::size_t n) {
    // 10 s fixes, alternating 40 and 60 m steps.
    TTrack t;
    double north = 0;
    for (std::size_t i = 0; i < n; ++i) {
        t.Points.push_back(PointAt(north, 10.0 * i, 100.0));
        north += i % 2 ? 40.0 : 60.0;
    }
    return t;
}

// Point 25 is pushed 5 km east, a spike far above mean plus four deviations. The first pass
// removes it and the second removes nothing, hence 2 passes. The neighbours close up, so the old
// point 26 becomes index 25.
TEST(NoiseFilter, RemovesASpikeAndStops) {
    TTrack track = SteadyTrack(50);
    track.Points[25].Longitude += 5000.0 / test::kMetresPerDegreeEast;
    const TTrackPoint before = track.Points[24], after = track.Points[26];
    const NoiseFilterResult r = FilterNoise(track, NoiseFilterOptions{}, TPreference{});
    EXPECT_EQ(r.Outliers, 1u);
    EXPECT_EQ(r.Duplicates, 0u);
    EXPECT_EQ(r.Passes, 2);
    ASSERT_EQ(track.Points.size(), 49u);
    EXPECT_EQ(track.Points[24].Time, before.Time);
    EXPECT_EQ(track.Points[25].Time, after.Time);
    EXPECT_GT(track.TrackStatistics.ElapsedTime, 0);  // statistics recomputed
    EXPECT_LT(track.TrackStatistics.MaxSpeed, 30.0);
}

// The filter as written: delete in place, the reference staying on a deletion.
void ReferenceNoiseFilter(TTrack& track, const NoiseFilterOptions& options) {
    // The first loop drops a point at the same position as the last kept point `r` when whole
    // seconds have passed. Because `r` stays put on a deletion, a whole run of standing points
    // goes. Up to 11 speed passes follow. Each recomputes the mean and deviation from the shrunken
    // track, removes points reached faster than the limit from the last kept point, and stops
    // after a pass that removes nothing.
    auto& p = track.Points;
    for (std::size_t r = 0, i = 1; i < p.size();) {
        if (p[i].Latitude == p[r].Latitude && p[i].Longitude == p[r].Longitude &&
            SegmentSeconds(p[i], p[r]) > 0)
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
        else
            r = i++;
    }
    for (int pass = 0; pass < 11; ++pass) {
        const std::size_t n = p.size();
        const double mean = AverageMovingSpeed(track);
        double limit = mean + 4.0 * SpeedDeviation(track, mean);
        // The option can only lower the statistical limit, never raise it; the 500 km/h case in
        // SpeedLimitOption relies on this.
        if (options.ApplySpeedLimit && options.MaxSpeed < limit) limit = options.MaxSpeed;
        for (std::size_t r = 0, i = 1; i < p.size();) {
            if (SegmentSpeed(p[i], p[r]) > limit)
                p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
            else
                r = i++;
        }
        if (p.size() == n) break;
    }
}

// Eight spikes are added to latitude at random inner points, and six points copy the previous
// position to make standing repeats. The speed-limit option is on for every third seed, with
// MaxSpeed 8+seed.
TEST(NoiseFilter, EqualsTheDeleteInPlaceWalk) {
    // Random tracks with spikes (some next to each other) and standing repeats.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        TTrack track = test::RandomTrack(400, seed);
        std::mt19937 rng(seed);
        for (int k = 0; k < 8; ++k)
            track.Points[1 + rng() % 398].Latitude += (200 + rng() % 2000) * 1e-5;
        for (int k = 0; k < 6; ++k) {
            const std::size_t j = 1 + rng() % 399;
            track.Points[j].Latitude = track.Points[j - 1].Latitude;
            track.Points[j].Longitude = track.Points[j - 1].Longitude;
        }
        TTrack expected;
        expected.Assign(track);
        const NoiseFilterOptions options{seed % 3 == 0, 8.0 + seed};
        FilterNoise(track, options, TPreference{});
        ReferenceNoiseFilter(expected, options);
        ExpectSamePoints(track, expected, "seed " + std::to_string(seed));
    }
}

// A standing point is one whose position equals the previous kept point with whole seconds between
// them. An exact repeat of the time (or 0.4 s, which rounds to 0) is not removed, and coming back
// to an earlier place after moving away is not standing.
TEST(NoiseFilter, StandingDuplicates) {
    struct Case {
        std::vector<double> north, seconds;
        std::size_t expectedCount;
    } cases[] = {
        {{0, 0, 50, 100}, {0, 10, 20, 30}, 3},   // second standing point goes
        {{0, 0, 0, 50}, {0, 10, 20, 30}, 2},     // a run of them goes
        {{0, 0, 50, 100}, {0, 0, 10, 20}, 4},    // exact repeats of position and time stay
        {{0, 0, 50, 100}, {0, 0.4, 10, 20}, 4},  // less than half a second is no time
        {{0, 50, 0, 100}, {0, 10, 20, 30}, 4},   // returning later is not standing
    };
    for (const Case& c : cases) {
        TTrack track;
        for (std::size_t i = 0; i < c.north.size(); ++i)
            track.Points.push_back(PointAt(c.north[i], c.seconds[i]));
        FilterNoise(track, NoiseFilterOptions{}, TPreference{});
        EXPECT_EQ(track.Points.size(), c.expectedCount) << c.north.size() << " " << c.seconds[1];
    }
}

// The steady track has no statistical outliers. A 20 km/h cap removes points until no remaining
// segment exceeds 20 km/h.
TEST(NoiseFilter, SpeedLimitOption) {
    const TTrack original = SteadyTrack(40);  // 14.4 and 21.6 km/h segments
    TTrack unlimited, limited;
    unlimited.Assign(original);
    limited.Assign(original);
    EXPECT_EQ(FilterNoise(unlimited, NoiseFilterOptions{false, 20.0}, TPreference{}).Outliers, 0u);
    const NoiseFilterResult r = FilterNoise(limited, NoiseFilterOptions{true, 20.0}, TPreference{});
    EXPECT_GT(r.Outliers, 0u);
    for (std::size_t i = 1; i < limited.Points.size(); ++i)
        EXPECT_LE(SegmentSpeed(limited.Points[i], limited.Points[i - 1]), 20.0);
    // A limit above the statistical one changes nothing.
    TTrack loose;
    loose.Assign(original);
    EXPECT_EQ(FilterNoise(loose, NoiseFilterOptions{true, 500.0}, TPreference{}).Outliers, 0u);
}

// Tracks of 0, 1 and 2 points come back with the same count.
TEST(NoiseFilter, ShortTracks) {
    for (std::size_t n : {0u, 1u, 2u}) {
        TTrack track = SteadyTrack(n);
        FilterNoise(track, NoiseFilterOptions{}, TPreference{});
        EXPECT_EQ(track.Points.size(), n);
    }
}

// Positive finite numbers are accepted with surrounding blanks, an exponent or a plus sign.
// Non-numbers, trailing text, a comma decimal, zero, negatives, inf and nan are refused, each with
// exactly one error message.
TEST(NoiseFilter, MaximumSpeedBox) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"60", true, 60},  {" 12.5 ", true, 12.5}, {"1e2", true, 100}, {"+5", true, 5},
                 {"abc", false, 0}, {"", false, 0},         {"1,5", false, 0},  {"60km", false, 0},
                 {"-5", false, 0},  {"0", false, 0},        {"inf", false, 0},  {"nan", false, 0}};
    for (const Case& c : cases) {
        test::RecordingUserInterface ui;
        const std::optional<double> v = ReadMaxSpeedBox(c.text, ui);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(*v, c.value) << c.text;
            EXPECT_TRUE(ui.messages.empty());
        } else {
            ASSERT_EQ(ui.messages.size(), 1u) << c.text;
            EXPECT_EQ(ui.messages[0].title, "エラー");
            EXPECT_EQ(ui.messages[0].text, "数値の形式が正しくありません。");
        }
    }
    // A bad box changes no track.
    TTrack track = SteadyTrack(50);
    track.Points[5].Longitude += 0.1;
    test::RecordingUserInterface ui;
    // With the speed-limit flag on, an unreadable box makes RunNoiseFilter return false before any
    // track changes. With the flag off, the filter runs and drops the shifted point 5.
    EXPECT_FALSE(RunNoiseFilter({&track}, true, "x", TPreference{}, ui));
    EXPECT_EQ(track.Points.size(), 50u);
    EXPECT_TRUE(RunNoiseFilter({&track}, false, "60", TPreference{}, ui));
    EXPECT_EQ(track.Points.size(), 49u);
}

// Track k holds points 3k..3k+2, each 100 m and 10 s after the previous one, so the tracks
// continue one another in place and time. All tracks start unchecked.
TTrackList NumberedTracks(int count) {
    TTrackList list;
    for (int k = 0; k < count; ++k) {
        TTrack& t = list.Add();
        t.Name = "t" + std::to_string(k);
        t.Checked = false;
        for (int i = 0; i < 3; ++i)
            t.Points.push_back(PointAt(100.0 * (3 * k + i), 10.0 * (3 * k + i)));
    }
    return list;
}

// Merging tracks 5 and 2 leaves the merged track at index 2 and removes track 5. Because track 5's
// first time equals track 2's last, the seam point appears once: 3+3-1 = 5 points. The merged
// track ends with point 17 of the sequence, at 170 s, and comes out checked with fresh statistics.
TEST(MergeTracks, SelectedTracksJoinTheFirst) {
    TTrackList list = NumberedTracks(6);
    // The seam rule: track 5 starts at the time track 2 ends.
    list[5].Points.front().Time = list[2].Points.back().Time;
    EXPECT_TRUE(MergeTracks(list, {5, 2}, TPreference{}));
    ASSERT_EQ(list.Count(), 5u);
    std::string names;
    for (const auto& t : list)
        names += t->Name + ",";
    EXPECT_EQ(names, "t0,t1,t2,t3,t4,");
    const TTrack& merged = list[2];
    EXPECT_EQ(merged.Points.size(), 5u);
    EXPECT_TRUE(merged.Checked);
    EXPECT_GT(merged.TrackStatistics.ElapsedTime, 0);
    EXPECT_EQ(merged.Points.back().Time, PointAt(0, 170).Time);

    // Tracks 0, 1 and 3 have no shared times, so all 9 points stay, and the untouched track 2
    // moves to index 1.
    TTrackList three = NumberedTracks(4);
    EXPECT_TRUE(MergeTracks(three, {0, 1, 3}, TPreference{}));
    EXPECT_EQ(three.Count(), 2u);
    EXPECT_EQ(three[0].Points.size(), 9u);
    EXPECT_EQ(three[1].Name, "t2");
}

// An empty selection, one track, a repeated index, one index out of range or both out of range are
// all refused, and the list is left as it was.
TEST(MergeTracks, NeedsTwoValidTracks) {
    for (const std::vector<std::size_t>& selected :
         {std::vector<std::size_t>{}, {1}, {1, 1}, {2, 9}, {7, 9}}) {
        TTrackList list = NumberedTracks(3);
        EXPECT_FALSE(MergeTracks(list, selected, TPreference{}));
        EXPECT_EQ(list.Count(), 3u);
        EXPECT_EQ(list[1].Points.size(), 3u);
    }
}

// Splitting the ten-point track at point 4 removes it and appends two halves at the end, so t1
// moves to the front. Point 4 ends the first half and starts the second (5 and 6 points). Both
// halves keep the name and colour and come out checked.
TEST(SplitTrack, ShapesAndRefusals) {
    TTrackList list = NumberedTracks(2);
    TTrack& ten = list[0];
    ten.Points.clear();
    for (int i = 0; i < 10; ++i)
        ten.Points.push_back(PointAt(10.0 * i, i));
    ten.Name = "ten";
    ten.Color = 42;
    EXPECT_TRUE(SplitTrack(list, 0, 4));
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list[0].Name, "t1");
    EXPECT_EQ(list[1].Points.size(), 5u);
    EXPECT_EQ(list[2].Points.size(), 6u);
    EXPECT_EQ(list[1].Points.back().Time, list[2].Points.front().Time);  // point 4 in both
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(list[i].Name, "ten");
        EXPECT_EQ(list[i].Color, 42);
        EXPECT_TRUE(list[i].Checked);
    }

    struct Refused {
        std::size_t points, track, k;
    } refused[] = {{10, 0, 0}, {10, 0, 9}, {10, 0, 12}, {2, 0, 1}, {10, 5, 4}};
    for (const Refused& r : refused) {
        TTrackList one;
        TTrack& t = one.Add();
        for (std::size_t i = 0; i < r.points; ++i)
            t.Points.push_back(PointAt(10.0 * i, i));
        EXPECT_FALSE(SplitTrack(one, r.track, r.k)) << r.points << " " << r.k;
        EXPECT_EQ(one.Count(), 1u);
        EXPECT_EQ(one[0].Points.size(), r.points);
    }
}

}  // namespace
}  // namespace tb
