/*
 * Tests the shell's list commands against a small fixed tour. The first test runs RunListCommand
 * on a fresh tour per case and checks three things: the names left in one list, which lists the
 * returned ListChange asks to rebuild, the row it makes current, and whether counts changed. Other
 * tests check that cut then paste moves a waypoint and that each kind's menu names every command
 * or window item once and covers every button. The last test checks that EditOnMapTargets rejects
 * bad selections with one message each and asks before opening a track of over 100 points.
 */
#include <gtest/gtest.h>

#include <set>

#include "recording_ui.h"
#include "shell/list_commands.h"

namespace tb {
namespace {

// Three waypoints A B C, routes R0 R1, tracks T0 (2 points) and T1 (150 points).
void FillTour(TourDocument& doc) {
    for (const char* name : {"A", "B", "C"}) {
        auto w = std::make_unique<TWaypoint>();
        w->Name = name;
        w->Latitude = 35;
        w->Longitude = 139;
        doc.Waypoints.Add(std::move(w));
    }
    for (int r = 0; r < 2; ++r) {
        // Each route gets two unnamed points, so only the route names show in Names.
        auto route = doc.NewRoute();
        route->Name = "R" + std::to_string(r);
        for (int i = 0; i < 2; ++i) {
            auto w = std::make_unique<TWaypoint>();
            w->Latitude = 35 + i * 0.01;
            w->Longitude = 139;
            route->Add(std::move(w));
        }
        doc.Routes.Add(std::move(route));
    }
    for (int t = 0; t < 2; ++t) {
        auto track = doc.NewTrack();
        track->Name = "T" + std::to_string(t);
        // T1's 150 points put it over the 100-point limit that EditOnMapTargets warns about, while
        // T0's 2 points stay under it.
        const int points = t == 0 ? 2 : 150;
        for (int i = 0; i < points; ++i)
            track->Add(TTrackPoint(35 + i * 0.0001, 139, 100, 45000 + i / 86400.0));
        // Statistics are computed before the track joins the list, so every track in the tour
        // carries them.
        doc.ComputeStatistics(*track);
        doc.Tracks.Add(std::move(track));
    }
}

// Each name is followed by a space, so three waypoints give "A B C " and an empty list gives "".
std::string Names(const TourDocument& doc, ListKind kind) {
    std::string names;
    if (kind == ListKind::Waypoints)
        for (int i = 0; i < doc.Waypoints.Count(); ++i) names += doc.Waypoints[i].Name + " ";
    if (kind == ListKind::Routes)
        for (int i = 0; i < doc.Routes.Count(); ++i) names += doc.Routes[i].Name + " ";
    if (kind == ListKind::Tracks)
        for (std::size_t i = 0; i < doc.Tracks.Count(); ++i) names += doc.Tracks[i].Name + " ";
    return names;
}

TEST(ListCommands, EachCommandChangesTheTourAndNamesTheListsToRebuild) {
    using W = ListKind;
    using C = ListCommand;
    // rebuild is indexed in the same order as change.rebuild, and currentRow is -1 where the
    // command sets no row. In these cases counts is true only where items are added or removed:
    // deletes, cut and conversions that make new items.
    const struct Case {
        ListKind kind;
        ListCommand command;
        std::vector<int> selected;
        int current;
        ListKind shown;            // the list whose names are checked
        std::string names;         // afterwards
        std::vector<bool> rebuild;  // waypoints, routes, tracks
        int currentRow;
        bool counts;
    } cases[] = {
        {W::Waypoints, C::Delete, {0, 2}, 0, W::Waypoints, "B ", {true, false, false}, -1, true},
        {W::Waypoints, C::Delete, {}, 0, W::Waypoints, "A B C ", {false, false, false}, -1, false},
        {W::Waypoints, C::Up, {}, 0, W::Waypoints, "A B C ", {false, false, false}, -1, false},
        {W::Waypoints, C::Up, {}, 2, W::Waypoints, "A C B ", {true, false, false}, 1, false},
        {W::Waypoints, C::Down, {}, 2, W::Waypoints, "A B C ", {false, false, false}, -1, false},
        {W::Routes, C::Down, {}, 0, W::Routes, "R1 R0 ", {false, true, false}, 1, false},
        {W::Tracks, C::Up, {}, 1, W::Tracks, "T1 T0 ", {false, false, true}, 0, false},
        {W::Waypoints, C::Cut, {1}, -1, W::Waypoints, "A C ", {true, false, false}, -1, true},
        {W::Routes, C::ToWaypoints, {1}, -1, W::Routes, "R0 R1 ", {true, false, false}, -1, true},
        {W::Tracks, C::ToRoute, {0}, -1, W::Tracks, "T0 T1 ", {false, true, false}, -1, true},
        {W::Waypoints, C::ToTrack, {}, -1, W::Tracks, "T0 T1 ", {false, false, false}, -1, false},
        {W::Tracks, C::Merge, {0}, -1, W::Tracks, "T0 T1 ", {false, false, false}, -1, false},
        {W::Tracks, C::Delete, {1, 7}, -1, W::Tracks, "T0 ", {false, false, true}, -1, true},
        // a command the kind does not have changes nothing
        {W::Routes, C::SortByTime, {}, -1, W::Routes, "R0 R1 ", {false, false, false}, -1, false},
        {W::Routes, C::Paste, {}, -1, W::Waypoints, "A B C ", {false, false, false}, -1, false},
    };
    // A fresh tour per case keeps one case's change out of the next.
    for (const Case& c : cases) {
        TourDocument doc;
        FillTour(doc);
        const ListChange change = RunListCommand(doc, c.kind, c.command, c.selected, c.current);
        // Names the list kind and the command's number in any failure message.
        const std::string what = std::string(ListPrefix(c.kind)) + " command " +
                                 std::to_string(static_cast<int>(c.command));
        EXPECT_EQ(Names(doc, c.shown), c.names) << what;
        // Every kind is checked, so a list that is rebuilt without need fails as well as one that
        // is missed.
        for (int k = 0; k < kListKinds; ++k)
            EXPECT_EQ(change.rebuild[k], c.rebuild[static_cast<std::size_t>(k)]) << what << " list " << k;
        EXPECT_EQ(change.currentRow, c.currentRow) << what;
        EXPECT_EQ(change.counts, c.counts) << what;
    }
}

// Cutting C (row 2) and pasting with row 0 current inserts it before that row. "A B C" becomes "A
// B" and then "C A B".
TEST(ListCommands, CutThenPasteBeforeTheCurrentRow) {
    TourDocument doc;
    FillTour(doc);
    RunListCommand(doc, ListKind::Waypoints, ListCommand::Cut, {2}, 2);
    const ListChange change = RunListCommand(doc, ListKind::Waypoints, ListCommand::Paste, {}, 0);
    // Index 0 is the waypoint list in the rebuild order.
    EXPECT_TRUE(change.rebuild[0]);
    EXPECT_EQ(Names(doc, ListKind::Waypoints), "C A B ");
}

// Only Command and Window items carry a suffix that must be unique. Other item kinds are skipped.
TEST(ListCommands, MenusNameEachItemOnceAndEveryButtonHasItsItem) {
    for (int k = 0; k < kListKinds; ++k) {
        const auto kind = static_cast<ListKind>(k);
        std::set<std::string> suffixes;
        for (const ListMenuItem& item : ListMenu(kind)) {
            if (item.kind != ListMenuItem::Kind::Command && item.kind != ListMenuItem::Kind::Window) continue;
            // insert(...).second is false for a suffix already seen, which flags a duplicate menu
            // item.
            EXPECT_TRUE(suffixes.insert(item.suffix).second) << ListPrefix(kind) << item.suffix;
        }
        // Each button must name a suffix that the menu of the same kind has.
        for (const char* button : ListButtons(kind))
            EXPECT_TRUE(suffixes.count(button)) << ListPrefix(kind) << button;
    }
}

TEST(ListCommands, EditOnMapChecksTheSelectionAndAsksBeforeALongTrack) {
    TourDocument doc;
    FillTour(doc);
    test::RecordingUserInterface ui;
    // An empty waypoint selection, two routes, and no track are each refused, and each records one
    // message in the order shown below.
    EXPECT_FALSE(EditOnMapTargets(doc, ListKind::Waypoints, {}, ui));
    EXPECT_FALSE(EditOnMapTargets(doc, ListKind::Routes, {0, 1}, ui));
    EXPECT_FALSE(EditOnMapTargets(doc, ListKind::Tracks, {}, ui));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"地点を１つ以上選択して下さい。", "ルートを１つだけ選択して下さい。",
                                                    "軌跡を１つだけ選択して下さい。"}));

    ui.Clear();
    // Waypoint targets follow the selection order and point into the tour itself, so the second
    // target is row 2.
    const auto waypoints = EditOnMapTargets(doc, ListKind::Waypoints, {0, 2}, ui);
    ASSERT_TRUE(waypoints);
    EXPECT_EQ(waypoints->mode, EditMode::Waypoints);
    ASSERT_EQ(waypoints->targets.Waypoints.size(), 2u);
    EXPECT_EQ(waypoints->targets.Waypoints[1], &doc.Waypoints[2]);
    const auto shortTrack = EditOnMapTargets(doc, ListKind::Tracks, {0}, ui);
    ASSERT_TRUE(shortTrack);
    EXPECT_EQ(shortTrack->targets.Track, &doc.Tracks[0]);
    // Neither accepted call showed a message, so the 2-point track raised no warning.
    EXPECT_TRUE(ui.Texts().empty());

    // Over 100 points the warning comes first; Cancel ends the command.
    ui.answers.push_back(Answer::Cancel);
    EXPECT_FALSE(EditOnMapTargets(doc, ListKind::Tracks, {1}, ui));
    ui.answers.push_back(Answer::Ok);
    const auto longTrack = EditOnMapTargets(doc, ListKind::Tracks, {1}, ui);
    ASSERT_TRUE(longTrack);
    // row reports the selected track's row.
    EXPECT_EQ(longTrack->row, 1);
    // The warning was shown once for the cancelled call and once for the accepted one.
    EXPECT_EQ(ui.Texts().size(), 2u);
}

}  // namespace
}  // namespace tb
