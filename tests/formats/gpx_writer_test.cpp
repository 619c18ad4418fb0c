/*
 * Tests the GPX writer by building a TourDocument through the fixture helpers, writing it with
 * WriteGpxFile into a temporary folder, and then inspecting the bytes or reading them back with
 * pugixml or ReadGpxFile. Each helper stores the new item in the document and also adds it to the
 * selection that is passed to the writer. Five write modes are compared on metadata, CDATA use,
 * indentation, track names and the element that holds a waypoint description. The golden subclass
 * builds one complete document and compares whole files, after masking the creator text and the
 * writing time.
 */
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cerrno>
#include <cstring>
#include <regex>

#include "formats/gpx.h"
#include "model/conversions.h"
#include "model/geodesy.h"
#include "recording_ui.h"
#include "test_support.h"

namespace tb {
namespace {

// Splits a "YYYY/MM/DD HH:MM:SS" text at fixed offsets: the first 10 characters are the date and
// everything after index 10 is the time, so the input must keep exactly that layout.
TDateTime At(const char* text) {
    return ParseDateTimeText(std::string(text, 10), std::string(text + 11));
}

// Fixture holding one document, the waypoint, track and route selections, and the recording user
// interface that WriteGpxFile receives; every write goes to out.gpx in the fixture's temporary
// folder.
class GpxWriterTest : public ::testing::Test {
  protected:
    // With zone 9 the writer shifts local times back nine hours, so 2010/05/02 08:30:00 is written
    // as 2010-05-01T23:30:00Z.
    GpxWriterTest() {
        doc.DocumentProperty.TimeZone = 9;
        doc.DocumentProperty.Title = "Title";
        doc.DocumentProperty.Author = "Me";
    }

    // The document takes ownership and the selection gets a reference; height 35 and the fixed
    // time produce the ele 35.0000000 and 23:30:00Z lines expected below.
    TWaypoint& AddWaypoint(const std::string& name, double lat, double lon) {
        auto w = std::make_unique<TWaypoint>();
        w->Name = name;
        w->Latitude = lat;
        w->Longitude = lon;
        w->Height = 35;
        w->Time = At("2010/05/02 08:30:00");
        TWaypoint& ref = doc.Waypoints.Add(std::move(w));
        waypoints.AddReference(ref);
        return ref;
    }
    // Only the track's address goes into the selection, so tests can still change its flags
    // through the returned reference after adding it.
    TTrack& AddTrack(const std::string& name, const std::vector<TTrackPoint>& points) {
        TTrack& t = doc.Tracks.Add(doc.NewTrack());
        t.Name = name;
        t.Points = points;
        tracks.push_back(&t);
        return t;
    }
    // Returns the file's bytes even when the write is expected to fail, so tests can check what
    // was still written.
    std::string Write(GpxWriteMode mode, bool reduce = false, bool expectOk = true) {
        std::string path = dir.File("out.gpx");
        bool ok = WriteGpxFile(doc, path, &waypoints, ui, true, reduce, mode, &tracks, &routes);
        EXPECT_EQ(ok, expectOk);
        return test::ReadFileBytes(path);
    }

    test::TempDir dir;
    test::RecordingUserInterface ui;
    TourDocument doc;
    TWaypointList waypoints{false};
    TrackSelection tracks;
    RouteSelection routes;
};

TEST_F(GpxWriterTest, ExportModeLayoutNumbersTimesAndTexts) {
    // The name contains the CDATA terminator, so the expected text splits it across two CDATA
    // sections.
    TWaypoint& w = AddWaypoint("P]]>Q", 35.5, 139.25);
    // A CR LF in a waypoint description is expected to become a single space.
    w.Description = "line1\r\nline2";
    auto route = doc.NewRoute();
    route->Name = "R";
    // Route descriptions are expected to show the line break as a backslash followed by n.
    route->Description = "a\r\nb";
    TWaypointList& r = doc.Routes.Add(std::move(route));
    routes.push_back(&r);
    TTrackPoint p(35, 139, 12, At("2010/05/02 08:30:00"));
    // Speed 0 is a real value and is written as 0.000000.
    p.Speed = 0;
    TTrackPoint q(35.001, 139, 13, At("2010/05/02 08:31:00"));
    AddTrack("T", {p, q});
    std::string out = Write(GpxWriteMode::gmExport);

    // rfind from position 0 can only match at the start, so this checks that the file begins with
    // the declaration and the gpx element.
    EXPECT_EQ(
        out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"TrailBook - ",
                  0),
        0u);
    EXPECT_NE(out.find("xmlns=\"http://www.topografix.com/GPX/1/1\""), std::string::npos);
    EXPECT_NE(out.find("\t\t<name><![CDATA[Title]]></name>\n"), std::string::npos);
    EXPECT_NE(out.find("\t\t<author>\n\t\t\t<name><![CDATA[Me]]></name>\n\t\t</author>\n"),
              std::string::npos);
    EXPECT_NE(out.find("\t<wpt lat=\"35.5000000\" lon=\"139.2500000\">\n"
                       "\t\t<ele>35.0000000</ele>\n"
                       "\t\t<time>2010-05-01T23:30:00Z</time>\n"
                       "\t\t<name><![CDATA[P]]]]><![CDATA[>Q]]></name>\n"
                       "\t\t<desc><![CDATA[line1 line2]]></desc>\n"
                       "\t</wpt>\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("<desc><![CDATA[a\\nb]]></desc>"), std::string::npos);
    EXPECT_NE(out.find("<speed>0.000000</speed>"), std::string::npos);
    // Searching from the second point's latitude limits the check to that point and what follows
    // it.
    EXPECT_EQ(out.find("<speed>", out.find("35.0010000")), std::string::npos);  // speed -1: none

    // Joining every text child of name shows that the split CDATA sections still carry the
    // original name.
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string(out.c_str()));
    std::string name;
    for (auto n : d.child("gpx").child("wpt").child("name").children())
        name += n.value();
    EXPECT_EQ(name, "P]]>Q");
}

TEST_F(GpxWriterTest, ModesDifferInMetadataTextsNamesAndIndentation) {
    AddWaypoint("W", 1, 2).Description = "d";
    for (int i = 0; i < 3; ++i)
        AddTrack("T" + std::to_string(i), {TTrackPoint(1, 2, 3, At("2010/05/02 08:30:00"))});
    // Each row gives what one mode must produce: metadata, CDATA texts, line breaks with
    // indentation, tracks renamed to numbered active logs, and the waypoint description in cmt
    // instead of desc.
    struct Case {
        GpxWriteMode mode;
        bool metadata, cdata, indented, activeLog, cmt;
    } cases[] = {
        {GpxWriteMode::gmExport, true, true, true, false, false},
        {GpxWriteMode::gmActiveLog, false, true, false, true, false},
        {GpxWriteMode::gmDeviceFile, false, true, false, false, false},
        {GpxWriteMode::gmPlainText, true, false, true, false, false},
        {GpxWriteMode::gmDeviceKind, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        std::string out = Write(c.mode);
        int mode = static_cast<int>(c.mode);
        EXPECT_EQ(out.find("<metadata>") != std::string::npos, c.metadata) << mode;
        EXPECT_EQ(out.find("CDATA") != std::string::npos, c.cdata) << mode;
        EXPECT_EQ(out.find("\n<gpx") != std::string::npos, c.indented) << mode;
        // Indented output has one line per element, far more than 10 for one waypoint and three
        // tracks.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n') > 10, c.indented) << mode;
        EXPECT_EQ(out.find("<cmt>") != std::string::npos, c.cmt) << mode;
        EXPECT_EQ(out.find("<desc><![CDATA[d]]></desc>") != std::string::npos, !c.cmt && c.cdata) << mode;
        // Three tracks are expected to give ACTIVE LOG #1 to #3 and nothing else.
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(out.find("<name>ACTIVE LOG #" + std::to_string(i) + "</name>") != std::string::npos,
                      c.activeLog)
                << mode;
        // T1 is missing only when the track names are replaced.
        EXPECT_EQ(out.find("T1") == std::string::npos, c.activeLog) << mode;
        if (c.mode == GpxWriteMode::gmPlainText) {
            // In plain text the author is a simple element, not a nested name.
            EXPECT_NE(out.find("<author>Me</author>"), std::string::npos);
        }
    }
}

TEST_F(GpxWriterTest, HiddenPointsOnlyInExportAndBoundsCoverEveryPoint) {
    // second point 200 m north of the first, then points far away
    std::vector<TTrackPoint> pts;
    for (double north : {0.0, 200.0, 2000.0, 3000.0}) {
        // One degree of latitude is taken as 111000 m, so offsets of 0, 200, 2000 and 3000 m give
        // latitudes of 35, about 35.0018, 35.018 and 35.027.
        TTrackPoint p(35 + north / 111000.0, 139, 0, At("2010/05/02 08:30:00"));
        pts.push_back(p);
    }
    TTrack& t = AddTrack("T", pts);
    t.HideInitial = true;
    // With a 500 m radius, the points at 0 and 200 m are expected to be left out in export mode,
    // leaving 2 of the 4.
    t.HiddenRadius = 500;
    auto count = [](const std::string& s) {
        size_t n = 0;
        for (size_t at = s.find("<trkpt"); at != std::string::npos; at = s.find("<trkpt", at + 1))
            ++n;
        return n;
    };
    std::string out = Write(GpxWriteMode::gmExport);
    EXPECT_EQ(count(out), 2u);
    EXPECT_NE(out.find("minlat=\"35.0000000\""), std::string::npos);  // the hidden first point
    // Plain text mode writes all four points even though the same flags are set.
    EXPECT_EQ(count(Write(GpxWriteMode::gmPlainText)), 4u);
    // A zero radius hides nothing, even with HideInitial still set.
    t.HiddenRadius = 0;
    EXPECT_EQ(count(Write(GpxWriteMode::gmExport)), 4u);

    // reduction drops points, the bounds still cover them
    t.HideInitial = false;
    std::vector<TTrackPoint> line;
    for (int i = 0; i <= 100; ++i)
        line.emplace_back(36 + i * 0.0001, 140 + (i == 50 ? 0.01 : 0.0), 0, At("2010/05/02 08:30:00"));
    TTrack& straight = AddTrack("S", line);
    straight.DoReduce = true;
    straight.TargetPoints = 3;
    std::string reduced = Write(GpxWriteMode::gmExport, true);
    // Track T gives 4 points and S gives 101, so a total below 105 means reduction removed some.
    EXPECT_LT(count(reduced), 4u + 101u);
    // The spike's longitude of 140.01 must still set maxlon.
    EXPECT_NE(reduced.find("maxlon=\"140.0100000\""), std::string::npos);
}

TEST_F(GpxWriterTest, EmptyListsGiveTheFixedBoundsAndZoneShiftsAreExact) {
    // With no waypoints, routes or tracks, the writer uses fixed bounds from 24 to 46 north and
    // 123 to 146 east.
    std::string out = Write(GpxWriteMode::gmExport);
    EXPECT_NE(out.find("<bounds minlat=\"24.0000000\" minlon=\"123.0000000\" maxlat=\"46.0000000\" "
                       "maxlon=\"146.0000000\" />"),
              std::string::npos)
        << out;
    // A half-hour zone: 08:30 local minus 5.5 hours gives 03:00 UTC on the same day, so the
    // fractional part must not be rounded away.
    doc.DocumentProperty.TimeZone = 5.5;
    AddWaypoint("W", 1, 2);
    EXPECT_NE(Write(GpxWriteMode::gmDeviceFile).find("<time>2010-05-02T03:00:00Z</time>"), std::string::npos);
}

TEST_F(GpxWriterTest, RefusedWaypointIsReportedAndTheRestIsWritten) {
    AddWaypoint("good", 1, 2);
    // The control character makes the writer refuse this waypoint only; the write reports one
    // error naming it and returns false.
    AddWaypoint(std::string("bad\x01"), 3, 4);
    AddWaypoint("also good", 5, 6);
    std::string out = Write(GpxWriteMode::gmExport, false, false);
    ASSERT_EQ(ui.TextsTitled("エラー").size(), 1u);
    EXPECT_EQ(ui.TextsTitled("エラー")[0],
              "ウェイポイント「bad\x01」で異常な文字が見つかりました。確認して下さい。");
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string(out.c_str()));
    int n = 0;
    // Counting the wpt elements shows that only the refused waypoint is missing.
    for ([[maybe_unused]] auto w : d.child("gpx").children("wpt"))
        ++n;
    EXPECT_EQ(n, 2);
}

TEST_F(GpxWriterTest, RefusedTrackTextEndsTheWriteAndKeepsTheOldFile) {
    // Seeds the target with known bytes, to show that an aborted write leaves them untouched.
    test::WriteFileBytes(dir.File("out.gpx"), "old");
    // A refused track name aborts the whole write by throwing a runtime_error that carries the
    // message.
    AddTrack("bad\x02", {TTrackPoint(1, 2, 3, 0)});
    try {
        Write(GpxWriteMode::gmExport);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "トラック「bad\x02」で異常な文字が見つかりました。確認して下さい。");
    }
    EXPECT_EQ(test::ReadFileBytes(dir.File("out.gpx")), "old");
}

TEST_F(GpxWriterTest, UnwritableFileIsReported) {
    AddWaypoint("W", 1, 2);
    // The parent folder does not exist, so opening the file fails with ENOENT.
    std::string path = dir.File("missing-folder/out.gpx");
    EXPECT_FALSE(
        WriteGpxFile(doc, path, &waypoints, ui, false, false, GpxWriteMode::gmExport, nullptr, nullptr));
    // The system's reason, not a guess that another program holds the file.
    EXPECT_EQ(ui.TextsTitled("エラー"), std::vector<std::string>{"ファイルを保存できませんでした。\n" +
                                                                 std::string(std::strerror(ENOENT))});
}

TEST_F(GpxWriterTest, WrittenFileReadsBack) {
    AddWaypoint("W", 35.1234567, 139.7654321);
    std::vector<TTrackPoint> pts;
    for (int i = 0; i < 5; ++i)
        pts.emplace_back(35 + i * 1e-4, 139, 100 + i, At("2010/05/02 08:30:00") + i / 86400.0);
    AddTrack("T", pts).Description = "x\r\ny";
    Write(GpxWriteMode::gmExport);
    TourDocument back;
    // The reader uses the same zone 9, so the UTC times in the file map back to the local times
    // that were written.
    back.DocumentProperty.TimeZone = 9;
    ReadGpxFile(back, dir.File("out.gpx"), GpxReadOptions{});
    ASSERT_EQ(back.Waypoints.Count(), 1);
    EXPECT_NEAR(back.Waypoints[0].Latitude, 35.1234567, 1e-9);
    EXPECT_EQ(back.Waypoints[0].Time, At("2010/05/02 08:30:00"));
    ASSERT_EQ(back.Tracks.Count(), 1u);
    ASSERT_EQ(back.Tracks[0].Count(), 5u);
    // The CR LF in the track description must survive the write and the read.
    EXPECT_EQ(back.Tracks[0].Description, "x\r\ny");
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(back.Tracks[0][i].Latitude, pts[i].Latitude, 1e-9);
        EXPECT_NEAR(back.Tracks[0][i].Time, pts[i].Time, 1e-9);
    }
}

// Whole files, bytes worked out by hand from the layout rules of each mode.
// The creator text and the metadata time (the clock at writing) are checked
// for their form and then replaced by placeholders.
class GpxWriterGoldenTest : public GpxWriterTest {
  protected:
    // The title contains an ampersand, which stays raw inside CDATA but becomes &amp; in plain
    // text; a route point and a track point with speed 1.5 cover rtept and speed output.
    GpxWriterGoldenTest() {
        TDocumentProperty& p = doc.DocumentProperty;
        p.TimeZone = 9;
        p.Title = "T&1";
        p.Description = "D";
        p.Author = "A";
        p.Keywords = "K";
        doc.Preference.TimeZone = -2;  // the metadata time only
        TWaypoint& w = AddWaypoint("W", 35.5, 139.25);
        w.Description = "a\r\nb";
        auto route = doc.NewRoute();
        route->Name = "R";
        route->Description = "x\ny";
        auto point = std::make_unique<TWaypoint>();
        point->Name = "P";
        point->Latitude = 1;
        point->Longitude = 2;
        point->Height = 3.5;
        point->Time = At("2010/05/02 09:00:00");
        route->Add(std::move(point));
        routes.push_back(&doc.Routes.Add(std::move(route)));
        TTrackPoint p1(35, 139, 12, At("2010/05/02 08:30:00"));
        TTrackPoint p2(35.001, 139, 13.25, At("2010/05/02 08:31:00"));
        p2.Speed = 1.5f;
        AddTrack("K", {p1, p2}).Description = "d1\rd2";
    }

    // Writes once and masks the two values that change between runs: the creator value must match
    // its pattern and becomes C, and the time after keywords must lie within 5 seconds of the
    // clock read before writing and becomes NOW.
    std::string Normalized(GpxWriteMode mode) {
        TDateTime before = UtcNow();
        std::string out = Write(mode);
        std::smatch m;
        static const std::regex creator("creator=\"(TrailBook - https?://[^\"/]+/[^\"]*goto_shop\\.php)\"");
        EXPECT_TRUE(std::regex_search(out, m, creator)) << out;
        // Replaces only on a match, so a failed pattern is reported without using an empty
        // position.
        if (!m.empty())
            out.replace(static_cast<size_t>(m.position(1)), static_cast<size_t>(m.length(1)), "C");
        static const std::regex stamp(
            "<keywords>.*?</keywords>\\s*<time>(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)</time>");
        // Unindented modes have no metadata, so no stamp is found and the text stays as written.
        if (std::regex_search(out, m, stamp)) {
            // the present instant in UTC, whatever the preference zone (-2 h) and the machine's zone
            TDateTime written = ParseGpxTime(m.str(1), 0);
            EXPECT_NEAR((written - before) * 86400.0, 0.0, 5.0) << m.str(1);
            out.replace(static_cast<size_t>(m.position(1)), static_cast<size_t>(m.length(1)), "NOW");
        }
        return out;
    }
};

TEST_F(GpxWriterGoldenTest, IndentedModesByteForByte) {
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"C\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    // Export nests the author name and puts texts in CDATA; the waypoint CR LF becomes a space,
    // while route and track breaks, including a lone CR, become a literal backslash n.
    EXPECT_EQ(Normalized(GpxWriteMode::gmExport),
              head +
                  "\t<metadata>\n"
                  "\t\t<name><![CDATA[T&1]]></name>\n"
                  "\t\t<desc><![CDATA[D]]></desc>\n"
                  "\t\t<author>\n"
                  "\t\t\t<name><![CDATA[A]]></name>\n"
                  "\t\t</author>\n"
                  "\t\t<keywords><![CDATA[K]]></keywords>\n"
                  "\t\t<time>NOW</time>\n"
                  "\t\t<bounds minlat=\"1.0000000\" minlon=\"2.0000000\" maxlat=\"35.5000000\" "
                  "maxlon=\"139.2500000\" />\n"
                  "\t</metadata>\n"
                  "\t<wpt lat=\"35.5000000\" lon=\"139.2500000\">\n"
                  "\t\t<ele>35.0000000</ele>\n"
                  "\t\t<time>2010-05-01T23:30:00Z</time>\n"
                  "\t\t<name><![CDATA[W]]></name>\n"
                  "\t\t<desc><![CDATA[a b]]></desc>\n"
                  "\t</wpt>\n"
                  "\t<rte>\n"
                  "\t\t<name><![CDATA[R]]></name>\n"
                  "\t\t<desc><![CDATA[x\\ny]]></desc>\n"
                  "\t\t<rtept lat=\"1.0000000\" lon=\"2.0000000\">\n"
                  "\t\t\t<ele>3.5000000</ele>\n"
                  "\t\t\t<time>2010-05-02T00:00:00Z</time>\n"
                  "\t\t\t<name><![CDATA[P]]></name>\n"
                  "\t\t</rtept>\n"
                  "\t</rte>\n"
                  "\t<trk>\n"
                  "\t\t<name><![CDATA[K]]></name>\n"
                  "\t\t<desc><![CDATA[d1\\nd2]]></desc>\n"
                  "\t\t<trkseg>\n"
                  "\t\t\t<trkpt lat=\"35.0000000\" lon=\"139.0000000\">\n"
                  "\t\t\t\t<ele>12.0000000</ele>\n"
                  "\t\t\t\t<time>2010-05-01T23:30:00Z</time>\n"
                  "\t\t\t</trkpt>\n"
                  "\t\t\t<trkpt lat=\"35.0010000\" lon=\"139.0000000\">\n"
                  "\t\t\t\t<ele>13.2500000</ele>\n"
                  "\t\t\t\t<time>2010-05-01T23:31:00Z</time>\n"
                  "\t\t\t\t<speed>1.500000</speed>\n"
                  "\t\t\t</trkpt>\n"
                  "\t\t</trkseg>\n"
                  "\t</trk>\n"
                  "</gpx>\n");
    // Plain text escapes the ampersand, writes the author as plain text and turns every
    // description line break into a space.
    EXPECT_EQ(Normalized(GpxWriteMode::gmPlainText),
              head +
                  "\t<metadata>\n"
                  "\t\t<name>T&amp;1</name>\n"
                  "\t\t<desc>D</desc>\n"
                  "\t\t<author>A</author>\n"
                  "\t\t<keywords>K</keywords>\n"
                  "\t\t<time>NOW</time>\n"
                  "\t\t<bounds minlat=\"1.0000000\" minlon=\"2.0000000\" maxlat=\"35.5000000\" "
                  "maxlon=\"139.2500000\" />\n"
                  "\t</metadata>\n"
                  "\t<wpt lat=\"35.5000000\" lon=\"139.2500000\">\n"
                  "\t\t<ele>35.0000000</ele>\n"
                  "\t\t<time>2010-05-01T23:30:00Z</time>\n"
                  "\t\t<name>W</name>\n"
                  "\t\t<desc>a b</desc>\n"
                  "\t</wpt>\n"
                  "\t<rte>\n"
                  "\t\t<name>R</name>\n"
                  "\t\t<desc>x y</desc>\n"
                  "\t\t<rtept lat=\"1.0000000\" lon=\"2.0000000\">\n"
                  "\t\t\t<ele>3.5000000</ele>\n"
                  "\t\t\t<time>2010-05-02T00:00:00Z</time>\n"
                  "\t\t\t<name>P</name>\n"
                  "\t\t</rtept>\n"
                  "\t</rte>\n"
                  "\t<trk>\n"
                  "\t\t<name>K</name>\n"
                  "\t\t<desc>d1 d2</desc>\n"
                  "\t\t<trkseg>\n"
                  "\t\t\t<trkpt lat=\"35.0000000\" lon=\"139.0000000\">\n"
                  "\t\t\t\t<ele>12.0000000</ele>\n"
                  "\t\t\t\t<time>2010-05-01T23:30:00Z</time>\n"
                  "\t\t\t</trkpt>\n"
                  "\t\t\t<trkpt lat=\"35.0010000\" lon=\"139.0000000\">\n"
                  "\t\t\t\t<ele>13.2500000</ele>\n"
                  "\t\t\t\t<time>2010-05-01T23:31:00Z</time>\n"
                  "\t\t\t\t<speed>1.500000</speed>\n"
                  "\t\t\t</trkpt>\n"
                  "\t\t</trkseg>\n"
                  "\t</trk>\n"
                  "</gpx>\n");
}

TEST_F(GpxWriterGoldenTest, UnindentedModesByteForByte) {
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<gpx version=\"1.1\" creator=\"C\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\">";
    // Between these modes, the waypoint differs only in the element that holds its description,
    // desc or cmt.
    auto waypoint = [](const char* element) {
        return std::string(
                   "<wpt lat=\"35.5000000\" lon=\"139.2500000\"><ele>35.0000000</ele>"
                   "<time>2010-05-01T23:30:00Z</time><name><![CDATA[W]]></name><") +
               element + "><![CDATA[a b]]></" + element + "></wpt>";
    };
    const std::string route =
        "<rte><name><![CDATA[R]]></name><desc><![CDATA[x\\ny]]></desc>"
        "<rtept lat=\"1.0000000\" lon=\"2.0000000\"><ele>3.5000000</ele><time>2010-05-02T00:00:00Z</time>"
        "<name><![CDATA[P]]></name></rtept></rte>";
    const std::string points =
        "<trkseg><trkpt lat=\"35.0000000\" lon=\"139.0000000\"><ele>12.0000000</ele>"
        "<time>2010-05-01T23:30:00Z</time></trkpt>"
        "<trkpt lat=\"35.0010000\" lon=\"139.0000000\"><ele>13.2500000</ele>"
        "<time>2010-05-01T23:31:00Z</time><speed>1.500000</speed></trkpt></trkseg></trk></gpx>";
    const std::string named = "<trk><name><![CDATA[K]]></name><desc><![CDATA[d1\\nd2]]></desc>";
    // Active log renames the track and drops its description; device file and device kind keep
    // both, and device kind moves the waypoint description into cmt.
    EXPECT_EQ(Normalized(GpxWriteMode::gmActiveLog),
              head + waypoint("desc") + route + "<trk><name>ACTIVE LOG #1</name>" + points);
    EXPECT_EQ(Normalized(GpxWriteMode::gmDeviceFile), head + waypoint("desc") + route + named + points);
    EXPECT_EQ(Normalized(GpxWriteMode::gmDeviceKind), head + waypoint("cmt") + route + named + points);
}

}  // namespace
}  // namespace tb
