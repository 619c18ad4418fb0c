// Waypoints, routes and the operations on the tour's waypoint and route lists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/bitmap.h"
#include "model/records.h"
#include "model/track.h"
#include "model/waypoint_link.h"

namespace tb {

// The names of the marker icons, by Icon index.
inline constexpr int kWaypointIconCount = 14;
extern const char* const kWaypointIconNames[kWaypointIconCount];

class TWaypoint : public TTrackPoint {
  public:
    std::string Name;
    std::string Image;  // page image address shown in the balloon
    std::string Url;
    std::string Description;  // line breaks as CR LF
    std::string ImageSrc;     // full path of the source photo
    std::optional<Bitmap24> Thumbnail;
    std::int32_t Rotation = 0;  // 0 none, 1 left 90, 2 right 90, 3 180
    bool Section = false;
    // Values at the linked track point, written by ComputeTrackStatistics.
    TPointStatistics PointStatistics;
    std::string Keywords;
    std::int32_t Color = 0;
    double Opacity = 1.0;
    bool ImageLink = false;
    std::int32_t ImageWidth = 0;
    std::int32_t ImageHeight = 0;
    bool Checked = true;
    std::uint8_t Icon = 0;

    TWaypoint();
    // Every field of the point is taken, the rest as for a new waypoint.
    explicit TWaypoint(const TTrackPoint& point);
    // A copy is a different waypoint: it gets its own id, and Distance,
    // HeartRate and Cadence start at the new-point values.
    TWaypoint(const TWaypoint& other);
    // Takes over the other's identity (links to it stay valid); the moved-from
    // object gets a fresh id.
    TWaypoint(TWaypoint&& other) noexcept;
    // Copies the waypoint's values; keeps this waypoint's own id, Distance,
    // HeartRate and Cadence.
    TWaypoint& operator=(const TWaypoint& other);
    TWaypoint& operator=(TWaypoint&& other) noexcept;
    ~TWaypoint();

    std::uint32_t Id() const { return id_; }
    // A link to this waypoint, for a track point.
    WaypointLink Link() const { return WaypointLink{id_}; }
    // Off while the waypoint is out of the tour but kept (by the undo
    // history): links to it then resolve to nothing, as for a freed one.
    void SetLinkable(bool linkable);

  private:
    void AssignValues(const TWaypoint& other);
    std::uint32_t id_ = 0;
};

// Waypoint list, route and clipboard in one class. An owning list frees the
// items it removes; a non-owning one only refers to items owned elsewhere (a
// selection handed to a command).
class TWaypointList {
  public:
    // Route properties; meaningless for the waypoint list and the clipboard.
    std::string Name;
    std::int32_t Color = 0xFF0000;
    std::int32_t Width = 5;
    double Opacity = 0.7;
    std::string Keywords;
    std::string Description;
    std::string Url;
    std::string ImageSrc;
    bool Checked = true;

    explicit TWaypointList(bool ownsItems = true) : owns_(ownsItems) {}
    ~TWaypointList() { Clear(); }
    TWaypointList(const TWaypointList&) = delete;
    TWaypointList& operator=(const TWaypointList&) = delete;
    // Moving hands the items (and the duty to free them) to the new list.
    TWaypointList(TWaypointList&& other) noexcept;
    TWaypointList& operator=(TWaypointList&& other) noexcept;

    bool OwnsItems() const { return owns_; }
    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    TWaypoint& operator[](int index) { return *items_.at(static_cast<std::size_t>(index)); }
    const TWaypoint& operator[](int index) const { return *items_.at(static_cast<std::size_t>(index)); }
    TWaypoint& Front() { return *items_.front(); }
    TWaypoint& Back() { return *items_.back(); }
    const TWaypoint& Front() const { return *items_.front(); }
    const TWaypoint& Back() const { return *items_.back(); }

    // Owning lists take items by unique_ptr, non-owning ones by reference;
    // the wrong kind throws std::logic_error.
    TWaypoint& Add(std::unique_ptr<TWaypoint> item);
    TWaypoint& Insert(int index, std::unique_ptr<TWaypoint> item);  // 0 <= index <= Count
    void AddReference(TWaypoint& item);
    // Removes item index, freeing it when the list owns its items.
    void Delete(int index);
    // Removes item index from an owning list and hands it to the caller.
    std::unique_ptr<TWaypoint> Extract(int index);
    void Clear();
    // While set, an owning list hands what Delete and Clear remove to the sink
    // instead of freeing it (an open history step keeps it for its undo).
    void RetireInto(std::vector<std::unique_ptr<TWaypoint>>* sink) { retired_ = sink; }
    void Exchange(int i, int j);
    // Index of the item, or -1.
    int IndexOf(const TWaypoint& item) const;

    // Reorders the items; used by the sorts.
    template <class Compare>
    void SortBy(Compare less);
    std::vector<TWaypoint*>& RawItems() { return items_; }

    template <class Base, class Value>
    class Iter {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::remove_const_t<Value>;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;
        Iter() = default;
        explicit Iter(Base it) : it_(it) {}
        reference operator*() const { return **it_; }
        pointer operator->() const { return *it_; }
        Iter& operator++() {
            ++it_;
            return *this;
        }
        Iter operator++(int) { return Iter(it_++); }
        friend bool operator==(const Iter& a, const Iter& b) { return a.it_ == b.it_; }

      private:
        Base it_{};
    };
    using iterator = Iter<std::vector<TWaypoint*>::const_iterator, TWaypoint>;
    using const_iterator = Iter<std::vector<TWaypoint*>::const_iterator, const TWaypoint>;
    iterator begin() { return iterator(items_.cbegin()); }
    iterator end() { return iterator(items_.cend()); }
    const_iterator begin() const { return const_iterator(items_.cbegin()); }
    const_iterator end() const { return const_iterator(items_.cend()); }

  private:
    void Free(TWaypoint* item);
    bool owns_;
    std::vector<TWaypoint*> items_;
    std::vector<std::unique_ptr<TWaypoint>>* retired_ = nullptr;
};

template <class Compare>
void TWaypointList::SortBy(Compare less) {
    std::sort(items_.begin(), items_.end(),
              [&](const TWaypoint* a, const TWaypoint* b) { return less(*a, *b); });
}

// The tour's routes; owns them.
class TRouteList {
  public:
    TRouteList() = default;
    TRouteList(const TRouteList&) = delete;
    TRouteList& operator=(const TRouteList&) = delete;
    TRouteList(TRouteList&&) = default;
    TRouteList& operator=(TRouteList&&) = default;

    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    TWaypointList& operator[](int index) { return *items_.at(static_cast<std::size_t>(index)); }
    const TWaypointList& operator[](int index) const { return *items_.at(static_cast<std::size_t>(index)); }
    // Only owning routes are accepted (std::logic_error otherwise).
    TWaypointList& Add(std::unique_ptr<TWaypointList> route);
    TWaypointList& Insert(int index, std::unique_ptr<TWaypointList> route);
    void Delete(int index);
    void Clear();
    void Exchange(int i, int j);
    // As for the waypoint list.
    void RetireInto(std::vector<std::unique_ptr<TWaypointList>>* sink) { retired_ = sink; }
    std::vector<std::unique_ptr<TWaypointList>>& RawItems() { return items_; }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    std::vector<std::unique_ptr<TWaypointList>> items_;
    std::vector<std::unique_ptr<TWaypointList>>* retired_ = nullptr;
};

// Sets the route properties of a route from the defaults.
void ApplyRouteProperty(TWaypointList& route, const TRouteProperty& property);
// A new owning route with the defaults applied.
std::unique_ptr<TWaypointList> NewRoute(const TRouteProperty& defaults);

// Automatic point names "AA0001", "AA0002", ... from a process-wide counter.
// AutomaticName(n) is the name for counter value n; NextAutomaticName()
// increments the counter first, so the first name is AA0001.
std::string AutomaticName(std::uint64_t n);
std::string NextAutomaticName();

// Empties destination, then appends a new waypoint assigned from each source waypoint.
void CopyWaypointList(TWaypointList& destination, const TWaypointList& source);

// Exact copies, for a copy of the tour that must read as the tour (history
// steps, the preview's snapshot): Distance, HeartRate and Cadence come along.
std::unique_ptr<TWaypoint> ExactCopy(const TWaypoint& source);
// The route's properties and an exact copy of each of its waypoints.
std::unique_ptr<TWaypointList> ExactCopy(const TWaypointList& source);

// Unstable sorts, ascending; names compare case-insensitively in the
// collation of the user's language.
void SortWaypointsByTime(TWaypointList& list);
void SortWaypointsByName(TWaypointList& list);
void SortRoutesByName(TRouteList& routes);

// Index of the first waypoint closer than 1 m (flat distance), or -1.
int FindWaypointNear(const TWaypointList& list, const TSpherical& position);

// Boxes start from 90, 180, -90, -180 (an inverted box) and widen by every
// point; a box still inverted holds no point.
bool IsEmptyBoundingBox(const TBoundingBox& box);
TBoundingBox WaypointListBoundingBox(const TWaypointList& list);
TBoundingBox RouteListBoundingBox(const TRouteList& routes);

// Clears every link of the track, then links each section waypoint to the
// point nearest to its time (a later waypoint wins the same point).
void LinkSectionWaypoints(const TWaypointList& waypoints, TTrack& track);
void LinkSectionWaypoints(const TWaypointList& waypoints, TTrackList& tracks);

}  // namespace tb
