/*
 * Reshapes a track's point vector in place or into a new track: tolerance thinning, thinning down
 * to a point budget, the hide-near-the-ends rule for export, the speed-based noise filter, merging
 * and splitting. ThinPass does all the thinning and only writes indices of kept points.
 * ThinByTolerance and ReduceTrack run one or many passes over the same ThinningInput and copy the
 * points once through TakePoints. FilterNoise first compacts standing duplicates, then runs up to
 * 11 outlier passes, each rebuilding speeds from the points that survived. RunNoiseFilter
 * validates the speed box before touching any track, so a bad entry changes nothing.
 */
#include "model/track_filters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {

namespace {

// Per-point values that every thinning pass of one source shares.
struct ThinningInput {
    // Refers to the caller's vector, so the input must not outlive the points it was built from,
    // and they must not change while passes run.
    const std::vector<TTrackPoint>& points;
    std::vector<double> cosLatitude;  // cos(rad * latitude), as FlatDistance and DirectionAngle use it

    // The cosines are computed once per source, so the many passes of ReduceTrack do not recompute
    // a cosine for every point on every pass.
    explicit ThinningInput(const std::vector<TTrackPoint>& p) : points(p), cosLatitude(p.size()) {
        for (std::size_t i = 0; i < p.size(); ++i)
            cosLatitude[i] = std::cos(rad * p[i].Latitude);
    }
};

// FlatDistance(q, p) and DirectionAngle(q, p) with p's cosine supplied.
inline double Flat(const TSpherical& q, const TSpherical& p, double cosP) {
    // A flat-earth approximation: latitude difference in radians and longitude difference scaled
    // by the cosine at P, then scaled by the WGS84 semi-major axis to give metres.
    const double dLat = rad * (q.Latitude - p.Latitude);
    const double dLon = rad * (q.Longitude - p.Longitude) * cosP;
    return std::sqrt(dLat * dLat + dLon * dLon) * kWgs84SemiMajorAxis;
}

inline double Direction(const TSpherical& q, const TSpherical& p, double cosP) {
    const double dLat = rad * (q.Latitude - p.Latitude);
    const double dLon = rad * (q.Longitude - p.Longitude);
    // Coincident points give a direction of 0 instead of relying on atan2(0, 0).
    if (dLat == 0.0 && dLon == 0.0) return 0.0;
    // Direction in degrees, measured from the east axis with longitude shrunk by cos(latitude of
    // P).
    return std::atan2(dLat, cosP * dLon) / rad;
}

// One thinning pass in a single sweep: deleting Q keeps P and moves on to the
// following pair, so the kept points are exactly those of the delete-in-place
// loop. Writes the indices of the kept points.
void ThinPass(const ThinningInput& in, double tolerance, std::vector<std::uint32_t>& kept) {
    const std::vector<TTrackPoint>& pts = in.points;
    const std::size_t n = pts.size();
    // kept is reused across passes by ReduceTrack, so it is emptied here first.
    kept.clear();
    // With two or fewer points there is no middle point to test, so every index is kept as is.
    if (n <= 2) {
        for (std::size_t i = 0; i < n; ++i)
            kept.push_back(static_cast<std::uint32_t>(i));
        return;
    }
    kept.push_back(0);
    std::size_t p = 0;
    bool haveB = false;
    double b = 0.0;
    for (std::size_t j = 1; j + 1 < n; ++j) {
        const TTrackPoint& P = pts[p];
        const TTrackPoint& Q = pts[j];
        const TTrackPoint& R = pts[j + 1];
        const double cosP = in.cosLatitude[p];
        const double a = Flat(Q, P, cosP);
        // When the previous Q was dropped, its direction to R is reused as the direction to the
        // new Q. This is valid because P has not moved.
        if (!haveB) b = Direction(Q, P, cosP);
        const double c = Direction(R, P, cosP);
        // e is the angle between P→Q and P→R, folded into 0..180 so that, for example, 350° and
        // 10° give 20° and not 340°.
        double e = std::fabs(b - c);
        if (e > 180.0) e = 360.0 - e;
        // Perpendicular distance of Q from the line P→R. For example, Q 10 m from P at e = 30°
        // gives 10 · sin 30° = 5 m.
        const double offset = a * std::sin(e * rad);
        // The comparison is strict, so an offset exactly equal to the tolerance is kept. With the
        // 5 m example above, tolerance 5 keeps Q and tolerance 5.1 drops it.
        if (tolerance > offset) {
            // Q goes; the next Q is this R, seen from the same P.
            b = c;
            haveB = true;
        } else {
            kept.push_back(static_cast<std::uint32_t>(j));
            // A kept Q becomes the new anchor P, and its direction must be recomputed from the new
            // anchor.
            p = j;
            haveB = false;
        }
    }
    // The last point is always kept, whatever its offset.
    kept.push_back(static_cast<std::uint32_t>(n - 1));
}

void TakePoints(TTrack& result, const std::vector<TTrackPoint>& source,
                const std::vector<std::uint32_t>& kept) {
    result.Points.clear();
    result.Points.reserve(kept.size());
    for (std::uint32_t i : kept)
        result.Points.push_back(source[i]);
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::size_t ThinByTolerance(TTrack& result, const TTrack& source, double tolerance) {
    // When result and source are the same track, result would be overwritten while it is still
    // being read. Thinning therefore runs from a separate copy.
    if (&result == &source) {
        TTrack copy;
        copy.Assign(source);
        return ThinByTolerance(result, copy, tolerance);
    }
    const ThinningInput input(source.Points);
    std::vector<std::uint32_t> kept;
    ThinPass(input, tolerance, kept);
    // Properties are copied before the points, and TakePoints then replaces the point list with
    // the kept subset.
    result.CopyPropertiesFrom(source);
    TakePoints(result, source.Points, kept);
    return result.Points.size();
}

std::unique_ptr<TTrack> ReduceTrack(TTrack& source) {
    // The budget is clamped in the caller's track itself, not only for this call, because two end
    // points always survive a pass.
    if (source.TargetPoints < 2) source.TargetPoints = 2;
    std::unique_ptr<TTrack> result = TTrack::PropertyCopy(source);
    const std::size_t target = static_cast<std::size_t>(source.TargetPoints);
    // Nothing needs removing, so the result is a property copy with every point.
    if (target >= source.Points.size()) {
        result->Points = source.Points;
        return result;
    }
    // Passes only count; the points are copied once at the end.
    const ThinningInput input(source.Points);
    std::vector<std::uint32_t> kept;
    double t = 0.0;
    int passes = 0;
    // Coarse search in 5 m steps from 5 m up to 505 m. It stops at the first tolerance that brings
    // the count to the target or below.
    for (; passes < 101; ++passes) {
        t += 5.0;
        ThinPass(input, t, kept);
        if (kept.size() <= target) break;
    }
    // passes is 100 when the 505 m pass was the first to succeed, and 101 when no pass succeeded.
    // Either way no refinement follows, and kept holds the 505 m result, which may still exceed
    // the target.
    const bool exhausted = passes >= 100;  // the 101st pass (505 m) was needed or still failed
    if (!exhausted && kept.size() != target) {
        // Refinement restarts just below the successful coarse step. For example, with target 100,
        // if 15 m gives 95 points, the search tries 10.5, 11, … and stops at the first value that
        // gives 100 or fewer. It reaches 15 m at the latest, since that value already succeeded.
        t -= 5.0;
        for (int fine = 0; fine < 11; ++fine) {
            t += 0.5;
            ThinPass(input, t, kept);
            if (kept.size() <= target) break;
        }
    }
    TakePoints(*result, source.Points, kept);
    return result;
}

bool HiddenRadiusRule(const TTrack& track, const TTrackPoint& point) {
    // An empty track has no ends to hide around, so every point may be written.
    if (track.Points.empty()) return true;
    const TTrackPoint& first = track.Points.front();
    const TTrackPoint& last = track.Points.back();
    // Points at exactly HiddenRadius are written; only strictly closer points are withheld.
    return (!track.HideInitial || FlatDistance(point, first) >= track.HiddenRadius) &&
           (!track.HideFinal || FlatDistance(point, last) >= track.HiddenRadius);
}

std::optional<double> ReadMaxSpeedBox(const std::string& text, UserInterface& ui) {
    const std::string_view s = TrimBlanks(text);
    double value = 0.0;
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    // std::from_chars does not accept a leading '+', so one is skipped here. " +80 " therefore
    // reads as 80.
    if (!s.empty() && *begin == '+') ++begin;
    // from_chars is locale-independent, so only '.' is taken as the decimal point.
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // A limit of zero or below would delete every moving point.
    if (s.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0.0) {
        ui.ShowErrorBox(Tr(kNumberFormatError));
        return std::nullopt;
    }
    return value;
}

NoiseFilterResult FilterNoise(TTrack& track, const NoiseFilterOptions& options,
                              const TPreference& preference) {
    std::vector<TTrackPoint>& pts = track.Points;
    NoiseFilterResult result;

    // Standing duplicates: same position as the last kept point, later time.
    if (pts.size() > 1) {
        // w is the count of points kept so far. Index 0 is always kept, and each point is compared
        // with the last kept point, not with its raw predecessor.
        std::size_t w = 1;
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const TTrackPoint& ref = pts[w - 1];
            const TTrackPoint& p = pts[i];
            // A point at the same position with a zero time difference is not treated as a
            // standing duplicate, so it survives.
            if (p.Latitude == ref.Latitude && p.Longitude == ref.Longitude && SegmentSeconds(p, ref) > 0)
                continue;
            pts[w++] = p;
        }
        result.Duplicates = pts.size() - w;
        pts.resize(w);
    }

    std::vector<TLocalFrame> frames;
    std::vector<double> speeds;
    for (int pass = 0; pass < 11 && pts.size() >= 2; ++pass) {
        ++result.Passes;
        const std::size_t n = pts.size();
        frames.resize(n);
        speeds.assign(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            frames[i] = MakeLocalFrame(pts[i]);
        double sum = 0.0;
        std::size_t m = 0;
        for (std::size_t i = 1; i < n; ++i) {
            const double s = SegmentSeconds(pts[i], pts[i - 1]);
            // A segment with zero seconds gets speed 0 instead of dividing by zero, so it is never
            // an outlier.
            speeds[i] =
                s == 0.0 ? 0.0 : SlantLength(OffsetInFrame(frames[i].Origin, frames[i - 1])) / s * 3.6;
            // Segments slower than 0.2 are left out of the mean and deviation, so standing still
            // does not drag the limit down.
            if (speeds[i] >= 0.2) {
                sum += speeds[i];
                ++m;
            }
        }
        const double mean = m == 0 ? 0.0 : sum / static_cast<double>(m);
        double squares = 0.0;
        for (std::size_t i = 1; i < n; ++i)
            if (speeds[i] >= 0.2) squares += (speeds[i] - mean) * (speeds[i] - mean);
        const double sd = m == 0 ? 0.0 : std::sqrt(squares / static_cast<double>(m));
        // Example: mean 10 and deviation 2 give a limit of 18. With the speed limit on and
        // MaxSpeed 15, the lower value, 15, is used.
        double limit = mean + 4.0 * sd;
        if (options.ApplySpeedLimit && options.MaxSpeed < limit) limit = options.MaxSpeed;

        std::size_t ref = 0;  // index (in this pass) of the last kept point
        std::size_t w = 1;
        for (std::size_t i = 1; i < n; ++i) {
            double v = speeds[i];
            // After a drop, the next point's speed is measured from the last kept point, not from
            // its dropped predecessor. pts[w - 1] already holds that kept point.
            if (ref != i - 1) {
                const double s = SegmentSeconds(pts[i], pts[w - 1]);
                v = s == 0.0 ? 0.0 : SlantLength(OffsetInFrame(frames[i].Origin, frames[ref])) / s * 3.6;
            }
            if (v > limit) continue;
            pts[w++] = pts[i];
            ref = i;
        }
        pts.resize(w);
        result.Outliers += n - w;
        // A pass that drops nothing ends the filter early. Otherwise each pass recomputes the
        // statistics from the points that remain.
        if (w == n) break;
    }

    ComputeTrackStatistics(track, preference);
    return result;
}

bool RunNoiseFilter(const std::vector<TTrack*>& tracks, bool applySpeedLimit, const std::string& maxSpeedText,
                    const TPreference& preference, UserInterface& ui) {
    const std::optional<double> maxSpeed = ReadMaxSpeedBox(maxSpeedText, ui);
    // The box is checked before any track is touched, so a bad value leaves every track unchanged.
    if (!maxSpeed) return false;
    const NoiseFilterOptions options{applySpeedLimit, *maxSpeed};
    for (TTrack* track : tracks)
        if (track) FilterNoise(*track, options, preference);
    return true;
}

bool MergeTracks(TTrackList& list, std::vector<std::size_t> selected, const TPreference& preference) {
    // selected is taken by value, so sorting and de-duplicating do not affect the caller's vector.
    // Example: {5, 2, 2, 9} with a Count of 6 becomes {2, 5}.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    // After sorting, indices out of range sit at the back, so popping from the back removes all of
    // them.
    while (!selected.empty() && selected.back() >= list.Count())
        selected.pop_back();
    if (selected.size() < 2) return false;

    // The lowest selected index receives the merged points.
    TTrack& merged = list[selected[0]];
    std::size_t total = merged.Points.size();
    for (std::size_t k = 1; k < selected.size(); ++k)
        total += list[selected[k]].Points.size();
    merged.Points.reserve(total);
    for (std::size_t k = 1; k < selected.size(); ++k)
        AppendPoints(merged, list[selected[k]]);
    // Deleting from the highest index down keeps the lower selected indices valid while earlier
    // deletions shift the list. The loop ends after index 1 because k is unsigned.
    for (std::size_t k = selected.size() - 1; k >= 1; --k)
        list.Delete(selected[k]);
    ComputeTrackStatistics(merged, preference);
    merged.ForgetRecordedClimb();
    merged.Checked = true;
    return true;
}

bool SplitTrack(TTrackList& list, std::size_t trackIndex, std::size_t k) {
    if (trackIndex >= list.Count()) return false;
    const TTrack& track = list[trackIndex];
    const std::size_t n = track.Points.size();
    // k must leave at least two points on each side. For example, n = 5 allows k = 1..3.
    if (n <= 2 || k == 0 || k >= n - 1) return false;
    std::unique_ptr<TTrack> first = TTrack::PropertyCopy(track);
    std::unique_ptr<TTrack> second = TTrack::PropertyCopy(track);
    first->Checked = second->Checked = true;
    first->ForgetRecordedClimb();
    second->ForgetRecordedClimb();
    const auto k1 = static_cast<std::ptrdiff_t>(k);
    // Point k belongs to both halves. With n = 5 and k = 2, the first half holds points 0..2 and
    // the second holds points 2..4.
    first->Points.assign(track.Points.begin(), track.Points.begin() + k1 + 1);
    second->Points.assign(track.Points.begin() + k1, track.Points.end());
    list.Add(std::move(first));
    list.Add(std::move(second));
    // The original is deleted after both halves are added, so the new tracks end up as the last
    // two entries, each shifted down by one.
    list.Delete(trackIndex);
    return true;
}

}  // namespace tb
