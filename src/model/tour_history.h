// The tour's undo history. A step holds what one command changed, not a copy
// of the tour: the order of each list before and after (pointers), the items
// the command removed or added (moved, never copied), copies of the items it
// changed in place, the check marks and the tour's records.
//
// Every command that changes the tour runs inside a TourChange:
//
//     TourChange change(history, document, "地点の削除", {0, rows});
//     change.Touch(track);     // each item the command changes in place
//     bool done = Command();
//     if (!done) change.Cancel();
//     // the step is recorded when `change` goes out of scope
//
// Items added, removed or reordered need no declaration: the lists hand what
// they remove to the open step instead of freeing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/tour_document.h"

namespace tb {

// Where a change happened: the list (0 waypoints, 1 routes, 2 tracks, -1 none)
// and its selected rows, so undo and redo can show it again.
struct ChangePlace {
    int list = -1;
    std::vector<int> rows;
};

class HistoryStep;
class TourChange;

class TourHistory {
  public:
    static constexpr std::size_t kMinSteps = 50;
    static constexpr std::size_t kMaxSteps = 200;
    // Oldest steps go once the steps hold more than this (the newest step is
    // always kept, and kMinSteps as long as they fit).
    static constexpr std::size_t kMemoryBound = std::size_t{256} << 20;

    explicit TourHistory(std::size_t memoryBound = kMemoryBound);
    ~TourHistory();
    TourHistory(const TourHistory&) = delete;
    TourHistory& operator=(const TourHistory&) = delete;

    bool CanUndo() const { return position_ > 0; }
    bool CanRedo() const { return position_ < steps_.size(); }
    // The name of the step undo or redo would take ("" when none).
    std::string UndoName() const;
    std::string RedoName() const;
    // The place of the step taken, none when there was nothing to take.
    std::optional<ChangePlace> Undo(TourDocument& document);
    std::optional<ChangePlace> Redo(TourDocument& document);

    // A new or opened tour: no steps, the tour as its file.
    void Clear();
    // Whether the tour differs from its file.
    bool Modified() const;
    // The tour was written to its file (or read from it).
    void MarkSaved();
    // The tour differs from any file until the next save (a recovered tour,
    // or a change made outside the history).
    void MarkModified();

    // A command is changing the tour (a TourChange is open).
    bool Changing() const { return open_ != nullptr; }
    std::size_t StepCount() const { return steps_.size(); }
    std::size_t Position() const { return position_; }
    // Bytes the steps hold (estimated from their items).
    std::size_t MemoryUsed() const { return memory_; }

    // Called after every change of the history or of the saved state.
    void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }

  private:
    friend class TourChange;
    void Push(std::unique_ptr<HistoryStep> step);
    void Notify() const;

    std::vector<std::unique_ptr<HistoryStep>> steps_;
    std::size_t position_ = 0;  // steps_[0 .. position_) are applied
    // Position of the saved state; none when no position matches the file.
    std::optional<std::size_t> saved_ = std::size_t{0};
    std::size_t memory_ = 0;
    std::size_t memoryBound_;
    std::function<void()> listener_;
    TourChange* open_ = nullptr;
    // Counts Clear calls: a change open across one (a tour opened inside an
    // import) records nothing.
    std::uint64_t generation_ = 0;
};

// One command's change of the tour, recorded as one step when it goes out of
// scope (or at Commit). A change opened while another is open joins it: its
// touches go to the outer one, which records the whole as one step.
class TourChange {
  public:
    TourChange(TourHistory& history, TourDocument& document, std::string name, ChangePlace place = {});
    ~TourChange();
    TourChange(const TourChange&) = delete;
    TourChange& operator=(const TourChange&) = delete;

    // Items the command is about to change in place (properties, points).
    // Each is copied once, before the change.
    void Touch(TTrack& track);
    void Touch(TWaypoint& waypoint);
    void Touch(TWaypointList& route);
    void TouchAllTracks();
    void TouchAllWaypoints();
    void TouchAllRoutes();

    // Records the step now (nothing when the tour did not change).
    void Commit();
    // The command changed nothing: no step. Items it removed are freed.
    void Cancel();

  private:
    void Close(bool record);

    TourHistory& history_;
    TourDocument& document_;
    TourChange* outer_ = nullptr;
    std::uint64_t generation_ = 0;
    std::unique_ptr<HistoryStep> step_;
    std::unordered_set<const void*> touched_;
    bool open_ = true;
};

}  // namespace tb
