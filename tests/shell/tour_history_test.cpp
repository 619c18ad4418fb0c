// The tour's undo history, checked through the file it writes: a command
// applied, undone and redone must leave the tour byte for byte as before and
// after it.
#include "model/tour_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <random>

#include "../model/tour_fixtures.h"
#include "model/track_filters.h"
#include "recording_ui.h"
#include "shell/list_commands.h"
#include "storage/data_file.h"
#include "test_support.h"

namespace tb {
namespace {

using C = ListCommand;
using K = ListKind;

// Three waypoints (one a section point), two routes, three tracks.
void FillTour(TourDocument& doc) {
    // Names are out of order (C A B), so sorting by name changes the list.
    const char* names[] = {"C", "A", "B"};
    for (int i = 0; i < 3; ++i) {
        auto w = std::make_unique<TWaypoint>();
        w->Name = names[i];
        w->Latitude = 35 + i * 0.001;
        w->Longitude = 139;
        w->Time = 45000 + i * 0.01;
        // Only the second waypoint, "A", is a section point.
        w->Section = i == 1;
        // C and A are checked and B is not, so check marks show in TourBytes.
        w->Checked = i != 2;
        doc.Waypoints.Add(std::move(w));
    }
    for (int r = 0; r < 2; ++r) {
        auto route = doc.NewRoute();
        // Routes are named R1 then R0, the reverse of name order.
        route->Name = r == 0 ? "R1" : "R0";
        for (int i = 0; i < 3; ++i) {
            auto w = std::make_unique<TWaypoint>();
            w->Name = "P" + std::to_string(i);
            w->Latitude = 35 + i * 0.01;
            w->Longitude = 139 + r * 0.01;
            w->Time = 45000 + i * 0.001;
            route->Add(std::move(w));
        }
        doc.Routes.Add(std::move(route));
    }
    for (int t = 0; t < 3; ++t) {
        auto track = doc.NewTrack();
        // Tracks are named T2, T1, T0, the reverse of name order, so sorting reorders them.
        track->Name = "T" + std::to_string(2 - t);
        // The tracks get 40, 70 and 100 points.
        const int points = 40 + t * 30;
        for (int i = 0; i < points; ++i) {
            // A spike every 13 points for the noise filter.
            const double jump = i % 13 == 7 ? 0.05 : 0.0;
            track->Add(TTrackPoint(35 + i * 0.0002 + jump, 139 + t * 0.01, 100 + i, 45000 + t + i / 86400.0));
        }
        doc.ComputeStatistics(*track);
        doc.Tracks.Add(std::move(track));
    }
    // Run after all items are added. It links the section waypoint to the tracks, and
    // ResolveWaypointLink then finds it, as the section-waypoint test relies on.
    LinkSectionWaypoints(doc);
}

// The tour as its file, without the two values each write makes anew (the
// save time and the tracks' random identifiers).
std::string TourBytes(TourDocument& doc) {
    // One static directory serves every call, and each call overwrites the same file.
    static test::TempDir dir;
    const std::string path = dir.File("tour.tbk");
    TDataFile file(doc.Preference);
    file.SetVersion();
    EXPECT_TRUE(file.Write(path, doc.Waypoints, doc.Routes, doc.Tracks, doc.DocumentProperty, doc.ExportStyle,
                           doc.KmlOptions, doc.StaticMapOptions));
    std::string bytes = test::ReadFileBytes(path);
    // Zeroes the 8 bytes that start 8 bytes after each "DOCM" tag. Searching again from pos + 1
    // reaches every occurrence.
    for (std::size_t pos = bytes.find("DOCM"); pos != std::string::npos; pos = bytes.find("DOCM", pos + 1))
        std::memset(&bytes[pos + 8], 0, 8);
    // Zeroes the 15 bytes that start 8 bytes after each "TRPR" tag, once per track record.
    for (std::size_t pos = bytes.find("TRPR"); pos != std::string::npos; pos = bytes.find("TRPR", pos + 1))
        std::memset(&bytes[pos + 8], 0, 15);
    // Check marks are not part of the file: append them.
    for (const TWaypoint& w : doc.Waypoints) bytes += w.Checked ? 'w' : '-';
    for (const auto& r : doc.Routes) bytes += r->Checked ? 'r' : '-';
    for (const auto& t : doc.Tracks) bytes += t->Checked ? 't' : '-';
    return bytes;
}

// Equal files, or where they part.
testing::AssertionResult SameFile(const std::string& a, const std::string& b) {
    // Equal strings pass at once. Otherwise a message locates the first difference.
    if (a == b) return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    std::string chunk = "?";
    // Walks back from at toward byte 0 to the nearest run of four uppercase letters and reports it
    // as tag plus offset. For a difference at byte 130 after a tag at 100, this gives "TRPR+30".
    // It stays "?" if no such run exists.
    for (std::size_t p = at; p-- > 0;) {
        // p + 4 <= a.size() keeps the four-byte window inside a.
        if (std::isupper(static_cast<unsigned char>(a[p])) && p + 4 <= a.size() &&
            std::all_of(a.begin() + static_cast<std::ptrdiff_t>(p), a.begin() + static_cast<std::ptrdiff_t>(p + 4),
                        [](char c) { return std::isupper(static_cast<unsigned char>(c)); })) {
            chunk = a.substr(p, 4) + "+" + std::to_string(at - p);
            break;
        }
    }
    return testing::AssertionFailure() << "files of " << a.size() << " and " << b.size() << " bytes part at "
                                       << at << " (" << chunk << ")";
}

test::ScriptedDialogs Dialogs() {
    test::ScriptedDialogs d;
    // Each editor lambda makes its changes in one comma expression and returns true, as an
    // accepted dialog, so every edit alters the file.
    d.editWaypoint = [](TWaypoint& w, bool) { return w.Name += "*", w.Latitude += 0.5, w.Icon = 5, true; };
    d.editRoute = [](TWaypointList& r, bool) { return r.Name += "*", r.Color = 0x00FF00, true; };
    d.editTrack = [](TTrack& t, bool) { return t.Name += "*", t.HiddenRadius = 900, t.Width = 9, true; };
    d.newWaypoint = [](TWaypoint& w) { return w.Name = "N", w.Time = 45001, true; };
    return d;
}

using Command = std::function<void(TourHistory&, TourDocument&)>;

// Captures by value, so the command can be run again on other tours, as the replay test does.
Command List(K kind, C command, std::vector<int> rows, int current = -1) {
    return [=](TourHistory& h, TourDocument& d) { RunListCommand(h, d, kind, command, rows, current); };
}
// Rows past the end edit nothing (the random sequence meets them).
Command Edit(K kind, std::vector<int> rows) {
    return [=](TourHistory& h, TourDocument& d) {
        // Fresh scripted dialogs per run keep runs independent.
        test::ScriptedDialogs dialogs = Dialogs();
        EditListItems(h, d, kind, rows, dialogs);
    };
}

struct Case {
    const char* name;
    Command command;
};

std::vector<Case> Commands() {
    return {
        {"delete waypoints", List(K::Waypoints, C::Delete, {0, 2})},
        {"delete routes", List(K::Routes, C::Delete, {1})},
        {"delete tracks", List(K::Tracks, C::Delete, {0, 2})},
        {"cut waypoints", List(K::Waypoints, C::Cut, {1})},
        {"paste waypoints",
         [](TourHistory& h, TourDocument& d) {
             // The copy only fills the clipboard and is not part of the history. Only the paste at
             // row 1 becomes a step.
             CopyWaypoints(d, SelectedWaypoints(d, {0, 1}));
             RunListCommand(h, d, K::Waypoints, C::Paste, {}, 1);
         }},
        {"waypoint down", List(K::Waypoints, C::Down, {0}, 0)},
        {"route up", List(K::Routes, C::Up, {1}, 1)},
        {"track down", List(K::Tracks, C::Down, {1}, 1)},
        {"waypoints to route", List(K::Waypoints, C::ToRoute, {0, 1, 2})},
        {"waypoints to track", List(K::Waypoints, C::ToTrack, {0, 2})},
        {"routes to waypoints", List(K::Routes, C::ToWaypoints, {0})},
        {"routes to tracks", List(K::Routes, C::ToTrack, {0, 1})},
        {"tracks to waypoints", List(K::Tracks, C::ToWaypoints, {1})},
        {"tracks to routes", List(K::Tracks, C::ToRoute, {2})},
        {"merge tracks", List(K::Tracks, C::Merge, {0, 2})},
        {"sort waypoints by name", List(K::Waypoints, C::SortByName, {})},
        {"sort tracks by name", List(K::Tracks, C::SortByName, {})},
        {"edit one waypoint", Edit(K::Waypoints, {1})},
        {"edit waypoints together", Edit(K::Waypoints, {0, 2})},
        {"edit one route", Edit(K::Routes, {0})},
        {"edit tracks together", Edit(K::Tracks, {0, 1})},
        {"new waypoint",
         [](TourHistory& h, TourDocument& d) {
             test::ScriptedDialogs dialogs = Dialogs();
             // The change made while change is in scope is recorded under the given name. The
             // braces give the list (0 for waypoints, as in the place Undo returns) and its rows.
             TourChange change(h, d, "地点の新規作成", {0, {}});
             EXPECT_TRUE(NewWaypoint(d, dialogs));
         }},
        {"noise filter",
         [](TourHistory& h, TourDocument& d) {
             TourChange change(h, d, "ノイズフィルタ", {2, {1, 2}});
             // Both tracks the filter rewrites in place are touched before the filter runs.
             change.Touch(d.Tracks[1]);
             change.Touch(d.Tracks[2]);
             test::RecordingUserInterface ui;
             EXPECT_TRUE(RunNoiseFilter({&d.Tracks[1], &d.Tracks[2]}, true, "100", d.Preference, ui));
         }},
        {"split track",
         [](TourHistory& h, TourDocument& d) {
             TourChange change(h, d, "軌跡の分割", {2, {0}});
             // Splits track 0 at point 10, adding a track to the list.
             EXPECT_TRUE(SplitTrack(d.Tracks, 0, 10));
         }},
        {"check marks and document title",
         [](TourHistory& h, TourDocument& d) {
             // Changes the title, an export setting and a check mark in one step. The mark is seen
             // only through the bytes TourBytes appends.
             TourChange change(h, d, "ツアーの属性", {});
             d.DocumentProperty.Title = "新しい題";
             d.ExportStyle.MapWidth = 700;
             d.Tracks[0].Checked = false;
         }},
    };
}

TEST(TourHistory, EachCommandUndoesAndRedoesToTheSameFile) {
    for (const Case& c : Commands()) {
        SCOPED_TRACE(c.name);
        TourDocument doc;
        FillTour(doc);
        TourHistory history;
        const std::string before = TourBytes(doc);
        c.command(history, doc);
        const std::string after = TourBytes(doc);
        // Guards against a command that changes nothing, for which the undo checks below would
        // prove nothing.
        ASSERT_TRUE(before != after);
        ASSERT_TRUE(history.CanUndo());
        // Undoing must return the tour to its unmodified state, and redo then undo again must
        // match both files.
        EXPECT_TRUE(history.Modified());
        EXPECT_TRUE(history.Undo(doc));
        EXPECT_TRUE(SameFile(TourBytes(doc), before));
        EXPECT_FALSE(history.Modified());
        EXPECT_TRUE(history.Redo(doc));
        EXPECT_TRUE(SameFile(TourBytes(doc), after));
        EXPECT_TRUE(history.Undo(doc));
        EXPECT_TRUE(SameFile(TourBytes(doc), before));
        // Undoing and redoing kept the single step rather than adding new ones.
        EXPECT_EQ(history.StepCount(), 1u);
    }
}

TEST(TourHistory, CommandsThatChangeNothingLeaveNoStep) {
    TourDocument doc;
    FillTour(doc);
    TourHistory history;
    // Each call is a no-op: moving the first row up, merging a single track, copying to the
    // clipboard, and an edit whose default scripted dialogs give no change.
    RunListCommand(history, doc, K::Waypoints, C::Up, {0}, 0);      // first row
    RunListCommand(history, doc, K::Tracks, C::Merge, {1}, 1);      // one track
    RunListCommand(history, doc, K::Waypoints, C::Copy, {0, 1}, 0);  // the clipboard is no part of the tour
    test::ScriptedDialogs cancelled;
    EXPECT_FALSE(EditListItems(history, doc, K::Tracks, {0}, cancelled));
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.Modified());
}

// Marks the user sets between commands survive undo, while a command's own mark is undone.
// Deleting C leaves A, B. After the merge ticks track 0, undoing it restores the unticked mark.
// Undoing the delete puts C back, with A, now row 1, still unticked.
TEST(TourHistory, UndoKeepsTheCheckMarksTheUserSetSinceTheStep) {
    TourDocument doc;
    FillTour(doc);
    TourHistory history;
    RunListCommand(history, doc, K::Waypoints, C::Delete, {0}, 0);
    doc.Tracks[0].Checked = false;
    RunListCommand(history, doc, K::Tracks, C::Merge, {0, 1}, 0);  // ticks the merged track
    EXPECT_TRUE(doc.Tracks[0].Checked);
    doc.Waypoints[0].Checked = false;  // ticked off in the list, no command
    ASSERT_TRUE(history.Undo(doc));
    EXPECT_FALSE(doc.Tracks[0].Checked);  // the command's mark undone
    ASSERT_TRUE(history.Undo(doc));
    EXPECT_EQ(doc.Waypoints[1].Name, "A");
    EXPECT_FALSE(doc.Waypoints[1].Checked);
    ASSERT_TRUE(history.Redo(doc));
    EXPECT_FALSE(doc.Waypoints[0].Checked);
}

TEST(TourHistory, ADeletedSectionWaypointKeptForUndoIsNoSectionOfTheTracks) {
    TourDocument doc;
    FillTour(doc);
    ASSERT_TRUE(doc.Waypoints[1].Section);
    const WaypointLink link = doc.Waypoints[1].Link();
    ASSERT_NE(ResolveWaypointLink(link), nullptr);
    TourHistory history;
    RunListCommand(history, doc, K::Waypoints, C::Delete, {1}, 1);
    // While the deleted waypoint sits in the step, its link resolves to nothing. Undo restores the
    // same object at row 1.
    EXPECT_EQ(ResolveWaypointLink(link), nullptr);  // as if freed, though the step keeps it
    ASSERT_TRUE(history.Undo(doc));
    EXPECT_EQ(ResolveWaypointLink(link), &doc.Waypoints[1]);
    ASSERT_TRUE(history.Redo(doc));
    EXPECT_EQ(ResolveWaypointLink(link), nullptr);
}

TEST(TourHistory, UndoNamesTheStepAndReturnsItsPlace) {
    TourDocument doc;
    FillTour(doc);
    TourHistory history;
    // Deleting rows 0 and 2 with row 2 current. Undo then reports list 0 and those rows as the
    // place to show.
    RunListCommand(history, doc, K::Waypoints, C::Delete, {0, 2}, 2);
    EXPECT_EQ(history.UndoName(), "地点の削除");
    const auto place = history.Undo(doc);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->list, 0);
    EXPECT_EQ(place->rows, (std::vector<int>{0, 2}));
    EXPECT_EQ(history.RedoName(), "地点の削除");
    // After the only step is undone, nothing is left to undo, so the name is empty.
    EXPECT_EQ(history.UndoName(), "");
}

// A replay model: the tour after any mix of commands, undos and redos must be
// the tour that the applied commands alone give from the start.
TEST(TourHistory, RandomCommandsUndosAndRedosMatchAReplay) {
    // Deterministic commands only (automatic point names come from a
    // process-wide counter, so those conversions are left out).
    const std::vector<Command> pool = {
        List(K::Waypoints, C::Delete, {0}),       List(K::Waypoints, C::Down, {0}, 0),
        List(K::Waypoints, C::Up, {1}, 1),        List(K::Waypoints, C::SortByName, {}),
        List(K::Waypoints, C::ToRoute, {0, 1}),   List(K::Waypoints, C::ToTrack, {0, 1}),
        List(K::Routes, C::Delete, {0}),          List(K::Routes, C::Down, {0}, 0),
        List(K::Routes, C::ToTrack, {0}),         List(K::Tracks, C::Delete, {1}),
        List(K::Tracks, C::Merge, {0, 1}),        List(K::Tracks, C::Up, {1}, 1),
        List(K::Tracks, C::SortByName, {}),       Edit(K::Tracks, {0}),
        Edit(K::Waypoints, {0, 1}),               Edit(K::Routes, {0}),
        List(K::Waypoints, C::Cut, {1}),          [](TourHistory& h, TourDocument& d) {
            TourChange change(h, d, "ツアーの属性");
            d.DocumentProperty.Title += "x";
        },
    };
    // A fixed seed makes the 300 rounds repeat exactly.
    std::mt19937 random(28);
    TourDocument doc;
    FillTour(doc);
    TourHistory history;
    std::vector<std::size_t> done, undone;
    for (int round = 0; round < 300; ++round) {
        // Ops 0 and 1 undo or redo when they can. Every other draw, or a blocked undo or redo,
        // applies a random command.
        const int op = static_cast<int>(random() % 4);
        if (op == 0 && history.CanUndo()) {
            ASSERT_TRUE(history.Undo(doc));
            undone.push_back(done.back());
            done.pop_back();
        } else if (op == 1 && history.CanRedo()) {
            ASSERT_TRUE(history.Redo(doc));
            done.push_back(undone.back());
            undone.pop_back();
        } else {
            const std::size_t k = random() % pool.size();
            const std::size_t steps = history.StepCount();
            const std::size_t position = history.Position();
            pool[k](history, doc);
            // A new step shows as both count and position becoming position + 1, with any redo
            // steps dropped.
            if (history.StepCount() != position + 1 || history.Position() != position + 1) {
                // Changed nothing: no step, the redo branch stays.
                ASSERT_EQ(history.StepCount(), steps);
                continue;
            }
            done.push_back(k);
            // A new step drops the redo branch, so those commands leave the model too.
            undone.clear();
        }
        // Replays only the applied commands on a fresh tour into a separate history and compares
        // the two files after every round.
        TourDocument replay;
        FillTour(replay);
        TourHistory scratch;
        for (std::size_t k : done)
            pool[k](scratch, replay);
        ASSERT_TRUE(SameFile(TourBytes(doc), TourBytes(replay))) << "round " << round;
    }
}

TEST(TourHistory, DeletingAMillionPointTrackMovesItIntoTheStepAndBack) {
    TourDocument doc;
    auto track = doc.NewTrack();
    track->Points.resize(1'000'000);
    // Captured before the move so the buffer's identity can be compared after undo.
    const TTrackPoint* points = track->Points.data();
    doc.Tracks.Add(std::move(track));
    TourHistory history;
    RunListCommand(history, doc, K::Tracks, C::Delete, {0}, 0);
    EXPECT_EQ(doc.Tracks.Count(), 0u);
    // The step holds the deleted track itself: its points and little more.
    EXPECT_GE(history.MemoryUsed(), 1'000'000 * sizeof(TTrackPoint));
    EXPECT_LT(history.MemoryUsed(), 1'000'000 * sizeof(TTrackPoint) + 4096);
    ASSERT_TRUE(history.Undo(doc));
    ASSERT_EQ(doc.Tracks.Count(), 1u);
    // The points come back in the same buffer that was deleted.
    EXPECT_EQ(doc.Tracks[0].Points.data(), points);  // the same buffer: moved, not copied
    // Undone, the step holds only the order of the list.
    EXPECT_LT(history.MemoryUsed(), 4096u);
    ASSERT_TRUE(history.Redo(doc));
    ASSERT_TRUE(history.Undo(doc));
    // A redo and a second undo still move the same buffer.
    EXPECT_EQ(doc.Tracks[0].Points.data(), points);
}

TEST(TourHistory, KeepsFiftyStepsAndDropsTheOldestBeyondItsBound) {
    TourDocument doc;
    FillTour(doc);
    TourHistory history;
    // Sixty small title changes stay within the default bound, so all 60 steps are kept and
    // undoing them all restores the empty title.
    for (int i = 0; i < 60; ++i) {
        TourChange change(history, doc, "ツアーの属性");
        doc.DocumentProperty.Title = std::to_string(i);
    }
    EXPECT_EQ(history.StepCount(), 60u);
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(history.Undo(doc));
    EXPECT_EQ(doc.DocumentProperty.Title, "");

    // A bound of two big tracks: the third deletion drops the first step.
    TourDocument big;
    for (int t = 0; t < 3; ++t) {
        auto track = big.NewTrack();
        track->Points.resize(100'000);
        big.Tracks.Add(std::move(track));
    }
    // The bound holds two tracks' points plus slack, so the third deletion pushes out the oldest
    // step.
    TourHistory bounded(2 * 100'000 * sizeof(TTrackPoint) + 8192);
    for (int t = 0; t < 3; ++t)
        RunListCommand(bounded, big, K::Tracks, C::Delete, {0}, 0);
    EXPECT_EQ(bounded.StepCount(), 2u);
    EXPECT_LE(bounded.MemoryUsed(), 2 * 100'000 * sizeof(TTrackPoint) + 8192);
    EXPECT_TRUE(bounded.Modified());
    ASSERT_TRUE(bounded.Undo(big));
    ASSERT_TRUE(bounded.Undo(big));
    EXPECT_FALSE(bounded.CanUndo());
    // Only two deletions could be undone, so one track stays gone.
    EXPECT_EQ(big.Tracks.Count(), 2u);
    // The saved state went with the dropped step.
    EXPECT_TRUE(bounded.Modified());
}

TEST(TourHistory, TheSavedStateMarksWhetherTheTourIsModified) {
    TourDocument doc;
    FillTour(doc);
    TourHistory history;
    RunListCommand(history, doc, K::Waypoints, C::Delete, {0}, 0);
    // The saved state is the tour after the first deletion.
    history.MarkSaved();
    EXPECT_FALSE(history.Modified());
    RunListCommand(history, doc, K::Waypoints, C::Delete, {0}, 0);
    EXPECT_TRUE(history.Modified());
    history.Undo(doc);
    // Undoing back to the saved state clears Modified. One step further sets it again.
    EXPECT_FALSE(history.Modified());
    history.Undo(doc);
    EXPECT_TRUE(history.Modified());
    // A new branch from before the save: the saved state is out of reach.
    RunListCommand(history, doc, K::Routes, C::Delete, {0}, 0);
    EXPECT_TRUE(history.Modified());
    history.Undo(doc);
    EXPECT_TRUE(history.Modified());
}

TEST(TourHistory, AChangeBehindItsBackEndsTheHistoryInsteadOfUndoingIntoFreedItems) {
    TourDocument doc;
    FillTour(doc);
    TourHistory history;
    RunListCommand(history, doc, K::Tracks, C::Delete, {0}, 0);
    RunListCommand(history, doc, K::Waypoints, C::Delete, {0}, 0);
    // Three steps: a track deletion, a waypoint deletion, and another track deletion. Undoing the
    // last leaves 2 tracks, and the direct delete leaves 1.
    RunListCommand(history, doc, K::Tracks, C::Delete, {0}, 0);
    history.Undo(doc);
    doc.Tracks.Delete(0);  // not through a step
    // The next step no longer fits the tracks: it moves nothing at all (its
    // waypoints neither), and the history ends.
    EXPECT_FALSE(history.Undo(doc));
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(history.Modified());
    // The refused undo restored no track and no waypoint, and it cleared every step, leaving the
    // tour marked as modified.
    EXPECT_EQ(doc.Tracks.Count(), 1u);
    EXPECT_EQ(doc.Waypoints.Count(), 2);
}

}  // namespace
}  // namespace tb
