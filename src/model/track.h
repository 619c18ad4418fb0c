// Track points, tracks, the track list and track statistics.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/datetime.h"
#include "model/geodesy.h"
#include "model/preference.h"
#include "model/profile_map_style.h"
#include "model/waypoint_link.h"

namespace tb {

struct TTrackPoint : TSpherical {
    TDateTime Time = 0.0;   // local time of the tour's zone
    float Distance = 0.0f;  // cumulative moving horizontal distance, m
    float Speed = -1.0f;    // km/h as read from a file; -1: none
    std::int16_t HeartRate = -1;
    std::int16_t Cadence = -1;
    WaypointLink Waypoint;  // section waypoint attached to this point

    // A new point: 35.0 N 136.0 E, height 0, the current time.
    TTrackPoint();
    TTrackPoint(double latitude, double longitude, double height, TDateTime time);
};
static_assert(sizeof(TTrackPoint) <= 64, "track points are stored by value in large numbers");

struct TrackStatistics {
    double MovingSurfaceDistance = 0.0;     // m
    double MovingHorizontalDistance = 0.0;  // m
    double MaxSpeed = 0.0;                  // km/h
    double AverageSpeed = 0.0;              // km/h, over the elapsed time
    std::int32_t ElapsedTime = 0;           // s
    std::int32_t MovingTime = 0;            // s
    double MovingAverageSpeed = 0.0;        // km/h
    std::int32_t MaxHeight = 0;             // m
    std::int32_t MinHeight = 0;             // m
    std::int32_t TotalClimb = 0;            // m
    std::int32_t TotalDescent = 0;          // m

    friend bool operator==(const TrackStatistics&, const TrackStatistics&) = default;
};

// Cumulative values at a linked track point, as kept by its section waypoint.
struct TPointStatistics {
    double SurfaceDistance = 0.0;     // m
    double HorizontalDistance = 0.0;  // m
    double TotalDistance = 0.0;       // m, stops included
    std::int32_t MovingTime = 0;      // s

    friend bool operator==(const TPointStatistics&, const TPointStatistics&) = default;
};

// A fresh box holds the start values that any point widens.
struct TBoundingBox {
    double MinLatitude = 90.0;
    double MinLongitude = 180.0;
    double MaxLatitude = -90.0;
    double MaxLongitude = -180.0;

    void Widen(const TSpherical& p);
    void Widen(const TBoundingBox& box);
    friend bool operator==(const TBoundingBox&, const TBoundingBox&) = default;
};

class TTrack {
  public:
    std::vector<TTrackPoint> Points;

    char TrackId[19] = {};
    std::string Name;
    std::int32_t Color = 0xFF0000;
    std::int32_t Width = 5;
    double Opacity = 0.7;
    bool DoReduce = true;
    std::int32_t TargetPoints = 1000;
    double HiddenRadius = 500.0;
    bool HideInitial = false;
    bool HideFinal = false;
    tb::ProfileMapStyle ProfileMapStyle;
    tb::TrackStatistics TrackStatistics;
    // Climb and descent of the heights as recorded, kept when the terrain's
    // replaced them (for this session only: tour files do not carry them);
    // -1 while the heights are the recorded ones.
    std::int32_t RecordedClimb = -1;
    std::int32_t RecordedDescent = -1;
    std::string Keywords;
    std::string Description;
    std::string Url;
    std::string ImageSrc;
    bool Checked = true;

    TTrack() = default;
    // A plain copy would be ambiguous (with or without points?): use
    // PropertyCopy or Assign.
    TTrack(const TTrack&) = delete;
    TTrack& operator=(const TTrack&) = delete;
    TTrack(TTrack&&) = default;
    TTrack& operator=(TTrack&&) = default;

    // A new track with the source's properties and statistics, no points.
    static std::unique_ptr<TTrack> PropertyCopy(const TTrack& source);
    void CopyPropertiesFrom(const TTrack& source);
    // Replaces points and properties by copies of the source's.
    void Assign(const TTrack& source);

    std::size_t Count() const { return Points.size(); }
    bool Empty() const { return Points.empty(); }
    TTrackPoint& operator[](std::size_t i) { return Points[i]; }
    const TTrackPoint& operator[](std::size_t i) const { return Points[i]; }
    void Add(const TTrackPoint& p) { Points.push_back(p); }
    void Delete(std::size_t i) {
        if (i < Points.size()) Points.erase(Points.begin() + static_cast<std::ptrdiff_t>(i));
    }
    void Clear() { Points.clear(); }

    // Time of the first / last point; 0 for an empty track.
    TDateTime StartTime() const;
    TDateTime EndTime() const;
    // Horizontal length over all points, stops included.
    double Length() const;
    TBoundingBox BoundingBox() const;
    void ClearWaypointLinks();
    // A piece or a union of tracks has no known recorded climb.
    void ForgetRecordedClimb() { RecordedClimb = RecordedDescent = -1; }
};

class TTrackList {
  public:
    TTrackList() = default;
    TTrackList(const TTrackList&) = delete;
    TTrackList& operator=(const TTrackList&) = delete;
    TTrackList(TTrackList&&) = default;
    TTrackList& operator=(TTrackList&&) = default;

    std::size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    TTrack& operator[](std::size_t i) { return *items_[i]; }
    const TTrack& operator[](std::size_t i) const { return *items_[i]; }
    TTrack& Add(std::unique_ptr<TTrack> track);
    TTrack& Add();  // a bare new track
    TTrack& Insert(std::size_t index, std::unique_ptr<TTrack> track);
    // Out-of-range indices are ignored (Extract gives nullptr).
    void Delete(std::size_t index);
    std::unique_ptr<TTrack> Extract(std::size_t index);
    void Exchange(std::size_t a, std::size_t b);
    void Clear();
    // While set, Delete and Clear hand the removed tracks to the sink instead
    // of freeing them (an open history step keeps them for its undo).
    void RetireInto(std::vector<std::unique_ptr<TTrack>>* sink) { retired_ = sink; }

    std::vector<std::unique_ptr<TTrack>>& Items() { return items_; }
    const std::vector<std::unique_ptr<TTrack>>& Items() const { return items_; }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    TBoundingBox BoundingBox() const;

  private:
    std::vector<std::unique_ptr<TTrack>> items_;
    std::vector<std::unique_ptr<TTrack>>* retired_ = nullptr;
};

// Writes the cumulative values into the section waypoint the link names;
// nothing happens when it names no living waypoint. Defined beside the
// waypoint registry.
void StoreLinkedPointStatistics(WaypointLink link, const TPointStatistics& values);

// Whole seconds between two points (rounded), as a double.
double SegmentSeconds(const TTrackPoint& p, const TTrackPoint& q);
// Seconds between two points to the millisecond.
double ExactSegmentSeconds(const TTrackPoint& p, const TTrackPoint& q);
// km/h from the previous point q, over the exact seconds (a 10 Hz log has
// segments of 0.1 s); 0 when they share their time.
double SegmentSpeed(const TTrackPoint& p, const TTrackPoint& q);

// Segment lengths worked out before the statistics (by a reader, on another
// core while it still decodes): Slant[i] and Horizontal[i] belong to the
// segment from point i - 1 to point i; index 0 is unused.
struct TSegmentLengths {
    std::vector<double> Slant, Horizontal;
};

// The lengths of the segments ending at points from .. to - 1 (from >= 1)
// into slant[0 .. to - from) and horizontal[0 .. to - from), with the
// statistics' own arithmetic, so the results are identical.
void ComputeSegmentLengths(const TTrackPoint* points, std::size_t from, std::size_t to, double* slant,
                           double* horizontal);

// Fills the statistics, every point's Distance and the statistics of linked
// section waypoints. Does nothing for fewer than 2 points. ahead: lengths of
// exactly these points worked out before; ignored when their count differs.
void ComputeTrackStatistics(TTrack& track, int minStopTime, double averagingInterval, double lowLimitSpeed,
                            const TSegmentLengths* ahead = nullptr);
void ComputeTrackStatistics(TTrack& track, const TPreference& preference, const TSegmentLengths* ahead = nullptr);

// Index of the point nearest in time (a tie goes to the later point), or -1
// when the track is empty or t lies outside it. Points must be in time order.
int FindPointByTime(const TTrack& track, TDateTime t);

// Appends copies of the source's points; a destination end point with exactly
// the source's start time is dropped first so the seam occurs once.
void AppendPoints(TTrack& destination, const TTrack& source);

enum class TrackSortKey { StartTime, EndTime, Name };
void SortTrackList(TTrackList& list, TrackSortKey key);

// Mean and standard deviation of the segment speeds of at least 0.2 km/h.
double AverageMovingSpeed(const TTrack& track);
double SpeedDeviation(const TTrack& track, double mean);

// Empties the destination, then appends a copy (points and properties) of
// every source track.
void CopyTrackList(TTrackList& destination, const TTrackList& source);

}  // namespace tb
