/*
 * Reads GPX texts through a fixture that writes each text to a temporary file and loads it into
 * one document kept across the reads of a test, so reads add up unless the keep mask clears the
 * tour. The tests pin how heights round, how zones turn times local, and how segments and missing
 * times are handled. They also separate faults that drop one item, faults that end the read
 * keeping what came before, and faults that refuse the file and leave the tour untouched.
 * Prefixes, texts, masks, encodings and root extensions follow, and finally track points read
 * straight from the bytes must match the general parser.
 */
#include <gtest/gtest.h>

#include "formats/format_common.h"
#include "formats/gpx.h"
#include "formats/xml_stream.h"
#include "model/conversions.h"
#include "recording_ui.h"
#include "test_support.h"

namespace tb {
namespace {

// Wraps a body in a GPX 1.1 root that binds the gtr prefix; the URI is arbitrary, since the reader
// goes by the prefix as written.
std::string Gpx(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" xmlns:gtr=\"urn:x\">" + body +
           "</gpx>";
}

class GpxReaderTest : public ::testing::Test {
  protected:
    // Every read goes into the fixture's document, so reads in one test add up unless keep clears
    // it; progress calls are recorded in ui.
    void Read(const std::string& text, int keep = kKeepAll, int kinds = kKeepAll) {
        std::string path = dir.File("in.gpx");
        test::WriteFileBytes(path, text);
        GpxReadOptions options;
        options.keepMask = keep;
        options.kindMask = kinds;
        options.progress = &ui;
        ReadGpxFile(doc, path, options);
    }
    // Text to the second, in the form the expected strings use.
    std::string Time(TDateTime t) { return FormatDateTimeText(t); }

    test::TempDir dir;
    test::RecordingUserInterface ui;
    TourDocument doc;
};

TEST_F(GpxReaderTest, HeightsTruncateForWaypointsAndRoundHalfEvenForTrackPoints) {
    // Waypoints and route points cut toward zero, track points round half to even: 12.5 gives 12
    // both ways, 13.5 gives 13 and 14, -0.7 gives 0 and -1.
    const double eles[] = {12.5, 13.5, -0.7};
    const double waypointHeights[] = {12, 13, 0};
    const double trackHeights[] = {12, 14, -1};
    std::string body, points;
    for (int i = 0; i < 3; ++i) {
        // std::to_string writes six decimals, as in 12.500000.
        std::string ele = "<ele>" + std::to_string(eles[i]) + "</ele>";
        // Latitudes 35.0, 35.1 and 35.2 keep the three points at different places.
        std::string pos = "lat=\"35." + std::to_string(i) + "\" lon=\"139\"";
        body += "<wpt " + pos + ">" + ele + "<name>w</name></wpt>";
        points += "<trkpt " + pos + ">" + ele + "</trkpt>";
    }
    // The route point's 13.5 must become 13, as for waypoints.
    body += "<rte><rtept lat=\"1\" lon=\"2\"><ele>13.5</ele></rtept></rte>";
    Read(Gpx(body + "<trk><trkseg>" + points + "</trkseg></trk>"));
    ASSERT_EQ(doc.Waypoints.Count(), 3);
    ASSERT_EQ(doc.Tracks.Count(), 1u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.Waypoints[i].Height, waypointHeights[i]) << eles[i];
        EXPECT_EQ(doc.Tracks[0][static_cast<size_t>(i)].Height, trackHeights[i]) << eles[i];
    }
    EXPECT_EQ(doc.Routes[0][0].Height, 13);
}

TEST_F(GpxReaderTest, TimesTakeTheTourZoneAndRootTimeZoneChangesWhatFollows) {
    // 23:30 at +02:00 is 21:30 UTC; zone 9 gives 06:30 of the next day, -3.5 gives 18:00 and 5.5
    // gives 03:00 of the next day, the .789 s not showing.
    struct Case {
        double zone;
        const char* expected;
    } cases[] = {{9, "2010/05/02 06:30:00"}, {-3.5, "2010/05/01 18:00:00"}, {5.5, "2010/05/02 03:00:00"}};
    for (const Case& c : cases) {
        TourDocument fresh;
        fresh.DocumentProperty.TimeZone = c.zone;
        std::string path = dir.File("t.gpx");
        test::WriteFileBytes(
            // 21:30 UTC written as local time of zone +2
            path, Gpx("<wpt lat=\"1\" lon=\"2\"><time>2010-05-01T23:30:00.789+02:00</time></wpt>"));
        ReadGpxFile(fresh, path, GpxReadOptions{});
        ASSERT_EQ(fresh.Waypoints.Count(), 1);
        EXPECT_EQ(Time(fresh.Waypoints[0].Time), c.expected) << c.zone;
    }
    doc.DocumentProperty.TimeZone = 9;
    doc.Preference.TimeZone = 0;
    // The root extensions sit between the two waypoints, so the zone they set applies to the
    // second only.
    Read(
        Gpx("<metadata><time>2010-05-01T23:30:00Z</time></metadata>"
            "<wpt lat=\"1\" lon=\"2\"><time>2010-05-01T23:30:00Z</time></wpt>"
            "<extensions><gtr:TimeZone>-3.5</gtr:TimeZone></extensions>"
            "<wpt lat=\"3\" lon=\"4\"><time>2010-05-01T23:30:00Z</time></wpt>"));
    EXPECT_EQ(Time(doc.DocumentProperty.Time), "2010/05/01 23:30:00");  // preference zone
    EXPECT_EQ(Time(doc.Waypoints[0].Time), "2010/05/02 08:30:00");
    // 23:30 UTC in the new zone -3.5 is 20:00, while the first waypoint took zone 9 and reads
    // 08:30 of the next day.
    EXPECT_EQ(Time(doc.Waypoints[1].Time), "2010/05/01 20:00:00");
    EXPECT_EQ(doc.DocumentProperty.TimeZone, -3.5);
}

TEST_F(GpxReaderTest, SegmentsJoinAndPointsWithoutTimeCountFromTheReadStart) {
    // "now" in the tour's zone, whatever the machine's zone is
    TDateTime before = NowInZone(doc.DocumentProperty.TimeZone);
    Read(
        Gpx("<trk><name>A</name>"
            "<trkseg><trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"2\" lon=\"2\"><time></time></trkpt></trkseg>"
            "<trkseg><trkpt lat=\"3\" lon=\"3\"/></trkseg>"
            "<trkseg><trkpt lat=\"4\" lon=\"4\"><time>2010-05-01T00:00:00Z</time></trkpt></trkseg></trk>"
            "<trk><trkpt lat=\"5\" lon=\"5\"/></trk>"));
    // The clock read before and after bounds the moment the read began.
    TDateTime after = NowInZone(doc.DocumentProperty.TimeZone);
    ASSERT_EQ(doc.Tracks.Count(), 2u);
    const TTrack& t = doc.Tracks[0];
    // Three segments join into one track of four points; an empty time element counts as no time.
    ASSERT_EQ(t.Count(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(t[i].Latitude, static_cast<double>(i + 1));
    EXPECT_GE(t[0].Time, before - 1e-9);
    EXPECT_LE(t[0].Time, after + 1e-9);
    // Points without time follow the read start 10 s apart, across segments: the second at 10 s,
    // the third at 20 s.
    EXPECT_NEAR((t[1].Time - t[0].Time) * 86400, 10, 1e-3);
    EXPECT_NEAR((t[2].Time - t[0].Time) * 86400, 20, 1e-3);
    // 00:00 UTC in the document's zone +9 reads as 09:00.
    EXPECT_EQ(Time(t[3].Time), "2010/05/01 09:00:00");
    // counted per track: the next track starts again at the read start
    EXPECT_NEAR(doc.Tracks[1][0].Time, t[0].Time, 1e-9);
    // A trkpt placed straight in trk, with no trkseg, is still read, and the track is named by its
    // place.
    EXPECT_EQ(doc.Tracks[1].Name, "NEWTRACK002");
    EXPECT_GT(t.TrackStatistics.ElapsedTime, 0);  // statistics computed
}

TEST_F(GpxReaderTest, ItemErrorsDropOneItemButAPointWithoutLatEndsTheRead) {
    // a track whose points all fail is removed; bad wpt time drops the waypoint
    Read(
        Gpx("<wpt lat=\"1\" lon=\"1\"><time></time></wpt>"
            "<wpt lat=\"x\" lon=\"1\"/>"
            "<trk><trkseg><trkpt lat=\"1\" lon=\"1\"><ele>a</ele></trkpt>"
            "<trkpt lat=\"1\" lon=\"1\"><ele>b</ele></trkpt></trkseg></trk>"
            "<rte><rtept lat=\"1\" lon=\"1\"><ele>?</ele></rtept><rtept lat=\"2\" lon=\"2\"/></rte>"
            "<wpt lat=\"5\" lon=\"5\"><name></name></wpt>"));
    // Both track points fail on ele, so the whole track goes.
    EXPECT_EQ(doc.Tracks.Count(), 0u);
    ASSERT_EQ(doc.Routes.Count(), 1);
    // The route keeps only its second point.
    EXPECT_EQ(doc.Routes[0].Count(), 1);
    ASSERT_EQ(doc.Waypoints.Count(), 1);
    // The only surviving waypoint, with an empty name, gets a generated name.
    EXPECT_EQ(doc.Waypoints[0].Name, "WP0001");

    // The catch order keeps the three specific types from reaching the last clause; the fault must
    // come as another std::exception naming lat.
    try {
        // A trkpt without lat ends the read: what came before stays, the track with only its first
        // point, and the last waypoint is never read.
        Read(
            Gpx("<wpt lat=\"7\" lon=\"7\"/><trk><name>kept</name><trkseg><trkpt lat=\"1\" lon=\"1\"/>"
                "<trkpt lon=\"2\"/><trkpt lat=\"3\" lon=\"3\"/></trkseg></trk><wpt lat=\"8\" lon=\"8\"/>"));
        FAIL() << "no error";
    } catch (const ConversionError&) {
        FAIL() << "must not look like a dropped item";
    } catch (const FileIoError&) {
        FAIL() << "not an I/O error";
    } catch (const XmlParseError&) {
        FAIL() << "not a parse error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("lat"), std::string::npos);
    }
    EXPECT_EQ(doc.Waypoints.Count(), 2);  // the one before the error stays
    ASSERT_EQ(doc.Tracks.Count(), 1u);
    EXPECT_EQ(doc.Tracks[0].Name, "kept");
    EXPECT_EQ(doc.Tracks[0].Count(), 1u);
}

TEST_F(GpxReaderTest, ExtensionsOfTheRoutesAndTracksThemselvesEndTheReadOnBadNumbers) {
    // A bad number in a track's own extensions ends the read, so the waypoint after it is not
    // read; HiddenRadius refuses the fraction that DivY below accepts.
    EXPECT_THROW(Read(Gpx("<trk><extensions><gtr:HiddenRadius>12.5</gtr:HiddenRadius></extensions>"
                          "<trkpt lat=\"1\" lon=\"1\"/></trk><wpt lat=\"1\" lon=\"1\"/>")),
                 ConversionError);
    EXPECT_EQ(doc.Waypoints.Count(), 0);
    // A text latitude in the metadata bounds ends the read too.
    EXPECT_THROW(
        Read(Gpx("<metadata><bounds minlat=\"x\" minlon=\"1\" maxlat=\"1\" maxlon=\"1\"/></metadata>")),
        ConversionError);
    // Clears what the failed reads left, so the good track is at index 0.
    doc.Tracks.Clear();
    Read(Gpx(
        "<trk><extensions><gtr:HiddenRadius>500</gtr:HiddenRadius><gtr:Reduce>1</gtr:Reduce>"
        "<gtr:Color>123</gtr:Color><gtr:ProfileMapStyle><gtr:Width>640</gtr:Width><gtr:DivY>50.5</gtr:DivY>"
        "</gtr:ProfileMapStyle></extensions><trkpt lat=\"1\" lon=\"1\"/></trk>"));
    ASSERT_EQ(doc.Tracks.Count(), 1u);
    EXPECT_EQ(doc.Tracks[0].HiddenRadius, 500.0);
    EXPECT_TRUE(doc.Tracks[0].DoReduce);
    EXPECT_EQ(doc.Tracks[0].Color, 123);
    EXPECT_EQ(doc.Tracks[0].ProfileMapStyle.Width, 640);
    EXPECT_EQ(doc.Tracks[0].ProfileMapStyle.DivY, 50.5);
}

TEST_F(GpxReaderTest, PrefixesAreMatchedAsWritten) {
    // ShowImage off and MapWidth 1 beforehand show which root extensions were applied.
    doc.ExportStyle.ShowImage = false;
    doc.ExportStyle.MapWidth = 1;
    // Under ns1 and ns3 nothing is read, while gpxtpx and gtr are, none of the three being
    // declared on the root.
    Read(
        Gpx("<extensions><ns1:MapWidth>700</ns1:MapWidth></extensions>"
            "<trk><extensions><ns1:Color>5</ns1:Color></extensions><trkseg><trkpt lat=\"1\" lon=\"1\">"
            "<extensions><ns3:TrackPointExtension><ns3:hr>99</ns3:hr></ns3:TrackPointExtension></extensions>"
            "</trkpt><trkpt lat=\"2\" "
            "lon=\"2\"><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>120</gpxtpx:hr>"
            "<gpxtpx:cad>80</gpxtpx:cad></gpxtpx:TrackPointExtension></extensions></trkpt>"
            "<trkpt lat=\"3\" lon=\"3\"><extensions><gtr:HeartRate>101</gtr:HeartRate></extensions></trkpt>"
            "</trkseg><trkpt lat=\"4\" "
            "lon=\"4\"><extensions><gtr:HeartRate>77</gtr:HeartRate></extensions></trkpt>"
            "</trk>"));
    EXPECT_TRUE(doc.ExportStyle.ShowImage);  // any root extension child turns it on
    EXPECT_EQ(doc.ExportStyle.MapWidth, 1);
    const TTrack& t = doc.Tracks[0];
    // The Color under ns1 is ignored, leaving the default.
    EXPECT_EQ(t.Color, doc.TrackDefaults.Color);
    ASSERT_EQ(t.Count(), 4u);
    EXPECT_EQ(t[0].HeartRate, -1);
    EXPECT_EQ(t[1].HeartRate, 120);
    EXPECT_EQ(t[1].Cadence, 80);
    EXPECT_EQ(t[2].HeartRate, 101);
    EXPECT_EQ(t[3].HeartRate, -1);  // outside trkseg: not read
}

TEST_F(GpxReaderTest, TextsDescriptionsAndMetadata) {
    Read(
        Gpx("<metadata><name><![CDATA[T<&>]]></name><author><name>A1</name><name>A2</name></author>"
            "<keywords>k</keywords><bounds minlat=\"1\" minlon=\"2\" maxlat=\"3\" maxlon=\"4\"/></metadata>"
            "<wpt lat=\"1\" lon=\"1\"><name>Same</name><desc>Same</desc></wpt>"
            "<wpt lat=\"2\" lon=\"2\"><name>N</name><desc>a\r\nb\rc\\nd</desc><cmt>x<b/></cmt></wpt>"
            "<rte><name>R</name><desc>a\\nb</desc></rte>"
            "<trk><name></name><desc>t\\nu</desc><trkpt lat=\"1\" lon=\"1\"/></trk>"));
    EXPECT_EQ(doc.DocumentProperty.Title, "T<&>");
    // Of two author names the last is kept.
    EXPECT_EQ(doc.DocumentProperty.Author, "A2");
    EXPECT_EQ(doc.DocumentProperty.Bounds.MaxLongitude, 4.0);
    // A description equal to the name is dropped.
    EXPECT_EQ(doc.Waypoints[0].Description, "");
    // the parser turns CR LF and CR into LF first; every break ends up CR LF
    EXPECT_EQ(doc.Waypoints[1].Description, "a\r\nb\r\nc\r\nd");
    // A backslash followed by n in the text counts as a line break.
    EXPECT_EQ(doc.Routes[0].Description, "a\r\nb");
    // An empty track name gets the default title.
    EXPECT_EQ(doc.Tracks[0].Name, "無題");
    EXPECT_EQ(doc.Tracks[0].Description, "t\r\nu");
}

TEST_F(GpxReaderTest, KeepAndKindMasks) {
    const std::string file =
        Gpx("<wpt lat=\"1\" lon=\"1\"/><rte><rtept lat=\"1\" lon=\"1\"/></rte><trk><trkpt lat=\"1\" "
            "lon=\"1\"/></trk>");
    Read(file);
    Read(file);  // the waypoint lies within 1 m of its twin
    EXPECT_EQ(doc.Waypoints.Count(), 1);
    // Routes and tracks get no such check and are added again; the new track takes the next
    // generated number.
    EXPECT_EQ(doc.Routes.Count(), 2);
    EXPECT_EQ(doc.Tracks.Count(), 2u);
    EXPECT_EQ(doc.Tracks[1].Name, "NEWTRACK002");
    Read(file, 0, kKeepTracks);  // replace everything, read only tracks
    EXPECT_EQ(doc.Waypoints.Count(), 0);
    EXPECT_EQ(doc.Routes.Count(), 0);
    ASSERT_EQ(doc.Tracks.Count(), 1u);
    // With the tour replaced, numbering starts over.
    EXPECT_EQ(doc.Tracks[0].Name, "NEWTRACK001");
}

TEST_F(GpxReaderTest, FileLevelErrorsLeaveTheDocumentAsItWas) {
    // An earlier read sets a title, a waypoint and a track that every refused file must leave as
    // they are.
    Read(
        Gpx("<metadata><name>old</name></metadata><wpt lat=\"1\" lon=\"1\"/><trk><trkpt lat=\"1\" "
            "lon=\"1\"/></trk>"));
    // A root other than gpx is refused as an I/O error, the text cut at 150 characters and the
    // empty file as parse errors.
    struct Case {
        std::string text;
        int kind;  // 0 I/O, 1 parse
    } cases[] = {
        {"<kml><wpt lat=\"5\" lon=\"5\"/></kml>", 0},
        // broken at its very end, after items were seen
        {Gpx("<metadata><name>new</name></metadata><wpt lat=\"5\" lon=\"5\"/><trk><trkpt lat=\"5\" "
             "lon=\"5\"/>"
             "</trk>")
             .substr(0, 150),
         1},
        {"", 1},
    };
    for (const Case& c : cases) {
        // keep 0 would replace the whole tour, so the unchanged title and counts show nothing was
        // applied before the fault.
        if (c.kind == 0)
            EXPECT_THROW(Read(c.text, 0), FileIoError) << c.text;
        else
            EXPECT_THROW(Read(c.text, 0), XmlParseError) << c.text;
        EXPECT_EQ(doc.DocumentProperty.Title, "old");
        EXPECT_EQ(doc.Waypoints.Count(), 1);
        EXPECT_EQ(doc.Tracks.Count(), 1u);
    }
    GpxReadOptions options;
    try {
        // A missing file is an I/O error with its own message.
        ReadGpxFile(doc, dir.File("missing.gpx"), options);
        FAIL();
    } catch (const FileIoError& e) {
        EXPECT_STREQ(e.what(), "ファイルが見つかりません。");
    }
}

// Broken files are reported in Japanese with the place of the fault, whether
// the fast scanner or the general parser finds it.
TEST_F(GpxReaderTest, BrokenFilesAreReportedInJapaneseWithLineAndColumn) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "ファイルが空です。"},
        {"   \n", "XMLの書式が正しくありません（行 2、列 1）。ルート要素がありません。"},
        {"<gpx>\n<wpt lat=\"1\" lon=\"2\"></trk>\n</gpx>",
         "XMLの書式が正しくありません（行 2、列 24）。終了タグが開始タグと合いません。"},
        {"<gpx>\n<wpt lat=\"1\" lat=\"2\"/></gpx>", "XMLの書式が正しくありません（行 2、列 14）。属性が重複しています。"},
        {"<gpx><wpt lat=\"1\" lon=\"2\">", "XMLの書式が正しくありません（行 1、列 27）。要素が閉じられていません。"},
        {"<gpx/>junk", "XMLの書式が正しくありません（行 1、列 7）。ルート要素の後に余分なデータがあります。"},
        {"<gpx><name>&nbsp;</name></gpx>",
         "XMLの書式が正しくありません（行 1、列 12）。定義されていない実体参照があります。"},
    };
    for (const auto& c : cases) {
        try {
            Read(c.text);
            ADD_FAILURE() << c.text;
        } catch (const XmlParseError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

TEST_F(GpxReaderTest, EmptyRootSetsNothingAndLeavesTheBarAtZero) {
    // A title set beforehand shows that an empty root applies no metadata.
    doc.DocumentProperty.Title = "t";
    Read(Gpx(""));
    EXPECT_EQ(doc.DocumentProperty.Title, "t");
    ASSERT_FALSE(ui.progress.empty());
    // The progress still ends with Finish when no item was read.
    EXPECT_EQ(ui.progress.back().kind, test::RecordedProgress::Finish);
}

// Each root extension of a tour file lands in its own field and in no other.
TEST_F(GpxReaderTest, RootExtensionsOfTourFilesSetTheirOwnField) {
    using Set = void (*)(TExportStyle&, KmlOptions&);
    // Each row names a root extension element, the text written into it and the one change that
    // text must make to the default settings; AutoZoom turns off with 2, which is no true flag,
    // and Generator and Version change nothing.
    struct Row {
        const char* element;
        const char* text;  // flags: the opposite of the default
        Set set;
    } rows[] = {
        {"APIKey", "key", [](TExportStyle& s, KmlOptions&) { s.APIKey = "key"; }},
        {"Subject", "subj", [](TExportStyle& s, KmlOptions&) { s.Subject = "subj"; }},
        {"MapWidth", "4321", [](TExportStyle& s, KmlOptions&) { s.MapWidth = 4321; }},
        {"MapHeight", "4321", [](TExportStyle& s, KmlOptions&) { s.MapHeight = 4321; }},
        {"ZoomLevel", "4321", [](TExportStyle& s, KmlOptions&) { s.ZoomLevel = 4321; }},
        {"AutoZoom", "2", [](TExportStyle& s, KmlOptions&) { s.AutoZoom = false; }},
        {"MapControlType", "4321", [](TExportStyle& s, KmlOptions&) { s.MapControlType = 4321; }},
        {"InitialMapType", "4321", [](TExportStyle& s, KmlOptions&) { s.InitialMapType = 4321; }},
        {"MarkerListWidth", "4321", [](TExportStyle& s, KmlOptions&) { s.MarkerListWidth = 4321; }},
        {"ContentWidthExtent", "4321", [](TExportStyle& s, KmlOptions&) { s.ContentWidthExtent = 4321; }},
        {"ShowScale", "0", [](TExportStyle& s, KmlOptions&) { s.ShowScale = false; }},
        {"DoubleClickZoom", "0", [](TExportStyle& s, KmlOptions&) { s.DoubleClickZoom = false; }},
        {"WheelZoom", "0", [](TExportStyle& s, KmlOptions&) { s.WheelZoom = false; }},
        {"OverviewMap", "0", [](TExportStyle& s, KmlOptions&) { s.OverviewMap = false; }},
        {"ShowMarkerList", "0", [](TExportStyle& s, KmlOptions&) { s.ShowMarkerList = false; }},
        {"ShowDate", "0", [](TExportStyle& s, KmlOptions&) { s.ShowDate = false; }},
        {"ShowTime", "0", [](TExportStyle& s, KmlOptions&) { s.ShowTime = false; }},
        {"ShowLocation", "0", [](TExportStyle& s, KmlOptions&) { s.ShowLocation = false; }},
        {"ShowHeight", "0", [](TExportStyle& s, KmlOptions&) { s.ShowHeight = false; }},
        {"RoutePlay", "0", [](TExportStyle& s, KmlOptions&) { s.RoutePlay = false; }},
        {"ShowMeterPanel", "1", [](TExportStyle& s, KmlOptions&) { s.ShowMeterPanel = true; }},
        {"RealTimePlay", "1", [](TExportStyle& s, KmlOptions&) { s.RealTimePlay = true; }},
        {"ShowProfileMap", "0", [](TExportStyle& s, KmlOptions&) { s.ShowProfileMap = false; }},
        {"ShowTimeLine", "1", [](TExportStyle& s, KmlOptions&) { s.ShowTimeLine = true; }},
        {"ShowTraining", "1", [](TExportStyle& s, KmlOptions&) { s.ShowTraining = true; }},
        {"ShowAnalysis", "0", [](TExportStyle& s, KmlOptions&) { s.ShowAnalysis = false; }},
        {"ShowSectionAnalysis", "1", [](TExportStyle& s, KmlOptions&) { s.ShowSectionAnalysis = true; }},
        {"ShowReport", "1", [](TExportStyle& s, KmlOptions&) { s.ShowReport = true; }},
        {"CreateImage", "0", [](TExportStyle& s, KmlOptions&) { s.CreateImage = false; }},
        {"ImageSize", "4321", [](TExportStyle& s, KmlOptions&) { s.ImageSize = 4321; }},
        {"ImagePath", "img", [](TExportStyle& s, KmlOptions&) { s.ImagePath = "img"; }},
        {"JPEGQuality", "4321", [](TExportStyle& s, KmlOptions&) { s.JPEGQuality = 4321; }},
        {"ShowRoutePoint", "1", [](TExportStyle& s, KmlOptions&) { s.ShowRoutePoint = true; }},
        {"LinkGPX", "1", [](TExportStyle& s, KmlOptions&) { s.LinkGPX = true; }},
        {"AltitudeMode", "4321", [](TExportStyle&, KmlOptions& k) { k.AltitudeMode = 4321; }},
        {"Tessellate", "4321", [](TExportStyle&, KmlOptions& k) { k.Tessellate = 4321; }},
        {"Extrude", "4321", [](TExportStyle&, KmlOptions& k) { k.Extrude = 4321; }},
        {"Generator", "x", [](TExportStyle&, KmlOptions&) {}},
        {"Version", "x", [](TExportStyle&, KmlOptions&) {}},
    };
    // Defaults from a fresh document, against which each row's single change is compared.
    const TourDocument defaults;
    for (const Row& r : rows) {
        TourDocument fresh;
        // ShowImage starts off so the read can be seen to turn it on.
        fresh.ExportStyle.ShowImage = false;
        std::string element = std::string("gtr:") + r.element;
        std::string path = dir.File("tour.gpx");
        test::WriteFileBytes(
            path, Gpx("<extensions><" + element + ">" + r.text + "</" + element + "></extensions>"));
        ReadGpxFile(fresh, path, GpxReadOptions{});
        TExportStyle style = defaults.ExportStyle;
        KmlOptions kml = defaults.KmlOptions;
        r.set(style, kml);
        style.ShowImage = true;  // any child of the root extensions turns it on
        // Comparing whole structs catches any field the element changed besides its own.
        EXPECT_TRUE(fresh.ExportStyle == style) << r.element;
        EXPECT_TRUE(fresh.KmlOptions == kml) << r.element;
    }
}

TEST_F(GpxReaderTest, ItemExtensionsOfWaypointsAndRoutes) {
    Read(
        Gpx("<wpt lat=\"1\" lon=\"1\"><extensions><gtr:Image>i.jpg</gtr:Image><gtr:Url>u</gtr:Url>"
            "<gtr:ImageSrc>/p/i.jpg</gtr:ImageSrc><gtr:Rotation>90</gtr:Rotation><gtr:Section>1</gtr:Section>"
            "<gtr:Icon>300</gtr:Icon><gtr:Color>66</gtr:Color><gtr:Width>9</gtr:Width>"
            "<gtr:Opacity>0.25</gtr:Opacity><gtr:Keywords>k</gtr:Keywords><gtr:ImageLink>1</gtr:ImageLink>"
            "</extensions></wpt>"
            "<wpt lat=\"2\" lon=\"2\"><extensions><gtr:Rotation>x</gtr:Rotation></extensions></wpt>"
            "<rte><extensions><gtr:Url>ru</gtr:Url><gtr:ImageSrc>rs</gtr:ImageSrc><gtr:Color>77</gtr:Color>"
            "<gtr:Width>8</gtr:Width><gtr:Opacity>0.5</gtr:Opacity><gtr:Keywords>rk</gtr:Keywords>"
            "<gtr:Image>no</gtr:Image></extensions></rte>"));
    ASSERT_EQ(doc.Waypoints.Count(), 1);  // a bad number drops only its waypoint
    const TWaypoint& w = doc.Waypoints[0];
    EXPECT_EQ(w.Image, "i.jpg");
    EXPECT_EQ(w.Url, "u");
    EXPECT_EQ(w.ImageSrc, "/p/i.jpg");
    EXPECT_EQ(w.Rotation, 90);
    EXPECT_TRUE(w.Section);
    // Icon 300 keeps 300 % 256 = 44.
    EXPECT_EQ(w.Icon, 300 % 256);
    EXPECT_EQ(w.Color, 66);
    EXPECT_EQ(w.Opacity, 0.25);
    EXPECT_EQ(w.Keywords, "k");
    EXPECT_TRUE(w.ImageLink);
    ASSERT_EQ(doc.Routes.Count(), 1);
    const TWaypointList& r = doc.Routes[0];
    EXPECT_EQ(r.Url, "ru");
    EXPECT_EQ(r.ImageSrc, "rs");
    EXPECT_EQ(r.Color, 77);
    EXPECT_EQ(r.Width, 8);
    EXPECT_EQ(r.Opacity, 0.5);
    EXPECT_EQ(r.Keywords, "rk");
}

TEST_F(GpxReaderTest, ShiftJisFilesAreRead) {
    // Both names of the encoding must be read the same.
    for (const char* encoding : {"Shift_JIS", "windows-31j"}) {
        TourDocument fresh;
        std::string path = dir.File("sjis.gpx");
        // 日光 and a half-width katakana ｱ in code page 932
        test::WriteFileBytes(path, std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                                       "\"?><gpx><wpt lat=\"1\" lon=\"1\"><name>\x93\xfa\x8c\xf5\xb1</name>"
                                       "</wpt></gpx>");
        ReadGpxFile(fresh, path, GpxReadOptions{});
        ASSERT_EQ(fresh.Waypoints.Count(), 1) << encoding;
        EXPECT_EQ(fresh.Waypoints[0].Name, "日光ｱ") << encoding;
    }
    // a byte pair that is no character, and an encoding nobody knows, stay parse errors
    for (const char* text : {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><gpx><wpt lat=\"1\" "
                             "lon=\"1\"><name>\x81\x20</name></wpt></gpx>",
                             "<?xml version=\"1.0\" encoding=\"x-unknown\"?><gpx/>"}) {
        // Read goes into the fixture document; a refused file adds no waypoint.
        EXPECT_THROW(Read(text), XmlParseError) << text;
        EXPECT_EQ(doc.Waypoints.Count(), 0);
    }
}

// The sample tour must give waypoints and a track of over a thousand points with some climb.
TEST_F(GpxReaderTest, ReadsTheSampleTour) {
    GpxReadOptions options;
    ReadGpxFile(doc, (test::SourceDir() / "data/samples/nikko-hike.gpx").string(), options);
    EXPECT_GT(doc.Waypoints.Count(), 0);
    ASSERT_GE(doc.Tracks.Count(), 1u);
    EXPECT_GT(doc.Tracks[0].Count(), 1000u);
    EXPECT_GT(doc.Tracks[0].TrackStatistics.TotalClimb, 0);
}

// Plain track points are read straight from the file's bytes; a comment in
// each sends the same points down the general path, which must agree.
TEST_F(GpxReaderTest, TrackPointsReadStraightFromTheFileAgreeWithTheGeneralPath) {
    // CR LF, single quotes, attributes in either order, spaced numbers, a repeated ele, a time
    // without T and Z and out-of-range values give both paths the same odd points.
    const std::string body =
        "<trk><trkseg>\r\n"
        "<trkpt lat=\"35.1\" lon=\"139.2\">\r\n <ele>12.5</ele>\r\n <time>2024-05-01T00:00:01.25Z</time>\r\n"
        " <speed>3.5</speed>\r\n</trkpt>\r\n"
        "<trkpt lon='139.3' lat='35.2'><ele> 13.5 </ele><time>2024-05-01T00:00:02Z</time><name>n</name></trkpt>"
        "<trkpt lat=\"35.3\" lon=\"139.4\"><ele>x</ele><time>2024-05-01T00:00:03Z</time></trkpt>"
        "<trkpt lat=\"35.4\" lon=\"139.5\"><speed>1e9</speed><time>2024-05-01T00:00:04Z</time></trkpt>"
        "<trkpt lat=\"95\" lon=\"139.5\"><time>2024-05-01T00:00:05Z</time></trkpt>"
        "<trkpt lat=\"35.5\" lon=\"139.6\"><time>2024-05-01 00:00:06</time></trkpt>"
        "<trkpt lat=\"35.6\" lon=\"139.7\"><time>2024-05-01T00:00:07Z</time><extensions></extensions></trkpt>"
        "<trkpt lat=\"35.7\" lon=\"139.8\"><ele>1</ele><ele>2</ele><time>2024-05-01T00:00:08Z</time></trkpt>"
        "<trkpt lat=\"35.8\" lon=\"139.9\"><time>2024-05-01T00:00:09Z</time><speed>-0</speed></trkpt>"
        "</trkseg></trk>"
        "<trk><trkpt lat=\"36\" lon=\"140\"><ele>-7.5</ele><time>2024-05-01T00:00:10Z</time></trkpt>"
        "<trkpt lat=\"36.1\" lon=\"140\"><time>2024-05-01T00:00:11Z</time></trkpt></trk>";
    // Puts an empty comment before each closing trkpt tag; the search goes on 16 past the found
    // place, beyond the 7 inserted and the 8 characters of the tag found, so each tag gets one
    // comment.
    auto generic = [](std::string text) {
        for (std::size_t at = text.find("</trkpt>"); at != std::string::npos;
             at = text.find("</trkpt>", at + 16))
            text.insert(at, "<!---->");
        return text;
    };
    auto read = [&](TourDocument& into, const std::string& text) {
        const std::string path = dir.File("in.gpx");
        test::WriteFileBytes(path, text);
        ReadGpxFile(into, path, GpxReadOptions{});
    };
    TourDocument plain;
    read(plain, Gpx(body));
    read(doc, Gpx(generic(body)));
    ASSERT_EQ(plain.Tracks.Count(), 2u);
    ASSERT_EQ(doc.Tracks.Count(), 2u);
    // Three of the first track's nine points are refused.
    EXPECT_EQ(plain.Tracks[0].Count(), 6u);
    for (std::size_t k = 0; k < 2; ++k) {
        const TTrack &a = plain.Tracks[k], &b = doc.Tracks[k];
        ASSERT_EQ(a.Count(), b.Count());
        for (std::size_t i = 0; i < a.Count(); ++i) {
            EXPECT_EQ(a[i].Latitude, b[i].Latitude) << k << " " << i;
            EXPECT_EQ(a[i].Longitude, b[i].Longitude) << k << " " << i;
            EXPECT_EQ(a[i].Height, b[i].Height) << k << " " << i;
            EXPECT_EQ(a[i].Time, b[i].Time) << k << " " << i;
            EXPECT_EQ(a[i].Speed, b[i].Speed) << k << " " << i;
        }
        // The statistics computed from the points must agree too.
        EXPECT_EQ(a.TrackStatistics, b.TrackStatistics);
    }
    EXPECT_EQ(plain.Tracks[0][1].Height, 14.0);  // rounded half to even, as before
    EXPECT_EQ(plain.Tracks[0][4].Height, 2.0);   // the last <ele> holds

    // a point without its longitude ends the read the same way on both paths
    const std::string broken = "<trk><trkseg><trkpt lat=\"1\" lon=\"1\"></trkpt><trkpt lat=\"2\"></trkpt>"
                               "<trkpt lat=\"3\" lon=\"3\"></trkpt></trkseg></trk>";
    std::string messages[2];
    // k = 0 reads the plain text and k = 1 the commented one; each must keep the point before the
    // fault and stop there.
    for (int k = 0; k < 2; ++k) {
        TourDocument fresh;
        try {
            read(fresh, Gpx(k ? generic(broken) : broken));
        } catch (const std::exception& e) {
            messages[k] = e.what();
        }
        ASSERT_EQ(fresh.Tracks.Count(), 1u);
        EXPECT_EQ(fresh.Tracks[0].Count(), 1u);
    }
    // The message names the element and the missing attribute.
    EXPECT_EQ(messages[0], "<trkpt> に lon 属性がありません。");
    EXPECT_EQ(messages[1], messages[0]);
}

}  // namespace
}  // namespace tb
