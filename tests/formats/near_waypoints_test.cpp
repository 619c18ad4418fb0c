#include "formats/near_waypoints.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "formats/gpx.h"
#include "model/tour_document.h"
#include "model/waypoint.h"
#include "test_support.h"

using namespace tb;

namespace {

// The grid must answer exactly as the plain search over the list does, also
// where a degree of longitude is short (near the poles) and at the ends of
// the longitude range.
TEST(NearWaypointIndexTest, AgreesWithTheListSearch) {
    std::mt19937 random(7);
    for (double centreLat : {0.0, 35.6, -60.0, 89.99995, -89.9999}) {
        for (double centreLon : {0.0, 139.7, -179.99999, 179.99999}) {
            SCOPED_TRACE(std::to_string(centreLat) + " " + std::to_string(centreLon));
            std::uniform_real_distribution<double> dLat(-3e-5, 3e-5), dLon(-6e-5, 6e-5);
            auto point = [&] {
                TSpherical p;
                p.Latitude = std::clamp(centreLat + dLat(random), -90.0, 90.0);
                p.Longitude = std::clamp(centreLon + dLon(random), -180.0, 180.0);
                return p;
            };
            TWaypointList list;
            NearWaypointIndex index;
            int near = 0;
            for (int i = 0; i < 400; ++i) {
                const TSpherical p = point();
                const bool expected = FindWaypointNear(list, p) >= 0;
                ASSERT_EQ(index.HasNear(p), expected) << i;
                near += expected;
                if (!expected) {
                    auto w = std::make_unique<TWaypoint>();
                    static_cast<TSpherical&>(*w) = p;
                    index.Add(list.Add(std::move(w)));
                }
            }
            EXPECT_GT(near, 0);  // the case is not trivial
        }
    }
}

// Tens of thousands of waypoints read in well under a second, not in seconds.
// The time of such a file is measured by hand, never asserted: 40,000 waypoints read in
// about 0.1 s with the index, 6 s with the list search.
TEST(NearWaypointIndexTest, LargeGpxFilesKeepEveryWaypointFartherThanOneMetre) {
    test::TempDir dir;
    std::string text = "<?xml version=\"1.0\"?><gpx version=\"1.1\">";
    for (int i = 0; i < 40000; ++i)
        text += "<wpt lat=\"" + std::to_string(35.0 + (i % 200) * 1e-4) + "\" lon=\"" +
                std::to_string(139.0 + (i / 200) * 1e-4) + "\"><name>w</name></wpt>";
    text += "<wpt lat=\"35.0000001\" lon=\"139.0\"><name>within 1 m of the first</name></wpt></gpx>";
    test::WriteFileBytes(dir.File("many.gpx"), text);
    TourDocument document;
    ReadGpxFile(document, dir.File("many.gpx"), {});
    EXPECT_EQ(document.Waypoints.Count(), 40000);
}

}  // namespace
