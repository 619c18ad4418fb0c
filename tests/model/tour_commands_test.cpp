/*
 * Tests the tour-level commands on a TourDocument holding waypoint, route and track lists plus a
 * waypoint clipboard. The commands cover moving, selecting checked items, deleting by index set,
 * and cut, copy and paste. They also cover conversions among waypoints, routes and tracks, the
 * bounding box and centre, and creating or group-editing items through scripted dialogs. Each test
 * builds a fresh document with the fixture helpers and checks names, counts and fields afterwards.
 * A null ScriptedDialogs callback stands for a cancelled dialog.
 */
#include "model/tour_commands.h"

#include <gtest/gtest.h>

#include "model/dialogs/property_forms.h"
#include "recording_ui.h"
#include "tour_fixtures.h"

namespace tb {
namespace {

using test::At;
using test::MakeRoute;
using test::MakeTrack;
using test::MakeWaypoint;
using test::Names;
using test::ScriptedDialogs;

// Appends fixture waypoints in the given order, so their indices follow the list.
void AddWaypoints(TourDocument& document, std::initializer_list<const char*> names) {
    for (const char* name : names)
        document.Waypoints.Add(MakeWaypoint(name));
}

// Each row runs one move on all three lists, which must agree. Down needs a following item and up
// needs a preceding one. Out-of-range indices such as -1 and 3 are refused and return false.
TEST(TourCommandsTest, MovesRefuseWithoutANeighbour) {
    const struct {
        bool down;
        int index;
        bool moved;
        const char* order;
    } cases[] = {
        {true, 0, true, "b a c"},   {true, 1, true, "a c b"},   {true, 2, false, "a b c"},
        {true, -1, false, "a b c"}, {false, 0, false, "a b c"}, {false, 2, true, "a c b"},
        {false, 3, false, "a b c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.down ? "down " : "up ") << c.index);
        TourDocument document;
        AddWaypoints(document, {"a", "b", "c"});
        for (const char* name : {"a", "b", "c"})
            document.Routes.Add(MakeRoute(name));
        for (const char* name : {"a", "b", "c"})
            document.Tracks.Add(MakeTrack(name, At(9, 0), 1));

        EXPECT_EQ(c.down ? MoveWaypointDown(document, c.index) : MoveWaypointUp(document, c.index), c.moved);
        EXPECT_EQ(c.down ? MoveRouteDown(document, c.index) : MoveRouteUp(document, c.index), c.moved);
        EXPECT_EQ(c.down ? MoveTrackDown(document, c.index) : MoveTrackUp(document, c.index), c.moved);
        EXPECT_EQ(Names(document.Waypoints), c.order);
        std::string routes, tracks;
        for (int i = 0; i < 3; ++i) {
            routes += std::string(i ? " " : "") + document.Routes[i].Name;
            // Tracks are indexed and counted with unsigned sizes and routes with int, hence the
            // cast.
            tracks += std::string(i ? " " : "") + document.Tracks[static_cast<std::size_t>(i)].Name;
        }
        EXPECT_EQ(routes, c.order);
        EXPECT_EQ(tracks, c.order);
    }
}

TEST(TourCommandsTest, CheckedSelectionsReferToTheTourItems) {
    TourDocument document;
    AddWaypoints(document, {"a", "b", "c"});
    document.Waypoints[1].Checked = false;
    document.Routes.Add(MakeRoute("r1")).Checked = false;
    document.Routes.Add(MakeRoute("r2"));
    document.Tracks.Add(MakeTrack("t", At(9, 0), 2));
    {
        // The selection is non-owning. Its entries are the document's own objects, as the address
        // check shows.
        TWaypointList selection = CheckedWaypoints(document.Waypoints);
        EXPECT_FALSE(selection.OwnsItems());
        EXPECT_EQ(Names(selection), "a c");
        EXPECT_EQ(&selection[1], &document.Waypoints[2]);
        // Two routes already exist, so the new one lands at index 2. It is named after the first
        // and last selected waypoints.
        WaypointsToRoute(document, selection);
    }  // the selection frees nothing
    EXPECT_EQ(Names(document.Waypoints), "a b c");
    EXPECT_EQ(document.Routes[2].Name, "a～c");
    EXPECT_EQ(CheckedRoutes(document.Routes), (RouteSelection{&document.Routes[1], &document.Routes[2]}));
    EXPECT_EQ(CheckedTracks(document.Tracks), (TrackSelection{&document.Tracks[0]}));
}

TEST(TourCommandsTest, DeleteByIndexSet) {
    TourDocument document;
    AddWaypoints(document, {"0", "1", "2", "3", "4"});
    // Indices refer to the list before deletion, so removing 1 and 3 leaves 0 2 4 rather than
    // shifting.
    DeleteWaypoints(document, {1, 3});
    EXPECT_EQ(Names(document.Waypoints), "0 2 4");
    // Indices outside the list and repeats are ignored, not fatal.
    DeleteWaypoints(document, {2, 2, -1, 7});
    EXPECT_EQ(Names(document.Waypoints), "0 2");

    for (const char* name : {"a", "b", "c"})
        document.Tracks.Add(MakeTrack(name, At(9, 0), 2));
    DeleteTracks(document, {0, 2});
    ASSERT_EQ(document.Tracks.Count(), 1u);
    EXPECT_EQ(document.Tracks[0].Name, "b");
    for (const char* name : {"a", "b"})
        document.Routes.Add(MakeRoute(name));
    DeleteRoutes(document, {1});
    ASSERT_EQ(document.Routes.Count(), 1);
    EXPECT_EQ(document.Routes[0].Name, "a");
}

TEST(TourCommandsTest, CutAndPasteKeepTheOrderAndTickTheCopies) {
    TourDocument document;
    AddWaypoints(document, {"a", "b", "c", "d"});
    document.Waypoints[0].Checked = false;
    document.Waypoints[2].Checked = false;
    // Cut items keep their list order on the clipboard.
    CutWaypoints(document, {0, 2});
    EXPECT_EQ(Names(document.Waypoints), "b d");
    EXPECT_EQ(Names(document.WaypointClipboard), "a c");

    // Returns the number pasted. The copies are ticked even though the cut originals were
    // unticked.
    EXPECT_EQ(PasteWaypointsBefore(document, 0), 2);
    EXPECT_EQ(Names(document.Waypoints), "a c b d");
    EXPECT_TRUE(document.Waypoints[0].Checked);
    EXPECT_TRUE(document.Waypoints[1].Checked);
    // The clipboard keeps its own items for the next paste.
    EXPECT_EQ(PasteWaypointsBefore(document, 3), 2);
    EXPECT_EQ(Names(document.Waypoints), "a c b a c d");
    // Each paste makes fresh copies with their own Ids.
    EXPECT_NE(document.Waypoints[0].Id(), document.Waypoints[3].Id());
}

TEST(TourCommandsTest, PasteRefusalsAndPasteAtTheEnd) {
    TourDocument document;
    document.WaypointClipboard.Add(MakeWaypoint("x"));
    // Pasting before an index needs an existing item there, so 0 fails on an empty list and count
    // fails too. Appending uses PasteWaypointsAtEnd.
    EXPECT_EQ(PasteWaypointsBefore(document, 0), 0);  // an empty list has no item 0
    EXPECT_EQ(PasteWaypointsAtEnd(document), 1);
    EXPECT_EQ(Names(document.Waypoints), "x");
    EXPECT_EQ(PasteWaypointsBefore(document, 1), 0);  // index = count
    EXPECT_EQ(PasteWaypointsBefore(document, -1), 0);
    EXPECT_EQ(Names(document.Waypoints), "x");
}

TEST(TourCommandsTest, CopyReplacesTheClipboardUnlessNothingIsSelected) {
    TourDocument document;
    AddWaypoints(document, {"a", "b"});
    document.WaypointClipboard.Add(MakeWaypoint("old"));
    // An empty selection and an out-of-range cut both leave the clipboard alone rather than
    // clearing it.
    CopyWaypoints(document, TWaypointList(false));
    CutWaypoints(document, {5});
    EXPECT_EQ(Names(document.WaypointClipboard), "old");

    TWaypointList selection(false);
    selection.AddReference(document.Waypoints[1]);
    CopyWaypoints(document, selection);
    EXPECT_EQ(Names(document.WaypointClipboard), "b");
    // Copying the clipboard onto itself.
    CopyWaypoints(document, document.WaypointClipboard);
    EXPECT_EQ(Names(document.WaypointClipboard), "b");
}

TEST(TourCommandsTest, ClipboardSurvivesANewTour) {
    TourDocument document;
    AddWaypoints(document, {"a"});
    CopyWaypoints(document, document.Waypoints);
    test::RecordingUserInterface ui;
    // NewTour asks for confirmation, and this scripted Yes lets it clear the tour.
    ui.answers.push_back(Answer::Yes);
    ASSERT_TRUE(document.NewTour(ui));
    EXPECT_TRUE(document.IsEmpty());
    EXPECT_EQ(Names(document.WaypointClipboard), "a");
}

// Each conversion needs at least two items, so a one-point route, a single waypoint and a
// one-point track produce nothing. Only the original route and track remain.
TEST(TourCommandsTest, OnePointRoutesAndSingleWaypointsAreNotConverted) {
    TourDocument document;
    TWaypointList& route = document.Routes.Add(document.NewRoute());
    route.Add(MakeWaypoint("only"));
    RoutesToTracks(document, {&route});
    AddWaypoints(document, {"single"});
    WaypointsToRoute(document, document.Waypoints);
    WaypointsToTrack(document, document.Waypoints);
    document.Tracks.Add(MakeTrack("one point", At(9, 0), 1));
    TracksToRoutes(document, {&document.Tracks[0]});
    EXPECT_EQ(document.Routes.Count(), 1);
    EXPECT_EQ(document.Tracks.Count(), 1u);
}

TEST(TourCommandsTest, WaypointsToRouteAndTrack) {
    TourDocument document;
    document.RouteDefaults.Color = 0x00FF00;
    document.TrackDefaults.Width = 9;
    document.ProfileDefaults.Height = 500;
    document.Waypoints.Add(MakeWaypoint("A", 35.0, 136.0, At(9, 0)));
    document.Waypoints.Add(MakeWaypoint("M", 35.001, 136.0, At(9, 1))).Checked = false;
    document.Waypoints.Add(MakeWaypoint("B", 35.002, 136.0, At(9, 2)));

    // The whole list is converted, including the unticked M. The copies are ticked, get new Ids
    // and take the route defaults' colour.
    WaypointsToRoute(document, document.Waypoints);
    ASSERT_EQ(document.Routes.Count(), 1);
    const TWaypointList& route = document.Routes[0];
    EXPECT_EQ(route.Name, "A～B");
    EXPECT_EQ(route.Color, 0x00FF00);
    EXPECT_EQ(Names(route), "A M B");
    EXPECT_TRUE(route[1].Checked);
    EXPECT_NE(route[0].Id(), document.Waypoints[0].Id());

    WaypointsToTrack(document, document.Waypoints);
    ASSERT_EQ(document.Tracks.Count(), 1u);
    const TTrack& track = document.Tracks[0];
    EXPECT_EQ(track.Name, "A～B");
    EXPECT_EQ(track.Width, 9);
    EXPECT_EQ(track.ProfileMapStyle.Height, 500);
    ASSERT_EQ(track.Count(), 3u);
    EXPECT_EQ(track[2].Time, At(9, 2));
    // Times carry over from the waypoints, and statistics are computed: 09:00 to 09:02 is 120 s.
    EXPECT_EQ(track.TrackStatistics.ElapsedTime, 120);  // statistics computed
}

TEST(TourCommandsTest, TracksBecomeWaypointsAndRoutesWithAutomaticNames) {
    TourDocument document;
    auto track = MakeTrack("walk", At(9, 0), 3);
    track->Points[1].HeartRate = 101;
    TTrack& t = document.Tracks.Add(std::move(track));

    // One waypoint is made per track point, carrying its time and heart rate.
    TracksToWaypoints(document, {&t});
    ASSERT_EQ(document.Waypoints.Count(), 3);
    EXPECT_EQ(document.Waypoints[1].HeartRate, 101);
    EXPECT_EQ(document.Waypoints[1].Time, At(9, 1));
    const std::string& first = document.Waypoints[0].Name;
    ASSERT_EQ(first.size(), 6u);
    // Automatic names are six bytes, with a four-digit number after the first two bytes that goes
    // up by one per waypoint and wraps at 10000.
    EXPECT_EQ(std::stoi(document.Waypoints[1].Name.substr(2)), (std::stoi(first.substr(2)) + 1) % 10000);

    TracksToRoutes(document, {&t});
    ASSERT_EQ(document.Routes.Count(), 1);
    // A route made from a track keeps the track's name but takes width 3 from the route defaults.
    EXPECT_EQ(document.Routes[0].Name, "walk");
    EXPECT_EQ(document.Routes[0].Width, 3);  // route defaults
    EXPECT_EQ(document.Routes[0].Count(), 3);

    RoutesToWaypoints(document, {&document.Routes[0]});
    EXPECT_EQ(document.Waypoints.Count(), 6);
    EXPECT_EQ(document.Waypoints[5].Name, document.Routes[0][2].Name);

    RoutesToTracks(document, {&document.Routes[0]});
    ASSERT_EQ(document.Tracks.Count(), 2u);
    EXPECT_EQ(document.Tracks[1].Count(), 3u);
    // The heart rate survives track → route → track.
    EXPECT_EQ(document.Tracks[1][1].HeartRate, 101);
}

TEST(TourCommandsTest, EmptyTourBoxAndCentre) {
    const TBoundingBox japan{24.0, 123.0, 46.0, 146.0};
    TourDocument document;
    // With no points at all the box falls back to a fixed area, and the centre is its midpoint:
    // (24 + 46) / 2 = 35, (123 + 146) / 2 = 134.5.
    EXPECT_EQ(TourBoundingBox(document), japan);
    const TSpherical centre = TourCentre(document);
    EXPECT_DOUBLE_EQ(centre.Latitude, 35.0);
    EXPECT_DOUBLE_EQ(centre.Longitude, 134.5);

    // Lists that hold only an empty route and an empty track have no point either.
    document.Routes.Add(document.NewRoute());
    document.Tracks.Add(std::make_unique<TTrack>());
    // An empty route and an empty track add no points, so the fallback still applies.
    EXPECT_EQ(TourBoundingBox(document), japan);

    document.Waypoints.Add(MakeWaypoint("w", 40.0, 140.0));
    document.Routes[0].Add(MakeWaypoint("r", 41.0, 139.0));
    document.Tracks.Add(MakeTrack("t", At(9, 0), 2));  // 35.0 .. 35.0009 N, 136 E
    // The box spans every waypoint, route point and track point. The centre is the box midpoint
    // (38, 138), not an average of the points.
    EXPECT_EQ(TourBoundingBox(document), (TBoundingBox{35.0, 136.0, 41.0, 140.0}));
    EXPECT_DOUBLE_EQ(TourCentre(document).Latitude, 38.0);
    EXPECT_DOUBLE_EQ(TourCentre(document).Longitude, 138.0);
}

TEST(TourCommandsTest, NewWaypointAddsOnlyOnOk) {
    TourDocument document;
    document.DocumentProperty.TimeZone = 9;
    ScriptedDialogs dialogs;
    std::string shownName;
    TDateTime shownTime = 0;
    // The callback sees the prepared waypoint and accepts only if the form stores without error.
    dialogs.newWaypoint = [&](TWaypoint& w) {
        shownName = w.Name;
        shownTime = w.Time;
        NewWaypointForm form = LoadNewWaypointForm(w);
        form.LatLon = "N35.5, E139.7";
        return !StoreNewWaypointForm(form, w).has_value();
    };
    EXPECT_TRUE(NewWaypoint(document, dialogs));
    // Each new waypoint is named from the document's counter, so the second call shows the next
    // number.
    EXPECT_EQ(shownName, "新規1");
    // the present instant in the tour's zone, not the machine's clock
    EXPECT_NEAR((shownTime - NowInZone(9)) * kSecondsPerDay, 0.0, 5.0);
    EXPECT_TRUE(NewWaypoint(document, dialogs));
    EXPECT_EQ(shownName, "新規2");
    ASSERT_EQ(document.Waypoints.Count(), 2);
    EXPECT_DOUBLE_EQ(document.Waypoints[1].Longitude, 139.7);

    dialogs.newWaypoint = nullptr;  // cancelled
    EXPECT_FALSE(NewWaypoint(document, dialogs));
    EXPECT_EQ(document.Waypoints.Count(), 2);
    // Pins the counter after two accepted calls and one cancelled one.
    EXPECT_EQ(document.NewWaypointCounter, 3);
}

TEST(TourCommandsTest, GroupEditsStartFromTheDefaultsAndWriteTheSharedFields) {
    TourDocument document;
    AddWaypoints(document, {"a", "b"});
    document.Waypoints[0].Section = true;
    document.Waypoints[0].Icon = 4;
    ScriptedDialogs dialogs;
    // Group edits start from a template rather than from either waypoint. Every shared field is
    // written back, so the untouched Section false overrides a's true. The name is never copied.
    dialogs.editWaypoint = [](TWaypoint& w, bool group) {
        EXPECT_TRUE(group);
        EXPECT_EQ(w.Name, "無題");
        w.Icon = 7;  // Section stays false: unchanged defaults are written too
        w.Name = "ignored";
        return true;
    };
    EXPECT_TRUE(EditWaypointsTogether(dialogs, document.Waypoints));
    for (const TWaypoint& w : document.Waypoints) {
        EXPECT_EQ(w.Icon, 7);
        EXPECT_FALSE(w.Section);
    }
    EXPECT_EQ(Names(document.Waypoints), "a b");

    document.RouteDefaults.Width = 8;
    TWaypointList& route = document.Routes.Add(MakeRoute("r"));
    route.Keywords = "kept";
    dialogs.editRoute = [](TWaypointList& r, bool group) {
        EXPECT_TRUE(group);
        r.Opacity = 0.25;
        r.Name = "ignored";
        return true;
    };
    // Width 8 comes from the route defaults and opacity from the dialog. Name and keywords are
    // per-route and stay as they were.
    EXPECT_TRUE(EditRoutesTogether(document, dialogs, {&route}));
    EXPECT_EQ(route.Width, 8);
    EXPECT_EQ(route.Opacity, 0.25);
    EXPECT_EQ(route.Name, "r");
    EXPECT_EQ(route.Keywords, "kept");

    document.ProfileDefaults.Width = 700;
    TTrack& track = document.Tracks.Add(MakeTrack("t", At(9, 0), 2));
    dialogs.editTrack = [](TTrack& t, bool group) {
        EXPECT_TRUE(group);
        t.HideFinal = true;
        t.Name = "ignored";
        return true;
    };
    // Width 3 and DoReduce false come from the track defaults. The profile width comes from
    // ProfileDefaults and HideFinal from the dialog, while the name is kept.
    EXPECT_TRUE(EditTracksTogether(document, dialogs, {&track}));
    EXPECT_TRUE(track.HideFinal);
    EXPECT_EQ(track.Width, 3);
    EXPECT_FALSE(track.DoReduce);
    EXPECT_EQ(track.ProfileMapStyle.Width, 700);
    EXPECT_EQ(track.Name, "t");

    dialogs.editTrack = nullptr;  // cancel changes nothing
    track.Width = 1;
    // A cancelled dialog returns false before anything is written, so the width set just before
    // survives.
    EXPECT_FALSE(EditTracksTogether(document, dialogs, {&track}));
    EXPECT_EQ(track.Width, 1);
}

}  // namespace
}  // namespace tb
