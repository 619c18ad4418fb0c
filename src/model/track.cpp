/*
 * Implements the track model: point and box helpers, copying of tracks, the owning track list,
 * segment timing and speed, statistics, lookup by time, joining, sorting and speed spread.
 * Statistics take one pass over the points. The segment lengths for that pass come from an `ahead`
 * set or are worked out a block at a time, split over threads for long tracks. The same pass
 * writes each point's Distance and the values of its linked section waypoint. The list's retire
 * sink is shared with whoever sets it: while it is set, Delete and Clear move removed tracks into
 * it instead of freeing them.
 */
#include "model/track.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "model/text_compare.h"
#include "platform/ordered_work.h"

namespace tb {

namespace {

// One millisecond expressed in days, the unit of LinearDays differences.
constexpr double kOneMillisecond = 1.0 / kMillisecondsPerDay;

// Height truncated toward zero; absurd heights are clamped rather than
// overflowing the integer.
std::int32_t TruncateHeight(double h) {
    // Only NaN fails h == h. NaN becomes 0 and out-of-range heights are clamped, because casting
    // either to int32 would be undefined. For example, 3000.9 gives 3000 and -12.7 gives -12.
    if (!(h == h)) return 0;
    if (h >= 2147483647.0) return INT32_MAX;
    if (h <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(h);
}

std::int32_t RoundToInt(double v) {
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. NaN and out-of-range values are
    // handled as in TruncateHeight.
    const double r = std::nearbyint(v);  // half to even
    if (!(r == r)) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(r);
}

// -1, 0, 1; times within one millisecond are equal.
int CompareTimes(TDateTime a, TDateTime b) {
    const double d = LinearDays(a) - LinearDays(b);
    if (std::fabs(d) < kOneMillisecond) return 0;
    return d < 0 ? -1 : 1;
}

}  // namespace

TTrackPoint::TTrackPoint() : TSpherical{35.0, 136.0, 0.0}, Time(Now()) {}

TTrackPoint::TTrackPoint(double latitude, double longitude, double height, TDateTime time)
    : TSpherical{latitude, longitude, height}, Time(time) {}

void TBoundingBox::Widen(const TSpherical& p) {
    MinLatitude = std::min(MinLatitude, p.Latitude);
    MinLongitude = std::min(MinLongitude, p.Longitude);
    MaxLatitude = std::max(MaxLatitude, p.Latitude);
    MaxLongitude = std::max(MaxLongitude, p.Longitude);
}

void TBoundingBox::Widen(const TBoundingBox& box) {
    MinLatitude = std::min(MinLatitude, box.MinLatitude);
    MinLongitude = std::min(MinLongitude, box.MinLongitude);
    MaxLatitude = std::max(MaxLatitude, box.MaxLatitude);
    MaxLongitude = std::max(MaxLongitude, box.MaxLongitude);
}

std::unique_ptr<TTrack> TTrack::PropertyCopy(const TTrack& source) {
    auto track = std::make_unique<TTrack>();
    track->CopyPropertiesFrom(source);
    return track;
}

void TTrack::CopyPropertiesFrom(const TTrack& s) {
    // Skips self-copy. Points are never copied here, but the statistics and the check mark are.
    if (&s == this) return;
    // Copies the whole fixed array, terminator slots included.
    std::memcpy(TrackId, s.TrackId, sizeof TrackId);
    Name = s.Name;
    Color = s.Color;
    Width = s.Width;
    Opacity = s.Opacity;
    HiddenRadius = s.HiddenRadius;
    HideInitial = s.HideInitial;
    HideFinal = s.HideFinal;
    DoReduce = s.DoReduce;
    TargetPoints = s.TargetPoints;
    TrackStatistics = s.TrackStatistics;
    RecordedClimb = s.RecordedClimb;
    RecordedDescent = s.RecordedDescent;
    Keywords = s.Keywords;
    Description = s.Description;
    Url = s.Url;
    ImageSrc = s.ImageSrc;
    Checked = s.Checked;
    ProfileMapStyle = s.ProfileMapStyle;
}

void TTrack::Assign(const TTrack& source) {
    // The guard matters: clearing Points first would empty the source too.
    if (&source == this) return;
    Points.clear();
    // The destination is empty here, so AppendPoints's seam rule never drops a point.
    AppendPoints(*this, source);
    CopyPropertiesFrom(source);
}

TDateTime TTrack::StartTime() const {
    return Points.empty() ? 0.0 : Points.front().Time;
}

TDateTime TTrack::EndTime() const {
    return Points.empty() ? 0.0 : Points.back().Time;
}

double TTrack::Length() const {
    // A track of 0 or 1 point has length 0.
    double length = 0.0;
    for (std::size_t i = 1; i < Points.size(); ++i)
        length += HorizontalDistance(Points[i], Points[i - 1]);
    return length;
}

TBoundingBox TTrack::BoundingBox() const {
    // An empty track yields the fresh, inverted box (min 90 > max -90).
    TBoundingBox box;
    for (const TTrackPoint& p : Points)
        box.Widen(p);
    return box;
}

void TTrack::ClearWaypointLinks() {
    for (TTrackPoint& p : Points)
        p.Waypoint.clear();
}

TTrack& TTrackList::Add(std::unique_ptr<TTrack> track) {
    // The returned reference stays valid when the vector grows, because the track lives on the
    // heap and only its pointer moves.
    items_.push_back(std::move(track));
    return *items_.back();
}

TTrack& TTrackList::Add() {
    return Add(std::make_unique<TTrack>());
}

TTrack& TTrackList::Insert(std::size_t index, std::unique_ptr<TTrack> track) {
    // An index past the end appends.
    index = std::min(index, items_.size());
    return **items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(track));
}

void TTrackList::Delete(std::size_t index) {
    if (index >= items_.size()) return;
    // A slot already emptied by Extract holds null and is not handed to the sink. Without a sink
    // the track is freed by the erase.
    if (retired_ && items_[index]) retired_->push_back(std::move(items_[index]));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TTrackList::Clear() {
    if (retired_) {
        for (auto& track : items_)
            if (track) retired_->push_back(std::move(track));
    }
    items_.clear();
}

// The track is moved out before Delete, so Delete finds a null slot and the caller owns the track,
// whether or not a sink is set.
std::unique_ptr<TTrack> TTrackList::Extract(std::size_t index) {
    if (index >= items_.size()) return nullptr;
    std::unique_ptr<TTrack> track = std::move(items_[index]);
    Delete(index);
    return track;
}

void TTrackList::Exchange(std::size_t a, std::size_t b) {
    // Only the owning pointers are swapped, so references to the tracks stay valid.
    std::swap(items_[a], items_[b]);
}

TBoundingBox TTrackList::BoundingBox() const {
    TBoundingBox box;
    for (const auto& track : items_)
        if (!track->Empty()) box.Widen(track->BoundingBox());
    return box;
}

double SegmentSeconds(const TTrackPoint& p, const TTrackPoint& q) {
    // The order of p and q does not matter. For example, 1.4 s gives 1 and 1.6 s gives 2.
    return std::nearbyint(std::fabs(LinearDays(p.Time) - LinearDays(q.Time)) * kSecondsPerDay);
}

double ExactSegmentSeconds(const TTrackPoint& p, const TTrackPoint& q) {
    // Rounded to whole milliseconds first: 0.1004 s gives 0.1.
    return std::nearbyint(std::fabs(LinearDays(p.Time) - LinearDays(q.Time)) * kMillisecondsPerDay) / 1000.0;
}

double SegmentSpeed(const TTrackPoint& p, const TTrackPoint& q) {
    const double seconds = ExactSegmentSeconds(p, q);
    // A zero duration gives 0 instead of a division by zero.
    if (seconds == 0.0) return 0.0;
    // Metres per second times 3.6 gives km/h: 10 m in 2 s is 18 km/h.
    return SlantDistance(p, q) / seconds * 3.6;
}

namespace {

// From this many points on, the segment lengths are worked out on all cores:
// the frames' trigonometry is most of the statistics' time.
constexpr std::size_t kParallelSegments = 200000;

// Segments are worked out a block at a time: the buffers stay small (a whole
// track's would add 16 bytes a point to the peak memory).
constexpr std::size_t kSegmentBlock = 1 << 16;

// The segments ending at points from .. to - 1 into slant[0 ..] and horizontal[0 ..].
void ParallelSegmentLengths(const std::vector<TTrackPoint>& points, std::size_t from, std::size_t to,
                            unsigned threads, double* slant, double* horizontal) {
    auto work = [&](std::size_t a, std::size_t b) {
        // Segment a goes to buffer slot a - from, so every thread writes a disjoint range of the
        // shared buffers.
        ComputeSegmentLengths(points.data(), a, b, slant + (a - from), horizontal + (a - from));
    };
    std::vector<std::thread> helpers;
    // Ceiling division. With from 1, to 11 and 4 threads, chunk is 3: the caller takes [1,4) and
    // the helpers take [4,7), [7,10) and [10,11).
    const std::size_t chunk = (to - from + threads - 1) / threads;
    for (unsigned t = 1; t < threads; ++t) {
        const std::size_t a = from + t * chunk;
        // With 5 segments and 4 threads (chunk 2), the fourth start lies past `to` and gets no
        // thread.
        if (a < to) helpers.emplace_back(work, a, std::min(to, a + chunk));
    }
    // The caller works the first chunk itself, then joins, so the buffers are complete on return.
    work(from, std::min(to, from + chunk));
    for (std::thread& h : helpers)
        h.join();
}

}  // namespace

void ComputeSegmentLengths(const TTrackPoint* points, std::size_t from, std::size_t to, double* slant,
                           double* horizontal) {
    // An empty range does nothing. Otherwise from must be at least 1, because point from - 1 is
    // read.
    if (from >= to) return;
    // Each point's frame (its earth-centred position and local rotation) is made
    // once: as the later point of one segment and the reference of the next.
    TLocalFrame previous = MakeLocalFrame(points[from - 1]);
    for (std::size_t i = from; i < to; ++i) {
        const TLocalFrame frame = MakeLocalFrame(points[i]);
        // The point's position is taken relative to the previous point's frame.
        const TLocalOffset offset = OffsetInFrame(frame.Origin, previous);
        previous = frame;
        slant[i - from] = SlantLength(offset);
        horizontal[i - from] = HorizontalLength(offset);
    }
}

void ComputeTrackStatistics(TTrack& track, int minStopTime, double averagingInterval, double lowLimitSpeed,
                            const TSegmentLengths* ahead) {
    std::vector<TTrackPoint>& points = track.Points;
    const std::size_t n = points.size();
    // With fewer than 2 points the statistics, the Distances and the linked waypoints are left as
    // they were.
    if (n < 2) return;

    double maxSpeed = 0.0;
    double movingSurface = 0.0, movingHorizontal = 0.0, totalHorizontal = 0.0;
    // Summed to the millisecond and rounded at the end (sub-second segments).
    double elapsed = 0, moving = 0;
    // Time and lengths of slow segments since the last moving one. They count as moving only if
    // that stop lasts less than minStopTime.
    double pendingSeconds = 0;
    double pendingSurface = 0.0, pendingHorizontal = 0.0;
    std::int32_t maxHeight = 0, minHeight = 0;
    double climb = 0.0, descent = 0.0;
    // Only the last averaged height is needed to sum the rises and falls.
    double lastAverage = 0.0;
    // Heights are averaged over windows of at least averagingInterval metres of horizontal
    // distance. Climb sums the rises between window averages and descent sums the falls.
    double windowDistance = 0.0, windowSum = 0.0;
    long long windowCount = 0;

    // Writes the running totals: the moving horizontal distance into the point, and all four
    // values into its linked waypoint. Moving time is clamped before rounding so it fits in int32.
    auto writeLinked = [&](TTrackPoint& p) {
        p.Distance = static_cast<float>(movingHorizontal);
        if (!p.Waypoint.empty())
            StoreLinkedPointStatistics(
                p.Waypoint, TPointStatistics{movingSurface, movingHorizontal, totalHorizontal,
                                             static_cast<std::int32_t>(
                                                 std::nearbyint(std::min<double>(moving, INT32_MAX)))});
    };

    // The segment lengths come a block at a time (on all cores for a long
    // track) unless they were worked out ahead.
    const bool useAhead = ahead && ahead->Slant.size() == n && ahead->Horizontal.size() == n;
    // Helper threads are used only from kParallelSegments points on.
    const unsigned threads = n >= kParallelSegments ? WorkThreads() : 1;
    std::vector<double> slantBlock, horizontalBlock;
    std::size_t blockStart = 0, blockEnd = 0;  // the segments in the block buffers
    if (!useAhead) {
        // The buffers hold up to kSegmentBlock segments, or n slots for a short track.
        slantBlock.resize(std::min(n, kSegmentBlock));
        horizontalBlock.resize(slantBlock.size());
    }
    for (std::size_t i = 0; i < n; ++i) {
        TTrackPoint& point = points[i];
        const std::int32_t h = TruncateHeight(point.Height);
        // The first point seeds the height extremes and the baseline for the first window's
        // average. Its Distance is written as 0.
        if (i == 0) {
            maxHeight = minHeight = h;
            lastAverage = h;
            writeLinked(point);
            continue;
        }
        const TTrackPoint& q = points[i - 1];
        double d3, d2;
        if (useAhead) {
            d3 = ahead->Slant[i];
            d2 = ahead->Horizontal[i];
        } else {
            // Refills as i passes the block. For 200001 points the blocks are [1,65537),
            // [65537,131073), [131073,196609) and [196609,200001).
            if (i >= blockEnd) {
                blockStart = i;
                blockEnd = std::min(n, i + slantBlock.size());
                ParallelSegmentLengths(points, blockStart, blockEnd, threads, slantBlock.data(),
                                       horizontalBlock.data());
            }
            d3 = slantBlock[i - blockStart];
            d2 = horizontalBlock[i - blockStart];
        }
        const double secondsValue = ExactSegmentSeconds(point, q);
        const double speed = secondsValue == 0.0 ? 0.0 : d3 / secondsValue * 3.6;
        if (speed > maxSpeed) maxSpeed = speed;
        // Corrupt times (NaN, centuries apart) must not overflow the counters.
        const double s = secondsValue >= 0.0 ? std::min(secondsValue, 1e12) : 0.0;
        totalHorizontal += d2;
        elapsed += s;
        // A speed at or above lowLimitSpeed is moving. With minStopTime 60, a preceding 30 s of
        // slow segments is added to the moving totals. A 90 s stop, or exactly 60 s, is dropped.
        if (speed >= lowLimitSpeed) {
            moving += s;
            movingSurface += d3;
            movingHorizontal += d2;
            if (pendingSeconds > 0 && pendingSeconds < minStopTime) {
                moving += pendingSeconds;
                movingSurface += pendingSurface;
                movingHorizontal += pendingHorizontal;
            }
            pendingSeconds = 0;
            pendingSurface = pendingHorizontal = 0.0;
        } else {
            pendingSeconds += s;
            pendingSurface += d3;
            pendingHorizontal += d2;
        }
        maxHeight = std::max(maxHeight, h);
        minHeight = std::min(minHeight, h);
        windowDistance += d2;
        windowSum += h;
        windowCount += 1;
        // Window averages are compared in order. Starting from 100, windows averaging 115 and then
        // 112 give a climb of 15 and a descent of 3. The last point always closes its window.
        if (windowDistance >= averagingInterval || i == n - 1) {
            const double average = windowSum / static_cast<double>(windowCount);
            const double d = average - lastAverage;
            if (d > 0)
                climb += d;
            else
                descent += -d;
            lastAverage = average;
            windowDistance = windowSum = 0.0;
            windowCount = 0;
        }
        writeLinked(point);
    }

    // A trailing slow stretch shorter than minStopTime also counts as moving.
    if (pendingSeconds > 0 && pendingSeconds < minStopTime) moving += pendingSeconds;
    if (pendingSurface > 0 && pendingSeconds < minStopTime) movingSurface += pendingSurface;
    if (pendingHorizontal > 0 && pendingSeconds < minStopTime) movingHorizontal += pendingHorizontal;
    // The last point is written again: the loop wrote it before the trailing stretch was added.
    writeLinked(points[n - 1]);

    tb::TrackStatistics& st = track.TrackStatistics;
    st.MovingSurfaceDistance = movingSurface;
    st.MovingHorizontalDistance = movingHorizontal;
    st.ElapsedTime = static_cast<std::int32_t>(std::nearbyint(std::min<double>(elapsed, INT32_MAX)));
    st.MovingTime = static_cast<std::int32_t>(std::nearbyint(std::min<double>(moving, INT32_MAX)));
    st.MaxSpeed = maxSpeed;
    // Moving surface distance over the elapsed time rounded to whole seconds. Under 1 s gives 0.
    st.AverageSpeed = st.ElapsedTime < 1 ? 0.0 : movingSurface / st.ElapsedTime * 3.6;
    st.MovingAverageSpeed = st.MovingTime < 1 ? 0.0 : movingSurface / st.MovingTime * 3.6;
    st.MaxHeight = maxHeight;
    st.MinHeight = minHeight;
    // Climb and descent are rounded half to even.
    st.TotalClimb = RoundToInt(climb);
    st.TotalDescent = RoundToInt(descent);
}

void ComputeTrackStatistics(TTrack& track, const TPreference& preference, const TSegmentLengths* ahead) {
    ComputeTrackStatistics(track, preference.MinStopTime, preference.AveragingInterval, preference.LowLimitSpeed,
                           ahead);
}

int FindPointByTime(const TTrack& track, TDateTime t) {
    const std::vector<TTrackPoint>& points = track.Points;
    if (points.empty()) return -1;
    // Times outside the first and last point, beyond the millisecond tolerance, give -1.
    if (CompareTimes(t, points.front().Time) < 0 || CompareTimes(t, points.back().Time) > 0) return -1;
    long long lo = 0, hi = static_cast<long long>(points.size()) - 1, mid = 0;
    int c = 0;
    // A binary search that treats times within a millisecond as equal. A hit returns at once.
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        c = CompareTimes(t, points[static_cast<std::size_t>(mid)].Time);
        if (c == 0) return static_cast<int>(mid);
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // With ordered times, k is the first point later than t.
    long long k = mid + (c > 0 ? 1 : 0);
    // Unordered times can leave k at an end; stay inside the track.
    k = std::clamp<long long>(k, 1, static_cast<long long>(points.size()) - 1);
    const double x = LinearDays(t);
    const double before =
        std::fabs(x - LinearDays(points[static_cast<std::size_t>(k - 1)].Time)) * kSecondsPerDay;
    const double after = std::fabs(LinearDays(points[static_cast<std::size_t>(k)].Time) - x) * kSecondsPerDay;
    // Compared in whole milliseconds: a time exactly halfway must tie (and go
    // to the later point) whatever the rounding of the day fractions.
    return static_cast<int>(std::llround(before * 1000.0) < std::llround(after * 1000.0) ? k - 1 : k);
}

void AppendPoints(TTrack& destination, const TTrack& source) {
    if (source.Points.empty()) return;
    if (&destination == &source) {
        // The points are copied first: vector::insert must not take a range from the vector
        // itself, and popping the seam point would alter the source.
        const std::vector<TTrackPoint> copy = source.Points;
        TTrack temporary;
        temporary.Points = copy;
        AppendPoints(destination, temporary);
        return;
    }
    // The seam uses exact equality of times, not the millisecond tolerance.
    if (!destination.Points.empty() && destination.Points.back().Time == source.Points.front().Time)
        destination.Points.pop_back();
    destination.Points.insert(destination.Points.end(), source.Points.begin(), source.Points.end());
}

void SortTrackList(TTrackList& list, TrackSortKey key) {
    auto& items = list.Items();
    // std::sort is not stable, so tracks with equal keys may change order.
    switch (key) {
        case TrackSortKey::StartTime:
            // Times within one millisecond sort as equal.
            std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
                return DateTimeToMilliseconds(a->StartTime()) < DateTimeToMilliseconds(b->StartTime());
            });
            break;
        case TrackSortKey::EndTime:
            std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
                // End times are compared as raw day values, with no millisecond tolerance.
                return LinearDays(a->EndTime()) < LinearDays(b->EndTime());
            });
            break;
        case TrackSortKey::Name: {
            // One collator serves every comparison in the sort.
            const NameCollator collator;
            std::sort(items.begin(), items.end(),
                      [&](const auto& a, const auto& b) { return collator.Less(a->Name, b->Name); });
            break;
        }
    }
}

double AverageMovingSpeed(const TTrack& track) {
    double sum = 0.0;
    long long m = 0;
    for (std::size_t i = 1; i < track.Points.size(); ++i) {
        const double v = SegmentSpeed(track.Points[i], track.Points[i - 1]);
        // Segments below 0.2 km/h are left out. If no segment remains, the result is 0.
        if (v >= 0.2) {
            sum += v;
            ++m;
        }
    }
    return m == 0 ? 0.0 : sum / static_cast<double>(m);
}

double SpeedDeviation(const TTrack& track, double mean) {
    double sum = 0.0;
    long long m = 0;
    for (std::size_t i = 1; i < track.Points.size(); ++i) {
        const double v = SegmentSpeed(track.Points[i], track.Points[i - 1]);
        if (v >= 0.2) {
            // Divides by the segment count, not count − 1: speeds 4 and 6 with mean 5 give 1.
            sum += (v - mean) * (v - mean);
            ++m;
        }
    }
    return m == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(m));
}

void CopyTrackList(TTrackList& destination, const TTrackList& source) {
    // The guard matters: Clear on the destination would empty the source. When a sink is set,
    // Clear hands the old tracks to it.
    if (&destination == &source) return;
    destination.Clear();
    for (const auto& track : source)
        destination.Add().Assign(*track);
}

}  // namespace tb
