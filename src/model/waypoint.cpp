/*
 * Gives each waypoint an identity, so that track points can link to it by number, and provides the
 * owning waypoint and route lists used by the tour, its history and its clipboard. Every
 * constructor registers the new object under a fresh id and the destructor unregisters it, so a
 * stale link resolves to null. A move hands the id to the new object and gives the moved-from
 * object a fresh id, which keeps links on the live object. Owning lists free what they remove, or
 * pass it to a retire sink while a history step is open. The rest covers automatic names, exact
 * copies, sorts, bounding boxes and linking section waypoints to track points by time.
 */
#include "model/waypoint.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "model/geodesy.h"
#include "model/text_compare.h"
#include "platform/i18n.h"

namespace tb {

const char* const kWaypointIconNames[kWaypointIconCount] = {
    TrNoop("赤"),  TrNoop("オレンジ"),  TrNoop("黄"),  TrNoop("緑"),  TrNoop("青"),  TrNoop("ピンク"),  TrNoop("水色"),
    TrNoop("●赤"), TrNoop("●オレンジ"), TrNoop("●黄"), TrNoop("●緑"), TrNoop("●青"), TrNoop("●ピンク"), TrNoop("●水色")};

namespace {

// Every living waypoint under its id. Track points link by id, so a link to a
// waypoint that has been freed resolves to nothing instead of freed memory.
class WaypointRegistry {
  public:
    std::uint32_t Register(TWaypoint* waypoint) {
        std::lock_guard lock(mutex_);
        // Ids wrap after 2^32 waypoints; skip 0 (no link) and ids still alive.
        std::uint32_t id;
        // Example: if next_ is at its maximum, the increment wraps to 0, which is skipped, and the
        // next id tried is 1, or the first id above it that is not in use.
        do {
            id = ++next_;
        } while (id == 0 || items_.count(id) != 0);
        items_.emplace(id, waypoint);
        return id;
    }
    void Move(std::uint32_t id, TWaypoint* waypoint) {
        std::lock_guard lock(mutex_);
        // operator[] overwrites the entry, or creates one if the id is absent, so the id now
        // resolves to the object's new address.
        items_[id] = waypoint;
    }
    void Unregister(std::uint32_t id) {
        std::lock_guard lock(mutex_);
        items_.erase(id);
        // Removing the id from the hidden set as well means that an id reused later starts out
        // linkable.
        hidden_.erase(id);
    }
    void SetHidden(std::uint32_t id, bool hidden) {
        std::lock_guard lock(mutex_);
        if (hidden)
            hidden_.insert(id);
        else
            hidden_.erase(id);
    }
    TWaypoint* Find(std::uint32_t id) {
        // Id 0 means no link, and it returns null without taking the lock.
        if (id == 0) return nullptr;
        std::lock_guard lock(mutex_);
        auto it = items_.find(id);
        // A hidden id resolves to null even though the object is still alive, exactly as a freed
        // one would.
        return it == items_.end() || hidden_.count(id) ? nullptr : it->second;
    }

  private:
    // Every member locks this mutex, so waypoints may be created and destroyed on several threads.
    std::mutex mutex_;
    std::uint32_t next_ = 0;
    std::unordered_map<std::uint32_t, TWaypoint*> items_;
    // Alive but out of the tour (kept by the undo history).
    std::unordered_set<std::uint32_t> hidden_;
};

// Never destroyed, so waypoints in static objects may outlive everything else.
WaypointRegistry& Registry() {
    static WaypointRegistry* registry = new WaypointRegistry;
    return *registry;
}

// Atomic, so concurrent calls to NextAutomaticName each receive a distinct value.
std::atomic<std::uint64_t> automaticNameCounter{0};

}  // namespace

void TWaypoint::SetLinkable(bool linkable) {
    // Hiding keeps the id registered, so turning linking back on restores every existing link to
    // this waypoint.
    Registry().SetHidden(id_, !linkable);
}

TWaypoint* ResolveWaypointLink(WaypointLink link) {
    return Registry().Find(link.id);
}

void StoreLinkedPointStatistics(WaypointLink link, const TPointStatistics& values) {
    // A link that does not resolve, because its id is 0, freed or hidden, is ignored.
    if (TWaypoint* waypoint = ResolveWaypointLink(link)) waypoint->PointStatistics = values;
}

TWaypoint::TWaypoint() : id_(Registry().Register(this)) {}

TWaypoint::TWaypoint(const TTrackPoint& point) : TTrackPoint(point), id_(Registry().Register(this)) {}

TWaypoint::TWaypoint(const TWaypoint& other) : TTrackPoint(other), id_(Registry().Register(this)) {
    // The base copy plus AssignValues gives the copy every value of the original. The three fields
    // that follow are then reset.
    AssignValues(other);
    // A copy is a new point as far as these are concerned.
    Distance = 0.0f;
    HeartRate = -1;
    Cadence = -1;
}

// Takes over other's id, so existing links now resolve to this object.
TWaypoint::TWaypoint(TWaypoint&& other) noexcept : TTrackPoint(other), id_(other.id_) {
    AssignValues(other);
    Registry().Move(id_, this);
    // The moved-from object gets a new id. Its later destructor then unregisters that new id, not
    // the one now held by this object.
    other.id_ = Registry().Register(&other);
}

TWaypoint& TWaypoint::operator=(const TWaypoint& other) {
    // Both assignments copy values only. The target keeps its own id, so links to each object stay
    // where they were, and the source of a move is left intact.
    if (this != &other) AssignValues(other);
    return *this;
}

TWaypoint& TWaypoint::operator=(TWaypoint&& other) noexcept {
    if (this != &other) AssignValues(other);
    return *this;
}

TWaypoint::~TWaypoint() {
    // After this, every link carrying this id resolves to null.
    Registry().Unregister(id_);
}

// Copies the waypoint fields and the base position and time fields. It does not touch id_,
// Distance, HeartRate or Cadence, which is how assignment keeps them.
void TWaypoint::AssignValues(const TWaypoint& other) {
    Latitude = other.Latitude;
    Longitude = other.Longitude;
    Height = other.Height;
    Time = other.Time;
    Speed = other.Speed;
    Waypoint = other.Waypoint;
    Name = other.Name;
    Image = other.Image;
    Url = other.Url;
    Description = other.Description;
    ImageSrc = other.ImageSrc;
    Thumbnail = other.Thumbnail;
    Rotation = other.Rotation;
    Section = other.Section;
    PointStatistics = other.PointStatistics;
    Keywords = other.Keywords;
    Color = other.Color;
    Opacity = other.Opacity;
    ImageLink = other.ImageLink;
    ImageWidth = other.ImageWidth;
    ImageHeight = other.ImageHeight;
    Checked = other.Checked;
    Icon = other.Icon;
}

// ---- TWaypointList

TWaypointList::TWaypointList(TWaypointList&& other) noexcept
    : Name(std::move(other.Name)),
      Color(other.Color),
      Width(other.Width),
      Opacity(other.Opacity),
      Keywords(std::move(other.Keywords)),
      Description(std::move(other.Description)),
      Url(std::move(other.Url)),
      ImageSrc(std::move(other.ImageSrc)),
      Checked(other.Checked),
      owns_(other.owns_),
      items_(std::move(other.items_)) {
    // The moved-from vector is made definitely empty, so its destructor's Clear frees nothing the
    // new list now owns. The retire sink is not carried over.
    other.items_.clear();
}

TWaypointList& TWaypointList::operator=(TWaypointList&& other) noexcept {
    if (this == &other) return *this;
    // The list's own items are freed, or retired into its own sink, before it takes over other's
    // items.
    Clear();
    Name = std::move(other.Name);
    Color = other.Color;
    Width = other.Width;
    Opacity = other.Opacity;
    Keywords = std::move(other.Keywords);
    Description = std::move(other.Description);
    Url = std::move(other.Url);
    ImageSrc = std::move(other.ImageSrc);
    Checked = other.Checked;
    owns_ = other.owns_;
    items_ = std::move(other.items_);
    other.items_.clear();
    return *this;
}

TWaypoint& TWaypointList::Add(std::unique_ptr<TWaypoint> item) {
    return Insert(Count(), std::move(item));
}

TWaypoint& TWaypointList::Insert(int index, std::unique_ptr<TWaypoint> item) {
    // Every check runs before ownership is taken, so a rejected item is still freed by its
    // unique_ptr.
    if (!owns_) throw std::logic_error("a non-owning waypoint list takes references only");
    if (!item) throw std::invalid_argument("null waypoint");
    if (index < 0 || index > Count()) throw std::out_of_range("waypoint insert index");
    TWaypoint* raw = item.get();
    items_.insert(items_.begin() + index, raw);
    // Ownership is released only after the insert succeeds, so a failing insert leaves the item
    // with the unique_ptr instead of leaking it.
    item.release();
    return *raw;
}

void TWaypointList::AddReference(TWaypoint& item) {
    if (owns_) throw std::logic_error("an owning waypoint list takes ownership only");
    items_.push_back(&item);
}

void TWaypointList::Delete(int index) {
    if (index < 0 || index >= Count()) throw std::out_of_range("waypoint delete index");
    TWaypoint* item = items_[static_cast<std::size_t>(index)];
    // The item is removed from the list before it is freed or retired.
    items_.erase(items_.begin() + index);
    if (owns_) Free(item);
}

void TWaypointList::Free(TWaypoint* item) {
    // The sink takes the item over as a unique_ptr, so the history step holding the sink frees it
    // later.
    if (retired_)
        retired_->emplace_back(item);
    else
        delete item;
}

std::unique_ptr<TWaypoint> TWaypointList::Extract(int index) {
    if (!owns_) throw std::logic_error("a non-owning waypoint list has nothing to hand over");
    if (index < 0 || index >= Count()) throw std::out_of_range("waypoint extract index");
    // The pointer is wrapped before it is erased, and no retire sink is involved, so the caller
    // becomes the only owner.
    std::unique_ptr<TWaypoint> item(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
    return item;
}

void TWaypointList::Clear() {
    std::vector<TWaypoint*> items;
    // Swapping first leaves the list empty before any item is freed or retired. A non-owning list
    // simply drops its pointers.
    items.swap(items_);
    if (owns_) {
        for (TWaypoint* item : items)
            Free(item);
    }
}

void TWaypointList::Exchange(int i, int j) {
    // at() throws std::out_of_range for a bad index, on both lists.
    std::swap(items_.at(static_cast<std::size_t>(i)), items_.at(static_cast<std::size_t>(j)));
}

int TWaypointList::IndexOf(const TWaypoint& item) const {
    // Matches by address, not by value, so an equal copy elsewhere gives -1. The first occurrence
    // wins.
    auto it = std::find(items_.begin(), items_.end(), &item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// ---- TRouteList

TWaypointList& TRouteList::Add(std::unique_ptr<TWaypointList> route) {
    return Insert(Count(), std::move(route));
}

TWaypointList& TRouteList::Insert(int index, std::unique_ptr<TWaypointList> route) {
    if (!route) throw std::invalid_argument("null route");
    // The route's ownership is checked because a route's waypoints are freed with it.
    if (!route->OwnsItems()) throw std::logic_error("a route must own its points");
    if (index < 0 || index > Count()) throw std::out_of_range("route insert index");
    TWaypointList& ref = *route;
    items_.insert(items_.begin() + index, std::move(route));
    return ref;
}

void TRouteList::Delete(int index) {
    if (index < 0 || index >= Count()) throw std::out_of_range("route delete index");
    // With a sink set, the route is moved there and the now-empty slot is erased. Without one,
    // erasing destroys the route, and its destructor clears its own waypoints.
    if (retired_) retired_->push_back(std::move(items_[static_cast<std::size_t>(index)]));
    items_.erase(items_.begin() + index);
}

void TRouteList::Clear() {
    if (retired_) {
        // Null entries, for example ones already moved out, are skipped.
        for (auto& route : items_)
            if (route) retired_->push_back(std::move(route));
    }
    items_.clear();
}

void TRouteList::Exchange(int i, int j) {
    std::swap(items_.at(static_cast<std::size_t>(i)), items_.at(static_cast<std::size_t>(j)));
}

void ApplyRouteProperty(TWaypointList& route, const TRouteProperty& property) {
    route.Name = property.Name;
    route.Color = property.Color;
    route.Width = property.Width;
    route.Opacity = property.Opacity;
    route.Keywords = property.Keywords;
    route.Description = property.Description;
    route.Url = property.Url;
    route.ImageSrc = property.ImageSrc;
}

std::unique_ptr<TWaypointList> NewRoute(const TRouteProperty& defaults) {
    // true makes the route own its waypoints, which TRouteList::Insert requires.
    auto route = std::make_unique<TWaypointList>(true);
    ApplyRouteProperty(*route, defaults);
    return route;
}

// ---- names

std::string AutomaticName(std::uint64_t n) {
    // 6,760,000 is 676 letter pairs times 10,000 numbers. Example: n = 1 gives AA0001, n = 10,000
    // gives AB0000, and n = 6,760,000 wraps to AA0000.
    const unsigned m = static_cast<unsigned>(n % 6760000u);
    const unsigned letters = m / 10000u;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%c%c%04u", static_cast<char>('A' + letters / 26u),
                  static_cast<char>('A' + letters % 26u), m % 10000u);
    return buffer;
}

std::string NextAutomaticName() {
    // The pre-increment returns the new value, so the first name uses 1.
    return AutomaticName(++automaticNameCounter);
}

std::unique_ptr<TWaypoint> ExactCopy(const TWaypoint& source) {
    // The copy constructor gives the copy a new id and resets Distance, HeartRate and Cadence. The
    // lines that follow restore those values from the source.
    auto copy = std::make_unique<TWaypoint>(source);
    copy->Distance = source.Distance;
    copy->HeartRate = source.HeartRate;
    copy->Cadence = source.Cadence;
    copy->PointStatistics = source.PointStatistics;
    return copy;
}

std::unique_ptr<TWaypointList> ExactCopy(const TWaypointList& source) {
    auto copy = std::make_unique<TWaypointList>(true);
    copy->Name = source.Name;
    copy->Color = source.Color;
    copy->Width = source.Width;
    copy->Opacity = source.Opacity;
    copy->Keywords = source.Keywords;
    copy->Description = source.Description;
    copy->Url = source.Url;
    copy->ImageSrc = source.ImageSrc;
    // The copy is always an owning list with no retire sink, whatever the source was.
    copy->Checked = source.Checked;
    for (const TWaypoint& w : source)
        copy->Add(ExactCopy(w));
    return copy;
}

void CopyWaypointList(TWaypointList& destination, const TWaypointList& source) {
    // Copying a list onto itself does nothing, and a non-owning destination throws before anything
    // changes.
    if (&destination == &source) return;
    if (!destination.OwnsItems()) throw std::logic_error("a waypoint list copy must own its items");
    // Copies first: the source may refer to items the destination owns.
    std::vector<std::unique_ptr<TWaypoint>> copies;
    copies.reserve(static_cast<std::size_t>(source.Count()));
    for (const TWaypoint& waypoint : source) {
        auto copy = std::make_unique<TWaypoint>();
        *copy = waypoint;
        copies.push_back(std::move(copy));
    }
    destination.Clear();
    for (auto& copy : copies)
        destination.Add(std::move(copy));
}

// ---- sorting

void SortWaypointsByTime(TWaypointList& list) {
    // Only pointers are reordered, so each waypoint keeps its address and id, and links stay
    // valid.
    list.SortBy([](const TWaypoint& a, const TWaypoint& b) { return a.Time < b.Time; });
}

void SortWaypointsByName(TWaypointList& list) {
    const NameCollator collator;
    list.SortBy([&](const TWaypoint& a, const TWaypoint& b) { return collator.Less(a.Name, b.Name); });
}

void SortRoutesByName(TRouteList& routes) {
    const NameCollator collator;
    // Sorts the owning pointers in place, so every route object stays where it is in memory.
    std::sort(routes.RawItems().begin(), routes.RawItems().end(),
              [&](const std::unique_ptr<TWaypointList>& a, const std::unique_ptr<TWaypointList>& b) {
                  return collator.Less(a->Name, b->Name);
              });
}

// ---- positions

int FindWaypointNear(const TWaypointList& list, const TSpherical& position) {
    for (int i = 0; i < list.Count(); ++i) {
        // Linear scan in list order that returns the first hit. Distances of 1 m or more never
        // match.
        if (FlatDistance(list[i], position) < 1.0) return i;
    }
    return -1;
}

bool IsEmptyBoundingBox(const TBoundingBox& box) {
    return box.MinLatitude > box.MaxLatitude || box.MinLongitude > box.MaxLongitude;
}

TBoundingBox WaypointListBoundingBox(const TWaypointList& list) {
    TBoundingBox box;
    for (const TWaypoint& w : list)
        box.Widen(w);
    return box;
}

TBoundingBox RouteListBoundingBox(const TRouteList& routes) {
    TBoundingBox box;
    for (const auto& route : routes) {
        // Empty routes are skipped, so only routes that have points contribute to the box.
        if (!route->Empty()) box.Widen(WaypointListBoundingBox(*route));
    }
    return box;
}

void LinkSectionWaypoints(const TWaypointList& waypoints, TTrack& track) {
    // Clearing first removes links from waypoints that are no longer section points or whose time
    // no longer matches.
    track.ClearWaypointLinks();
    for (const TWaypoint& waypoint : waypoints) {
        if (!waypoint.Section) continue;
        int index = FindPointByTime(track, waypoint.Time);
        // Track points with no point found for the time are skipped. When two waypoints find the
        // same point, the later one in the list overwrites the link.
        if (index >= 0) track[static_cast<std::size_t>(index)].Waypoint = waypoint.Link();
    }
}

void LinkSectionWaypoints(const TWaypointList& waypoints, TTrackList& tracks) {
    // Every track is cleared before any is linked, then each track is linked against the full
    // waypoint list.
    for (auto& track : tracks)
        track->ClearWaypointLinks();
    for (auto& track : tracks)
        LinkSectionWaypoints(waypoints, *track);
}

}  // namespace tb
