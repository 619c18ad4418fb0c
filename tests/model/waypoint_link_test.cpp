// Track points link to section waypoints; whatever happens to the waypoints,
// a link never leads to freed memory (run these under AddressSanitizer too).
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "model/tour_commands.h"
#include "tour_fixtures.h"

namespace tb {
namespace {

using test::At;
using test::MakeTrack;
using test::MakeWaypoint;

// A tour with one 10-point track (9:00 ... 9:09) and a section waypoint at
// 9:05 linked into it.
struct LinkedTour {
    TourDocument document;
    TWaypoint* section = nullptr;

    LinkedTour() {
        document.Tracks.Add(MakeTrack("t", At(9, 0), 10));
        document.Waypoints.Add(MakeWaypoint("before"));
        section = &document.Waypoints.Add(MakeWaypoint("section", 35, 136, At(9, 5)));
        section->Section = true;
        LinkSectionWaypoints(document);
    }
    TTrackPoint& LinkedPoint() { return document.Tracks[0][5]; }
};

TEST(WaypointLinkTest, ResolvesWhileTheWaypointLives) {
    LinkedTour tour;
    EXPECT_EQ(ResolveWaypointLink(tour.LinkedPoint().Waypoint), tour.section);
    EXPECT_EQ(ResolveWaypointLink(WaypointLink{}), nullptr);
}

// Every way a waypoint can disappear leaves links that resolve to nothing,
// and the statistics pass over such links is harmless.
TEST(WaypointLinkTest, NoDanglingLinkWhenTheWaypointGoes) {
    const std::vector<std::pair<const char*, void (*)(TourDocument&)>> removals = {
        {"delete", [](TourDocument& d) { DeleteWaypoints(d, {1}); }},
        {"cut", [](TourDocument& d) { CutWaypoints(d, {1}); }},
        {"clear", [](TourDocument& d) { d.ClearWaypoints(); }},
        {"new tour", [](TourDocument& d) { d.ClearTour(); }},
        {"copy list over it",
         [](TourDocument& d) {
             TWaypointList other;
             other.Add(MakeWaypoint("other"));
             CopyWaypointList(d.Waypoints, other);
         }},
        {"extract and free", [](TourDocument& d) { d.Waypoints.Extract(1).reset(); }},
    };
    for (const auto& [name, remove] : removals) {
        SCOPED_TRACE(name);
        LinkedTour tour;
        TTrack copy;
        copy.Assign(tour.document.Tracks[0]);
        remove(tour.document);
        EXPECT_EQ(ResolveWaypointLink(copy[5].Waypoint), nullptr);
        ComputeTrackStatistics(copy, TPreference());
        if (!tour.document.Tracks.Empty()) {
            EXPECT_EQ(ResolveWaypointLink(tour.LinkedPoint().Waypoint), nullptr);
            tour.document.ChangePreferences(TPreference());
        }
    }
}

TEST(WaypointLinkTest, PastedCopiesAreNotLinkedUntilTheNextLinkingPass) {
    LinkedTour tour;
    CutWaypoints(tour.document, {1});
    ASSERT_EQ(PasteWaypointsAtEnd(tour.document), 1);
    TWaypoint& pasted = tour.document.Waypoints[1];
    EXPECT_EQ(ResolveWaypointLink(tour.LinkedPoint().Waypoint), nullptr);

    LinkSectionWaypoints(tour.document);
    EXPECT_EQ(ResolveWaypointLink(tour.LinkedPoint().Waypoint), &pasted);
    tour.document.ChangePreferences(TPreference());
    EXPECT_EQ(pasted.PointStatistics.MovingTime, 5 * 60);
}

TEST(WaypointLinkTest, CopiedTrackPointsLinkTheSameWaypoint) {
    LinkedTour tour;
    TTrackList copies;
    CopyTrackList(copies, tour.document.Tracks);
    EXPECT_EQ(ResolveWaypointLink(copies[0][5].Waypoint), tour.section);
    // A copied waypoint is another waypoint: the track still names the original.
    TWaypoint duplicate(*tour.section);
    EXPECT_NE(duplicate.Link(), tour.LinkedPoint().Waypoint);
}

TEST(WaypointLinkTest, MovedWaypointKeepsItsLinks) {
    std::vector<TWaypoint> waypoints(1);
    const WaypointLink link = waypoints[0].Link();
    for (int i = 0; i < 100; ++i)
        waypoints.emplace_back();  // reallocates, moving the first
    EXPECT_EQ(ResolveWaypointLink(link), &waypoints[0]);

    TWaypoint taken(std::move(waypoints[0]));
    EXPECT_EQ(ResolveWaypointLink(link), &taken);
    // The moved-from object is still a valid waypoint of its own.
    EXPECT_NE(waypoints[0].Id(), 0u);
    EXPECT_EQ(ResolveWaypointLink(waypoints[0].Link()), &waypoints[0]);
    waypoints.clear();
    EXPECT_EQ(ResolveWaypointLink(link), &taken);
}

TEST(WaypointLinkTest, IdsAreUniqueAmongLivingWaypoints) {
    std::vector<std::unique_ptr<TWaypoint>> waypoints;
    std::set<std::uint32_t> ids;
    for (int i = 0; i < 1000; ++i) {
        waypoints.push_back(std::make_unique<TWaypoint>());
        EXPECT_TRUE(ids.insert(waypoints.back()->Id()).second);
        EXPECT_NE(waypoints.back()->Id(), 0u);
    }
}

}  // namespace
}  // namespace tb
