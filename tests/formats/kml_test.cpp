/*
 * Checks the KML writer through WriteKmlFile and its helpers. It covers the folder layout and
 * element order, the exact bytes of a small document, which kinds get folders, route point
 * placemarks, altitude modes and a hidden track start. It also covers the balloon HTML from
 * KmlBalloon, the alpha from KmlAlpha, the ExportKml command with its dialogs and save failure,
 * and reading the output back with ogrinfo and gpsbabel. Output is parsed with pugixml and
 * inspected through FolderNamed and ChildNames, or compared as raw text where spacing matters.
 */
#include "formats/kml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <sstream>

#include "model/conversions.h"
#include "model/tour_document.h"
#include "recording_ui.h"
#include "storage/settings.h"
#include "test_support.h"

using namespace tb;
using tb::test::ReadFileBytes;
using tb::test::RecordingUserInterface;
using tb::test::RunCommand;
using tb::test::TempDir;
using tb::test::WriteFileBytes;

namespace {

// Every waypoint gets the same time, 2015/03/01 09:30:05, which shows up in the balloon texts.
std::unique_ptr<TWaypoint> MakeWaypoint(double lat, double lon, double height, std::string name) {
    auto w = std::make_unique<TWaypoint>();
    w->Latitude = lat;
    w->Longitude = lon;
    w->Height = height;
    w->Time = EncodeDateTime(2015, 3, 1, 9, 30, 5, 0);
    w->Name = std::move(name);
    return w;
}

// A small tour: two waypoints, a route of two points, a track of three.
struct Tour {
    TourDocument document;
    // Filled only through AddReference from the document's own waypoints, and passed to the writer
    // as the waypoint selection.
    TWaypointList waypoints{false};
    TWaypointList route;
    TTrack track;

    // Route colour 0x00FF00 at opacity 0.5 is written as 8000FF00, the alpha byte first. Track
    // colour 255 at opacity 1.0 becomes FF0000FF.
    Tour() {
        document.Waypoints.Add(MakeWaypoint(35.5, 139.25, -0.9, "Peak"));
        document.Waypoints.Add(MakeWaypoint(0.0, 0.0, 1234.99, "Null island"));
        for (TWaypoint& w : document.Waypoints)
            waypoints.AddReference(w);
        route.Name = "Lake tour";
        route.Color = 0x00FF00;
        route.Opacity = 0.5;
        route.Width = 4;
        route.Add(MakeWaypoint(35, 139, 10.5, "r1"));
        route.Add(MakeWaypoint(35.1, 139.1, -3.7, "r2"));
        // A non-ASCII name to check that names pass through in UTF-8.
        track.Name = "歩き";
        track.Color = 255;
        track.Opacity = 1.0;
        track.Width = 3;
        track.DoReduce = false;
        for (int i = 0; i < 3; ++i) {
            // Three points 0.01° apart at 09:00, 09:05 and 09:10, giving the description range
            // 09:00:00 to 09:10:00.
            track.Add(TTrackPoint(35 + i * 0.01, 139, 100 + i, EncodeDateTime(2015, 3, 1, 9, i * 5, 0, 0)));
        }
    }
};

// The first Folder child whose name text matches; pugixml returns an empty node when there is
// none.
pugi::xml_node FolderNamed(pugi::xml_node parent, const char* name) {
    return parent.find_child([&](pugi::xml_node n) {
        return std::string(n.name()) == "Folder" && std::string(n.child_value("name")) == name;
    });
}

// Feature count per layer from "ogrinfo -al -so".
std::map<std::string, int> KmlLayerCounts(const std::string& out) {
    std::map<std::string, int> counts;
    std::string layer;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 is a prefix test. 12 and 15 are the lengths of the two prefixes, and
        // each count goes to the layer named last.
        if (line.rfind("Layer name: ", 0) == 0) layer = line.substr(12);
        if (line.rfind("Feature Count: ", 0) == 0) counts[layer] = std::stoi(line.substr(15));
    }
    return counts;
}

// Element names in document order, so a case can check both which children exist and their order.
std::vector<std::string> ChildNames(pugi::xml_node node) {
    std::vector<std::string> names;
    for (pugi::xml_node c : node.children())
        names.push_back(c.name());
    return names;
}

TEST(KmlTest, DocumentLayoutFoldersAndCoordinates) {
    TempDir dir;
    Tour tour;
    RecordingUserInterface ui;
    const std::string file = dir.File("tour.kml");
    ASSERT_TRUE(
        WriteKmlFile(tour.document, file, tour.waypoints, {&tour.route}, {&tour.track}, ui, true, true));

    const std::string text = ReadFileBytes(file);
    // The declaration must be at the very start of the text.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    EXPECT_NE(text.find("\n\t\t<Folder>\n"), std::string::npos);  // one element per line, indented by depth

    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(text.c_str(), pugi::parse_default | pugi::parse_declaration));
    pugi::xml_node kml = xml.child("kml");
    EXPECT_STREQ(kml.attribute("xmlns").value(), "http://earth.google.com/kml/2.2");
    pugi::xml_node doc = kml.child("Document");
    // A description and then exactly three folders: waypoints, routes, tracks.
    EXPECT_EQ(ChildNames(doc), (std::vector<std::string>{"description", "Folder", "Folder", "Folder"}));
    EXPECT_EQ(doc.child("description").first_child().type(), pugi::node_cdata);
    EXPECT_EQ(std::string(doc.child_value("description")).rfind("<p>無題ドキュメント</p>", 0), 0u);

    auto folders = doc.children("Folder").begin();
    pugi::xml_node wpts = *folders++, routes = *folders++, tracks = *folders;
    EXPECT_STREQ(wpts.child_value("name"), "Waypoints");
    EXPECT_STREQ(routes.child_value("name"), "routes");
    EXPECT_STREQ(tracks.child_value("name"), "tracks");

    pugi::xml_node peak = wpts.child("Placemark");
    EXPECT_EQ(ChildNames(peak), (std::vector<std::string>{"description", "name", "Point"}));
    EXPECT_EQ(peak.child("name").first_child().type(), pugi::node_cdata);
    EXPECT_STREQ(peak.child_value("name"), "Peak");
    EXPECT_EQ(ChildNames(peak.child("Point")),
              (std::vector<std::string>{"extrude", "altitudeMode", "coordinates"}));
    EXPECT_STREQ(peak.child("Point").child_value("extrude"), "0");
    EXPECT_STREQ(peak.child("Point").child_value("altitudeMode"), "clampToGround");
    // Longitude first, six decimals, and height cut toward zero: -0.9 becomes 0 and 1234.99
    // becomes 1234.
    EXPECT_STREQ(peak.child("Point").child_value("coordinates"), "139.250000,35.500000,0");
    pugi::xml_node nullIsland = peak.next_sibling("Placemark");
    EXPECT_STREQ(nullIsland.child("Point").child_value("coordinates"), "0.000000,0.000000,1234");
    // Zero latitude and longitude are written as N and E.
    EXPECT_STREQ(nullIsland.child_value("description"),
                 "<div>2015/03/01 09:30:05</div><div>(N0.000000, E0.000000) 1234m</div>");

    pugi::xml_node lake = routes.child("Folder");
    EXPECT_STREQ(lake.child_value("name"), "Lake tour");
    EXPECT_EQ(ChildNames(lake), (std::vector<std::string>{"name", "Placemark"}));  // route points off
    pugi::xml_node line = lake.child("Placemark");
    EXPECT_EQ(ChildNames(line), (std::vector<std::string>{"name", "Style", "LineString"}));
    // Opacity 0.5 gives alpha 80, followed by the colour's six hex digits.
    EXPECT_STREQ(line.child("Style").child("LineStyle").child_value("color"), "8000FF00");
    EXPECT_STREQ(line.child("Style").child("LineStyle").child_value("width"), "4");
    EXPECT_EQ(ChildNames(line.child("LineString")),
              (std::vector<std::string>{"extrude", "tessellate", "altitudeMode", "coordinates"}));
    EXPECT_STREQ(line.child("LineString").child_value("tessellate"), "1");
    EXPECT_STREQ(line.child("LineString").child_value("coordinates"),
                 "\n139.000000,35.000000,10\n139.100000,35.100000,-3\n");

    pugi::xml_node walk = tracks.child("Folder");
    EXPECT_STREQ(walk.child_value("name"), "歩き");
    pugi::xml_node trackMark = walk.child("Placemark");
    EXPECT_EQ(ChildNames(trackMark),
              (std::vector<std::string>{"description", "name", "Style", "LineString"}));
    // Plain text, not CDATA, holding the first and last point times.
    EXPECT_EQ(trackMark.child("description").first_child().type(), pugi::node_pcdata);
    EXPECT_STREQ(trackMark.child_value("description"), "2015/03/01 09:00:00～2015/03/01 09:10:00");
    EXPECT_STREQ(trackMark.child("Style").child("LineStyle").child_value("color"), "FF0000FF");

    // Status texts of the photo pass and the document, progress over all seven points.
    std::vector<std::string> texts;
    for (const auto& [panel, t] : ui.statusTexts)
        texts.push_back(std::to_string(panel) + ":" + t);
    // A photo pass with its own status, a cleared status, then the KML pass and the closing text.
    EXPECT_EQ(texts, (std::vector<std::string>{"1:画像を縮小しています。しばらくお待ちください。", "1:",
                                               "1:KMLファイルを作成しています。しばらくお待ちください。",
                                               "1:処理は終了しました。"}));
    auto range = std::find_if(ui.progress.rbegin(), ui.progress.rend(),
                              [](const auto& p) { return p.kind == tb::test::RecordedProgress::Range; });
    ASSERT_NE(range, ui.progress.rend());
    // 7 = 2 waypoints + 2 route points + 3 track points.
    EXPECT_EQ(range->b, 7);
    EXPECT_EQ(ui.progress[ui.progress.size() - 2].a, 7);
    EXPECT_EQ(ui.progress.back().kind, tb::test::RecordedProgress::Finish);
    // Events are pumped at least once per point.
    EXPECT_GE(ui.processEventsCalls, 7);
}

// A whole small document worked out by hand: one waypoint, a route without
// points, a track of two points and one without (left out entirely).
TEST(KmlTest, SmallDocumentByteForByte) {
    TempDir dir;
    TourDocument document;
    TExportStyle& style = document.ExportStyle;
    style.Subject = "Walk";
    style.ShowDate = style.ShowTime = style.ShowHeight = style.ShowImage = false;
    style.ShowLocation = true;
    // Mode 1 is written as relativeToGround, and with Extrude 1 and Tessellate 0 every Point and
    // LineString below carries those values.
    document.KmlOptions.AltitudeMode = 1;
    document.KmlOptions.Extrude = 1;
    document.KmlOptions.Tessellate = 0;
    TWaypointList waypoints;
    // The ampersand shows names are wrapped in CDATA. Negative coordinates become S1.500000 and
    // W0.250000, and -3.7 is cut to -3.
    waypoints.Add(MakeWaypoint(-1.5, -0.25, -3.7, "A&B"));
    TWaypointList route;
    route.Name = "R";
    route.Color = 0x00FF00;
    // Opacity 0 gives alpha 00, so the route colour reads 0000FF00.
    route.Opacity = 0.0;
    route.Width = 2;
    TTrack track, none;
    track.Name = "T";
    track.Color = 0x123456;
    track.Opacity = 0.5;
    track.Width = 3;
    track.DoReduce = false;
    track.Add(TTrackPoint(35.0, 139.0, 10.9, EncodeDateTime(2015, 3, 1, 9, 0, 0, 0)));
    // -0.9 is cut to 0. The description spans 09:00:00 to 10:30:15.
    track.Add(TTrackPoint(35.001, 139.002, -0.9, EncodeDateTime(2015, 3, 1, 10, 30, 15, 0)));
    none.Name = "none";

    RecordingUserInterface ui;
    // The pointless track is listed first yet leaves no trace, while the pointless route still
    // gets a folder and an empty coordinates element.
    ASSERT_TRUE(
        WriteKmlFile(document, dir.File("s.kml"), waypoints, {&route}, {&none, &track}, ui, false, false));
    EXPECT_EQ(ReadFileBytes(dir.File("s.kml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<kml xmlns=\"http://earth.google.com/kml/2.2\">\n"
              "\t<Document>\n"
              "\t\t<description><![CDATA[<p>Walk</p><p>Generated by <a "
              "href=\"https://trailbook.example.org/\">TrailBook</a> Version 2.84</p>]]></description>\n"
              "\t\t<Folder>\n"
              "\t\t\t<name>Waypoints</name>\n"
              "\t\t\t<Placemark>\n"
              "\t\t\t\t<description><![CDATA[<div>(S1.500000, W0.250000)</div>]]></description>\n"
              "\t\t\t\t<name><![CDATA[A&B]]></name>\n"
              "\t\t\t\t<Point>\n"
              "\t\t\t\t\t<extrude>1</extrude>\n"
              "\t\t\t\t\t<altitudeMode>relativeToGround</altitudeMode>\n"
              "\t\t\t\t\t<coordinates>-0.250000,-1.500000,-3</coordinates>\n"
              "\t\t\t\t</Point>\n"
              "\t\t\t</Placemark>\n"
              "\t\t</Folder>\n"
              "\t\t<Folder>\n"
              "\t\t\t<name>routes</name>\n"
              "\t\t\t<Folder>\n"
              "\t\t\t\t<name><![CDATA[R]]></name>\n"
              "\t\t\t\t<Placemark>\n"
              "\t\t\t\t\t<name><![CDATA[R]]></name>\n"
              "\t\t\t\t\t<Style>\n"
              "\t\t\t\t\t\t<LineStyle>\n"
              "\t\t\t\t\t\t\t<color>0000FF00</color>\n"
              "\t\t\t\t\t\t\t<width>2</width>\n"
              "\t\t\t\t\t\t</LineStyle>\n"
              "\t\t\t\t\t</Style>\n"
              "\t\t\t\t\t<LineString>\n"
              "\t\t\t\t\t\t<extrude>1</extrude>\n"
              "\t\t\t\t\t\t<tessellate>0</tessellate>\n"
              "\t\t\t\t\t\t<altitudeMode>relativeToGround</altitudeMode>\n"
              "\t\t\t\t\t\t<coordinates>\n"
              "</coordinates>\n"
              "\t\t\t\t\t</LineString>\n"
              "\t\t\t\t</Placemark>\n"
              "\t\t\t</Folder>\n"
              "\t\t</Folder>\n"
              "\t\t<Folder>\n"
              "\t\t\t<name>tracks</name>\n"
              "\t\t\t<Folder>\n"
              "\t\t\t\t<name><![CDATA[T]]></name>\n"
              "\t\t\t\t<Placemark>\n"
              "\t\t\t\t\t<description>2015/03/01 09:00:00～2015/03/01 10:30:15</description>\n"
              "\t\t\t\t\t<name><![CDATA[T]]></name>\n"
              "\t\t\t\t\t<Style>\n"
              "\t\t\t\t\t\t<LineStyle>\n"
              "\t\t\t\t\t\t\t<color>80123456</color>\n"
              "\t\t\t\t\t\t\t<width>3</width>\n"
              "\t\t\t\t\t\t</LineStyle>\n"
              "\t\t\t\t\t</Style>\n"
              "\t\t\t\t\t<LineString>\n"
              "\t\t\t\t\t\t<extrude>1</extrude>\n"
              "\t\t\t\t\t\t<tessellate>0</tessellate>\n"
              "\t\t\t\t\t\t<altitudeMode>relativeToGround</altitudeMode>\n"
              "\t\t\t\t\t\t<coordinates>\n"
              "139.000000,35.000000,10\n"
              "139.002000,35.001000,0\n"
              "</coordinates>\n"
              "\t\t\t\t\t</LineString>\n"
              "\t\t\t\t</Placemark>\n"
              "\t\t\t</Folder>\n"
              "\t\t</Folder>\n"
              "\t</Document>\n"
              "</kml>\n");
}

TEST(KmlTest, OnlyNonEmptyKindsGetFolders) {
    TempDir dir;
    Tour tour;
    RecordingUserInterface ui;
    TTrack empty;
    TWaypointList none(false), emptyRoute;
    emptyRoute.Name = "nothing";

    // No waypoints and no routes: the document keeps only the tracks folder, holding one subfolder
    // because the empty track writes nothing.
    ASSERT_TRUE(
        WriteKmlFile(tour.document, dir.File("t.kml"), none, {}, {&empty, &tour.track}, ui, false, false));
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_file(dir.File("t.kml").c_str()));
    pugi::xml_node doc = xml.child("kml").child("Document");
    EXPECT_EQ(ChildNames(doc), (std::vector<std::string>{"description", "Folder"}));
    EXPECT_STREQ(doc.child("Folder").child_value("name"), "tracks");
    EXPECT_EQ(ChildNames(doc.child("Folder")),
              (std::vector<std::string>{"name", "Folder"}));  // the empty track: nothing

    ASSERT_TRUE(WriteKmlFile(tour.document, dir.File("r.kml"), none, {&emptyRoute}, {}, ui, false, false));
    // parse_ws_pcdata keeps whitespace-only text, without which the lone newline inside the empty
    // route's coordinates would not be seen.
    ASSERT_TRUE(xml.load_file(dir.File("r.kml").c_str(), pugi::parse_default | pugi::parse_ws_pcdata));
    pugi::xml_node route = xml.child("kml").child("Document").child("Folder").child("Folder");
    EXPECT_STREQ(route.child_value("name"), "nothing");
    EXPECT_STREQ(route.child("Placemark").child("LineString").child_value("coordinates"), "\n");
    // Neither write showed a message.
    EXPECT_TRUE(ui.messages.empty());
}

TEST(KmlTest, RoutePointsAltitudeModeAndPrivacy) {
    TempDir dir;
    Tour tour;
    RecordingUserInterface ui;
    tour.document.ExportStyle.ShowRoutePoint = true;
    tour.document.KmlOptions.AltitudeMode = 2;
    tour.document.KmlOptions.Extrude = 1;
    // Points every 200 m northwards; with a 500 m radius the first three go.
    TTrack track;
    track.DoReduce = false;
    for (int i = 0; i < 6; ++i)
        track.Add(TTrackPoint(35 + i * 0.0018, 139, 0, EncodeDate(2015, 3, 1) + i / 1440.0));
    track.HideInitial = true;
    track.HiddenRadius = 500;

    ASSERT_TRUE(WriteKmlFile(tour.document, dir.File("p.kml"), tour.waypoints, {&tour.route}, {&track}, ui,
                             false, false));
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_file(dir.File("p.kml").c_str()));
    pugi::xml_node doc = xml.child("kml").child("Document");
    pugi::xml_node lake = FolderNamed(doc, "routes").child("Folder");
    // With route points on, the line placemark is joined by one placemark per route point.
    EXPECT_EQ(ChildNames(lake), (std::vector<std::string>{"name", "Placemark", "Placemark", "Placemark"}));
    pugi::xml_node r1 = lake.child("Placemark");
    // The first placemark is a route point: only a name and a Point, with mode 2 written as
    // absolute.
    EXPECT_EQ(ChildNames(r1), (std::vector<std::string>{"name", "Point"}));
    EXPECT_STREQ(r1.child("Point").child_value("altitudeMode"), "absolute");
    EXPECT_STREQ(r1.child("Point").child_value("extrude"), "1");

    const std::string line = FolderNamed(doc, "tracks")
                                 .child("Folder")
                                 .child("Placemark")
                                 .child("LineString")
                                 .child_value("coordinates");
    EXPECT_EQ(line, "\n139.000000,35.005400,0\n139.000000,35.007200,0\n139.000000,35.009000,0\n");

    track.HideInitial = false;
    // Mode 9 is outside the known modes and falls back to clampToGround, and with HideInitial off
    // the line starts at 35.000000.
    tour.document.KmlOptions.AltitudeMode = 9;
    ASSERT_TRUE(
        WriteKmlFile(tour.document, dir.File("q.kml"), tour.waypoints, {}, {&track}, ui, false, false));
    const std::string all = ReadFileBytes(dir.File("q.kml"));
    EXPECT_NE(all.find("139.000000,35.000000,0\n139.000000,35.001800,0\n"), std::string::npos);
    EXPECT_NE(all.find("<altitudeMode>clampToGround</altitudeMode>"), std::string::npos);
}

TEST(KmlTest, BalloonFragments) {
    TExportStyle style;
    // Every flag starts off; each case turns on only what it checks, so each balloon shows one
    // fragment.
    style.ShowDate = style.ShowTime = style.ShowLocation = style.ShowHeight = false;
    TWaypoint w;
    w.Latitude = -1.5;
    w.Longitude = -0.25;
    w.Height = 12.7;
    w.Time = EncodeDateTime(2015, 3, 1, 9, 30, 5, 0);
    // Prefixed to image and file names in the balloon links.
    const std::string base = "tour_files/";

    struct Case {
        const char* what;
        std::function<void(TExportStyle&, TWaypoint&)> set;
        std::string balloon;
    } cases[] = {
        {"nothing", [](TExportStyle&, TWaypoint&) {}, ""},
        {"date only", [](TExportStyle& s, TWaypoint&) { s.ShowDate = true; }, "<div>2015/03/01</div>"},
        {"time only", [](TExportStyle& s, TWaypoint&) { s.ShowTime = true; }, "<div>09:30:05</div>"},
        {"south west", [](TExportStyle& s, TWaypoint&) { s.ShowLocation = true; },
         "<div>(S1.500000, W0.250000)</div>"},
        {"height", [](TExportStyle& s, TWaypoint&) { s.ShowHeight = true; }, "<div>12m</div>"},
        {"photo", [](TExportStyle& s, TWaypoint& p) { s.ShowImage = true, p.Image = "IMG_01.jpg"; },
         "<div><img src=\"tour_files/IMG_01.jpg\" border=\"0\" /></div>"},
        {"photo with large copy",
         [](TExportStyle& s, TWaypoint& p) {
             s.ShowImage = true;
             p.Image = "IMG_01.jpg";
             p.ImageSrc = "/photos/IMG_01.JPG";
             p.ImageLink = true;
         },
         "<div><a href=\"tour_files/IMG_01_L.jpg\" target=\"largeImage\"><img src=\"tour_files/IMG_01.jpg\" "
         "border=\"0\" /></a></div>"},
        {"pdf", [](TExportStyle& s, TWaypoint& p) { s.ShowImage = true, p.Image = "map.PDF"; },
         "<div><a href=\"tour_files/map.PDF\">関連ファイル</a></div>"},
        {"image but ShowImage off",
         [](TExportStyle& s, TWaypoint& p) { s.ShowImage = false, p.Image = "a.jpg"; }, ""},
        {"link", [](TExportStyle&, TWaypoint& p) { p.Url = "http://a/?x=1&y=2"; },
         "<div><a href=\"http://a/?x=1&y=2\">関連リンク</a></div>"},
        {"two lines", [](TExportStyle&, TWaypoint& p) { p.Description = "a<b>\r\n\"c\" & d"; },
         "<div>a&lt;b&gt;<br />&quot;c&quot; & d</div>"},
    };
    for (const Case& c : cases) {
        // A fresh copy of the style and waypoint per case, so one case's changes never reach the
        // next.
        TExportStyle s = style;
        s.ShowImage = false;
        TWaypoint p = w;
        c.set(s, p);
        // The large copy's name adds _L before the extension (IMG_01.jpg gives IMG_01_L.jpg). A
        // non-image file becomes a text link. URLs keep their ampersand, while descriptions escape
        // angle brackets and quotes, turn CRLF into a line break and leave a bare ampersand as is.
        EXPECT_EQ(KmlBalloon(p, s, base), c.balloon) << c.what;
    }
}

TEST(KmlTest, AlphaFromOpacity) {
    EXPECT_EQ(KmlAlpha(0.0), 0x00);
    EXPECT_EQ(KmlAlpha(1.0), 0xFF);
    EXPECT_EQ(KmlAlpha(0.5), 128);  // 127.5 rounds to even
    // Inputs below 0 or above 1 are clamped to the ends of the byte range.
    EXPECT_EQ(KmlAlpha(0.7), 178);
    EXPECT_EQ(KmlAlpha(-1.0), 0);
    EXPECT_EQ(KmlAlpha(2.0), 255);
}

TEST(KmlTest, CommandAndSaveFailure) {
    TempDir dir;
    Tour tour;
    AppSettings settings;
    RecordingUserInterface ui;
    TWaypointList none(false);
    // An empty selection gives the nothing-to-export message and opens no save dialog.
    ExportKml(tour.document, settings, ui, none, {}, {}, true, true);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"出力すべきデータがありません。"});

    ui.Clear();
    WriteFileBytes(dir.File("keep.kml"), "earlier");
    // A regular file named blocker, so a path beneath it cannot be created and the save fails with
    // ENOTDIR.
    WriteFileBytes(dir.File("blocker"), "");
    ui.saveFiles.push_back(dir.File("blocker/x.kml"));
    ExportKml(tour.document, settings, ui, tour.waypoints, {}, {}, true, true);
    EXPECT_EQ(ui.TextsTitled("エラー"),
              std::vector<std::string>{"ファイルを保存できませんでした。\n" + std::string(std::strerror(ENOTDIR))});
    // After the failure the status still ends with the finished text and the progress is closed.
    EXPECT_EQ(ui.LastStatus(1), "処理は終了しました。");
    EXPECT_EQ(ui.progress.back().kind, tb::test::RecordedProgress::Finish);

    ui.Clear();
    ui.saveFiles.push_back(dir.File("keep.kml"));
    ExportKml(tour.document, settings, ui, tour.waypoints, {}, {}, true, true);
    ASSERT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ui.saveRequests[0].filter, "KMLファイル(*.kml)|*.kml");
    EXPECT_EQ(ui.saveRequests[0].defaultExt, "kml");
    EXPECT_EQ(settings.ExportKMLDir, dir.path().string());
    // Saving over an existing file replaces its content.
    EXPECT_NE(ReadFileBytes(dir.File("keep.kml")), "earlier");
}

TEST(KmlTest, PeersReadTheDocument) {
    TempDir dir;
    Tour tour;
    // An ampersand in the subject checks that both peers still parse the description.
    tour.document.ExportStyle.Subject = "Day & night";
    RecordingUserInterface ui;
    TTrack second;
    second.Name = "second";
    second.DoReduce = false;
    second.Add(TTrackPoint(36, 140, 0, EncodeDate(2015, 3, 2)));
    // 0.01 of a day after the first point, about 14 minutes.
    second.Add(TTrackPoint(36.1, 140.1, 0, EncodeDate(2015, 3, 2) + 0.01));
    const std::string file = dir.File("peer.kml");
    ASSERT_TRUE(WriteKmlFile(tour.document, file, tour.waypoints, {&tour.route}, {&tour.track, &second}, ui,
                             false, false));

    std::string out;
    ASSERT_EQ(RunCommand("ogrinfo -ro -al -so '" + file + "' 2>&1", &out), 0) << out;
    // Each folder is its own layer. The three top folders hold no features, and each route or
    // track subfolder holds its one line.
    EXPECT_EQ(
        KmlLayerCounts(out),
        (std::map<std::string, int>{
            {"Waypoints", 2}, {"routes", 0}, {"Lake tour", 1}, {"tracks", 0}, {"歩き", 1}, {"second", 1}}))
        << out;

    ASSERT_EQ(RunCommand("gpsbabel -i kml -f '" + file + "' -o gpx -F - 2>&1", &out), 0) << out;
    pugi::xml_document gpx;
    ASSERT_TRUE(gpx.load_string(out.c_str()));
    int wpts = 0, trks = 0;
    // children("wpt") yields only real nodes, so this counts every waypoint element.
    for (pugi::xml_node n : gpx.child("gpx").children("wpt"))
        wpts += !n.empty();
    for (pugi::xml_node n : gpx.child("gpx").children("trk"))
        trks += !n.empty();
    EXPECT_EQ(wpts, 2);
    EXPECT_EQ(trks, 3);  // the route line and the two track lines
}

}  // namespace
