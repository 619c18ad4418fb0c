#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "formats/gpx.h"
#include "model/conversions.h"
#include "model/geodesy.h"
#include "recording_ui.h"
#include "test_support.h"

namespace tb {
namespace {

TDateTime At(const char* text) {
    return ParseDateTimeText(std::string(text, 10), std::string(text + 11));
}

class GpxWriterTest : public ::testing::Test {
  protected:
    GpxWriterTest() {
        doc.DocumentProperty.TimeZone = 9;
        doc.DocumentProperty.Title = "Title";
        doc.DocumentProperty.Author = "Me";
    }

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
    TTrack& AddTrack(const std::string& name, const std::vector<TTrackPoint>& points) {
        TTrack& t = doc.Tracks.Add(doc.NewTrack());
        t.Name = name;
        t.Points = points;
        tracks.push_back(&t);
        return t;
    }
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
    TWaypoint& w = AddWaypoint("P]]>Q", 35.5, 139.25);
    w.Description = "line1\r\nline2";
    auto route = doc.NewRoute();
    route->Name = "R";
    route->Description = "a\r\nb";
    TWaypointList& r = doc.Routes.Add(std::move(route));
    routes.push_back(&r);
    TTrackPoint p(35, 139, 12, At("2010/05/02 08:30:00"));
    p.Speed = 0;
    TTrackPoint q(35.001, 139, 13, At("2010/05/02 08:31:00"));
    AddTrack("T", {p, q});
    std::string out = Write(GpxWriteMode::gmExport);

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
    EXPECT_EQ(out.find("<speed>", out.find("35.0010000")), std::string::npos);  // speed -1: none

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
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n') > 10, c.indented) << mode;
        EXPECT_EQ(out.find("<cmt>") != std::string::npos, c.cmt) << mode;
        EXPECT_EQ(out.find("<desc><![CDATA[d]]></desc>") != std::string::npos, !c.cmt && c.cdata) << mode;
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(out.find("<name>ACTIVE LOG #" + std::to_string(i) + "</name>") != std::string::npos,
                      c.activeLog)
                << mode;
        EXPECT_EQ(out.find("T1") == std::string::npos, c.activeLog) << mode;
        if (c.mode == GpxWriteMode::gmPlainText) {
            EXPECT_NE(out.find("<author>Me</author>"), std::string::npos);
        }
    }
}

TEST_F(GpxWriterTest, HiddenPointsOnlyInExportAndBoundsCoverEveryPoint) {
    // second point 200 m north of the first, then points far away
    std::vector<TTrackPoint> pts;
    for (double north : {0.0, 200.0, 2000.0, 3000.0}) {
        TTrackPoint p(35 + north / 111000.0, 139, 0, At("2010/05/02 08:30:00"));
        pts.push_back(p);
    }
    TTrack& t = AddTrack("T", pts);
    t.HideInitial = true;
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
    EXPECT_EQ(count(Write(GpxWriteMode::gmPlainText)), 4u);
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
    EXPECT_LT(count(reduced), 4u + 101u);
    EXPECT_NE(reduced.find("maxlon=\"140.0100000\""), std::string::npos);
}

TEST_F(GpxWriterTest, EmptyListsGiveTheFixedBoundsAndZoneShiftsAreExact) {
    std::string out = Write(GpxWriteMode::gmExport);
    EXPECT_NE(out.find("<bounds minlat=\"24.0000000\" minlon=\"123.0000000\" maxlat=\"46.0000000\" "
                       "maxlon=\"146.0000000\" />"),
              std::string::npos)
        << out;
    doc.DocumentProperty.TimeZone = 5.5;
    AddWaypoint("W", 1, 2);
    EXPECT_NE(Write(GpxWriteMode::gmDeviceFile).find("<time>2010-05-02T03:00:00Z</time>"), std::string::npos);
}

TEST_F(GpxWriterTest, RefusedWaypointIsReportedAndTheRestIsWritten) {
    AddWaypoint("good", 1, 2);
    AddWaypoint(std::string("bad\x01"), 3, 4);
    AddWaypoint("also good", 5, 6);
    std::string out = Write(GpxWriteMode::gmExport, false, false);
    ASSERT_EQ(ui.TextsTitled("エラー").size(), 1u);
    EXPECT_EQ(ui.TextsTitled("エラー")[0],
              "ウェイポイント「bad\x01」で異常な文字が見つかりました。確認して下さい。");
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string(out.c_str()));
    int n = 0;
    for ([[maybe_unused]] auto w : d.child("gpx").children("wpt"))
        ++n;
    EXPECT_EQ(n, 2);
}

TEST_F(GpxWriterTest, RefusedTrackTextEndsTheWriteAndKeepsTheOldFile) {
    test::WriteFileBytes(dir.File("out.gpx"), "old");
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
    std::string path = dir.File("missing-folder/out.gpx");
    EXPECT_FALSE(
        WriteGpxFile(doc, path, &waypoints, ui, false, false, GpxWriteMode::gmExport, nullptr, nullptr));
    EXPECT_EQ(ui.TextsTitled("エラー"),
              std::vector<std::string>{
                  "ファイルが他のアプリケーションで開かれています。閉じてから保存してください。"});
}

TEST_F(GpxWriterTest, WrittenFileReadsBack) {
    AddWaypoint("W", 35.1234567, 139.7654321);
    std::vector<TTrackPoint> pts;
    for (int i = 0; i < 5; ++i)
        pts.emplace_back(35 + i * 1e-4, 139, 100 + i, At("2010/05/02 08:30:00") + i / 86400.0);
    AddTrack("T", pts).Description = "x\r\ny";
    Write(GpxWriteMode::gmExport);
    TourDocument back;
    back.DocumentProperty.TimeZone = 9;
    ReadGpxFile(back, dir.File("out.gpx"), GpxReadOptions{});
    ASSERT_EQ(back.Waypoints.Count(), 1);
    EXPECT_NEAR(back.Waypoints[0].Latitude, 35.1234567, 1e-9);
    EXPECT_EQ(back.Waypoints[0].Time, At("2010/05/02 08:30:00"));
    ASSERT_EQ(back.Tracks.Count(), 1u);
    ASSERT_EQ(back.Tracks[0].Count(), 5u);
    EXPECT_EQ(back.Tracks[0].Description, "x\r\ny");
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(back.Tracks[0][i].Latitude, pts[i].Latitude, 1e-9);
        EXPECT_NEAR(back.Tracks[0][i].Time, pts[i].Time, 1e-9);
    }
}

}  // namespace
}  // namespace tb
