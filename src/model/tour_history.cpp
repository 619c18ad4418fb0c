#include "model/tour_history.h"

#include <algorithm>
#include <unordered_map>

namespace tb {

namespace {

struct TourRecords {
    TDocumentProperty DocumentProperty;
    TExportStyle ExportStyle;
    tb::KmlOptions KmlOptions;
    tb::StaticMapOptions StaticMapOptions;
    TTrackProperty TrackDefaults;
    TRouteProperty RouteDefaults;
    tb::ProfileMapStyle ProfileDefaults;
    std::int32_t NewWaypointCounter = 1;

    friend bool operator==(const TourRecords&, const TourRecords&) = default;

    static TourRecords Of(const TourDocument& d) {
        return {d.DocumentProperty, d.ExportStyle,  d.KmlOptions,      d.StaticMapOptions,
                d.TrackDefaults,    d.RouteDefaults, d.ProfileDefaults, d.NewWaypointCounter};
    }
    void To(TourDocument& d) const {
        d.DocumentProperty = DocumentProperty;
        d.ExportStyle = ExportStyle;
        d.KmlOptions = KmlOptions;
        d.StaticMapOptions = StaticMapOptions;
        d.TrackDefaults = TrackDefaults;
        d.RouteDefaults = RouteDefaults;
        d.ProfileDefaults = ProfileDefaults;
        d.NewWaypointCounter = NewWaypointCounter;
    }
};

// The three lists seen alike: their owned items taken out and put back.
std::vector<std::unique_ptr<TTrack>> TakeAll(TTrackList& list) {
    std::vector<std::unique_ptr<TTrack>> items = std::move(list.Items());
    list.Items().clear();
    return items;
}
void PutAll(TTrackList& list, std::vector<std::unique_ptr<TTrack>> items) {
    list.Items() = std::move(items);
}
std::vector<std::unique_ptr<TWaypointList>> TakeAll(TRouteList& list) {
    std::vector<std::unique_ptr<TWaypointList>> items = std::move(list.RawItems());
    list.RawItems().clear();
    return items;
}
void PutAll(TRouteList& list, std::vector<std::unique_ptr<TWaypointList>> items) {
    list.RawItems() = std::move(items);
}
std::vector<std::unique_ptr<TWaypoint>> TakeAll(TWaypointList& list) {
    std::vector<std::unique_ptr<TWaypoint>> items;
    items.reserve(list.RawItems().size());
    for (TWaypoint* w : list.RawItems())
        items.emplace_back(w);
    list.RawItems().clear();
    return items;
}
void PutAll(TWaypointList& list, std::vector<std::unique_ptr<TWaypoint>> items) {
    list.RawItems().clear();
    for (auto& w : items)
        list.RawItems().push_back(w.release());
}

TTrack* item_ptr(const std::unique_ptr<TTrack>& p) { return p.get(); }
TWaypointList* item_ptr(const std::unique_ptr<TWaypointList>& p) { return p.get(); }
TWaypoint* item_ptr(TWaypoint& w) { return &w; }

template <class List, class T>
void Pointers(List& list, std::vector<T*>& out, std::vector<char>& checked) {
    out.clear();
    checked.clear();
    for (auto& item : list) {
        T& t = *item_ptr(item);
        out.push_back(&t);
        checked.push_back(t.Checked ? 1 : 0);
    }
}


std::size_t TextBytes(const std::string& s) {
    return s.capacity() > 15 ? s.capacity() : 0;
}

std::size_t Bytes(const TTrack& t) {
    return sizeof(TTrack) + t.Points.capacity() * sizeof(TTrackPoint) + TextBytes(t.Name) +
           TextBytes(t.Keywords) + TextBytes(t.Description) + TextBytes(t.Url) + TextBytes(t.ImageSrc);
}
std::size_t Bytes(const TWaypoint& w) {
    return sizeof(TWaypoint) + TextBytes(w.Name) + TextBytes(w.Image) + TextBytes(w.Url) +
           TextBytes(w.Description) + TextBytes(w.ImageSrc) + TextBytes(w.Keywords) +
           (w.Thumbnail ? w.Thumbnail->Pixels.capacity() : 0);
}
std::size_t Bytes(const TWaypointList& r) {
    std::size_t n = sizeof(TWaypointList) + TextBytes(r.Name) + TextBytes(r.Description);
    for (const TWaypoint& w : r)
        n += Bytes(w) + sizeof(void*);
    return n;
}

std::unique_ptr<TTrack> CopyOf(const TTrack& t) {
    auto copy = std::make_unique<TTrack>();
    copy->Points = t.Points;
    copy->CopyPropertiesFrom(t);
    return copy;
}
std::unique_ptr<TWaypoint> CopyOf(const TWaypoint& w) {
    return ExactCopy(w);
}
std::unique_ptr<TWaypointList> CopyOf(const TWaypointList& r) {
    return ExactCopy(r);
}

// Waypoints out of the tour are no section points of its tracks.
void Linkable(TWaypoint& w, bool on) {
    w.SetLinkable(on);
}
void Linkable(TTrack&, bool) {}
void Linkable(TWaypointList&, bool) {}

// Exchanges the contents of the live item and its kept other state. A
// waypoint keeps its identity (track points link to it by id).
void SwapContents(TTrack& a, TTrack& b) {
    std::swap(a, b);
}
void SwapContents(TWaypointList& a, TWaypointList& b) {
    std::swap(a, b);
}
void SwapContents(TWaypoint& a, TWaypoint& b) {
    TWaypoint held(a);
    a = b;
    b = held;
}

}  // namespace

// One list's part of a step.
template <class T>
struct ListStep {
    std::vector<T*> before, after;
    std::vector<char> beforeChecked, afterChecked;
    // Items of the other state that the document does not hold now: removed
    // ones while the step is applied, added ones while it is undone.
    std::vector<std::unique_ptr<T>> detached;
    // Items changed in place, with their content of the other state.
    std::vector<std::pair<T*, std::unique_ptr<T>>> touched;
    // What the list removed while the command ran.
    std::vector<std::unique_ptr<T>> retired;

    bool StructureChanged() const { return before != after; }
    bool ChecksChanged() const { return beforeChecked != afterChecked; }

    std::size_t Bytes() const {
        std::size_t n = (before.size() + after.size()) * (sizeof(T*) + 1);
        for (const auto& d : detached)
            n += tb::Bytes(*d);
        for (const auto& t : touched)
            n += tb::Bytes(*t.second);
        return n;
    }

    // After the command: what it removed becomes the step's; what it added
    // and removed again is freed. False when an item of the former state is
    // gone without trace (freed by a path that bypasses the list).
    bool Settle() {
        std::unordered_map<T*, std::unique_ptr<T>> pool;
        for (auto& r : retired)
            pool.emplace(r.get(), std::move(r));
        retired.clear();
        std::unordered_set<T*> now(after.begin(), after.end());
        bool complete = true;
        for (T* p : before) {
            if (now.count(p)) continue;
            auto it = pool.find(p);
            if (it == pool.end()) {
                complete = false;
                continue;
            }
            Linkable(*it->second, false);
            detached.push_back(std::move(it->second));
            pool.erase(it);
        }
        return complete;
    }

    // Whether the list holds exactly the items of `from` (in any order): the
    // document is as the step left it, so the step can be taken back.
    template <class List>
    bool Matches(List& list, const std::vector<T*>& from) const {
        std::vector<T*> items;
        std::vector<char> checks;
        Pointers(list, items, checks);
        if (items.size() != from.size()) return false;
        std::unordered_set<T*> expected(from.begin(), from.end());
        for (T* item : items)
            if (!expected.count(item)) return false;
        return true;
    }

    // Puts the list into the order `to` (from the order `from`), taking the
    // missing items out of `detached` and leaving the others there. Check
    // marks the command set are set as they were; marks it left alone keep
    // what the user has ticked since.
    template <class List>
    bool Move(List& list, const std::vector<T*>& from, const std::vector<T*>& to, const std::vector<char>& checks) {
        std::unordered_map<T*, char> stepChecks, ownChecks;
        for (std::size_t i = 0; i < before.size(); ++i)
            stepChecks.emplace(before[i], beforeChecked[i]);
        for (std::size_t i = 0; i < after.size(); ++i) {
            auto [it, added] = stepChecks.emplace(after[i], afterChecked[i]);
            // Kept by the command with its mark: the user's mark counts.
            if (!added && it->second == afterChecked[i]) ownChecks.emplace(after[i], 0);
        }
        auto current = TakeAll(list);
        // The document must be as the step left it, or the history is stale.
        std::unordered_set<T*> expected(from.begin(), from.end());
        bool matches = current.size() == from.size();
        for (const auto& item : current)
            matches = matches && expected.count(item.get());
        if (!matches) {
            PutAll(list, std::move(current));
            return false;
        }
        std::unordered_map<T*, std::unique_ptr<T>> pool;
        for (auto& item : current)
            pool.emplace(item.get(), std::move(item));
        for (auto& item : detached)
            pool.emplace(item.get(), std::move(item));
        detached.clear();
        std::vector<std::unique_ptr<T>> ordered;
        ordered.reserve(to.size());
        for (auto& [p, item] : pool) {
            auto own = ownChecks.find(p);
            if (own != ownChecks.end()) own->second = item->Checked ? 1 : 0;
        }
        for (std::size_t i = 0; i < to.size(); ++i) {
            auto it = pool.find(to[i]);
            Linkable(*it->second, true);
            ordered.push_back(std::move(it->second));
            pool.erase(it);
        }
        for (auto& [p, item] : pool) {
            Linkable(*item, false);
            detached.push_back(std::move(item));
        }
        PutAll(list, std::move(ordered));
        for (auto& [live, other] : touched)
            SwapContents(*live, *other);
        // After the swap (it carries the other state's mark along).
        for (std::size_t i = 0; i < to.size(); ++i) {
            auto own = ownChecks.find(to[i]);
            to[i]->Checked = own != ownChecks.end() ? own->second != 0 : checks[i] != 0;
        }
        return true;
    }
};

class HistoryStep {
  public:
    std::string name;
    ChangePlace place;
    ListStep<TWaypoint> waypoints;
    ListStep<TWaypointList> routes;
    ListStep<TTrack> tracks;
    TourRecords beforeRecords, afterRecords;
    std::size_t bytes = 0;

    bool Changed() const {
        return waypoints.StructureChanged() || routes.StructureChanged() || tracks.StructureChanged() ||
               waypoints.ChecksChanged() || routes.ChecksChanged() || tracks.ChecksChanged() ||
               !waypoints.touched.empty() || !routes.touched.empty() || !tracks.touched.empty() ||
               !(beforeRecords == afterRecords);
    }
    void Measure() {
        bytes = sizeof(HistoryStep) + name.size() + waypoints.Bytes() + routes.Bytes() + tracks.Bytes();
    }
    bool Undo(TourDocument& d) {
        // All three checked before any moves, so a stale step changes nothing.
        if (!waypoints.Matches(d.Waypoints, waypoints.after) || !routes.Matches(d.Routes, routes.after) ||
            !tracks.Matches(d.Tracks, tracks.after))
            return false;
        if (!waypoints.Move(d.Waypoints, waypoints.after, waypoints.before, waypoints.beforeChecked)) return false;
        if (!routes.Move(d.Routes, routes.after, routes.before, routes.beforeChecked)) return false;
        if (!tracks.Move(d.Tracks, tracks.after, tracks.before, tracks.beforeChecked)) return false;
        beforeRecords.To(d);
        return true;
    }
    bool Redo(TourDocument& d) {
        if (!waypoints.Matches(d.Waypoints, waypoints.before) || !routes.Matches(d.Routes, routes.before) ||
            !tracks.Matches(d.Tracks, tracks.before))
            return false;
        if (!waypoints.Move(d.Waypoints, waypoints.before, waypoints.after, waypoints.afterChecked)) return false;
        if (!routes.Move(d.Routes, routes.before, routes.after, routes.afterChecked)) return false;
        if (!tracks.Move(d.Tracks, tracks.before, tracks.after, tracks.afterChecked)) return false;
        afterRecords.To(d);
        return true;
    }
};

// ---- TourHistory

TourHistory::TourHistory(std::size_t memoryBound) : memoryBound_(memoryBound) {}
TourHistory::~TourHistory() = default;

std::string TourHistory::UndoName() const {
    return CanUndo() ? steps_[position_ - 1]->name : std::string();
}

std::string TourHistory::RedoName() const {
    return CanRedo() ? steps_[position_]->name : std::string();
}

std::optional<ChangePlace> TourHistory::Undo(TourDocument& document) {
    // Not under a command that is still running (its loop lets events through).
    if (!CanUndo() || open_) return std::nullopt;
    HistoryStep& step = *steps_[position_ - 1];
    if (!step.Undo(document)) {
        // Changed behind the history's back: its steps no longer fit the tour.
        Clear();
        MarkModified();
        return std::nullopt;
    }
    --position_;
    memory_ -= step.bytes;
    step.Measure();
    memory_ += step.bytes;
    Notify();
    return step.place;
}

std::optional<ChangePlace> TourHistory::Redo(TourDocument& document) {
    if (!CanRedo() || open_) return std::nullopt;
    HistoryStep& step = *steps_[position_];
    if (!step.Redo(document)) {
        Clear();
        MarkModified();
        return std::nullopt;
    }
    ++position_;
    memory_ -= step.bytes;
    step.Measure();
    memory_ += step.bytes;
    Notify();
    return step.place;
}

void TourHistory::Clear() {
    ++generation_;
    steps_.clear();
    position_ = 0;
    memory_ = 0;
    saved_ = 0;
    Notify();
}

bool TourHistory::Modified() const {
    return saved_ != position_;
}

void TourHistory::MarkSaved() {
    saved_ = position_;
    Notify();
}

void TourHistory::MarkModified() {
    saved_.reset();
    Notify();
}

void TourHistory::Push(std::unique_ptr<HistoryStep> step) {
    // A new step ends the redo branch.
    while (steps_.size() > position_) {
        memory_ -= steps_.back()->bytes;
        steps_.pop_back();
    }
    if (saved_ && *saved_ > position_) saved_.reset();
    step->Measure();
    memory_ += step->bytes;
    steps_.push_back(std::move(step));
    position_ = steps_.size();
    std::size_t drop = 0;
    std::size_t memory = memory_;
    while (steps_.size() - drop > 1 &&
           (steps_.size() - drop > kMaxSteps || memory > memoryBound_)) {
        memory -= steps_[drop]->bytes;
        ++drop;
    }
    if (drop > 0) {
        steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(drop));
        memory_ = memory;
        position_ -= drop;
        if (saved_) {
            if (*saved_ < drop)
                saved_.reset();
            else
                *saved_ -= drop;
        }
    }
    Notify();
}

void TourHistory::Notify() const {
    if (listener_) listener_();
}

// ---- TourChange

TourChange::TourChange(TourHistory& history, TourDocument& document, std::string name, ChangePlace place)
    : history_(history), document_(document), outer_(history.open_) {
    if (outer_) {
        open_ = false;
        return;
    }
    history.open_ = this;
    generation_ = history.generation_;
    step_ = std::make_unique<HistoryStep>();
    step_->name = std::move(name);
    step_->place = std::move(place);
    Pointers(document.Waypoints, step_->waypoints.before, step_->waypoints.beforeChecked);
    Pointers(document.Routes, step_->routes.before, step_->routes.beforeChecked);
    Pointers(document.Tracks, step_->tracks.before, step_->tracks.beforeChecked);
    step_->beforeRecords = TourRecords::Of(document);
    document.Waypoints.RetireInto(&step_->waypoints.retired);
    document.Routes.RetireInto(&step_->routes.retired);
    document.Tracks.RetireInto(&step_->tracks.retired);
}

TourChange::~TourChange() {
    Close(true);
}

void TourChange::Touch(TTrack& track) {
    if (outer_) return outer_->Touch(track);
    if (!open_ || !touched_.insert(&track).second) return;
    step_->tracks.touched.emplace_back(&track, CopyOf(track));
}

void TourChange::Touch(TWaypoint& waypoint) {
    if (outer_) return outer_->Touch(waypoint);
    if (!open_ || !touched_.insert(&waypoint).second) return;
    step_->waypoints.touched.emplace_back(&waypoint, CopyOf(waypoint));
}

void TourChange::Touch(TWaypointList& route) {
    if (outer_) return outer_->Touch(route);
    if (!open_ || !touched_.insert(&route).second) return;
    step_->routes.touched.emplace_back(&route, CopyOf(route));
}

void TourChange::TouchAllTracks() {
    for (auto& t : document_.Tracks)
        Touch(*t);
}

void TourChange::TouchAllWaypoints() {
    for (TWaypoint& w : document_.Waypoints)
        Touch(w);
}

void TourChange::TouchAllRoutes() {
    for (auto& r : document_.Routes)
        Touch(*r);
}

void TourChange::Commit() {
    Close(true);
}

void TourChange::Cancel() {
    Close(false);
}

void TourChange::Close(bool record) {
    if (!open_) return;
    open_ = false;
    history_.open_ = nullptr;
    document_.Waypoints.RetireInto(nullptr);
    document_.Routes.RetireInto(nullptr);
    document_.Tracks.RetireInto(nullptr);
    HistoryStep& s = *step_;
    Pointers(document_.Waypoints, s.waypoints.after, s.waypoints.afterChecked);
    Pointers(document_.Routes, s.routes.after, s.routes.afterChecked);
    Pointers(document_.Tracks, s.tracks.after, s.tracks.afterChecked);
    s.afterRecords = TourRecords::Of(document_);
    // Items changed in place keep their former content in the step; the
    // touched item itself may have been removed (it is then detached).
    const bool complete = s.waypoints.Settle() & s.routes.Settle() & s.tracks.Settle();
    if (generation_ != history_.generation_) {
        // The tour was replaced while the command ran.
        step_.reset();
        return;
    }
    if (!complete) {
        // An item vanished without passing through its list: this step cannot
        // be undone, and older steps no longer fit either.
        step_.reset();
        history_.Clear();
        history_.MarkModified();
        return;
    }
    if (!record) {
        const bool changed = s.waypoints.StructureChanged() || s.routes.StructureChanged() ||
                             s.tracks.StructureChanged() || !(s.beforeRecords == s.afterRecords);
        step_.reset();
        if (changed) history_.MarkModified();
        return;
    }
    if (!s.Changed()) {
        step_.reset();
        return;
    }
    history_.Push(std::move(step_));
}

}  // namespace tb
