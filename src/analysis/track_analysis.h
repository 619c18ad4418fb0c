// What the graph tab and `trailbook-cli stats` read from a track: the
// statistics of a stretch, splits, climbs and the series the graphs draw.
//
// Distance along the track is the moving surface distance of the track
// statistics, point by point: a segment counts when it is moving or belongs to
// a slow run that the statistics count as a short stop (or as a trailing short
// run), so the distance at the last point equals MovingSurfaceDistance and a
// long stop adds none of the receiver's drift. Time is the elapsed time the
// statistics sum (segments with a backward time count 0 s).
//
// Climbs. Heights are the points' own heights. A candidate climb starts at the
// lowest point seen since the last climb (or the track start) and its top is
// the highest point after that start. The candidate ends at its top when
//   1. the height falls more than max(10 % of its gain, 20 m) below the top, or
//   2. 500 m of distance pass after the top while every height stays within
//      5 m below it (a plateau).
// Otherwise (a dip deeper than 5 m but within the fall limit) it waits for a
// new top or for the fall. An ended candidate that gained at least MinGain
// (50 m by default) is a climb; the next candidate starts at the lowest point
// after the top. A candidate still open at the end of the track counts too.
// The average gradient is the gain over the horizontal length of the climb,
// the maximum gradient the steepest rise over any 100 m of horizontal travel
// in it (the average when the climb is shorter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/preference.h"
#include "model/track.h"

namespace tb {

// Per point: where it lies along the track and in time. Index 0 is 0.
struct TTrackProfile {
    std::vector<double> Distance;    // m, cumulative moving surface distance
    std::vector<double> Horizontal;  // m, cumulative moving horizontal distance
    std::vector<double> Seconds;     // s, cumulative elapsed time (to the millisecond)
    std::vector<double> Moving;      // s, cumulative moving time
    std::size_t Size() const { return Distance.size(); }
};

TTrackProfile ComputeTrackProfile(const TTrack& track, const TPreference& preference);

// The statistics of points first .. last (inclusive): those of a track cut at
// the same points. Links to section waypoints are not followed.
TrackStatistics StretchStatistics(const TTrack& track, std::size_t first, std::size_t last,
                                  const TPreference& preference);
// A copy of points first .. last without waypoint links, properties copied,
// statistics computed.
TTrack CutTrack(const TTrack& track, std::size_t first, std::size_t last, const TPreference& preference);
// The points whose times lie in [from, to] (a millisecond counts as equal);
// false when none does.
bool PointsBetween(const TTrack& track, TDateTime from, TDateTime to, std::size_t& first, std::size_t& last);

struct TSplit {
    double StartDistance = 0.0;  // m
    double EndDistance = 0.0;    // m; shorter than the split length for the last one
    TDateTime StartTime = 0.0;   // boundary times, interpolated linearly
    TDateTime EndTime = 0.0;
    // Whole seconds, rounded on the running totals so they add up to
    // ElapsedTime and MovingTime.
    std::int32_t Seconds = 0;
    std::int32_t MovingSeconds = 0;
    double Climb = 0.0;               // m; the rises of the averaged heights whose window ends in this split
    double Descent = 0.0;             // m
    double AverageSpeed = 0.0;        // km/h over Seconds; 0 below 1 s
    double MovingAverageSpeed = 0.0;  // km/h over MovingSeconds; 0 below 1 s
    double AverageHeartRate = -1.0;   // mean of the points in the split that carry one; -1: none
};

// Splits of `length` metres from the track start. The boundary between two
// points is placed by distance and its time interpolated linearly; a segment
// that crosses it gives each side its share of seconds. The last split is the
// rest of the track. Empty for fewer than 2 points, a length <= 0 or more
// than 10,000,000 splits.
std::vector<TSplit> ComputeSplits(const TTrack& track, const TPreference& preference, double length);

struct TClimb {
    std::size_t StartPoint = 0;
    std::size_t EndPoint = 0;      // the top
    double StartDistance = 0.0;    // m
    double EndDistance = 0.0;      // m
    double Gain = 0.0;             // m, top height - start height
    double Length = 0.0;           // m, EndDistance - StartDistance
    double AverageGradient = 0.0;  // %
    double MaxGradient = 0.0;      // %
};

inline constexpr double kDefaultMinClimbGain = 50.0;
std::vector<TClimb> FindClimbs(const TTrack& track, const TPreference& preference,
                               double minGain = kDefaultMinClimbGain);
std::vector<TClimb> FindClimbs(const TTrack& track, const TTrackProfile& profile,
                               double minGain = kDefaultMinClimbGain);

enum class GraphQuantity { Height, Speed, HeartRate, Cadence, Gradient };
enum class GraphAxis { Distance, Time };

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// One value per point; kNoValue where the point has none (heart rate and
// cadence of -1, gradient within the first 100 m). Speed is the segment speed
// into the point (the first point takes the next one's, a zero-second segment
// the previous value), the gradient the rise over the last 100 m of
// horizontal travel in %.
std::vector<double> SeriesValues(const TTrack& track, const TTrackProfile& profile, GraphQuantity quantity);
// Distance in m or elapsed seconds per point.
const std::vector<double>& AxisValues(const TTrackProfile& profile, GraphAxis axis);

struct TGraphPoint {
    double X = 0.0;
    double Y = 0.0;
    std::size_t Index = 0;  // the track point
};

// What a graph `columns` pixels wide shows of x in [x0, x1]: per column the
// first, lowest, highest and last point in track order, so spikes survive and
// the line between columns is the true one; the points just outside the range
// are kept so the line reaches the edges. A point without a value breaks the
// line: it is kept once, with Y = kNoValue. x must be ascending.
std::vector<TGraphPoint> ReduceSeries(const std::vector<double>& x, const std::vector<double>& y, double x0,
                                      double x1, int columns);

// The point whose x is nearest to `x` (ascending x); -1 for an empty series.
long long NearestPoint(const std::vector<double>& x, double value);

// The track coloured by a value in classes from low (0, blue) to high (red):
// runs of consecutive points in one class (a run shares its first point with
// the previous one so the line stays whole; points without a value make class
// -1). The classes split the range of the middle 90 % of the values evenly, so
// a few spikes do not take the whole scale. A long track is thinned to about
// maxPoints points, class changes kept.
struct TColourRun {
    int Class = 0;
    std::vector<std::size_t> Points;
};
struct TColouring {
    std::vector<TColourRun> Runs;
    std::vector<double> Limits;  // Classes + 1 values; empty when no point has a value
};
TColouring ColourTrack(const std::vector<double>& values, int classes = 5, std::size_t maxPoints = 20000);

}  // namespace tb
