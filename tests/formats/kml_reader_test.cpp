/*
 * Drives the KML/KMZ reader through ImportFile and checks what lands in the document. Covers a
 * web-map export with nested folders, a line string with irregular tuples, a gx multi-track with
 * one bad time and a multi-geometry. It also covers KMZ entry choice, detection by content, one
 * error message per kind of bad file, archive size and entry-count limits, and files written by
 * gpsbabel and ogr2ogr from a known GPX. The fixture builds archives with minizip, either
 * compressed normally or from hand-deflated data whose headers state a chosen size. A failed
 * import must leave the document as it was.
 */
#include "formats/kml_reader.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cmath>

#include "formats/format_common.h"
#include "formats/import_dispatch.h"
#include "formats/xml_stream.h"
#include "model/conversions.h"
#include "recording_ui.h"
#include "storage/settings.h"
#include "test_support.h"

namespace tb {
namespace {

// What a web map maker exports: folders, styles, a planned line, a marker,
// and a recorded track with times.
const std::string kWebMap = R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2" xmlns:gx="http://www.google.com/kml/ext/2.2">
<Document><name>Day trip</name>
  <Style id="s"><LineStyle><color>ff0000ff</color></LineStyle></Style>
  <Folder><name>Plan</name>
    <Placemark><name>Summit</name><description><![CDATA[Lunch <b>here</b>]]></description>
      <styleUrl>#s</styleUrl><TimeStamp><when>2019-07-14T12:00:00+09:00</when></TimeStamp>
      <Point><coordinates>138.7274,35.3606,3776.4</coordinates></Point></Placemark>
    <Folder><Placemark><name>Way up</name>
      <LineString><tessellate>1</tessellate><coordinates>
        138.70,35.30,0 138.71,35.31,10
        138.72, 35.32 ,20
        bad,tuple 138.73,35.33
      </coordinates></LineString></Placemark></Folder>
    <Placemark><Point><coordinates>139,35</coordinates></Point></Placemark>
  </Folder>
  <Placemark><name>Walk</name><gx:MultiTrack><gx:Track>
    <when>2019-07-14T09:30:00+09:00</when><when>2019-07-14T00:30:10Z</when>
    <gx:coord>138.70 35.30 1000.4</gx:coord><gx:coord>138.701 35.301 1001.6</gx:coord>
  </gx:Track><gx:Track>
    <when>2019-07-14T00:31:00Z</when><when>not a time</when><when>2019-07-14T00:31:20Z</when>
    <gx:coord>138.702 35.302 1002</gx:coord><gx:coord>138.703 35.303 1003</gx:coord>
    <gx:coord>138.704 35.304 1004</gx:coord>
  </gx:Track></gx:MultiTrack></Placemark>
  <Placemark><name>Mixed</name><MultiGeometry>
    <Point><coordinates>139.5,35.5</coordinates></Point>
    <Polygon><outerBoundaryIs><LinearRing><coordinates>1,1 2,2 3,3 1,1</coordinates></LinearRing></outerBoundaryIs></Polygon>
  </MultiGeometry></Placemark>
</Document></kml>)";

class KmlReaderTest : public ::testing::Test {
  protected:
    // Time zone 9 turns the file's UTC times into local text nine hours later: 00:30:10Z reads as
    // 09:30:10.
    void SetUp() override { doc.DocumentProperty.TimeZone = 9; }
    std::string File(const std::string& name, const std::string& text) {
        std::string path = dir.File(name);
        test::WriteFileBytes(path, text);
        return path;
    }
    // An archive of (name, content) entries. declared: the size written into
    // the headers instead of the true one (0: the true one).
    std::string Zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries,
                    uLong declared = 0) {
        std::string path = dir.File(name);
        // APPEND_STATUS_CREATE starts a new archive at the path rather than adding to one.
        zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        EXPECT_NE(z, nullptr);
        for (const auto& [entry, content] : entries) {
            // With no declared size, minizip compresses the entry itself and writes the true
            // sizes.
            if (declared == 0) {
                EXPECT_EQ(zipOpenNewFileInZip(z, entry.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                              Z_DEFLATED, Z_DEFAULT_COMPRESSION),
                          ZIP_OK);
                EXPECT_EQ(zipWriteInFileInZip(z, content.data(), static_cast<unsigned>(content.size())),
                          ZIP_OK);
                EXPECT_EQ(zipCloseFileInZip(z), ZIP_OK);
                continue;
            }
            // raw deflate data with sizes of our choosing
            std::string raw(compressBound(content.size()) + 64, '\0');
            z_stream s{};
            // Negative window bits give raw deflate with no zlib header, which is the form zip
            // entries store.
            deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
            s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
            s.avail_in = static_cast<uInt>(content.size());
            s.next_out = reinterpret_cast<Bytef*>(raw.data());
            s.avail_out = static_cast<uInt>(raw.size());
            EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
            // Trims the buffer to the compressed bytes actually produced.
            raw.resize(s.total_out);
            deflateEnd(&s);
            // The header's CRC covers the uncompressed content, as the zip format requires.
            const uLong crc =
                crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
            // The final 1 opens the entry in raw mode, so minizip stores the bytes as given
            // instead of compressing them again.
            EXPECT_EQ(zipOpenNewFileInZip2(z, entry.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                           Z_DEFLATED, 9, 1),
                      ZIP_OK);
            EXPECT_EQ(zipWriteInFileInZip(z, raw.data(), static_cast<unsigned>(raw.size())), ZIP_OK);
            // Writes the chosen uncompressed size and the CRC into the headers; this is how an
            // entry can claim more or less than it holds.
            EXPECT_EQ(zipCloseFileInZipRaw(z, declared, crc), ZIP_OK);
        }
        EXPECT_EQ(zipClose(z, nullptr), ZIP_OK);
        return path;
    }
    // Returns the thrown message, or an empty string when ImportFile returns without throwing; a
    // false return is flagged by the inner EXPECT.
    std::string ImportError(const std::string& path) {
        try {
            EXPECT_TRUE(ImportFile(context, path));
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
    // Heights are rounded to whole metres: 3776.4 gives 3776 and 1001.6 gives 1002.
    void ExpectWebMap() {
        ASSERT_EQ(doc.Waypoints.Count(), 3);
        const TWaypoint& summit = doc.Waypoints[0];
        EXPECT_EQ(summit.Name, "Summit");
        EXPECT_EQ(summit.Description, "Lunch <b>here</b>");
        EXPECT_NEAR(summit.Latitude, 35.3606, 1e-12);
        EXPECT_NEAR(summit.Longitude, 138.7274, 1e-12);
        EXPECT_EQ(summit.Height, 3776.0);
        // The +09:00 offset and the fixture's time zone agree, so the local text keeps 12:00:00.
        EXPECT_EQ(FormatDateTimeText(summit.Time), "2019/07/14 12:00:00");
        // The unnamed marker is the second waypoint and gets a generated name carrying that place.
        // Coordinates without an altitude give height 0.
        EXPECT_EQ(doc.Waypoints[1].Name, "WP0002");  // a marker without a name
        EXPECT_EQ(doc.Waypoints[1].Height, 0.0);
        EXPECT_EQ(doc.Waypoints[2].Name, "Mixed");  // the polygon beside it is not read

        ASSERT_EQ(doc.Routes.Count(), 1);
        const TWaypointList& route = doc.Routes[0];
        EXPECT_EQ(route.Name, "Way up");
        ASSERT_EQ(route.Count(), 4);  // "1, 2" is one tuple; a bad tuple is dropped
        EXPECT_NEAR(route[2].Latitude, 35.32, 1e-12);
        EXPECT_EQ(route[2].Height, 20.0);
        EXPECT_NEAR(route[3].Longitude, 138.73, 1e-12);

        ASSERT_EQ(doc.Tracks.Count(), 1u);
        const TTrack& walk = doc.Tracks[0];
        EXPECT_EQ(walk.Name, "Walk");
        ASSERT_EQ(walk.Count(), 4u);  // both tracks of the multi-track, less the point with a bad time
        const char* times[] = {"2019/07/14 09:30:00", "2019/07/14 09:30:10", "2019/07/14 09:31:00",
                               "2019/07/14 09:31:20"};
        // The first time carries +09:00 and the rest Z, yet all read as the same local clock.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(FormatDateTimeText(walk[i].Time), times[i]) << i;
        EXPECT_NEAR(walk[3].Latitude, 35.304, 1e-12);
        EXPECT_EQ(walk[1].Height, 1002.0);
        // 09:30:00 to 09:31:20 is 80 seconds, from the first kept point to the last.
        EXPECT_EQ(walk.TrackStatistics.ElapsedTime, 80);
    }
    test::TempDir dir;
    test::RecordingUserInterface ui;
    TourDocument doc;
    AppSettings settings;
    FormatContext context{doc, settings, ui, false};
};

TEST_F(KmlReaderTest, WebMapExportBecomesWaypointsRoutesAndTracks) {
    EXPECT_EQ(ImportError(File("trip.KML", kWebMap)), "");
    ExpectWebMap();
}

// doc.kml is chosen over another KML entry stored before it, and the PNG entry is skipped. Without
// doc.kml, the first entry with a KML extension in any case is used, even in an archive named
// without an extension.
TEST_F(KmlReaderTest, KmzTakesDocKmlOrTheFirstKmlAndIsFoundByContent) {
    // doc.kml wins over a KML document before it
    const std::string other =
        "<kml><Placemark><name>Other</name><Point><coordinates>1,1</coordinates>"
        "</Point></Placemark></kml>";
    EXPECT_EQ(ImportError(Zip("a.kmz", {{"files/other.kml", other}, {"doc.kml", kWebMap}, {"i.png", "x"}})),
              "");
    ExpectWebMap();
    // no doc.kml: the first KML document, also without the extension
    TourDocument second;
    FormatContext c{second, settings, ui, false};
    ASSERT_TRUE(ImportFile(c, Zip("export", {{"images/a.png", "x"}, {"files/Route.KML", other}})));
    ASSERT_EQ(second.Waypoints.Count(), 1);
    EXPECT_EQ(second.Waypoints[0].Name, "Other");
    // a KML without extension, found by its root
    TourDocument third;
    FormatContext k{third, settings, ui, false};
    // A plain KML file with no extension is recognised by its root element.
    ASSERT_TRUE(ImportFile(k, File("download", kWebMap)));
    EXPECT_EQ(third.Tracks.Count(), 1u);
}

// Each bad file throws its own message and leaves the one waypoint already there untouched. The
// cases are a GPX root in a .kml, a KML with no placemarks, an archive without a KML entry, a
// broken archive and a missing path.
TEST_F(KmlReaderTest, BadFilesAreReportedAndLeaveTheTour) {
    doc.Waypoints.Add(std::make_unique<TWaypoint>());
    struct {
        std::string path;
        std::string message;
    } cases[] = {
        {File("gpx.kml", "<gpx/>"), kMessageNotKml},
        {File("empty.kml", "<kml><Document><Style/></Document></kml>"), kMessageKmlEmpty},
        {Zip("nokml.kmz", {{"a.txt", "x"}}), kMessageKmzNoKml},
        {File("notzip.kmz", "PK\x03\x04 broken"), kMessageKmzBroken},
        {dir.File("missing.kml"), kMessageFileNotFound},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImportError(c.path), c.message) << c.path;
        EXPECT_EQ(doc.Waypoints.Count(), 1) << c.path;
    }
    // not well-formed after a placemark: nothing of it stays
    EXPECT_NE(ImportError(File("cut.kml", kWebMap.substr(0, kWebMap.size() - 30))), "");
    EXPECT_EQ(doc.Waypoints.Count(), 1);
    EXPECT_EQ(doc.Routes.Count(), 0);
}

TEST_F(KmlReaderTest, ZipBombsEndWithAClearErrorBeforeInflating) {
    // a doc.kml that inflates past 1 GB: refused by its size before any of it is inflated
    const std::string start =
        "<kml><Placemark><name>X</name><Point><coordinates>1,1</coordinates></Point>"
        "</Placemark>";
    // A declared size of 1 GiB plus one byte, against about 1 MiB of real content.
    EXPECT_EQ(ImportError(Zip("bomb.kmz", {{"doc.kml", start + std::string(1 << 20, ' ') + "</kml>"}},
                              (1uL << 30) + 1)),
              kMessageKmzTooLarge);
    // a size in the header smaller than what is there: reading stops at it
    EXPECT_NE(ImportError(Zip("liar.kmz", {{"doc.kml", start + std::string(1 << 20, ' ') + "</kml>"}}, 100)),
              "");
    // thousands of entries
    std::vector<std::pair<std::string, std::string>> many;
    // 10001 empty entries placed ahead of doc.kml.
    for (int i = 0; i < 10001; ++i)
        many.push_back({"f" + std::to_string(i) + ".txt", ""});
    many.push_back({"doc.kml", kWebMap});
    EXPECT_EQ(ImportError(Zip("many.kmz", many)), kMessageKmzTooManyEntries);
    // None of the three archives added a waypoint.
    EXPECT_EQ(doc.Waypoints.Count(), 0);
}

// KML and KMZ written by other programs from one known GPX read back with its points.
class KmlPeers : public ::testing::Test {
  protected:
    // The known GPX: a waypoint at 250 m, a three-point route named Plan, and a track named Walk
    // of three points 10 s apart from 00:30:00Z. With time zone 9 these read as 09:30:00, 09:30:10
    // and 09:30:20.
    void SetUp() override {
        gpx = dir.File("known.gpx");
        test::WriteFileBytes(
            gpx,
            "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"35.6586\" lon=\"139.7454\"><ele>250</ele>"
            "<name>Tower</name></wpt><rte><name>Plan</name><rtept lat=\"35.65\" lon=\"139.74\"/><rtept "
            "lat=\"35.66\" lon=\"139.75\"/><rtept lat=\"35.67\" lon=\"139.76\"/></rte><trk><name>Walk</name>"
            "<trkseg><trkpt lat=\"35.651\" lon=\"139.741\"><ele>10</ele><time>2019-07-14T00:30:00Z</time>"
            "</trkpt><trkpt lat=\"35.652\" lon=\"139.742\"><ele>12</ele><time>2019-07-14T00:30:10Z</time>"
            "</trkpt><trkpt lat=\"35.653\" lon=\"139.743\"><ele>15</ele><time>2019-07-14T00:30:20Z</time>"
            "</trkpt></trkseg></trk></gpx>");
        doc.DocumentProperty.TimeZone = 9;
    }
    // A fresh interface and settings for each read, importing into the fixture's document.
    void Read(const std::string& path) {
        test::RecordingUserInterface ui;
        AppSettings settings;
        FormatContext context{doc, settings, ui, false};
        ASSERT_TRUE(ImportFile(context, path));
    }
    void ExpectWaypoint() {
        ASSERT_EQ(doc.Waypoints.Count(), 1);
        EXPECT_EQ(doc.Waypoints[0].Name, "Tower");
        EXPECT_NEAR(doc.Waypoints[0].Latitude, 35.6586, 1e-6);
        EXPECT_NEAR(doc.Waypoints[0].Longitude, 139.7454, 1e-6);
    }
    // A route of the track's or the planned route's positions.
    const TWaypointList* RouteLike(double firstLatitude) {
        for (int r = 0; r < doc.Routes.Count(); ++r)
            if (doc.Routes[r].Count() > 0 && std::abs(doc.Routes[r][0].Latitude - firstLatitude) < 1e-6)
                return &doc.Routes[r];
        return nullptr;
    }
    test::TempDir dir;
    std::string gpx;
    TourDocument doc;
};

// gpsbabel writes the track with its times (track=1) and without separate point markers
// (points=0).
TEST_F(KmlPeers, GpsbabelKmlWithItsTrack) {
    const std::string kml = dir.File("babel.kml");
    ASSERT_EQ(
        test::RunCommand("gpsbabel -i gpx -f '" + gpx + "' -o kml,track=1,points=0 -F '" + kml + "' 2>&1"),
        0);
    Read(kml);
    ExpectWaypoint();
    EXPECT_EQ(doc.Waypoints[0].Height, 250.0);
    ASSERT_EQ(doc.Tracks.Count(), 1u);
    const TTrack& t = doc.Tracks[0];
    EXPECT_EQ(t.Name, "Walk");
    ASSERT_EQ(t.Count(), 3u);
    const double heights[] = {10, 12, 15};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(t[i].Latitude, 35.651 + 0.001 * static_cast<double>(i), 1e-6) << i;
        EXPECT_NEAR(t[i].Longitude, 139.741 + 0.001 * static_cast<double>(i), 1e-6) << i;
        EXPECT_EQ(t[i].Height, heights[i]) << i;
        // Compared in milliseconds, so the times must match exactly and not just in their printed
        // text.
        EXPECT_EQ(DateTimeToMilliseconds(t[i].Time),
                  DateTimeToMilliseconds(EncodeDateTime(2019, 7, 14, 9, 30, 10 * static_cast<int>(i), 0)))
            << i;
    }
    const TWaypointList* plan = RouteLike(35.65);
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(plan->Count(), 3);
    EXPECT_NEAR((*plan)[2].Longitude, 139.76, 1e-6);
}

TEST_F(KmlPeers, Ogr2ogrKmlAndKmzWithTheirLayers) {
    for (const char* out : {"ogr.kml", "ogr.kmz"}) {
        SCOPED_TRACE(out);
        // The document is emptied before each output, so counts from the KML run do not carry into
        // the KMZ run.
        doc.Waypoints.Clear();
        doc.Routes.Clear();
        doc.Tracks.Clear();
        const std::string path = dir.File(out);
        // The KMZ is written with the LIBKML driver and the plain file with the KML driver.
        const std::string driver = std::string(out).ends_with(".kmz") ? "LIBKML" : "KML";
        ASSERT_EQ(test::RunCommand("ogr2ogr -f " + driver + " '" + path + "' '" + gpx +
                                   "' waypoints routes tracks 2>/dev/null"),
                  0);
        Read(path);
        ExpectWaypoint();
        const TWaypointList* plan = RouteLike(35.65);
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan->Count(), 3);
        // the track's line, without its times, comes as a planned line
        const TWaypointList* walk = RouteLike(35.651);
        ASSERT_NE(walk, nullptr);
        ASSERT_EQ(walk->Count(), 3);
        EXPECT_NEAR((*walk)[2].Latitude, 35.653, 1e-6);
        EXPECT_NEAR((*walk)[2].Longitude, 139.743, 1e-6);
    }
}

}  // namespace
}  // namespace tb
