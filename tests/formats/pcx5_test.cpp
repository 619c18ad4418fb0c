/*
 * Tests the PCX5 reader and writer for waypoints, routes and tracks. Lists are written to
 * temporary files and the output is checked byte for byte or by fixed columns, then read back to
 * compare positions, names, heights and local times. Hand-built files made with WaypointFile and
 * WLine cover unit records, hemispheres, dates, a Tokyo datum, line limits and skipped records.
 * Further tests cover read errors, the export command driven through a recording user interface,
 * and, when gpsbabel is installed, a file that gpsbabel wrote.
 */
#include "formats/pcx5.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>

#include "formats/format_common.h"
#include "model/conversions.h"
#include "model/tour_document.h"
#include "platform/text_encoding.h"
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

// Every written file is expected to begin with these records: software, a degrees unit and a WGS
// 84 datum, each ending in CRLF.
const std::string kHeader =
    "H  SOFTWARE NAME & VERSION\r\n"
    "I  PCX5 2.09\r\n"
    "\r\n"
    "H  COORDINATE SYSTEM\r\n"
    "U  LAT LON DEG\r\n"
    "\r\n"
    "H  R DATUM                IDX DA            DF            DX            DY            DZ\r\n"
    "M  G WGS 84               121 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00\r\n";

// The waypoint is returned in a unique_ptr because the list's Add takes ownership of it.
std::unique_ptr<TWaypoint> MakeWaypoint(double lat, double lon, double height, TDateTime time,
                                        std::string name) {
    auto w = std::make_unique<TWaypoint>();
    w->Latitude = lat;
    w->Longitude = lon;
    w->Height = height;
    w->Time = time;
    w->Name = std::move(name);
    return w;
}

// Splits only on CRLF, so a lone CR or LF stays inside a line. The loop stops once pos reaches the
// end, so a final CRLF adds no empty element: "a\r\n\r\nb\r\n" gives "a", "", "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// A waypoint file with the given unit and datum records before one W line.
std::string WaypointFile(const std::string& unitAndDatum, const std::string& wLine) {
    // Only the identification record comes first, so an empty unitAndDatum tests how the reader
    // behaves when no unit or datum record is present.
    return "I  PCX5 2.09\r\n" + unitAndDatum + wLine + "\r\n";
}

// resize pads with blanks to the fixed columns, and it cuts a latitude longer than twelve
// characters. The date, time and altitude fields are always the same here, and only the name
// varies.
std::string WLine(const std::string& lat, const std::string& lon, const std::string& name = "P") {
    // Columns: 11-21 latitude, 23-34 longitude, 36-44 date, 46-53 time, 55-59 altitude, 61- description.
    std::string line = "W  _      " + lat;
    line.resize(22, ' ');
    line += lon;
    line.resize(35, ' ');
    return line + "01-MAR-15 12:34:56    10 " + name;
}

TEST(Pcx5Test, WaypointLineColumnsHeaderAndReadBack) {
    TempDir dir;
    RecordingUserInterface ui;
    TWaypointList list;
    // Times are local, and the writer is given a time zone of 9 hours. So 21:34:56 is expected in
    // the file as 12:34:56 on the same day.
    list.Add(MakeWaypoint(35.6520567, 139.761315, 123.9, EncodeDateTime(2015, 3, 1, 21, 34, 56, 0), "Name"));
    list.Add(MakeWaypoint(-5.5, -0.25, -3.7, EncodeDateTime(2015, 3, 2, 3, 0, 0, 0), "南"));
    const std::string file = dir.File("a.wpt");
    ASSERT_TRUE(WritePcx5Waypoints(list, file, 9.0, ui));

    const std::string text = ReadFileBytes(file);
    ASSERT_EQ(text.substr(0, kHeader.size()), kHeader);
    const auto lines = Lines(text.substr(kHeader.size()));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "H  IDNT   LATITUDE    LONGITUDE    DATE      TIME     ALT   DESCRIPTION");
    const std::string& w = lines[2];
    EXPECT_EQ(w.substr(0, 10), "W  _      ");
    EXPECT_EQ(w.substr(10, 11), "N35.6520567");
    EXPECT_EQ(w.substr(22, 12), "E139.7613150");
    EXPECT_EQ(w.substr(35, 9), "01-MAR-15");
    EXPECT_EQ(w.substr(45, 8), "12:34:56");
    EXPECT_EQ(w.substr(54, 5), "  123");
    EXPECT_EQ(w.substr(60), "Name");
    // Southern and western values are written as S or W followed by the absolute value padded with
    // blanks. For example, -0.25 becomes "W  0.2500000". Names are written in CP932.
    EXPECT_EQ(lines[3], "W  _      S 5.5000000 W  0.2500000 01-MAR-15 18:00:00    -3 " + Utf8ToCp932("南"));

    TWaypointList back;
    // Read without keep, and with the same 9-hour zone, so times come back as the local values
    // that were written.
    ReadPcx5Waypoints(back, file, false, 9.0);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_NEAR(back[0].Latitude, 35.6520567, 1e-9);
    EXPECT_NEAR(back[0].Longitude, 139.761315, 1e-9);
    // The height returns truncated, and Speed is -1 because a waypoint record has no speed field.
    EXPECT_EQ(back[0].Height, 123.0);
    EXPECT_EQ(FormatDateTimeText(back[0].Time), "2015/03/01 21:34:56");
    EXPECT_EQ(back[0].Name, "Name");
    EXPECT_EQ(back[0].Speed, -1.0f);
    EXPECT_NEAR(back[1].Latitude, -5.5, 1e-9);
    EXPECT_NEAR(back[1].Longitude, -0.25, 1e-9);
    // The CP932 bytes are converted back to the original UTF-8 name.
    EXPECT_EQ(back[1].Name, "南");

    // keep: positions within a metre of existing waypoints are not added again.
    ReadPcx5Waypoints(back, file, true, 9.0);
    EXPECT_EQ(back.Count(), 2);
}

// Whole route and track files, worked out by hand from the record layouts. Names
// holding line breaks stay on their record's line.
TEST(Pcx5Test, RouteAndTrackFilesByteForByte) {
    TempDir dir;
    RecordingUserInterface ui;
    TWaypointList lake, empty;
    lake.Name = "Lake\r\nR tour";
    // The CRLF in the route name and the LF in the waypoint name are both expected as single
    // blanks in the file below.
    lake.Add(MakeWaypoint(35.5, 139.25, 12.9, EncodeDateTime(2015, 3, 1, 9, 0, 0, 0), "top\nend"));
    empty.Name = "Empty";
    // Each route gets an R record with a two-digit index. The empty route still gets its R and H
    // records but no W lines.
    ASSERT_TRUE(WritePcx5Routes({&lake, &empty}, dir.File("r.rte"), 9.0, ui));
    EXPECT_EQ(ReadFileBytes(dir.File("r.rte")),
              kHeader +
                  "\r\n"
                  "R 00 Lake R tour\r\n"
                  "\r\n"
                  "H  IDNT   LATITUDE    LONGITUDE    DATE      TIME     ALT   DESCRIPTION\r\n"
                  "W  _      N35.5000000 E139.2500000 01-MAR-15 00:00:00    12 top end\r\n"
                  "\r\n"
                  "R 01 Empty\r\n"
                  "\r\n"
                  "H  IDNT   LATITUDE    LONGITUDE    DATE      TIME     ALT   DESCRIPTION\r\n");

    TTrack day;
    // A lone CR in a track name is also written as a blank.
    day.Name = "Day\r1";
    day.DoReduce = false;
    day.Add(TTrackPoint(35.5, 139.25, 100.6, EncodeDateTime(2015, 3, 1, 9, 0, 0, 0)));
    day.Add(TTrackPoint(-35.25, -139.5, -0.5, EncodeDateTime(2015, 3, 1, 5, 0, 10, 0)));
    // Zone 5.5: five hours, then thirty minutes.
    ASSERT_TRUE(WritePcx5Tracks({&day}, dir.File("d.trk"), false, 5.5, ui));
    // At zone 5.5, 09:00:00 becomes 03:30:00. 05:00:10 becomes 23:30:10 on the previous day, so
    // the date rolls back to 28-FEB-15. Track heights are truncated toward zero without padding:
    // 100.6 gives 100 and -0.5 gives 0.
    EXPECT_EQ(ReadFileBytes(dir.File("d.trk")), kHeader +
                                                    "\r\n"
                                                    "H Day 1\r\n"
                                                    "\r\n"
                                                    "H  LATITUDE    LONGITUDE    DATE      TIME     ALT\r\n"
                                                    "T  N35.5000000 E139.2500000 01-MAR-15 03:30:00 100\r\n"
                                                    "T  S35.2500000 W139.5000000 28-FEB-15 23:30:10 0\r\n");

    // Read back: two routes, no third one made of the name's second line.
    TRouteList routes;
    // TRouteProperty{} supplies the default properties for each route that is read.
    ReadPcx5Routes(routes, dir.File("r.rte"), TRouteProperty{}, false, 9.0);
    ASSERT_EQ(routes.Count(), 2);
    ASSERT_EQ(routes[0].Count(), 1);
    EXPECT_EQ(routes[0].Name, "Lake R tour");
    EXPECT_EQ(routes[0][0].Name, "top end");
    EXPECT_NEAR(routes[0][0].Latitude, 35.5, 1e-9);
}

TEST(Pcx5Test, NamesAreCutToFortyBytes) {
    TempDir dir;
    RecordingUserInterface ui;
    TWaypointList list;
    // A 45-byte ASCII name is expected back as its first 40 bytes.
    list.Add(MakeWaypoint(35, 135, 0, EncodeDate(2015, 3, 1), std::string(45, 'x')));
    // "a" and 21 double-byte characters: byte 40 is the first half of a character,
    // which is left out rather than written as half a character.
    std::string wide = "a";
    for (int i = 0; i < 21; ++i)
        wide += "山";
    list.Add(MakeWaypoint(35.1, 135, 0, EncodeDate(2015, 3, 1), wide));
    ASSERT_TRUE(WritePcx5Waypoints(list, dir.File("n.wpt"), 9.0, ui));
    TWaypointList back;
    ReadPcx5Waypoints(back, dir.File("n.wpt"), false, 9.0);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back[0].Name, std::string(40, 'x'));
    // Each 山 is 3 bytes in UTF-8 and 2 in CP932. "a" plus 19 of them makes 39 CP932 bytes, and the
    // 20th would span bytes 40 and 41, so it is dropped. That leaves 1 + 19 × 3 UTF-8 bytes.
    EXPECT_EQ(back[1].Name, wide.substr(0, 1 + 19 * 3));
}

TEST(Pcx5Test, UnitsHemispheresAndUnreadableValues) {
    // Each case puts one W line under a given unit record and expects signed decimal degrees. For
    // example, DM "N3539.12340" is 35 + 39.1234 / 60, and DMS "S353907.404" is -(35 + 39/60 +
    // 7.404/3600).
    struct Case {
        const char* unit;
        std::string lat, lon;
        double wantLat, wantLon;
    } cases[] = {
        {"", "N35.5000000", "E139.2500000", 35.5, 139.25},  // no U record: decimal degrees
        {"U  LAT LON DEG\r\n", "S35.5000000", "W139.2500000", -35.5, -139.25},
        {"U  LAT LON DM\r\n", "N3539.12340", "E13945.60000", 35 + 39.1234 / 60, 139 + 45.6 / 60},
        {"U  LAT LON DMS\r\n", "S353907.404", "W1394536.00", -(35 + 39 / 60.0 + 7.404 / 3600),
         -(139 + 45 / 60.0 + 36 / 3600.0)},
        {"U  LAT LON DEG\r\n", "Nabc", "Wxyz", 35.0, 135.0},  // unreadable: fallback without hemisphere
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lat);
        WriteFileBytes(dir.File("u.wpt"), WaypointFile(c.unit, WLine(c.lat, c.lon)));
        TWaypointList list;
        // A time zone of 0 is passed because only positions are checked here.
        ReadPcx5Waypoints(list, dir.File("u.wpt"), false, 0.0);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_NEAR(list[0].Latitude, c.wantLat, 1e-9);
        EXPECT_NEAR(list[0].Longitude, c.wantLon, 1e-9);
    }
}

TEST(Pcx5Test, DatesInAnyLetterCaseWithTheTwoDigitYearWindow) {
    // WLine's time is 12:34:56, so each expected local time is 21:34:56 at zone 9. "99" maps to
    // 1999 and "15" maps to 2015.
    struct Case {
        const char* date;
        const char* local;  // with time zone 9
    } cases[] = {
        {"01-MAR-15", "2015/03/01 21:34:56"},
        {"01-mar-99", "1999/03/01 21:34:56"},
        {"31-Dec-15", "2015/12/31 21:34:56"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string line = WLine("N35.0000000", "E135.0000000");
        // Overwrites the 9-character date field at index 35.
        line.replace(35, 9, c.date);
        WriteFileBytes(dir.File("d.wpt"), WaypointFile("", line));
        TWaypointList list;
        ReadPcx5Waypoints(list, dir.File("d.wpt"), false, 9.0);
        ASSERT_EQ(list.Count(), 1) << c.date;
        EXPECT_EQ(FormatDateTimeText(list[0].Time), c.local) << c.date;
    }
}

TEST(Pcx5Test, TokyoDatumIsShiftedOntoWgs84) {
    TempDir dir;
    const std::string datum =
        "M  G Tokyo                121 +7.398450e+02 +1.003748e-05 -1.280000e+02 +4.810000e+02 "
        "+6.640000e+02\r\n";
    // The datum record replaces WGS 84 and carries its parameters. The W line has no unit record,
    // so its values are read as decimal degrees.
    WriteFileBytes(dir.File("t.wpt"), WaypointFile(datum, WLine("N35.6580000", "E139.7450000")));
    TWaypointList list;
    ReadPcx5Waypoints(list, dir.File("t.wpt"), false, 0.0);
    ASSERT_EQ(list.Count(), 1);
    // Around Tokyo the shift is about +0.0032 degrees north and -0.0032 degrees east.
    EXPECT_NEAR(list[0].Latitude - 35.658, 0.0032, 0.0003);
    // The tolerance of 0.0003 checks the direction and rough size of the datum shift, not an exact
    // transform.
    EXPECT_NEAR(list[0].Longitude - 139.745, -0.0032, 0.0003);
}

TEST(Pcx5Test, LineLimitsAndSkippedRecords) {
    TempDir dir;
    std::string text = WaypointFile("", WLine("N35.0000000", "E135.0000000", "First"));
    // An unreadable altitude field is expected to drop the whole record, and the same holds for
    // the unknown month on the next line.
    text += WLine("N35.1000000", "E135.0000000", "Bad").replace(54, 5, "  x  ") + "\r\n";      // altitude
    text += WLine("N35.2000000", "E135.0000000", "Bad").replace(35, 9, "01-XYZ-15") + "\r\n";  // date
    text += std::string(300, 'H') + "\r\n";                // over 254 bytes: read in two pieces, both ignored
    text += WLine("N35.3000000", "E135.0000000", "Last");  // no line end: loses its last character
    WriteFileBytes(dir.File("l.wpt"), text);
    TWaypointList list;
    ReadPcx5Waypoints(list, dir.File("l.wpt"), false, 0.0);
    // Only First and Last survive out of five W lines and one overlong H line.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].Name, "First");
    EXPECT_EQ(list[1].Name, "Las");
}

TEST(Pcx5Test, RouteNamesComeBackAsWrittenAndPointsNeedARoute) {
    TempDir dir;
    RecordingUserInterface ui;
    TWaypointList lake, hill;
    lake.Name = "Lake tour";
    lake.Add(MakeWaypoint(35, 139, 10, EncodeDate(2015, 3, 1), "a"));
    lake.Add(MakeWaypoint(35.1, 139.1, 20, EncodeDate(2015, 3, 1), "b"));
    hill.Name = "Hill";
    ASSERT_TRUE(WritePcx5Routes({&lake, &hill}, dir.File("r.rte"), 9.0, ui));
    const std::string text = ReadFileBytes(dir.File("r.rte"));
    // Each R record holds a two-digit index and the name, and is followed by a blank line and the
    // W header.
    EXPECT_NE(text.find("\r\nR 00 Lake tour\r\n\r\nH  IDNT"), std::string::npos);
    EXPECT_NE(text.find("\r\nR 01 Hill\r\n"), std::string::npos);

    // A route point before the first R record has no route and is skipped.
    WriteFileBytes(dir.File("r2.rte"), "I  PCX5 2.09\r\n" + WLine("N1.0000000", "E1.0000000") + "\r\n" +
                                           text.substr(text.find("\r\nR 00")));
    // Width 7 is set so the test can see that the given defaults reach every route that is read.
    TRouteProperty defaults;
    defaults.Width = 7;
    TRouteList routes;
    ReadPcx5Routes(routes, dir.File("r2.rte"), defaults, false, 9.0);
    ASSERT_EQ(routes.Count(), 2);
    EXPECT_EQ(routes[0].Name, "Lake tour");
    EXPECT_EQ(routes[0].Width, 7);
    ASSERT_EQ(routes[0].Count(), 2);
    EXPECT_NEAR(routes[0][1].Latitude, 35.1, 1e-9);
    EXPECT_EQ(routes[0][1].Name, "b");
    EXPECT_EQ(routes[1].Name, "Hill");
    // A route whose R record has no W lines below it is still created, with no points.
    EXPECT_EQ(routes[1].Count(), 0);

    // Written again and read again, names stay: no number piles up in front.
    ASSERT_TRUE(WritePcx5Routes({&routes[0], &routes[1]}, dir.File("r3.rte"), 9.0, ui));
    // Reading the routes again must strip the index that the earlier write put in front of each
    // name.
    TRouteList again;
    ReadPcx5Routes(again, dir.File("r3.rte"), defaults, false, 9.0);
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again[0].Name, "Lake tour");
    EXPECT_EQ(again[1].Name, "Hill");

    // Names that begin with a number or a blank, and foreign R lines without a number.
    WriteFileBytes(dir.File("r4.rte"),
                   "I  PCX5 2.09\r\nR 00 12 Monkeys\r\nR 01  indented\r\nR 02\r\n"
                   "R   Foreign name\r\nR 7up\r\n");
    // Only a leading two-digit index and one blank are expected to be stripped. "12 Monkeys" keeps
    // its number, " indented" keeps its second blank, and "R 02" gives an empty name. "R   Foreign
    // name" loses its leading blanks, and "7up" stays whole.
    TRouteList named;
    ReadPcx5Routes(named, dir.File("r4.rte"), defaults, false, 9.0);
    ASSERT_EQ(named.Count(), 5);
    EXPECT_EQ(named[0].Name, "12 Monkeys");
    EXPECT_EQ(named[1].Name, " indented");
    EXPECT_EQ(named[2].Name, "");
    EXPECT_EQ(named[3].Name, "Foreign name");
    EXPECT_EQ(named[4].Name, "7up");
}

TEST(Pcx5Test, TracksSkipEmptyHeadersAndReadBackPaddedNumbers) {
    TempDir dir;
    RecordingUserInterface ui;
    TTrack walk;
    walk.Name = "walk";
    walk.DoReduce = false;
    walk.Add(TTrackPoint(35.5, 139.5, 12.9, EncodeDateTime(2015, 3, 1, 10, 0, 0, 0)));
    // 5.1234567 and the London and Gabon points force padded fields such as "N 5.1234567" and "W
    // 0.1246000", which the reader must not split at the blanks.
    walk.Add(TTrackPoint(5.1234567, 139.6, 13, EncodeDateTime(2015, 3, 1, 10, 0, 10, 0)));
    walk.Add(TTrackPoint(35.6, 139.7, -2.5, EncodeDateTime(2015, 3, 1, 10, 0, 20, 0)));
    walk.Add(TTrackPoint(51.5007, -0.1246, 5, EncodeDateTime(2015, 3, 1, 10, 0, 30, 0)));  // London
    walk.Add(TTrackPoint(-0.5, 9.25, 7, EncodeDateTime(2015, 3, 1, 10, 0, 40, 0)));        // Gabon
    TTrack empty;
    empty.Name = "empty";
    ASSERT_TRUE(WritePcx5Tracks({&walk, &empty}, dir.File("trip.trk"), false, 9.0, ui));
    const std::string text = ReadFileBytes(dir.File("trip.trk"));
    // At zone 9, 10:00 local time becomes 01:00. Heights are truncated, so 12.9 gives 12 and -2.5
    // gives -2.
    EXPECT_NE(text.find("\r\nH walk\r\n\r\nH  LATITUDE    LONGITUDE    DATE      TIME     ALT\r\n"
                        "T  N35.5000000 E139.5000000 01-MAR-15 01:00:00 12\r\n"
                        "T  N 5.1234567 E139.6000000 01-MAR-15 01:00:10 13\r\n"
                        "T  N35.6000000 E139.7000000 01-MAR-15 01:00:20 -2\r\n"
                        "T  N51.5007000 W  0.1246000 01-MAR-15 01:00:30 5\r\n"
                        "T  S 0.5000000 E  9.2500000 01-MAR-15 01:00:40 7\r\n"),
              std::string::npos)
        << text;

    TTrackList tracks;
    // A track already in the list stays because keep is true, so the file's track is expected at
    // index 1.
    tracks.Add().Name = "kept";
    TTrackProperty defaults;
    defaults.Color = 0x123456;
    ReadPcx5Tracks(tracks, dir.File("trip.trk"), defaults, true, 9.0);
    ASSERT_EQ(tracks.Count(), 2u);  // the empty second track is dropped
    const TTrack& t = tracks[1];
    // The name read back is the file's stem followed by "#1", not the "walk" written in the H
    // record.
    EXPECT_EQ(t.Name, "trip#1");
    EXPECT_EQ(t.Color, 0x123456);
    ASSERT_EQ(t.Count(), walk.Count());  // blanks inside padded numbers split no field
    for (std::size_t i = 0; i < t.Count(); ++i) {
        EXPECT_NEAR(t[i].Latitude, walk[i].Latitude, 1e-9) << i;
        EXPECT_NEAR(t[i].Longitude, walk[i].Longitude, 1e-9) << i;
        // std::trunc matches the truncation applied when writing, for negative heights as well.
        EXPECT_EQ(t[i].Height, std::trunc(walk[i].Height)) << i;
        EXPECT_EQ(FormatDateTimeText(t[i].Time), FormatDateTimeText(walk[i].Time)) << i;
        EXPECT_EQ(t[i].Speed, -1.0f);
    }
}

TEST(Pcx5Test, ReadErrorsLeaveTheListAlone) {
    TempDir dir;
    TWaypointList list;
    // The list holds one waypoint before the bad reads. Each failing case must throw before that
    // list changes.
    list.Add(MakeWaypoint(1, 2, 3, 0, "keep"));
    // A file whose identification record names some other format must be refused even though its W
    // line is valid.
    WriteFileBytes(dir.File("x.wpt"), "I  OTHER 1.0\r\n" + WLine("N35.0000000", "E135.0000000") + "\r\n");
    struct Case {
        std::string file, message;
    } cases[] = {{dir.File("missing.wpt"), "ファイルが開けません。"},
                 {dir.File("x.wpt"), "サポートされていない形式です。"}};
    for (const Case& c : cases) {
        try {
            ReadPcx5Waypoints(list, c.file, false, 9.0);
            ADD_FAILURE() << c.file;
        } catch (const FileIoError& e) {
            // Expected messages: the file cannot be opened, and the format is not supported.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        ASSERT_EQ(list.Count(), 1);
    }
}

TEST(Pcx5Test, ExportCommandsAndWriteFailure) {
    TempDir dir;
    TourDocument document;
    AppSettings settings;
    settings.ExportDir = dir.path().string();
    RecordingUserInterface ui;

    // With nothing to export, the command shows an information message and never opens the save
    // dialog.
    TWaypointList none(false);
    ExportPcx5Waypoints(document, settings, ui, none, true);
    EXPECT_EQ(ui.TextsTitled("情報"), std::vector<std::string>{"出力すべきデータがありません。"});
    EXPECT_TRUE(ui.saveRequests.empty());

    TWaypointList ticked(false);
    auto w = MakeWaypoint(35, 135, 0, EncodeDate(2015, 3, 1), "w");
    ticked.AddReference(*w);
    ui.Clear();
    ui.saveFiles.push_back(dir.File("sub/out.wpt"));  // no such folder: the write fails
    // A plain file named sub makes sub/out.wpt impossible to create, so the export reports a write
    // error.
    WriteFileBytes(dir.File("sub"), "");
    ExportPcx5Waypoints(document, settings, ui, ticked, true);
    EXPECT_EQ(ui.TextsTitled("エラー"),
              std::vector<std::string>{"ファイル\"" + dir.File("sub/out.wpt") + "\"に書き込めません。"});

    ui.Clear();
    WriteFileBytes(dir.File("out.wpt"), "earlier");
    ui.saveFiles.push_back(dir.File("out.wpt"));
    ExportPcx5Waypoints(document, settings, ui, ticked, true);
    ASSERT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ui.saveRequests[0].filter, "WPTファイル(*.wpt)|*.wpt");
    EXPECT_EQ(ui.saveRequests[0].defaultExt, "wpt");
    // The next dialog starts in the folder of the failed attempt, but settings.ExportDir stays
    // unchanged.
    EXPECT_EQ(ui.saveRequests[0].initialDir, dir.File("sub"));  // remembered from the previous export
    EXPECT_EQ(settings.ExportDir, dir.path().string());
    // Exactly two texts go to status pane 1: a progress text while the file is created, then a
    // done text.
    ASSERT_EQ(ui.statusTexts.size(), 2u);
    EXPECT_EQ(ui.statusTexts[0],
              std::make_pair(1, std::string("WPTファイルを作成しています。しばらくお待ち下さい。")));
    EXPECT_EQ(ui.LastStatus(1), "処理は終了しました。");
    // Busy state is entered once and not nested.
    EXPECT_EQ(ui.maxBusyDepth, 1);
    EXPECT_NE(ReadFileBytes(dir.File("out.wpt")), "earlier");
    EXPECT_TRUE(ui.messages.empty());
}

TEST(Pcx5Test, ReadsAWaypointFileWrittenByGpsbabel) {
    std::string formats;
    // gpsbabel -^2 lists formats as tab-separated lines. pcx can appear at the very start of the
    // list or after a newline.
    RunCommand("gpsbabel -^2 2>/dev/null", &formats);
    if (formats.find("\npcx\t") == std::string::npos && formats.find("pcx\t") != 0) {
        GTEST_SKIP() << "this gpsbabel has no PCX5 output";
    }
    TempDir dir;
    WriteFileBytes(dir.File("in.gpx"),
                   "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                   "<wpt lat=\"35.6520567\" lon=\"139.761315\"><ele>123</ele><name>TOWER</name></wpt></gpx>");
    ASSERT_EQ(RunCommand("gpsbabel -i gpx -f " + dir.File("in.gpx") + " -o pcx -F " + dir.File("out.wpt")),
              0);
    TWaypointList list;
    ReadPcx5Waypoints(list, dir.File("out.wpt"), false, 9.0);
    ASSERT_EQ(list.Count(), 1);
    // The looser 1e-4 tolerance here, unlike the round-trip tests, allows for how a different
    // writer rounds the numbers.
    EXPECT_NEAR(list[0].Latitude, 35.6520567, 1e-4);
    EXPECT_NEAR(list[0].Longitude, 139.761315, 1e-4);
}

}  // namespace
