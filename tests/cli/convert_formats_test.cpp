// trailbook-cli convert into the PCX5, CSV, KML, KMZ and Shapefile formats.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace fs = std::filesystem;
using tb::test::ProgramDir;
using tb::test::ReadFileBytes;
using tb::test::RunCommand;
using tb::test::TempDir;
using tb::test::WriteFileBytes;

namespace {

// One waypoint, a route of two named points, and a three-point track 10 s apart that climbs 1 m
// per point; this gives the 20 s and the 2 m that the FIT test expects.
const char* kTour = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="35.6520567" lon="139.761315"><ele>150</ele><time>2015-03-01T12:34:56Z</time><name>東京タワー</name></wpt>
<rte><name>Lake tour</name><rtept lat="35" lon="139"><name>a</name></rtept><rtept lat="35.1" lon="139.1"><name>b</name></rtept></rte>
<trk><name>walk</name><trkseg>
<trkpt lat="35.5" lon="139.5"><ele>10</ele><time>2015-03-01T01:00:00Z</time></trkpt>
<trkpt lat="35.501" lon="139.5"><ele>11</ele><time>2015-03-01T01:00:10Z</time></trkpt>
<trkpt lat="35.502" lon="139.5"><ele>12</ele><time>2015-03-01T01:00:20Z</time></trkpt>
</trkseg></trk>
</gpx>
)";

class ConvertFormatsTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFileBytes(dir_.File("tour.gpx"), kTour); }
    int Convert(const std::string& args, std::string* out = nullptr) {
        // 2>&1 puts the error text into out, where the tests print it on failure.
        return RunCommand("'" + (ProgramDir() / "trailbook-cli").string() + "' convert " + args + " 2>&1",
                          out);
    }
    // Counts the matches of what, restarting one character past each match, so overlapping matches
    // are counted too.
    int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    TempDir dir_;
};

TEST_F(ConvertFormatsTest, Pcx5FilesRoundTrip) {
    std::string out;
    // The extension alone picks the PCX5 file kind: one file each for waypoints, routes and
    // tracks.
    for (const char* ext : {"wpt", "rte", "trk"}) {
        ASSERT_EQ(Convert(dir_.File("tour.gpx") + " -o " + dir_.File(std::string("t.") + ext), &out), 0)
            << out;
    }
    // Route records end in CRLF and carry the route number 00 before the name.
    EXPECT_NE(ReadFileBytes(dir_.File("t.rte")).find("R 00 Lake tour\r\n"), std::string::npos);
    // The three files read back together must give the original count of each kind.
    ASSERT_EQ(Convert(dir_.File("t.wpt") + " " + dir_.File("t.rte") + " " + dir_.File("t.trk") + " -o " +
                          dir_.File("back.gpx"),
                      &out),
              0)
        << out;
    const std::string back = ReadFileBytes(dir_.File("back.gpx"));
    EXPECT_EQ(Count(back, "<wpt "), 1);
    EXPECT_EQ(Count(back, "<rtept "), 2);
    EXPECT_EQ(Count(back, "<trkpt "), 3);
    EXPECT_NE(back.find("東京タワー"), std::string::npos);
    EXPECT_NE(back.find("[Lake tour]"),
              std::string::npos);  // the number in front is the file's, not the name's
    EXPECT_EQ(back.find("00 Lake tour"), std::string::npos);
    // The track read from t.trk carries a name containing t#1.
    EXPECT_NE(back.find("t#1"), std::string::npos);
}

TEST_F(ConvertFormatsTest, CsvKindsAndTheirDefault) {
    std::string out;
    // With no --kind, the CSV output holds the track.
    ASSERT_EQ(Convert(dir_.File("tour.gpx") + " -o " + dir_.File("a.csv"), &out), 0) << out;
    EXPECT_NE(ReadFileBytes(dir_.File("a.csv")).find("S,TRACK\r\n"), std::string::npos);
    ASSERT_EQ(Convert(dir_.File("tour.gpx") + " --kind waypoints -o " + dir_.File("w.csv"), &out), 0) << out;
    EXPECT_NE(ReadFileBytes(dir_.File("w.csv")).find("S,WAYPOINT\r\n"), std::string::npos);
    ASSERT_EQ(Convert(dir_.File("tour.gpx") + " --kind routes -o " + dir_.File("r.csv"), &out), 0) << out;
    EXPECT_NE(ReadFileBytes(dir_.File("r.csv")).find("S,ROUTE\r\n"), std::string::npos);
    // points is not a kind, so this is a usage error.
    EXPECT_EQ(Convert(dir_.File("tour.gpx") + " --kind points -o " + dir_.File("x.csv")), 2);

    // And back: the route file's points arrive as a route.
    ASSERT_EQ(Convert(dir_.File("r.csv") + " -o " + dir_.File("r.gpx"), &out), 0) << out;
    // A CSV written as routes reads back as a route, not as a track or as waypoints.
    EXPECT_EQ(Count(ReadFileBytes(dir_.File("r.gpx")), "<rtept "), 2);
}

TEST_F(ConvertFormatsTest, KmlKmzAndShapefiles) {
    std::string out;
    ASSERT_EQ(Convert(dir_.File("tour.gpx") + " -o " + dir_.File("t.kml"), &out), 0) << out;
    // ogrinfo reads the KML read-only (-ro), with all layers (-al) and summaries only (-so).
    ASSERT_EQ(RunCommand("ogrinfo -ro -al -so '" + dir_.File("t.kml") + "' 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("Layer name: Waypoints"), std::string::npos) << out;

    ASSERT_EQ(Convert(dir_.File("tour.gpx") + " -o " + dir_.File("t.kmz"), &out), 0) << out;
    // unzip -t only tests the archive, so this checks that the KMZ is a valid zip file.
    EXPECT_EQ(RunCommand("unzip -t '" + dir_.File("t.kmz") + "' 2>&1", &out), 0) << out;

    // The name with a space is quoted for the shell. Each kind goes into its own file set, with
    // _trk or _wpt appended to the stem.
    ASSERT_EQ(Convert(dir_.File("tour.gpx") + " -o '" + dir_.File("my walk.shp") + "'", &out), 0) << out;
    ASSERT_EQ(RunCommand("ogrinfo -ro -al '" + dir_.File("my walk_trk.shp") + "' 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("Feature Count: 1"), std::string::npos) << out;
    EXPECT_NE(out.find("name (String) = walk"), std::string::npos) << out;
    ASSERT_EQ(RunCommand("ogrinfo -ro -al '" + dir_.File("my walk_wpt.shp") + "' 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("name (String) = 東京タワー"), std::string::npos) << out;

    // Nothing of the kind asked for: a failure with the message.
    EXPECT_EQ(Convert(dir_.File("tour.gpx") + " --kind waypoints -o " + dir_.File("none.trk"), &out), 1);
    // A .trk file asked for waypoints has nothing to write, so the run fails with 1 and the
    // no-data message.
    EXPECT_NE(out.find("出力すべきデータがありません。"), std::string::npos) << out;
}

// FIT (from gpsbabel) shown by info with its statistics, then FIT to GeoJSON
// to GPX, and gpsbabel reading the GeoJSON: the points stay the same.
TEST_F(ConvertFormatsTest, FitAndGeoJsonThroughInfoAndConvert) {
    const std::string fit = dir_.File("activity.fit");
    // -t makes gpsbabel write only the track into the FIT file.
    ASSERT_EQ(
        RunCommand("gpsbabel -t -i gpx -f '" + dir_.File("tour.gpx") + "' -o garmin_fit -F '" + fit + "'"),
        0);
    std::string out;
    const std::string cli = "'" + (ProgramDir() / "trailbook-cli").string() + "'";
    // info on the FIT file must report one track, its three points and the track's statistics.
    ASSERT_EQ(RunCommand(cli + " info --time-zone 9 '" + fit + "' 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("tracks: 1"), std::string::npos) << out;
    EXPECT_NE(out.find("  points: 3"), std::string::npos) << out;
    // --time-zone 9 moves the first point from 01:00Z to 10:00.
    EXPECT_NE(out.find("  start: 2015/03/01 10:00:00"), std::string::npos) << out;
    EXPECT_NE(out.find("ElapsedTime: 20 s"), std::string::npos) << out;
    EXPECT_NE(out.find("TotalClimb: 2 m"), std::string::npos) << out;

    ASSERT_EQ(Convert(fit + " -o " + dir_.File("a.geojson"), &out), 0) << out;
    ASSERT_EQ(Convert(dir_.File("a.geojson") + " -o " + dir_.File("b.gpx"), &out), 0) << out;
    const std::string back = ReadFileBytes(dir_.File("b.gpx"));
    EXPECT_EQ(Count(back, "<trkpt "), 3);
    // Coordinates come back with seven decimals.
    EXPECT_NE(back.find("lat=\"35.5010000\""), std::string::npos) << back;
    EXPECT_NE(back.find("<time>2015-03-01T01:00:20Z</time>"), std::string::npos) << back;
    ASSERT_EQ(RunCommand("gpsbabel -i geojson -f '" + dir_.File("a.geojson") + "' -o gpx -F - 2>&1", &out),
              0);
    // gpsbabel's GPX output holds the three GeoJSON line points as route points.
    EXPECT_EQ(Count(out, "<rtept lat=\"35.50"), 3) << out;
}

}  // namespace
