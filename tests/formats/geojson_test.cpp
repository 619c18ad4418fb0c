// GeoJSON written and read here, and exchanged with GDAL's ogrinfo and gpsbabel.
#include "formats/geojson.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <regex>
#include <sstream>

#include "formats/format_common.h"
#include "formats/gpx.h"
#include "formats/input_limits.h"
#include "model/conversions.h"
#include "model/tour_document.h"
#include "recording_ui.h"
#include "storage/settings.h"
#include "test_support.h"

namespace tb {
namespace {

// Local wall-clock time on a fixed day, one second per step; with the tour zone of +9 the writer
// shows At(0) as 23:30 UTC of the day before.
TDateTime At(int second) {
    return EncodeDateTime(2015, 5, 2, 8, 30, second, 0);
}

// Two waypoints, a route of three points and a track of 40 (with heart rates).
void FillTour(TourDocument& doc) {
    // The writer turns local times into UTC by this zone, and the reader needs the same zone to
    // give them back unchanged.
    doc.DocumentProperty.TimeZone = 9;
    // A quote and non-ASCII text in a name, and CR LF in a description, must survive JSON escaping
    // both ways.
    const char* names[] = {"山頂 \"A\"", "W2"};
    for (int i = 0; i < 2; ++i) {
        auto w = std::make_unique<TWaypoint>();
        w->Name = names[i];
        w->Description = i == 0 ? "一行目\r\n二行目" : "";
        w->Latitude = 35.1234567 + i * 0.01;
        w->Longitude = 139.7654321 - i * 0.01;
        w->Height = 1200 + i;
        w->Time = At(i);
        doc.Waypoints.Add(std::move(w));
    }
    TWaypointList& r = doc.Routes.Add(doc.NewRoute());
    r.Name = "計画";
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_unique<TWaypoint>();
        p->Latitude = -33.8 - i * 0.0012345;
        p->Longitude = 151.2 + i * 0.0054321;
        r.Add(std::move(p));
    }
    TTrack& t = doc.Tracks.Add(doc.NewTrack());
    t.Name = "T";
    for (int i = 0; i < 40; ++i) {
        // Points follow 5 s apart, added as a fraction of a day, so the last of 40 lies 39 × 5 =
        // 195 s after the first.
        TTrackPoint p(35.6520566 + i * 1.3e-5, 139.761315 - i * 2.1e-5, 100 + i,
                      IncDays(At(0), i * 5.0 / kSecondsPerDay));
        // Odd points carry 100 + i and even ones -1 for no value, so both a written rate and its
        // absence go through the round trip.
        p.HeartRate = static_cast<std::int16_t>(i % 2 ? 100 + i : -1);
        t.Add(p);
    }
}

// Gathers every waypoint, route and track of the document into the lists the writer and the export
// command take; the route and track lists hold pointers into the document, so it must outlive the
// selection.
struct Selection {
    TWaypointList waypoints{false};
    RouteSelection routes;
    TrackSelection tracks;
    explicit Selection(TourDocument& doc) {
        for (TWaypoint& w : doc.Waypoints)
            waypoints.AddReference(w);
        for (int i = 0; i < doc.Routes.Count(); ++i)
            routes.push_back(&doc.Routes[i]);
        for (std::size_t i = 0; i < doc.Tracks.Count(); ++i)
            tracks.push_back(&doc.Tracks[i]);
    }
};

// Writes every item of the tour as GeoJSON, fails the test if the writer reports failure, and
// hands the path back for reading.
std::string WriteTour(TourDocument& doc, const std::string& path) {
    Selection s(doc);
    test::RecordingUserInterface ui;
    EXPECT_TRUE(WriteGeoJsonFile(doc, path, s.waypoints, s.routes, s.tracks, ui, false));
    return path;
}

TEST(GeoJson, WrittenTourReadsBackTheSame) {
    test::TempDir dir;
    TourDocument doc;
    FillTour(doc);
    const std::string path = WriteTour(doc, dir.File("tour.geojson"));
    const std::string text = test::ReadFileBytes(path);
    // Coordinates go out as longitude, latitude, height in that order, with seven decimals kept.
    EXPECT_NE(text.find("[139.7654321,35.1234567,1200]"), std::string::npos);  // 7 decimals
    // At(0) is 08:30 local in zone +9, written as 23:30 UTC of the day before.
    EXPECT_NE(text.find("\"time\":\"2015-05-01T23:30:00Z\""), std::string::npos);

    TourDocument back;
    // With the same zone the times come back as written; any other zone would shift every time
    // read.
    back.DocumentProperty.TimeZone = 9;
    ReadGeoJsonFile(back, path, GeoJsonReadOptions());
    ASSERT_EQ(back.Waypoints.Count(), 2);
    EXPECT_EQ(back.Waypoints[0].Name, "山頂 \"A\"");
    EXPECT_EQ(back.Waypoints[0].Description, "一行目\r\n二行目");
    EXPECT_EQ(back.Waypoints[0].Height, 1200);
    EXPECT_EQ(back.Waypoints[1].Time, doc.Waypoints[1].Time);
    ASSERT_EQ(back.Routes.Count(), 1);
    EXPECT_EQ(back.Routes[0].Name, "計画");
    ASSERT_EQ(back.Routes[0].Count(), 3);
    EXPECT_NEAR(back.Routes[0][2].Longitude, 151.2 + 2 * 0.0054321, 1e-7);
    ASSERT_EQ(back.Tracks.Count(), 1u);
    const TTrack& a = doc.Tracks[0];
    const TTrack& b = back.Tracks[0];
    ASSERT_EQ(b.Count(), a.Count());
    for (std::size_t i = 0; i < a.Count(); ++i) {
        EXPECT_NEAR(b[i].Latitude, a[i].Latitude, 1e-7);
        EXPECT_NEAR(b[i].Longitude, a[i].Longitude, 1e-7);
        EXPECT_EQ(b[i].Height, a[i].Height);
        EXPECT_EQ(FormatDateTimeText(b[i].Time), FormatDateTimeText(a[i].Time));
        EXPECT_EQ(b[i].HeartRate, a[i].HeartRate);
    }
    // Statistics are computed on reading: 39 gaps of 5 s give 195.
    EXPECT_EQ(b.TrackStatistics.ElapsedTime, 195);
}

TEST(GeoJson, ReadsTheShapesOtherToolsWrite) {
    test::TempDir dir;
    const std::string path = dir.File("in.geojson");
    // Only the first point and the collection's two points become waypoints: a text coordinate and
    // a longitude of 200 are refused, a null geometry and a polygon give no item.
    test::WriteFileBytes(path, R"({"type":"FeatureCollection","features":[
      {"type":"Feature","geometry":{"type":"Point","coordinates":[139.5,35.5]},
       "properties":{"name":"P","ele":812.7,"time":"2015-05-02T09:30:00+09:00","description":"d"}},
      {"type":"Feature","geometry":{"type":"Point","coordinates":["x",35.5]},"properties":{"name":"bad"}},
      {"type":"Feature","geometry":{"type":"Point","coordinates":[200,35.5]},"properties":{"name":"far"}},
      {"type":"Feature","geometry":null,"properties":{"name":"nothing"}},
      {"type":"Feature","geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]]]}},
      {"type":"Feature","geometry":{"type":"MultiLineString","coordinates":[[[139,35,10],[139.001,35,11]],[[139.002,35,12]]]},
       "properties":{"name":"M","coordTimes":[["2015-05-02T00:00:00Z","2015-05-02T00:00:10.500Z"],["2015-05-02T00:01:00Z"]]}},
      {"type":"Feature","geometry":{"type":"LineString","coordinates":[[1,2],[1,2.001],[1,2.002]]},
       "properties":{"coordinateProperties":{"times":["2015-05-02T00:00:00Z","nonsense","2015-05-02T00:00:20Z"]}}},
      {"type":"Feature","geometry":{"type":"GeometryCollection","geometries":[
        {"type":"MultiPoint","coordinates":[[10,10],[11,11]]}]},"properties":{"name":"G"}}
    ]})");
    TourDocument doc;
    doc.DocumentProperty.TimeZone = 9;
    ReadGeoJsonFile(doc, path, GeoJsonReadOptions());
    ASSERT_EQ(doc.Waypoints.Count(), 3);  // P and the two of the collection
    // 812.7 becomes 812: a waypoint height is cut, not rounded.
    EXPECT_EQ(doc.Waypoints[0].Height, 812);
    // +09:00 in the file and zone 9 in the tour give back the written wall-clock time.
    EXPECT_EQ(FormatDateTimeText(doc.Waypoints[0].Time), "2015/05/02 09:30:00");
    EXPECT_EQ(doc.Waypoints[0].Description, "d");
    // The collection's name goes to each of its points.
    EXPECT_EQ(doc.Waypoints[2].Name, "G");
    ASSERT_EQ(doc.Tracks.Count(), 2u);
    const TTrack& m = doc.Tracks[0];
    ASSERT_EQ(m.Count(), 3u);  // both lines in one track
    // coordTimes hold one list per line; 00:00:10.500 UTC plus nine hours is 09:00:10, the half
    // second not showing in the text.
    EXPECT_EQ(FormatDateTimeText(m[1].Time), "2015/05/02 09:00:10");
    EXPECT_EQ(FormatDateTimeText(m[2].Time), "2015/05/02 09:01:00");
    EXPECT_EQ(m[2].Height, 12);
    // The unnamed LineString gets a generated name numbered as the second track.
    EXPECT_EQ(doc.Tracks[1].Name, "NEWTRACK002");
    EXPECT_EQ(doc.Tracks[1].Count(), 2u);  // the point with the unreadable time is dropped
}

// Values no receiver records drop their item (a heart rate only itself);
// control characters leave texts, which the XML exports would refuse.
TEST(GeoJson, ImplausibleValuesAndControlCharacters) {
    test::TempDir dir;
    const std::string path = dir.File("odd.geojson");
    // A height of 150000 m and an ele of -1e300 each drop their waypoint; the third keeps its
    // texts without the control characters, the NUL included.
    test::WriteFileBytes(path, R"({"type":"FeatureCollection","features":[
      {"type":"Feature","geometry":{"type":"Point","coordinates":[139.5,35.5,150000]},"properties":{"name":"up"}},
      {"type":"Feature","geometry":{"type":"Point","coordinates":[139.6,35.5]},"properties":{"name":"deep","ele":-1e300}},
      {"type":"Feature","geometry":{"type":"Point","coordinates":[139.7,35.5]},"properties":{"name":"A\u0001B\u001f","desc":"x\u0000y"}},
      {"type":"Feature","geometry":{"type":"LineString","coordinates":[[139,35,10],[139.001,35,1e9],[139.002,35,12]]},
       "properties":{"name":"T","heartRates":[1e300,-5,130]}}
    ]})");
    TourDocument doc;
    ReadGeoJsonFile(doc, path, GeoJsonReadOptions());
    ASSERT_EQ(doc.Waypoints.Count(), 1);
    EXPECT_EQ(doc.Waypoints[0].Name, "AB");
    EXPECT_EQ(doc.Waypoints[0].Description, "xy");
    ASSERT_EQ(doc.Tracks.Count(), 1u);
    const TTrack& t = doc.Tracks[0];
    // The point at 1e9 m goes with its rate; the first point keeps its place but its rate of 1e300
    // becomes -1, and the last keeps 130.
    ASSERT_EQ(t.Count(), 2u);
    EXPECT_EQ(t[0].HeartRate, -1);
    EXPECT_EQ(t[1].HeartRate, 130);
}

TEST(GeoJson, NotGeoJsonLeavesTheTourAlone) {
    test::TempDir dir;
    TourDocument doc;
    // One track is there beforehand, so each case can show that a refused file neither adds nor
    // removes anything.
    doc.Tracks.Add(doc.NewTrack()).Add(TTrackPoint(1, 1, 0, 40000));
    AppSettings settings;
    test::RecordingUserInterface ui;
    // Messages go to the recording interface, where each case reads them back by title.
    FormatContext context{doc, settings, ui, false};
    DropTarget target;
    // Cut-off JSON and a misspelt null are reported with line and column; well-formed JSON without
    // GeoJSON types, an array, XML and blank text each get their own message.
    const struct {
        const char* text;
        std::string message;
    } cases[] = {
        {"{\"type\":\"FeatureCollection\",\n\"features\":[", "GeoJSONの書式が正しくありません（行 2、列 12）。"},
        {"{\"type\": \"Feature\",\n  \"geometry\": nul}", "GeoJSONの書式が正しくありません（行 2、列 18）。"},
        {"{\"a\":1}", kMessageNotGeoJson},
        {"[1,2]", kMessageNotGeoJson},
        {"<gpx/>", kMessageNotGeoJson},
        {" \n", "ファイルが空です。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Messages of earlier cases are cleared, so each expectation sees only its own.
        ui.Clear();
        const std::string path = dir.File("x.geojson");
        test::WriteFileBytes(path, c.text);
        // Read as a dropped file: the failure must reach the interface as exactly one error
        // message.
        HandleDroppedFiles(context, {path}, target);
        EXPECT_EQ(ui.TextsTitled("エラー"), std::vector<std::string>{c.message});
        EXPECT_EQ(doc.Tracks.Count(), 1u);
    }
}

// A point whose "name" holds arrays nested so that the file is depth deep.
std::string NestedName(int depth) {
    const int arrays = depth - 2;  // the root and "properties" are two
    // Each array adds one level; for depth 5 the name is three arrays, "[[[]]]", six characters as
    // checked after reading.
    return R"({"type":"Feature","geometry":{"type":"Point","coordinates":[139.5,35.5]},)"
           R"("properties":{"name":)" +
           std::string(static_cast<std::size_t>(arrays), '[') +
           std::string(static_cast<std::size_t>(arrays), ']') + "}}";
}

// Deep nesting once overflowed the stack (the properties were copied, and
// names are written out, recursively); numbers beyond a double refused the
// file without saying why.
TEST(GeoJson, HostileNestingAndNumbersEndInAClearError) {
    test::TempDir dir;
    const std::string path = dir.File("x.geojson");
    // The deepest nesting allowed must still read, with the nested arrays written out as the name
    // text.
    test::WriteFileBytes(path, NestedName(kMaxJsonDepth));
    TourDocument doc;
    ReadGeoJsonFile(doc, path, GeoJsonReadOptions());
    ASSERT_EQ(doc.Waypoints.Count(), 1);
    // Each of the depth - 2 arrays is written as one opening and one closing bracket.
    EXPECT_EQ(doc.Waypoints[0].Name.size(), 2u * (kMaxJsonDepth - 2));

    // 100000 digits make a number far beyond a double.
    const std::string digits(100000, '7');
    // The coordinates nest 200001 arrays deep, far past the limit, and must end in the depth
    // message.
    const std::string deepLine = "[" + std::string(200000, '[') + std::string(200000, ']') + "]";
    // One level too many and very many give the same message; a too-large number is reported with
    // its line counted from the start of the file, and a long one is cut to 40 characters and
    // three dots.
    const struct {
        std::string text, message;
    } cases[] = {
        {NestedName(kMaxJsonDepth + 1), "GeoJSONの入れ子が深すぎます（1000段まで）。"},
        {NestedName(300000), "GeoJSONの入れ子が深すぎます（1000段まで）。"},
        {R"({"type":"LineString","coordinates":)" + deepLine + "}",
         "GeoJSONの入れ子が深すぎます（1000段まで）。"},
        {"{\"type\":\"Feature\",\n\"properties\":{\"ele\":1e400},\"geometry\":null}",
         "GeoJSONの2行目の数値 1e400 は扱える範囲を超えています。"},
        {"{\"type\":\"Point\",\"coordinates\":[139.5,\n\n" + digits + "]}",
         "GeoJSONの3行目の数値 " + digits.substr(0, 40) + "... は扱える範囲を超えています。"},
        {"{\"type\":\"Point\",\"coordinates\":[139.5,-1e-400]}", ""},  // underflow is zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        // The same file is written over for each case.
        test::WriteFileBytes(path, c.text);
        TourDocument before;
        // A track is put in first so a refused file can be seen to leave the tour as it was.
        before.Tracks.Add(before.NewTrack()).Add(TTrackPoint(1, 1, 0, 40000));
        // An empty message marks a file that must read; the latitude that underflows becomes zero
        // and the bare Point gives one waypoint.
        if (c.message.empty()) {
            ReadGeoJsonFile(before, path, GeoJsonReadOptions());
            EXPECT_EQ(before.Waypoints.Count(), 1);
            continue;
        }
        try {
            ReadGeoJsonFile(before, path, GeoJsonReadOptions());
            // Reached only if the read did not throw.
            ADD_FAILURE() << "read";
        } catch (const FileIoError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // Nothing of a refused file is kept: the earlier track stays and no waypoint is added.
        EXPECT_EQ(before.Tracks.Count(), 1u);
        EXPECT_EQ(before.Waypoints.Count(), 0);
    }
}

TEST(GeoJson, ExportCommandAsksForTheFileAndRemembersItsFolder) {
    test::TempDir dir;
    TourDocument doc;
    FillTour(doc);
    AppSettings settings;
    test::RecordingUserInterface ui;
    TWaypointList none(false);
    // An empty selection ends in an information message before any file is asked for, so only the
    // second call records a save request.
    ExportGeoJson(doc, settings, ui, none, {}, {}, true, false);
    EXPECT_EQ(ui.TextsTitled("情報"), std::vector<std::string>{"出力すべきデータがありません。"});
    Selection s(doc);
    // Queues the file name the save dialog hands back next.
    ui.saveFiles.push_back(dir.File("out.geojson"));
    ExportGeoJson(doc, settings, ui, s.waypoints, s.routes, s.tracks, true, false);
    ASSERT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ui.saveRequests[0].filter, "GeoJSONファイル(*.geojson)|*.geojson");
    EXPECT_TRUE(FileExists(dir.File("out.geojson")));
    // The export folder becomes the chosen file's folder.
    EXPECT_EQ(settings.ExportDir, dir.path().string());
}

// Coordinates of every vertex in a WKT-like text ("POINT Z (x y z)", "LINESTRING Z (x y z, ...)").
std::vector<std::pair<double, double>> Vertices(const std::string& text, const std::string& kind) {
    std::vector<std::pair<double, double>> out;
    // The two leading spaces keep "POINT" from matching inside a longer kind such as MULTIPOINT;
    // the group holds the text between the brackets.
    std::regex geometry("  " + kind + " Z \\(([^)]*)\\)");
    for (std::sregex_iterator it(text.begin(), text.end(), geometry), end; it != end; ++it) {
        std::istringstream list((*it)[1].str());
        std::string vertex;
        // Each comma-separated vertex is read as x then y, which here are longitude and latitude.
        while (std::getline(list, vertex, ',')) {
            std::istringstream v(vertex);
            double x, y;
            v >> x >> y;
            out.emplace_back(x, y);
        }
    }
    return out;
}

TEST(GeoJsonPeer, OgrinfoAndGpsbabelReadOurFile) {
    test::TempDir dir;
    TourDocument doc;
    FillTour(doc);
    const std::string path = WriteTour(doc, dir.File("ours.geojson"));

    std::string ogr;
    // The path is quoted for the shell; ogrinfo must exit with 0, and its output is kept for the
    // checks.
    ASSERT_EQ(test::RunCommand("ogrinfo -ro -al '" + path + "' 2>&1", &ogr), 0);
    // Two waypoints, the route and the track make four features.
    EXPECT_NE(ogr.find("Feature Count: 4"), std::string::npos);
    const auto points = Vertices(ogr, "POINT");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[1].first, doc.Waypoints[1].Longitude, 1e-7);
    EXPECT_NEAR(points[1].second, doc.Waypoints[1].Latitude, 1e-7);
    const auto lines = Vertices(ogr, "LINESTRING");
    // Three route vertices come before forty track vertices, so the last one is the track's point
    // 39.
    ASSERT_EQ(lines.size(), 43u);  // route and track
    EXPECT_NEAR(lines[42].first, doc.Tracks[0][39].Longitude, 1e-7);
    EXPECT_NEAR(lines[42].second, doc.Tracks[0][39].Latitude, 1e-7);

    // gpsbabel takes every line as a route.
    const std::string gpx = dir.File("babel.gpx");
    // gpsbabel with its GeoJSON input turns our file into GPX; the quoted, non-ASCII waypoint name
    // must come through.
    ASSERT_EQ(test::RunCommand("gpsbabel -i geojson -f '" + path + "' -o gpx -F '" + gpx + "' 2>&1"), 0);
    pugi::xml_document d;
    ASSERT_TRUE(d.load_file(gpx.c_str()));
    std::vector<pugi::xml_node> wpts, rtepts;
    for (auto w : d.child("gpx").children("wpt"))
        wpts.push_back(w);
    for (auto r : d.child("gpx").children("rte"))
        for (auto p : r.children("rtept"))
            rtepts.push_back(p);
    ASSERT_EQ(wpts.size(), 2u);
    ASSERT_EQ(rtepts.size(), 43u);
    EXPECT_EQ(std::string(wpts[0].child_value("name")), "山頂 \"A\"");
    EXPECT_NEAR(wpts[0].attribute("lat").as_double(), doc.Waypoints[0].Latitude, 1e-7);
    for (std::size_t i = 0; i < 40; ++i) {
        // Route points come first in the GPX, so track point i is rtept 3 + i.
        EXPECT_NEAR(rtepts[3 + i].attribute("lat").as_double(), doc.Tracks[0][i].Latitude, 1e-7);
        EXPECT_NEAR(rtepts[3 + i].attribute("lon").as_double(), doc.Tracks[0][i].Longitude, 1e-7);
    }
}

TEST(GeoJsonPeer, GpsbabelGeoJsonIsReadHere) {
    test::TempDir dir;
    const std::string gpx = (test::SourceDir() / "data/samples/nikko-hike.gpx").string();
    const std::string json = dir.File("babel.geojson");
    // The sample is converted by gpsbabel, then read here and compared with reading the same
    // sample as GPX.
    ASSERT_EQ(test::RunCommand("gpsbabel -i gpx -f '" + gpx + "' -o geojson -F '" + json + "' 2>&1"), 0);
    TourDocument viaGpx, viaJson;
    GpxReadOptions options;
    ReadGpxFile(viaGpx, gpx, options);
    ReadGeoJsonFile(viaJson, json, GeoJsonReadOptions());
    ASSERT_EQ(viaJson.Waypoints.Count(), viaGpx.Waypoints.Count());
    for (int i = 0; i < viaGpx.Waypoints.Count(); ++i) {
        EXPECT_EQ(viaJson.Waypoints[i].Name, viaGpx.Waypoints[i].Name);
        EXPECT_NEAR(viaJson.Waypoints[i].Latitude, viaGpx.Waypoints[i].Latitude, 1e-7);
    }
    ASSERT_EQ(viaJson.Tracks.Count(), viaGpx.Tracks.Count());
    ASSERT_EQ(viaJson.Tracks[0].Count(), viaGpx.Tracks[0].Count());
    // ASSERT_NEAR stops at the first mismatch, so a shifted track reports once rather than for
    // every point.
    for (std::size_t i = 0; i < viaGpx.Tracks[0].Count(); ++i) {
        ASSERT_NEAR(viaJson.Tracks[0][i].Latitude, viaGpx.Tracks[0][i].Latitude, 1e-7);
        ASSERT_NEAR(viaJson.Tracks[0][i].Longitude, viaGpx.Tracks[0][i].Longitude, 1e-7);
    }
}

}  // namespace
}  // namespace tb
