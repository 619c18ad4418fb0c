/*
 * Runs gpx2shp on GPX files and reads the shapefiles it writes back with ogrinfo. One output
 * prefix yields up to three layers, _wpt, _rte and _trk, each as .shp, .shx, .dbf, .prj and .cpg
 * files, and only for the kinds the input holds. The tests check geometry types, attribute values
 * in UTF-8, coordinates in longitude-latitude order, and that failures exit non-zero with a
 * message and leave earlier output untouched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace fs = std::filesystem;
using tb::test::ProgramDir;
using tb::test::RunCommand;
using tb::test::TempDir;
using tb::test::WriteFileBytes;

namespace {

// Two waypoints, one two-point route and two tracks, the second with no times; the Japanese names
// test the UTF-8 attributes.
const char* kGpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="TrailBook" xmlns="http://www.topografix.com/GPX/1/1">
<metadata><name>tour</name><time>2015-03-01T00:00:00Z</time></metadata>
<wpt lat="35.6520567" lon="139.761315"><ele>123.9</ele><time>2015-03-01T12:34:56Z</time><name>東京タワー</name><desc>展望台</desc></wpt>
<wpt lat="35.5" lon="139.25"><ele>12</ele><name>B</name></wpt>
<rte><name>Lake tour</name><desc>around</desc>
<rtept lat="35" lon="139"><ele>10</ele><name>p1</name></rtept><rtept lat="35.1" lon="139.1"><ele>20</ele></rtept></rte>
<trk><name>歩き</name><desc>d</desc><trkseg>
<trkpt lat="35" lon="139"><ele>5</ele><time>2015-03-01T01:00:00Z</time></trkpt>
<trkpt lat="35.01" lon="139.01"><ele>6.5</ele><time>2015-03-01T01:00:10Z</time></trkpt></trkseg></trk>
<trk><name>second</name><trkseg><trkpt lat="36" lon="140"><ele>1</ele></trkpt><trkpt lat="36.1" lon="140.1"><ele>2</ele></trkpt></trkseg></trk>
</gpx>
)";

std::string Gpx2Shp() {
    return (ProgramDir() / "gpx2shp").string();
}

// The exit status is ignored; the text, errors included, is returned for searching.
std::string Ogr(const std::string& shp) {
    std::string out;
    RunCommand("ogrinfo -ro -al '" + shp + "' 2>&1", &out);
    return out;
}

TEST(Gpx2ShpTest, WritesThreeLayersThatOgrinfoReads) {
    TempDir dir;
    WriteFileBytes(dir.File("work.gpx"), kGpx);
    // The prefix holds a space and is passed in double quotes; every output file name starts with
    // it.
    const std::string prefix = dir.File("my walk");
    std::string err;
    ASSERT_EQ(RunCommand(Gpx2Shp() + " " + dir.File("work.gpx") + " -o \"" + prefix + "\" 2>&1", &err), 0)
        << err;

    for (const char* layer : {"_wpt", "_rte", "_trk"}) {
        for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
            EXPECT_TRUE(fs::exists(prefix + layer + ext)) << layer << ext;
        }
    }
    // The .cpg file holds just UTF-8, naming the text encoding of the .dbf.
    EXPECT_EQ(tb::test::ReadFileBytes(prefix + "_wpt.cpg"), "UTF-8");

    const std::string wpt = Ogr(prefix + "_wpt.shp");
    EXPECT_NE(wpt.find("Geometry: Point"), std::string::npos) << wpt;
    EXPECT_NE(wpt.find("Feature Count: 2"), std::string::npos);
    EXPECT_NE(wpt.find("name (String) = 東京タワー"), std::string::npos) << wpt;
    EXPECT_NE(wpt.find("desc (String) = 展望台"), std::string::npos);
    EXPECT_NE(wpt.find("time (String) = 2015-03-01T12:34:56Z"), std::string::npos);
    // ogrinfo prints points as longitude, then latitude.
    EXPECT_NE(wpt.find("POINT (139.761315 35.6520567)"), std::string::npos);
    EXPECT_NE(wpt.find("WGS 84"), std::string::npos);

    const std::string rte = Ogr(prefix + "_rte.shp");
    // Routes and tracks carry elevation as Z, so each point prints as longitude, latitude and
    // height.
    EXPECT_NE(rte.find("Geometry: 3D Line String"), std::string::npos) << rte;
    EXPECT_NE(rte.find("Feature Count: 1"), std::string::npos);
    EXPECT_NE(rte.find("name (String) = Lake tour"), std::string::npos);
    EXPECT_NE(rte.find("LINESTRING Z (139 35 10,139.1 35.1 20)"), std::string::npos);

    const std::string trk = Ogr(prefix + "_trk.shp");
    EXPECT_NE(trk.find("Geometry: 3D Line String"), std::string::npos) << trk;
    // Each track is one feature, the untimed one included.
    EXPECT_NE(trk.find("Feature Count: 2"), std::string::npos);
    EXPECT_NE(trk.find("name (String) = 歩き"), std::string::npos);
    // The timed track's time attribute matches the time of its first point.
    EXPECT_NE(trk.find("time (String) = 2015-03-01T01:00:00Z"), std::string::npos);
    EXPECT_NE(trk.find("LINESTRING Z (139 35 5,139.01 35.01 6.5)"), std::string::npos);

    // No temporary files stay behind.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        // Temporary files named gpx2shp-... must not be left in the output folder.
        EXPECT_EQ(entry.path().filename().string().find("gpx2shp-"), std::string::npos) << entry.path();
    }
}

TEST(Gpx2ShpTest, KindsMissingFromTheFileAreNotWritten) {
    TempDir dir;
    // A file with a single waypoint, so the route and track layers get no files.
    WriteFileBytes(dir.File("w.gpx"),
                   "<gpx version=\"1.1\"><wpt lat=\"1\" lon=\"2\"><name>only</name></wpt></gpx>");
    ASSERT_EQ(RunCommand(Gpx2Shp() + " " + dir.File("w.gpx") + " -o \"" + dir.File("p") + "\""), 0);
    EXPECT_TRUE(fs::exists(dir.File("p_wpt.shp")));
    EXPECT_FALSE(fs::exists(dir.File("p_rte.shp")));
    EXPECT_FALSE(fs::exists(dir.File("p_trk.shp")));
}

TEST(Gpx2ShpTest, FailuresExitNonZeroWithAMessageAndWriteNothing) {
    TempDir dir;
    // bad.gpx leaves <wpt> unclosed and other.xml is KML. The old p_trk.shp must survive every
    // failure.
    WriteFileBytes(dir.File("bad.gpx"), "<gpx><wpt lat=\"1\" lon=\"2\"></gpx>");
    WriteFileBytes(dir.File("other.xml"), "<kml><Placemark/></kml>");
    WriteFileBytes(dir.File("ok.gpx"), kGpx);
    WriteFileBytes(dir.File("p_trk.shp"), "earlier");
    struct Case {
        std::string args;
        int code;
    } cases[] = {
        {dir.File("missing.gpx") + " -o \"" + dir.File("p") + "\"", 1},
        {dir.File("bad.gpx") + " -o \"" + dir.File("p") + "\"", 1},
        {dir.File("other.xml") + " -o \"" + dir.File("p") + "\"", 1},
        {dir.File("ok.gpx") + " -o \"" + dir.File("no/such/folder/p") + "\"", 1},
        {dir.File("ok.gpx"), 2},
        {"-o \"" + dir.File("p") + "\"", 2},
    };
    // Unreadable, malformed or non-GPX input and a missing output folder exit with 1; a missing -o
    // or a missing input exits with 2. Every failure prints something.
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(RunCommand(Gpx2Shp() + " " + c.args + " 2>&1", &out), c.code) << c.args;
        EXPECT_FALSE(out.empty()) << c.args;
    }
    // No case writes any layer, and the earlier p_trk.shp is neither overwritten nor removed.
    EXPECT_FALSE(fs::exists(dir.File("p_wpt.shp")));
    EXPECT_EQ(tb::test::ReadFileBytes(dir.File("p_trk.shp")), "earlier");
}

}  // namespace
