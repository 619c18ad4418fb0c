// Files exchanged with the real gpsbabel.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "formats/gpx.h"
#include "formats/nmea_reader.h"
#include "formats/tcx_reader.h"
#include "model/conversions.h"
#include "recording_ui.h"
#include "test_support.h"

namespace tb {
namespace {

// Local time in the tour zone +9 on a fixed day, one second per step.
TDateTime At(int second) {
    return EncodeDateTime(2015, 5, 2, 8, 30, second, 0);
}

// A tour with two waypoints, a route of three points and a track of 50.
void FillTour(TourDocument& doc) {
    // The zone lets the GPX writer turn these local times into UTC.
    doc.DocumentProperty.TimeZone = 9;
    for (int i = 0; i < 2; ++i) {
        auto w = std::make_unique<TWaypoint>();
        w->Name = "W" + std::to_string(i);
        w->Latitude = 35.1234567 + i * 0.01;
        w->Longitude = 139.7654321 - i * 0.01;
        w->Time = At(i);
        doc.Waypoints.Add(std::move(w));
    }
    TWaypointList& r = doc.Routes.Add(doc.NewRoute());
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_unique<TWaypoint>();
        p->Name = "R" + std::to_string(i);
        p->Latitude = -33.8 - i * 0.0012345;
        p->Longitude = 151.2 + i * 0.0054321;
        // Route points carry names and times too, so their times are compared as well.
        p->Time = At(10 + i);
        r.Add(std::move(p));
    }
    TTrack& t = doc.Tracks.Add(doc.NewTrack());
    t.Name = "T";
    // Points one second and half a metre of height apart.
    for (int i = 0; i < 50; ++i)
        t.Add(TTrackPoint(35.6520566 + i * 1.3e-5, 139.761315 - i * 2.1e-5, 100 + i * 0.5, At(i)));
}

// The time text as the writer itself forms it for zone +9, which gpsbabel's copy must match
// character for character.
std::string GpxTime(TDateTime t) {
    return FormatGpxTime(t, 9);
}

TEST(GpsbabelPeer, ReadsOurGpxWithTheSameItems) {
    test::TempDir dir;
    TourDocument doc;
    FillTour(doc);
    test::RecordingUserInterface ui;
    TWaypointList waypoints(false);
    for (TWaypoint& w : doc.Waypoints)
        waypoints.AddReference(w);
    RouteSelection routes{&doc.Routes[0]};
    TrackSelection tracks{&doc.Tracks[0]};
    // Every write mode must give a file gpsbabel reads back with the same items.
    for (GpxWriteMode mode : {GpxWriteMode::gmExport, GpxWriteMode::gmActiveLog, GpxWriteMode::gmPlainText}) {
        std::string ours = dir.File("ours.gpx"), back = dir.File("back.gpx");
        ASSERT_TRUE(WriteGpxFile(doc, ours, &waypoints, ui, false, false, mode, &tracks, &routes));
        ASSERT_EQ(test::RunCommand("gpsbabel -i gpx -f '" + ours + "' -o gpx -F '" + back + "' 2>&1"), 0);
        pugi::xml_document d;
        ASSERT_TRUE(d.load_file(back.c_str()));
        auto gpx = d.child("gpx");
        // Each node is paired with the item at the same place; nodes beyond the expected count get
        // a null pointer, which the assertion in the loop below reports.
        std::vector<std::pair<pugi::xml_node, const TTrackPoint*>> pairs;
        int i = 0;
        for (auto w : gpx.children("wpt"))
            pairs.emplace_back(w, i < 2 ? &doc.Waypoints[i] : nullptr), ++i;
        EXPECT_EQ(i, 2);
        i = 0;
        for (auto p : gpx.child("rte").children("rtept"))
            pairs.emplace_back(p, i < 3 ? &doc.Routes[0][i] : nullptr), ++i;
        EXPECT_EQ(i, 3);
        i = 0;
        for (auto p : gpx.child("trk").child("trkseg").children("trkpt"))
            pairs.emplace_back(p, i < 50 ? &doc.Tracks[0][static_cast<size_t>(i)] : nullptr), ++i;
        EXPECT_EQ(i, 50);
        for (auto& [node, point] : pairs) {
            ASSERT_NE(point, nullptr);
            EXPECT_NEAR(node.attribute("lat").as_double(), point->Latitude, 1e-7);
            EXPECT_NEAR(node.attribute("lon").as_double(), point->Longitude, 1e-7);
            // Time text is compared exactly, so a shifted zone or a lost second shows.
            EXPECT_EQ(std::string(node.child("time").text().get()), GpxTime(point->Time));
        }
    }
}

// gpsbabel's NMEA and TCX files made from one GPX log.
class GpsbabelSource : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string gpx =
            "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>t</name><trkseg>";
        for (int i = 0; i < 20; ++i) {
            char buffer[256];
            // The alternating sign puts every second point south of the equator, so the hemisphere
            // letter of NMEA matters; points are 10 s apart from 23:30:00 UTC.
            double lat = (i % 2 ? -1 : 1) * (35.6520566 + i * 1.37e-4), lon = 139.761315 - i * 2.9e-4;
            std::snprintf(
                buffer, sizeof buffer,
                "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>2015-05-01T23:%02d:%02dZ</time>"
                "<fix>3d</fix></trkpt>",
                lat, lon, 30 + i * 1.5, 30 + i / 6, (i * 10) % 60);
            gpx += buffer;
            lats.push_back(lat);
            lons.push_back(lon);
            // The same instant as local time in zone +9: point 7 is 23:31:10 UTC, 08:31:10 local
            // on the next day.
            times.push_back(EncodeDateTime(2015, 5, 2, 8, 30 + i / 6, (i * 10) % 60, 0));
        }
        gpx += "</trkseg></trk></gpx>";
        source = dir.File("source.gpx");
        test::WriteFileBytes(source, gpx);
    }
    std::string Convert(const std::string& format, const std::string& name) {
        std::string out = dir.File(name);
        // EXPECT rather than ASSERT, because the helper returns a value; a failed conversion shows
        // when the file is read.
        EXPECT_EQ(
            test::RunCommand("gpsbabel -i gpx -f '" + source + "' -o " + format + " -F '" + out + "' 2>&1"),
            0);
        return out;
    }
    // Compares the count, positions within the tolerance of the format, and times as text to the
    // second.
    void Check(const TTrack& t, double tolerance) {
        ASSERT_EQ(t.Count(), lats.size());
        for (size_t i = 0; i < t.Count(); ++i) {
            EXPECT_NEAR(t[i].Latitude, lats[i], tolerance) << i;
            EXPECT_NEAR(t[i].Longitude, lons[i], tolerance) << i;
            EXPECT_EQ(FormatDateTimeText(t[i].Time), FormatDateTimeText(times[i])) << i;
        }
    }
    test::TempDir dir;
    std::string source;
    std::vector<double> lats, lons;
    std::vector<TDateTime> times;
};

TEST_F(GpsbabelSource, NmeaLogReadsWithItsPositionsAndTimes) {
    TourDocument doc;
    doc.DocumentProperty.TimeZone = 9;
    ImportNmeaFile(doc, Convert("nmea", "log.nmea"), true);
    ASSERT_EQ(doc.Tracks.Count(), 1u);
    // gpsbabel writes minutes with three decimals
    Check(doc.Tracks[0], 0.0005 / 60 + 1e-9);
    // its $GPGGA follows the $GPRMC of the same fix: matched by time, each point gets its own altitude
    for (size_t i = 0; i < doc.Tracks[0].Count(); ++i)
        EXPECT_NEAR(doc.Tracks[0][i].Height, 30.0 + 1.5 * static_cast<double>(i), 1e-9) << i;
}

TEST_F(GpsbabelSource, TcxActivityReadsWithItsPositionsAndTimes) {
    TourDocument doc;
    doc.DocumentProperty.TimeZone = 9;
    // course=0 asks gpsbabel for an activity file rather than a course.
    ReadTcxFile(doc, Convert("gtrnctr,course=0", "a.tcx"), 7, nullptr);
    ASSERT_EQ(doc.Tracks.Count(), 1u);
    Check(doc.Tracks[0], 1e-7);
    // Point 3's height is 30 + 3 × 1.5 = 34.5.
    EXPECT_NEAR(doc.Tracks[0][3].Height, 34.5, 1e-9);
}

}  // namespace
}  // namespace tb
