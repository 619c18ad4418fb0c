/*
 * Derives graph, split, climb and colouring figures from a track's points. ComputeTrackProfile
 * builds cumulative per-point arrays of moving distance, horizontal distance, elapsed seconds and
 * moving seconds. ComputeSplits, FindClimbs, the gradient series and AxisValues index those arrays
 * by point. ReduceSeries and NearestPoint binary-search such an axis array, so it must be
 * ascending. CutTrack copies a stretch and has ComputeTrackStatistics measure it.
 */
#include "analysis/track_analysis.h"

#include <algorithm>
#include <cmath>

namespace tb {
namespace {

// Gradients are taken over the shortest trailing stretch whose horizontal run reaches this;
// earlier points get none.
constexpr double kGradientRun = 100.0;  // m of horizontal travel per gradient
// A climb ends when the drop below its top exceeds the larger of kClimbFall and kClimbFallShare of
// its gain, for example 30 m for a 300 m gain.
constexpr double kClimbFall = 20.0;     // m
constexpr double kClimbFallShare = 0.1;
// A climb also ends on a plateau: every point since the top lies within kPlateauDepth below it,
// over kPlateauLength of counted distance.
constexpr double kPlateauDepth = 5.0;     // m
constexpr double kPlateauLength = 500.0;  // m

// Capped at INT32_MAX so the cast cannot overflow.
std::int32_t RoundSeconds(double s) {
    return static_cast<std::int32_t>(std::nearbyint(std::min<double>(s, INT32_MAX)));
}

double Interpolate(double a, double b, double f) {
    return a + (b - a) * f;
}

}  // namespace

// Every array is cumulative from 0 at point 0. Seconds grows with every segment, the others only
// with counted segments, so a long stop adds time but no distance. Fewer than two points give all
// zeros.
TTrackProfile ComputeTrackProfile(const TTrack& track, const TPreference& preference) {
    const std::vector<TTrackPoint>& points = track.Points;
    const std::size_t n = points.size();
    TTrackProfile profile;
    profile.Distance.assign(n, 0.0);
    profile.Horizontal.assign(n, 0.0);
    profile.Seconds.assign(n, 0.0);
    profile.Moving.assign(n, 0.0);
    if (n < 2) return profile;

    // What each segment adds (index = its end point); decided as the
    // statistics decide it, a slow run only once moving resumes.
    std::vector<double> slant(n, 0.0), horizontal(n, 0.0);
    ComputeSegmentLengths(points.data(), 1, n, slant.data() + 1, horizontal.data() + 1);
    std::vector<double> seconds(n, 0.0);
    std::vector<char> counted(n, 0), countedTime(n, 0);
    std::size_t runStart = 0;  // first segment of the pending slow run; 0: none
    double pendingSeconds = 0.0, pendingSurface = 0.0;
    const double minStop = preference.MinStopTime;
    for (std::size_t i = 1; i < n; ++i) {
        const double exact = ExactSegmentSeconds(points[i], points[i - 1]);
        // Converts m/s to km/h: 10 m in 5 s gives 7.2. A segment with no time gets speed 0 and so
        // counts as slow.
        const double speed = exact == 0.0 ? 0.0 : slant[i] / exact * 3.6;
        // Negative times add nothing, and huge ones are capped.
        seconds[i] = exact >= 0.0 ? std::min(exact, 1e12) : 0.0;
        if (speed >= preference.LowLimitSpeed) {
            counted[i] = countedTime[i] = 1;
            // A slow run shorter than MinStopTime is a pause and counts once moving resumes. With
            // MinStopTime 60, slow segments totalling 40 s count; slow segments totalling 90 s
            // stay a stop.
            if (runStart != 0 && pendingSeconds > 0 && pendingSeconds < minStop)
                for (std::size_t k = runStart; k < i; ++k)
                    counted[k] = countedTime[k] = 1;
            runStart = 0;
            pendingSeconds = pendingSurface = 0.0;
        } else {
            if (runStart == 0) runStart = i;
            pendingSeconds += seconds[i];
            pendingSurface += slant[i];
        }
    }
    // A slow run that reaches the end is decided here. If it is shorter than MinStopTime, its
    // distance counts whenever it covered any, even if it took no time.
    if (runStart != 0) {
        const bool timeCounts = pendingSeconds > 0 && pendingSeconds < minStop;
        const bool distanceCounts = pendingSurface > 0 && pendingSeconds < minStop;
        for (std::size_t k = runStart; k < n; ++k) {
            countedTime[k] = timeCounts;
            counted[k] = distanceCounts;
        }
    }
    for (std::size_t i = 1; i < n; ++i) {
        profile.Distance[i] = profile.Distance[i - 1] + (counted[i] ? slant[i] : 0.0);
        profile.Horizontal[i] = profile.Horizontal[i - 1] + (counted[i] ? horizontal[i] : 0.0);
        profile.Seconds[i] = profile.Seconds[i - 1] + seconds[i];
        profile.Moving[i] = profile.Moving[i - 1] + (countedTime[i] ? seconds[i] : 0.0);
    }
    return profile;
}

// Copies points first..last, with last clamped to the final point. If first is past the end or
// after last, the copy has no points but keeps the properties.
TTrack CutTrack(const TTrack& track, std::size_t first, std::size_t last, const TPreference& preference) {
    TTrack cut;
    cut.CopyPropertiesFrom(track);
    if (!track.Points.empty() && first <= last && first < track.Points.size()) {
        last = std::min(last, track.Points.size() - 1);
        cut.Points.assign(track.Points.begin() + static_cast<std::ptrdiff_t>(first),
                          track.Points.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    }
    // The copy must not write its partial values into the tour's waypoints.
    cut.ClearWaypointLinks();
    cut.TrackStatistics = {};
    cut.ForgetRecordedClimb();
    ComputeTrackStatistics(cut, preference);
    return cut;
}

// Copies the whole stretch on each call.
TrackStatistics StretchStatistics(const TTrack& track, std::size_t first, std::size_t last,
                                  const TPreference& preference) {
    return CutTrack(track, first, last, preference).TrackStatistics;
}

// Finds the first unbroken run of points timed within from..to, both ends included. If there is
// none, it returns false and leaves first and last untouched.
bool PointsBetween(const TTrack& track, TDateTime from, TDateTime to, std::size_t& first, std::size_t& last) {
    const double lo = DateTimeToMilliseconds(from), hi = DateTimeToMilliseconds(to);
    bool found = false;
    for (std::size_t i = 0; i < track.Points.size(); ++i) {
        const double t = DateTimeToMilliseconds(track.Points[i].Time);
        if (t < lo || t > hi) {
            if (found) break;  // the first run of points inside is the stretch
            continue;
        }
        if (!found) first = i;
        last = i;
        found = true;
    }
    return found;
}

// Cuts the track every length metres of counted distance; the last split ends at the total and may
// be shorter. A length that is not above 0, NaN included, gives no splits.
std::vector<TSplit> ComputeSplits(const TTrack& track, const TPreference& preference, double length) {
    std::vector<TSplit> splits;
    const std::vector<TTrackPoint>& points = track.Points;
    const std::size_t n = points.size();
    if (n < 2 || !(length > 0.0)) return splits;
    const TTrackProfile profile = ComputeTrackProfile(track, preference);
    const std::vector<double>& D = profile.Distance;
    const double total = D[n - 1];
    // More splits than anyone can read (a length far too small, or a
    // distance gone wrong) are none.
    if (!std::isfinite(total) || total / length > 1e7) return splits;

    // Boundaries: distance, elapsed and moving seconds, time, and the last
    // point that belongs to the split ending there.
    struct Boundary {
        double distance, elapsed, moving;
        TDateTime time;
        std::size_t lastPoint;
    };
    std::vector<Boundary> ends;
    std::size_t i = 1;
    // Boundary b lies at fraction f of segment i, the first segment that reaches it. With D = 0,
    // 600, 1200, 1500 and length 1000, b = 1000 falls at f = 400/600 of segment 2. Point 1 then
    // ends the first split, and points 2 and 3 form the last.
    for (double b = length; b < total; b += length) {
        while (i < n - 1 && D[i] < b)
            ++i;
        const double span = D[i] - D[i - 1];
        const double f = span > 0 ? std::clamp((b - D[i - 1]) / span, 0.0, 1.0) : 1.0;
        // Point i joins the split ending here only when b falls exactly on it (f = 1).
        ends.push_back(
            {b, Interpolate(profile.Seconds[i - 1], profile.Seconds[i], f),
             Interpolate(profile.Moving[i - 1], profile.Moving[i], f),
             FromLinearDays(Interpolate(LinearDays(points[i - 1].Time), LinearDays(points[i].Time), f)),
             f >= 1.0 ? i : i - 1});
    }
    // The last boundary is the track's end, taken from the last point rather than interpolated.
    ends.push_back({total, profile.Seconds[n - 1], profile.Moving[n - 1], points[n - 1].Time, n - 1});

    // The rises and falls of the averaged heights, each at the point that
    // closes its window (the statistics' own windows).
    std::vector<double> rise(n, 0.0);
    {
        // Heights are truncated to whole metres and averaged over windows of at least
        // AveragingInterval horizontal metres, and the last point closes the final window. Each
        // window's rise is stored at its closing point: heights 100.7, 102 and 104 in one window
        // give a rise of 103 - 100 = 3 at point 2.
        double lastAverage = std::trunc(points[0].Height), windowDistance = 0.0, windowSum = 0.0;
        long long windowCount = 0;
        std::vector<double> slant(n, 0.0), horizontal(n, 0.0);
        ComputeSegmentLengths(points.data(), 1, n, slant.data() + 1, horizontal.data() + 1);
        for (std::size_t k = 1; k < n; ++k) {
            windowDistance += horizontal[k];
            windowSum += std::trunc(points[k].Height);
            ++windowCount;
            if (windowDistance >= preference.AveragingInterval || k == n - 1) {
                const double average = windowSum / static_cast<double>(windowCount);
                rise[k] = average - lastAverage;
                lastAverage = average;
                windowDistance = windowSum = 0.0;
                windowCount = 0;
            }
        }
    }

    // Points go in order to the first split whose lastPoint reaches them, so each point, and the
    // rise it carries, lands in exactly one split.
    Boundary start{0.0, 0.0, 0.0, points[0].Time, 0};
    std::size_t point = 0;  // next point to assign
    for (const Boundary& end : ends) {
        TSplit s;
        s.StartDistance = start.distance;
        s.EndDistance = end.distance;
        s.StartTime = start.time;
        s.EndTime = end.time;
        // Rounding the boundaries and then subtracting keeps the sum exact: boundaries at 1.4 s
        // and 2.6 s give 1 and 2, which add up to round(2.6) = 3.
        s.Seconds = RoundSeconds(end.elapsed) - RoundSeconds(start.elapsed);
        s.MovingSeconds = RoundSeconds(end.moving) - RoundSeconds(start.moving);
        double heartSum = 0.0;
        long long heartCount = 0;
        for (; point <= end.lastPoint && point < n; ++point) {
            if (rise[point] > 0)
                s.Climb += rise[point];
            else
                s.Descent -= rise[point];
            if (points[point].HeartRate > 0) {
                heartSum += points[point].HeartRate;
                ++heartCount;
            }
        }
        if (heartCount > 0) s.AverageHeartRate = heartSum / static_cast<double>(heartCount);
        const double d = s.EndDistance - s.StartDistance;
        // A split of under one second gets speed 0.
        s.AverageSpeed = s.Seconds < 1 ? 0.0 : d / s.Seconds * 3.6;
        s.MovingAverageSpeed = s.MovingSeconds < 1 ? 0.0 : d / s.MovingSeconds * 3.6;
        splits.push_back(s);
        start = end;
    }
    return splits;
}

// The other overload avoids recomputing a profile the caller already holds.
std::vector<TClimb> FindClimbs(const TTrack& track, const TPreference& preference, double minGain) {
    return FindClimbs(track, ComputeTrackProfile(track, preference), minGain);
}

// A climb runs from a low start to a top at least minGain higher and is ended by a fall or a
// plateau. A profile whose size differs from the track's gives no climbs.
std::vector<TClimb> FindClimbs(const TTrack& track, const TTrackProfile& profile, double minGain) {
    std::vector<TClimb> climbs;
    const std::vector<TTrackPoint>& p = track.Points;
    const std::size_t n = p.size();
    if (n < 2 || profile.Size() != n) return climbs;
    const std::vector<double>& D = profile.Distance;
    const std::vector<double>& H = profile.Horizontal;

    // The average gradient is gain over horizontal run in percent, so 60 m over 1200 m is 5%. The
    // maximum is the steepest 100 m trailing window inside the climb and is never below the
    // average.
    auto record = [&](std::size_t s, std::size_t t) {
        TClimb c;
        c.StartPoint = s;
        c.EndPoint = t;
        c.StartDistance = D[s];
        c.EndDistance = D[t];
        c.Gain = p[t].Height - p[s].Height;
        c.Length = D[t] - D[s];
        const double run = H[t] - H[s];
        c.AverageGradient = run > 0 ? c.Gain / run * 100.0 : 0.0;
        c.MaxGradient = c.AverageGradient;
        std::size_t a = s;
        for (std::size_t k = s + 1; k <= t; ++k) {
            // a advances while k still keeps at least kGradientRun of run after a + 1, which gives
            // the shortest window that reaches it.
            while (a + 1 < k && H[k] - H[a + 1] >= kGradientRun)
                ++a;
            const double r = H[k] - H[a];
            if (r >= kGradientRun)
                c.MaxGradient = std::max(c.MaxGradient, (p[k].Height - p[a].Height) / r * 100.0);
        }
        climbs.push_back(c);
    };

    std::size_t start = 0, top = 0;
    bool plateau = true;  // every height since the top within 5 m below it
    for (std::size_t j = 1; j < n; ++j) {
        const double h = p[j].Height;
        // Equal heights keep the earlier top.
        if (h > p[top].Height) {
            top = j;
            plateau = true;
            continue;
        }
        // While the candidate is not yet a climb, a point below its start restarts the candidate
        // there.
        if (h < p[start].Height && p[top].Height - p[start].Height < minGain) {
            // A lower start for a candidate that is no climb yet.
            start = top = j;
            plateau = true;
            continue;
        }
        if (h < p[top].Height - kPlateauDepth) plateau = false;
        const double gain = p[top].Height - p[start].Height;
        const bool fell = p[top].Height - h > std::max(kClimbFallShare * gain, kClimbFall);
        // This uses counted distance, so a long stop at the top adds nothing towards a plateau.
        const bool flat = plateau && D[j] - D[top] >= kPlateauLength;
        if (!fell && !flat) continue;
        if (gain >= minGain && top > start) record(start, top);
        // The next candidate starts at the lowest point after the top.
        std::size_t low = top + 1;
        for (std::size_t k = top + 1; k <= j; ++k)
            if (p[k].Height < p[low].Height) low = k;
        start = low;
        top = low;
        for (std::size_t k = low + 1; k <= j; ++k)
            if (p[k].Height > p[top].Height) top = k;
        plateau = true;
        for (std::size_t k = top + 1; k <= j; ++k)
            if (p[k].Height < p[top].Height - kPlateauDepth) plateau = false;
    }
    // The last candidate ends with the track.
    if (p[top].Height - p[start].Height >= minGain && top > start) record(start, top);
    return climbs;
}

// Gives one value per point, with kNoValue where there is none: negative heart rate or cadence,
// gradients before 100 m of run, and every gradient when the profile does not match the track.
std::vector<double> SeriesValues(const TTrack& track, const TTrackProfile& profile, GraphQuantity quantity) {
    const std::vector<TTrackPoint>& p = track.Points;
    const std::size_t n = p.size();
    std::vector<double> v(n, kNoValue);
    switch (quantity) {
        case GraphQuantity::Height:
            for (std::size_t i = 0; i < n; ++i)
                v[i] = p[i].Height;
            break;
        case GraphQuantity::HeartRate:
            for (std::size_t i = 0; i < n; ++i)
                if (p[i].HeartRate >= 0) v[i] = p[i].HeartRate;
            break;
        case GraphQuantity::Cadence:
            for (std::size_t i = 0; i < n; ++i)
                if (p[i].Cadence >= 0) v[i] = p[i].Cadence;
            break;
        case GraphQuantity::Speed: {
            // Each point gets the speed of the segment ending there. A segment with no positive
            // time repeats the last speed (0 at first), and point 0 copies point 1.
            double previous = 0.0;
            for (std::size_t i = 1; i < n; ++i) {
                const double s = ExactSegmentSeconds(p[i], p[i - 1]);
                if (s > 0) previous = SlantDistance(p[i], p[i - 1]) / s * 3.6;
                v[i] = previous;
            }
            if (n >= 2)
                v[0] = v[1];
            else if (n == 1)
                v[0] = 0.0;
            break;
        }
        case GraphQuantity::Gradient: {
            if (profile.Size() != n) break;
            const std::vector<double>& H = profile.Horizontal;
            std::size_t a = 0;
            for (std::size_t k = 1; k < n; ++k) {
                while (a + 1 < k && H[k] - H[a + 1] >= kGradientRun)
                    ++a;
                const double r = H[k] - H[a];
                if (r >= kGradientRun) v[k] = (p[k].Height - p[a].Height) / r * 100.0;
            }
            break;
        }
    }
    return v;
}

// The time axis is elapsed seconds, stops included.
const std::vector<double>& AxisValues(const TTrackProfile& profile, GraphAxis axis) {
    return axis == GraphAxis::Time ? profile.Seconds : profile.Distance;
}

// Thins a series to columns columns over x0..x1. Each column keeps its first, lowest, highest and
// last point, in index order, so peaks survive.
std::vector<TGraphPoint> ReduceSeries(const std::vector<double>& x, const std::vector<double>& y, double x0,
                                      double x1, int columns) {
    std::vector<TGraphPoint> out;
    const std::size_t n = std::min(x.size(), y.size());
    if (n == 0 || columns < 1 || !(x1 > x0)) return out;
    // One point beyond x0 and one beyond x1 are kept as well, so the line runs past both edges.
    std::size_t lo = static_cast<std::size_t>(std::lower_bound(x.begin(), x.begin() + n, x0) - x.begin());
    if (lo > 0) --lo;
    std::size_t hi = static_cast<std::size_t>(std::upper_bound(x.begin(), x.begin() + n, x1) - x.begin());
    if (hi >= n) hi = n - 1;
    out.reserve(std::min<std::size_t>(hi - lo + 1, static_cast<std::size_t>(columns) * 5 + 8));
    const double scale = columns / (x1 - x0);

    // The open column: its first, lowest, highest and last valued points.
    long long column = 0;
    bool open = false, gapInColumn = false;
    std::size_t first = 0, low = 0, high = 0, last = 0;
    auto emit = [&](std::size_t i) { out.push_back({x[i], y[i], i}); };
    auto flush = [&]() {
        if (!open) return;
        std::size_t keep[4] = {first, low, high, last};
        std::sort(keep, keep + 4);
        for (int k = 0; k < 4; ++k)
            if (k == 0 || keep[k] != keep[k - 1]) emit(keep[k]);
        open = false;
    };
    for (std::size_t i = lo; i <= hi; ++i) {
        const double c = std::floor((x[i] - x0) * scale);
        // With 100 columns over 0..1000, x = 250 falls in column 25. All points left of x0 share
        // column -1, and all points right of x1 share column 100.
        const long long col = static_cast<long long>(std::clamp(c, -1.0, static_cast<double>(columns)));
        if (col != column) {
            flush();
            column = col;
            gapInColumn = false;
        }
        // A NaN closes the open group and leaves one gap marker. It leaves none if this column
        // already has one, or if nothing is open and the output already ends in a NaN.
        if (std::isnan(y[i])) {
            if (!gapInColumn && (out.empty() || !std::isnan(out.back().Y) || open)) {
                flush();
                out.push_back({x[i], kNoValue, i});
            }
            gapInColumn = true;
            continue;
        }
        if (!open) {
            open = true;
            first = low = high = last = i;
            continue;
        }
        if (y[i] < y[low]) low = i;
        if (y[i] > y[high]) high = i;
        last = i;
    }
    flush();
    return out;
}

// Returns the index in ascending x nearest to value, the lower one on ties, or -1 when x is empty.
// For x = 0, 10, 20 and value 15, it gives 1.
long long NearestPoint(const std::vector<double>& x, double value) {
    if (x.empty()) return -1;
    const auto it = std::lower_bound(x.begin(), x.end(), value);
    if (it == x.begin()) return 0;
    if (it == x.end()) return static_cast<long long>(x.size()) - 1;
    const long long k = it - x.begin();
    return value - x[static_cast<std::size_t>(k - 1)] <= x[static_cast<std::size_t>(k)] - value ? k - 1 : k;
}

// Class limits are spread evenly from the 5th to the 95th percentile of the non-NaN values, so
// outliers land in the end classes. NaN points get class -1.
TColouring ColourTrack(const std::vector<double>& values, int classes, std::size_t maxPoints) {
    TColouring result;
    const std::size_t n = values.size();
    std::vector<double> valid;
    valid.reserve(n);
    for (double v : values)
        if (!std::isnan(v)) valid.push_back(v);
    if (valid.empty() || n < 2 || classes < 1) return result;
    const auto at = [&](double share) {
        // With 101 valid values, the low limit is the 6th smallest. nth_element reorders only the
        // local copy.
        const std::size_t k = static_cast<std::size_t>(share * static_cast<double>(valid.size() - 1));
        std::nth_element(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(k), valid.end());
        return valid[k];
    };
    const double lo = at(0.05), hi = std::max(at(0.95), lo);
    for (int c = 0; c <= classes; ++c)
        result.Limits.push_back(lo + (hi - lo) * c / classes);
    auto classOf = [&](double v) {
        if (std::isnan(v)) return -1;
        // When there is no spread, every value takes the middle class. Otherwise lo 10, hi 20 and
        // 5 classes put 17 in class 3.
        if (!(hi > lo)) return classes / 2;
        return std::clamp(static_cast<int>(std::floor((v - lo) / (hi - lo) * classes)), 0, classes - 1);
    };
    // Sets the thinning step: 10000 points with maxPoints 3000 give a step of 4, and a maxPoints
    // of 0 counts as 1.
    const std::size_t stride =
        std::max<std::size_t>(1, (n + maxPoints - 1) / std::max<std::size_t>(1, maxPoints));
    TColourRun run;
    run.Class = classOf(values[0]);
    run.Points.push_back(0);
    for (std::size_t i = 1; i < n; ++i) {
        const int c = classOf(values[i]);
        // A class change ends the run at this point and starts the next run there, so neighbouring
        // runs share a point and the line stays joined.
        if (c != run.Class) {
            run.Points.push_back(i);
            result.Runs.push_back(std::move(run));
            run = TColourRun{c, {i}};
        } else if (i % stride == 0 || i == n - 1) {
            run.Points.push_back(i);
        }
    }
    // A one-point run can only be a last point that changed class, and that point already ends the
    // previous run.
    if (run.Points.size() >= 2) result.Runs.push_back(std::move(run));
    return result;
}

}  // namespace tb
