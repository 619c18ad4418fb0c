/*
 * Tests the waypoint value type, its lists and the linking of section waypoints into tracks.
 * Copying a waypoint gives it a new identity and default segment values, while assigning keeps the
 * target's own identity and segment values. Owning and non-owning lists differ in what they accept
 * and free. Sorting, the near-point search, list copying and bounding boxes are checked with small
 * hand-made lists. Linking picks each section waypoint's nearest track point by time and clears
 * stale links, and a later statistics pass fills the linked waypoint's PointStatistics.
 */
#include "model/waypoint.h"

#include <gtest/gtest.h>

#include <set>

#include "tour_fixtures.h"

namespace tb {
namespace {

using test::At;
using test::MakeTrack;
using test::MakeWaypoint;
using test::Names;

// Every field is set away from its default so that a field dropped by copy or assignment shows as
// a mismatch; Distance, HeartRate and Cadence are set too so the tests can show which operation
// keeps them.
TWaypoint FilledWaypoint() {
    TWaypoint w;
    w.Latitude = 35.5;
    w.Longitude = 139.7;
    w.Height = 12.0;
    w.Time = At(9, 0);
    w.Speed = 4.5f;
    w.Distance = 120.0f;
    w.HeartRate = 90;
    w.Cadence = 70;
    w.Waypoint = WaypointLink{12345};
    w.Name = "峠";
    w.Image = "a.jpg";
    w.Url = "http://example.org/";
    w.Description = "a\r\nb";
    w.ImageSrc = "/photos/a.jpg";
    w.Thumbnail = Bitmap24(2, 1);
    w.Thumbnail->Pixels[0] = 7;
    w.Rotation = 2;
    w.Section = true;
    w.PointStatistics = TPointStatistics{1.0, 2.0, 3.0, 4};
    w.Keywords = "k";
    w.Color = 0x123456;
    w.Opacity = 0.5;
    w.ImageLink = true;
    w.ImageWidth = 280;
    w.ImageHeight = 210;
    w.Checked = false;
    w.Icon = 9;
    return w;
}

// Leaves out Id, Distance, HeartRate and Cadence, the fields copy and assignment treat
// differently; each test checks those itself.
void ExpectSameWaypointValues(const TWaypoint& a, const TWaypoint& b) {
    EXPECT_EQ(a.Latitude, b.Latitude);
    EXPECT_EQ(a.Longitude, b.Longitude);
    EXPECT_EQ(a.Height, b.Height);
    EXPECT_EQ(a.Time, b.Time);
    EXPECT_EQ(a.Speed, b.Speed);
    EXPECT_EQ(a.Waypoint, b.Waypoint);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Image, b.Image);
    EXPECT_EQ(a.Url, b.Url);
    EXPECT_EQ(a.Description, b.Description);
    EXPECT_EQ(a.ImageSrc, b.ImageSrc);
    EXPECT_EQ(a.Thumbnail, b.Thumbnail);
    EXPECT_EQ(a.Rotation, b.Rotation);
    EXPECT_EQ(a.Section, b.Section);
    EXPECT_EQ(a.PointStatistics, b.PointStatistics);
    EXPECT_EQ(a.Keywords, b.Keywords);
    EXPECT_EQ(a.Color, b.Color);
    EXPECT_EQ(a.Opacity, b.Opacity);
    EXPECT_EQ(a.ImageLink, b.ImageLink);
    EXPECT_EQ(a.ImageWidth, b.ImageWidth);
    EXPECT_EQ(a.ImageHeight, b.ImageHeight);
    EXPECT_EQ(a.Checked, b.Checked);
    EXPECT_EQ(a.Icon, b.Icon);
}

// The copy takes every compared value but gets a new Id, Distance 0 and HeartRate and Cadence -1,
// whatever the source held.
TEST(WaypointTest, CopyIsANewWaypointWithoutTheSegmentValues) {
    const TWaypoint source = FilledWaypoint();
    const TWaypoint copy(source);
    ExpectSameWaypointValues(copy, source);
    EXPECT_NE(copy.Id(), source.Id());
    EXPECT_EQ(copy.Distance, 0.0f);
    EXPECT_EQ(copy.HeartRate, -1);
    EXPECT_EQ(copy.Cadence, -1);
    // The thumbnail is the copy's own.
    EXPECT_NE(copy.Thumbnail->Pixels.data(), source.Thumbnail->Pixels.data());
}

// After assignment the target holds the source's values but keeps its own Id and its 5.0, 60 and
// 30 segment values.
TEST(WaypointTest, AssignmentKeepsTheTargetsIdentityAndSegmentValues) {
    const TWaypoint source = FilledWaypoint();
    TWaypoint target;
    target.Distance = 5.0f;
    target.HeartRate = 60;
    target.Cadence = 30;
    const std::uint32_t id = target.Id();
    target = source;
    ExpectSameWaypointValues(target, source);
    EXPECT_EQ(target.Id(), id);
    EXPECT_EQ(target.Distance, 5.0f);
    EXPECT_EQ(target.HeartRate, 60);
    EXPECT_EQ(target.Cadence, 30);
}

// Segment values come over from the point too; waypoint-only fields keep their defaults: empty
// name, opacity 1.0, checked.
TEST(WaypointTest, WaypointFromTrackPointTakesEveryPointField) {
    TTrackPoint point(36.0, 137.0, 800.0, At(10, 0));
    point.Distance = 33.0f;
    point.Speed = 3.0f;
    point.HeartRate = 120;
    point.Cadence = 80;
    const TWaypoint w(point);
    EXPECT_EQ(w.Latitude, 36.0);
    EXPECT_EQ(w.Height, 800.0);
    EXPECT_EQ(w.Time, At(10, 0));
    EXPECT_EQ(w.Distance, 33.0f);
    EXPECT_EQ(w.HeartRate, 120);
    EXPECT_EQ(w.Cadence, 80);
    EXPECT_TRUE(w.Name.empty());
    EXPECT_EQ(w.Opacity, 1.0);
    EXPECT_TRUE(w.Checked);
}

// Two letters then four digits: 10000 gives AB0000 (10000 / 10000 = 1 selects B), 260000 gives
// BA0000, and 6760000 = 26 * 26 * 10000 wraps back to AA0000.
TEST(WaypointTest, AutomaticNames) {
    const struct {
        std::uint64_t n;
        const char* name;
    } cases[] = {
        {1, "AA0001"},       {2, "AA0002"},       {9999, "AA9999"},
        {10000, "AB0000"},   {260000, "BA0000"},  {6759999, "ZZ9999"},
        {6760000, "AA0000"}, {6760001, "AA0001"}, {13520000, "AA0000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutomaticName(c.n), c.name) << c.n;

    // The process-wide counter: consecutive names, each one new.
    const std::string first = NextAutomaticName();
    // The counter is shared by the whole process and earlier calls may have moved it, so only two
    // consecutive names are compared.
    const std::string second = NextAutomaticName();
    // substr(2) takes the four digits; the modulo covers 9999 rolling over to 0000 when the
    // letters advance.
    EXPECT_EQ(std::stoi(second.substr(2)), (std::stoi(first.substr(2)) + 1) % 10000);
}

TEST(WaypointListTest, OwningAndNonOwningLists) {
    TWaypointList owner;
    TWaypoint& a = owner.Add(MakeWaypoint("a"));
    owner.Add(MakeWaypoint("b"));
    {
        // false makes a non-owning list: it holds references to waypoints another list owns.
        TWaypointList selection(false);
        selection.AddReference(a);
        selection.AddReference(owner[1]);
        selection.Delete(0);  // frees nothing
        // A non-owning list rejects Add with logic_error, since a new waypoint put there would
        // have no owner.
        EXPECT_THROW(selection.Add(MakeWaypoint("x")), std::logic_error);
    }  // destroying the selection frees nothing either
    EXPECT_EQ(Names(owner), "a b");
    // The reverse holds: an owning list rejects AddReference with logic_error.
    EXPECT_THROW(owner.AddReference(a), std::logic_error);
    // Index 3 lies past the end of a two-item list; the throw leaves the count at 2.
    EXPECT_THROW(owner.Insert(3, MakeWaypoint("c")), std::out_of_range);
    EXPECT_EQ(owner.Count(), 2);

    // A moved list takes over the items and their freeing; the target's old items go.
    TWaypointList target;
    target.Add(MakeWaypoint("old"));
    // Move assignment frees the target's "old" waypoint, takes owner's two and leaves owner empty.
    target = std::move(owner);
    EXPECT_TRUE(owner.Empty());
    TWaypointList moved(std::move(target));
    EXPECT_EQ(Names(moved), "a b");
    EXPECT_TRUE(moved.OwnsItems());
}

// Case is ignored, so "abc" and "ABC" compare equal and may come in either order; the set compares
// them without fixing one.
TEST(WaypointListTest, SortByNameIgnoresLetterCase) {
    TWaypointList list;
    for (const char* name : {"b", "ABC", "a", "abc", "B1"})
        list.Add(MakeWaypoint(name));
    SortWaypointsByName(list);
    EXPECT_EQ(list[0].Name, "a");
    EXPECT_EQ((std::set<std::string>{list[1].Name, list[2].Name}), (std::set<std::string>{"abc", "ABC"}));
    EXPECT_EQ(list[3].Name, "b");
    EXPECT_EQ(list[4].Name, "B1");
}

// Times 8:00, 11:59 and 12:00 give early, noon, late.
TEST(WaypointListTest, SortByTimeAndRoutesByName) {
    TWaypointList list;
    list.Add(MakeWaypoint("late", 35, 136, At(12, 0)));
    list.Add(MakeWaypoint("early", 35, 136, At(8, 0)));
    list.Add(MakeWaypoint("noon", 35, 136, At(11, 59)));
    SortWaypointsByTime(list);
    EXPECT_EQ(Names(list), "early noon late");

    TRouteList routes;
    for (const char* name : {"Zeta", "alpha", "Beta"})
        routes.Add(std::make_unique<TWaypointList>()).Name = name;
    // Route names are also compared ignoring case: alpha comes before Beta and Zeta.
    SortRoutesByName(routes);
    EXPECT_EQ(routes[0].Name, "alpha");
    EXPECT_EQ(routes[1].Name, "Beta");
    EXPECT_EQ(routes[2].Name, "Zeta");
}

// Two waypoints share the spot; the search returns the first, index 1.
TEST(WaypointListTest, FindWaypointNearNeedsLessThanOneMetre) {
    TWaypointList list;
    list.Add(MakeWaypoint("far", 36.0, 136.0));
    list.Add(MakeWaypoint("here", 35.0, 136.0));
    list.Add(MakeWaypoint("also here", 35.0, 136.0));
    TSpherical p;
    p.Latitude = 35.0 + 0.5 / 111000.0;  // about half a metre north
    p.Longitude = 136.0;
    p.Height = 0.0;
    EXPECT_EQ(FindWaypointNear(list, p), 1);
    p.Latitude = 35.0 + 2.0 / 111000.0;
    // Two metres north is outside the one-metre limit, so no index is found.
    EXPECT_EQ(FindWaypointNear(list, p), -1);
    EXPECT_EQ(FindWaypointNear(TWaypointList(), p), -1);
}

// The destination's old content is replaced by new waypoints with their own Ids.
TEST(WaypointListTest, CopyWaypointListMakesIndependentCopies) {
    TWaypointList source;
    source.Add(MakeWaypoint("a"));
    source.Add(MakeWaypoint("b"));
    TWaypointList destination;
    destination.Add(MakeWaypoint("old"));
    CopyWaypointList(destination, source);
    EXPECT_EQ(Names(destination), "a b");
    EXPECT_NE(destination[0].Id(), source[0].Id());

    // A selection of the destination's own items as the source.
    TWaypointList selection(false);
    selection.AddReference(destination[1]);
    // The source only refers to the destination's own "b", and the result is still a copy of "b"
    // alone.
    CopyWaypointList(destination, selection);
    EXPECT_EQ(Names(destination), "b");
}

TEST(WaypointListTest, BoundingBoxesOfListsAndRoutes) {
    TWaypointList list;
    // An empty list gives the inverted box {90, 180, -90, -180}, which any real point narrows.
    EXPECT_EQ(WaypointListBoundingBox(list), (TBoundingBox{90, 180, -90, -180}));
    list.Add(MakeWaypoint("a", 35.0, 139.0));
    list.Add(MakeWaypoint("b", 34.0, 140.0));
    // From (35, 139) and (34, 140) the box is minima 34, 139 and maxima 35, 140.
    EXPECT_EQ(WaypointListBoundingBox(list), (TBoundingBox{34.0, 139.0, 35.0, 140.0}));

    TRouteList routes;
    routes.Add(std::make_unique<TWaypointList>());  // an empty route widens nothing
    routes.Add(std::make_unique<TWaypointList>()).Add(MakeWaypoint("c", -10.0, 20.0));
    // The empty route adds nothing, so the single point at (-10, 20) is the whole box.
    EXPECT_EQ(RouteListBoundingBox(routes), (TBoundingBox{-10.0, 20.0, -10.0, 20.0}));
}

// Section linking: the waypoint's time picks the nearest track point.
TEST(SectionLinkTest, LaterWaypointWinsTheSamePoint) {
    // Five points one minute apart, from 9:00 to 9:04.
    auto track = MakeTrack("t", At(9, 0), 5);  // points at 9:00 ... 9:04
    TWaypointList waypoints;
    TWaypoint& first = waypoints.Add(MakeWaypoint("first", 35, 136, At(9, 1, 10)));
    TWaypoint& plain = waypoints.Add(MakeWaypoint("plain", 35, 136, At(9, 3)));
    TWaypoint& second = waypoints.Add(MakeWaypoint("second", 35, 136, At(9, 0, 50)));
    TWaypoint& outside = waypoints.Add(MakeWaypoint("outside", 35, 136, At(10, 0)));
    first.Section = second.Section = outside.Section = true;
    (*track)[4].Waypoint = WaypointLink{999999};  // an old link is cleared

    // "first" (9:01:10) and "second" (9:00:50) are both nearest to 9:01, index 1; "second" comes
    // later in the list and takes the point. "plain" is no section waypoint, and "outside" at
    // 10:00 is past the track's end.
    LinkSectionWaypoints(waypoints, *track);
    EXPECT_EQ((*track)[1].Waypoint, second.Link());
    for (std::size_t i : {0u, 2u, 3u, 4u})
        EXPECT_TRUE((*track)[i].Waypoint.empty()) << i;
    (void)plain;
}

// The tracks cover 9:00 to 9:09, 9:05 to 9:14 and 18:00 to 18:09, so only the first two hold 9:07.
TEST(SectionLinkTest, AllTracksLinkEveryTrackThatHoldsTheTime) {
    TTrackList tracks;
    tracks.Add(MakeTrack("morning", At(9, 0), 10));
    tracks.Add(MakeTrack("also morning", At(9, 5), 10));
    tracks.Add(MakeTrack("evening", At(18, 0), 10));
    tracks[2][3].Waypoint = WaypointLink{999999};
    TWaypointList waypoints;
    TWaypoint& w = waypoints.Add(MakeWaypoint("s", 35, 136, At(9, 7)));
    w.Section = true;

    LinkSectionWaypoints(waypoints, tracks);
    // Index 7 of the first track and index 2 of the second are both 9:07; the evening track's old
    // link at index 3 is cleared.
    EXPECT_EQ(tracks[0][7].Waypoint, w.Link());
    EXPECT_EQ(tracks[1][2].Waypoint, w.Link());
    for (const TTrackPoint& p : tracks[2].Points)
        EXPECT_TRUE(p.Waypoint.empty());

    // The next statistics pass fills the waypoint's point statistics.
    ComputeTrackStatistics(tracks[0], TPreference());
    EXPECT_GT(w.PointStatistics.HorizontalDistance, 0.0);
    // Moving time is counted from 9:00 to the linked point at 9:07.
    EXPECT_EQ(w.PointStatistics.MovingTime, 7 * 60);
}

}  // namespace
}  // namespace tb
