/*
 * Tests the NMEA log reader and the TCX reader. The NMEA tests build sentences with the Rmc, Gga,
 * Zda and Sentence helpers, whose *00 placeholder WithNmeaChecksums replaces with a fitting
 * checksum. They write the sentences to a file and read it with ReadNmeaLog, mostly at a 9-hour
 * offset, so stored times are local. The tests cover how positions, altitudes, dates and times
 * from several sentence types merge into one point per epoch, and which input is skipped and which
 * is reported. The TCX tests build Trackpoint XML with Point and read it into a TourDocument with
 * ReadTcxFile under a keep mask.
 */
#include <gtest/gtest.h>

#include "formats/format_common.h"
#include "formats/nmea_reader.h"
#include "formats/tcx_reader.h"
#include "formats/xml_stream.h"
#include "model/conversions.h"
#include "model/tour_document.h"
#include "test_support.h"

namespace tb {
namespace {

// Builds an RMC sentence: time as hhmmss, status A or V, position as ddmm.mmmm and dddmm.mmmm with
// hemispheres, speed 0.0 knots, course 0.0 and date as ddmmyy; 3539.1234,N is 35 + 39.1234/60,
// about 35.65206 degrees.
std::string Rmc(const char* time, const char* status, const char* date,
                const char* position = "3539.1234,N,13945.6789,E", const char* talker = "GP") {
    return test::WithNmeaChecksums(std::string("$") + talker + "RMC," + time + "," + status + "," + position +
                                   ",0.0,0.0," + date + ",,*00\r\n");
}
// Builds a GGA sentence with the given fix quality, 8 satellites, HDOP 0.9, the altitude in metres
// and a geoid separation of 39.0; quality 0 is used below for sentences without a fix.
std::string Gga(const char* altitude, const char* time = "000000", const char* talker = "GP",
                const char* position = "3539.1234,N,13945.6789,E", const char* quality = "1") {
    return test::WithNmeaChecksums(std::string("$") + talker + "GGA," + time + "," + position + "," +
                                   quality + ",08,0.9," + altitude + ",M,39.0,M,,*00\r\n");
}
// Builds a ZDA sentence carrying a full date (day, month, four-digit year) and a zero local zone.
std::string Zda(const char* time, const char* day, const char* month, const char* year) {
    return test::WithNmeaChecksums(std::string("$GPZDA,") + time + "," + day + "," + month + "," + year +
                                   ",00,00*00\r\n");
}

// The text formatters show whole seconds only, so fractions are checked through this.
int Millisecond(TDateTime t) {
    return DecodeTime(t).Millisecond;
}

class NmeaTest : public ::testing::Test {
  protected:
    // Appends (keep true) at a 9-hour offset and returns the last track in the list; the file name
    // becomes the track name, and its extension selects the reading mode.
    TTrack& Read(const std::string& text, const std::string& name = "20150301.log") {
        std::string path = dir.File(name);
        test::WriteFileBytes(path, text);
        TTrack* track = ReadNmeaLog(tracks, &waypoints, path, defaults, true, 9.0);
        EXPECT_NE(track, nullptr);
        return tracks[tracks.Count() - 1];
    }
    // The message of the error a read raises; empty when it raises none.
    std::string ReadError(const std::string& text, bool keep = true) {
        std::string path = dir.File("e.log");
        test::WriteFileBytes(path, text);
        try {
            // Only std::exception is caught, so the result is whatever text the thrown error
            // carries.
            ReadNmeaLog(tracks, &waypoints, path, defaults, keep, 9.0);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
    test::TempDir dir;
    // Tracks accumulate across the reads of one test, and several tests count them.
    TTrackList tracks;
    // WPL sentences add their waypoints here when the reader is given this list.
    TWaypointList waypoints;
    TTrackProperty defaults;
};

TEST_F(NmeaTest, PositionsTimesAndThePendingAltitude) {
    // GGA without a fix: no point of their own, but their altitude waits for the next RMC
    const char* noFix = "3539.1234,N,13945.6789,E";
    // Only RMC sentences with status A give points: 23:30:00.50 gives point 0, 23:30:01 point 1,
    // the V at 23:30:02 none, and 23:30:03 point 2 in the southern and western hemispheres.
    TTrack& t = Read(Gga("35.2", "000000", "GP", noFix, "0") + Rmc("233000.50", "A", "010515") +
                     Rmc("233001", "A", "010515") + Gga("7", "000000", "GP", noFix, "0") +
                     Rmc("233002", "V", "010515") + Rmc("233003", "A", "010515", "3539.1234,S,13945.6789,W"));
    EXPECT_EQ(t.Name, "20150301.log");
    ASSERT_EQ(t.Count(), 3u);
    EXPECT_NEAR(t[0].Latitude, 35 + 39.1234 / 60, 1e-12);
    EXPECT_NEAR(t[0].Longitude, 139 + 45.6789 / 60, 1e-12);
    // 23:30:00 UTC plus the 9-hour offset is 08:30:00 of the next day.
    EXPECT_EQ(FormatDateTimeText(t[0].Time), "2015/05/02 08:30:00");
    EXPECT_EQ(Millisecond(t[0].Time), 500);  // fractions of the second are kept
    EXPECT_EQ(t[0].Height, 35.2);            // no GGA of its time: the one before it
    EXPECT_EQ(t[1].Height, 0.0);             // altitude is used once
    EXPECT_EQ(t[2].Height, 0.0);             // a status V sentence still clears it
    EXPECT_LT(t[2].Latitude, 0);
    EXPECT_LT(t[2].Longitude, 0);
    EXPECT_EQ(t[0].Speed, 0.0f);  // the RMC's speed over ground
}

TEST_F(NmeaTest, SecondCarryAndDateWindow) {
    // Each case is read alone with no offset, so the expected texts are UTC.
    struct Case {
        const char* time;
        const char* date;
        const char* expectedUtc;  // empty: the sentence is skipped
    } cases[] = {
        {"125960", "010515", "2015/05/01 13:00:00"},
        {"235960", "311215", ""},
        {"120000", "010170", "1970/01/01 12:00:00"},
        {"120000", "311269", "2069/12/31 12:00:00"},
        {" 222519", "010515", "2015/05/01 22:25:19"},  // leading blanks are not digits to shift
        {"1200xx", "010515", ""},
        {"120000", "310215", ""},
    };
    // Second 60 carries into the next minute, so 12:59:60 becomes 13:00:00, but 23:59:60 on the
    // 31st is skipped. The two-digit year 70 lands in the 1900s and 69 in the 2000s, and February
    // 31st and non-digit seconds are skipped.
    for (const Case& c : cases) {
        // Cleared each round so the counts refer to this case alone.
        tracks.Clear();
        std::string path = dir.File("c.nmea");
        test::WriteFileBytes(path, Rmc(c.time, "A", c.date));
        if (*c.expectedUtc == 0) {
            // nothing else in the log: reported, not an empty track
            EXPECT_THROW(ReadNmeaLog(tracks, path, defaults, false, 0.0), FileIoError)
                << c.time << " " << c.date;
            EXPECT_EQ(tracks.Count(), 0u);
        } else {
            ReadNmeaLog(tracks, path, defaults, false, 0.0);
            ASSERT_EQ(tracks.Count(), 1u);
            ASSERT_EQ(tracks[0].Count(), 1u) << c.time << " " << c.date;
            EXPECT_EQ(FormatDateTimeText(tracks[0][0].Time), c.expectedUtc);
        }
    }
}

TEST_F(NmeaTest, PrefixModeForGpsFilesOnly) {
    // The .GPS mode finds the RMC after the 0001 prefix on its line; the line without a $ adds
    // nothing.
    std::string text = "Tag 12 whatever\r\n0001" + Rmc("120000", "A", "010515") + "GNRMC,ignored\r\n";
    EXPECT_EQ(Read(text, "a.GPS").Count(), 1u);
    // the same line in a .log file does not start with "$"
    EXPECT_EQ(ReadError(text), kMessageNmeaEmpty);
    EXPECT_EQ(ReadError(""), kMessageNmeaEmpty);
    // Only the .GPS read added a track; both failed reads left the list alone.
    EXPECT_EQ(tracks.Count(), 1u);
    // a long line is read as several lines
    std::string longLine = std::string(255, 'x') + Rmc("120000", "A", "010515");
    EXPECT_EQ(Read(longLine, "long.log").Count(), 1u);
}

TEST_F(NmeaTest, ErrorsAndTheDocumentImport) {
    // One good track first, so the failing reads below can be checked against it.
    Read(Rmc("120000", "A", "010515"));
    std::string path = dir.File("bad.log");
    // The GGA altitude abc cannot be converted, and the error ends the whole read instead of
    // skipping the sentence.
    test::WriteFileBytes(path, Rmc("120000", "A", "010515") + Gga("abc"));
    try {
        ReadNmeaLog(tracks, path, defaults, true, 9.0);
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "数値の形式が正しくありません。");
    }
    EXPECT_EQ(tracks.Count(), 1u);  // the new track went, the earlier one stays
    try {
        ReadNmeaLog(tracks, dir.File("none.log"), defaults, false, 9.0);
        FAIL();
    } catch (const FileIoError& e) {
        EXPECT_STREQ(e.what(), "ファイルが開けません。");
    }
    EXPECT_EQ(tracks.Count(), 1u);
    // a log without points leaves even a replacing read's list as it was
    EXPECT_EQ(ReadError(Rmc("120000", "V", "010515"), false), kMessageNmeaEmpty);
    EXPECT_EQ(tracks.Count(), 1u);

    TourDocument doc;
    // The import takes the colour from the document's track defaults and fills in statistics; the
    // two fixes at 12:00:00 and 12:01:00 give 60 s elapsed.
    doc.TrackDefaults.Color = 77;
    std::string good = dir.File("good.rmc");
    test::WriteFileBytes(
        good, Rmc("120000", "A", "010515") + Rmc("120100", "A", "010515", "3540.1234,N,13945.6789,E"));
    ImportNmeaFile(doc, good, true);
    ASSERT_EQ(doc.Tracks.Count(), 1u);
    EXPECT_EQ(doc.Tracks[0].Color, 77);
    EXPECT_EQ(doc.Tracks[0].TrackStatistics.ElapsedTime, 60);
}

TEST_F(NmeaTest, AnyTalkerAndTheAltitudeOfTheSameTime) {
    // A multi-constellation receiver writing RMC before the GGA of its epoch.
    TTrack& t =
        Read(Rmc("120000", "A", "010515", "3539.1234,N,13945.6789,E", "GN") + Gga("812.5", "120000", "GN") +
             Rmc("120001", "A", "010515", "3539.1244,N,13945.6789,E", "GN") + Gga("813", "120001", "GN") +
             // the same epoch from a second talker is one point
             Rmc("120001", "A", "010515", "3539.1244,N,13945.6789,E", "GP") + Gga("814", "120002", "GL") +
             Rmc("120002", "A", "010515", "3539.1254,N,13945.6789,E", "GL") +
             Rmc("120003", "A", "010515", "3539.1264,N,13945.6789,E", "BD") + Gga("815", "120003", "BD"));
    // Altitudes pair with the point of the same time whether the GGA comes after its RMC (812.5,
    // 813, 815) or before it (814); four epochs from 12:00:00 to 12:00:03 give four points.
    ASSERT_EQ(t.Count(), 4u);
    const double heights[] = {812.5, 813, 814, 815};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t[i].Height, heights[i]) << i;
        // 12:00:0i UTC plus 9 hours reads 21:00:0i.
        EXPECT_EQ(FormatTimeText(t[i].Time), "21:00:0" + std::to_string(i)) << i;
    }
    EXPECT_NEAR(t[3].Latitude, 35 + 39.1264 / 60, 1e-12);
    ComputeTrackStatistics(t, 0, 0.0, 0.0);
    EXPECT_EQ(t.TrackStatistics.MinHeight, 812);  // not 0 from a GGA taken one epoch late
}

TEST_F(NmeaTest, GgaOnlyLogsTakeTheirDateFromZdaOrRmc) {
    const char* a = "3539.1234,N,13945.6789,E";
    // the day rolls over when the time goes back past midnight
    TTrack& t = Read(Gga("10", "235958.5", "GP", a) + Zda("235959.00", "31", "12", "2014") +
                     Gga("11", "235959.5", "GP", a) + Gga("12", "000000.5", "GP", a) +
                     Gga("13", "000001.5", "GP", ",,,", "1") + Gga("14", "000002.5", "GP", a, "0") +
                     Gga("15", "000003.5", "GP", a));
    // The points are 23:59:58.5, dated backward from the ZDA at 23:59:59, then 23:59:59.5, then
    // 00:00:00.5 on the new day, then 00:00:03.5.
    ASSERT_EQ(t.Count(), 4u);  // no position, fix quality 0: no point
    const char* utc[] = {"2014/12/31 23:59:58", "2014/12/31 23:59:59", "2015/01/01 00:00:00",
                         "2015/01/01 00:00:03"};
    for (size_t i = 0; i < 4; ++i) {
        // Times are stored 9 hours ahead, so UtcFromLocal with the same offset recovers UTC; the
        // half second shows only through Millisecond.
        EXPECT_EQ(FormatDateTimeText(UtcFromLocal(t[i].Time, 9.0)), utc[i]) << i;
        EXPECT_EQ(Millisecond(t[i].Time), 500) << i;
    }
    EXPECT_EQ(t[2].Height, 12.0);
    // an RMC without fix still dates the log
    TTrack& r = Read(Gga("10", "120000", "GN", a) + Rmc("120001", "V", "020515", ",,,", "GN"));
    // The V sentence at 12:00:01 gives no point but supplies the date for the GGA at 12:00:00,
    // which reads 21:00:00 after the offset.
    ASSERT_EQ(r.Count(), 1u);
    EXPECT_EQ(FormatDateTimeText(r[0].Time), "2015/05/02 21:00:00");
    size_t before = tracks.Count();
    // With neither ZDA nor RMC there is no date, and the log is reported without adding a track.
    EXPECT_EQ(ReadError(Gga("10", "120000", "GN", a)), kMessageNmeaNoDate);
    EXPECT_EQ(tracks.Count(), before);
}

TEST_F(NmeaTest, WaypointsChecksumsAndTenPointsASecond) {
    // The WPL sentence becomes the waypoint SUMMIT.
    std::string text = test::WithNmeaChecksums("$GPWPL,3539.1234,N,13945.6789,E,SUMMIT*00\r\n");
    // a garbled line whose checksum no longer fits, and one with a broken checksum field
    std::string garbled = Rmc("120000", "A", "010515", "0000.0000,N,13945.6789,E");
    // Index 10 is a digit of the time, changed after the checksum was computed. Neither this line
    // nor the *G1 one adds a point, which the count of 10 below confirms, since their 0000.0000
    // latitude would otherwise add an eleventh.
    garbled[10] = '1';
    text += garbled + "$GPRMC,120000,A,0000.0000,N,13945.6789,E,0.0,0.0,010515,,*G1\r\n";
    // Ten RMCs from 12:00:01.0 to 12:00:01.9, each 0.0001 minute further north.
    for (int i = 0; i < 10; ++i) {
        char time[16], position[40];
        std::snprintf(time, sizeof time, "120001.%d", i);
        std::snprintf(position, sizeof position, "3539.%04d,N,13945.6789,E", 1234 + i);
        text += Rmc(time, "A", "010515", position);
    }
    TTrack& t = Read(text);
    ASSERT_EQ(t.Count(), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(Millisecond(t[i].Time), 100 * static_cast<int>(i)) << i;
    // 0.1852 m in 0.1 s is 1.852 m/s, and times 3.6 that is about 6.67 km/h, which is 0.1853 × 36.
    ComputeTrackStatistics(t, 0, 0.0, 0.0);
    // 0.0001 minute (0.185 m) in 0.1 s
    EXPECT_NEAR(t.TrackStatistics.MaxSpeed, 0.1853 * 36, 0.1);
    ASSERT_EQ(waypoints.Count(), 1);
    EXPECT_EQ(waypoints[0].Name, "SUMMIT");
    EXPECT_NEAR(waypoints[0].Latitude, 35 + 39.1234 / 60, 1e-12);

    // a log of waypoints only adds no track; the same waypoint again is skipped
    size_t count = tracks.Count();
    // An empty message means no error: a log of waypoints alone is not reported as empty.
    EXPECT_EQ(ReadError(test::WithNmeaChecksums("$GNWPL,3539.1234,N,13945.6789,E,SUMMIT*00\r\n"
                                                "$GNWPL,3540.0000,N,13945.6789,E,PASS*00\r\n")),
              "");
    EXPECT_EQ(tracks.Count(), count);
    ASSERT_EQ(waypoints.Count(), 2);
    EXPECT_EQ(waypoints[1].Name, "PASS");
}

// Wraps any sentence body in $ and *00 so WithNmeaChecksums can fill in its checksum; used for
// sentences that have no builder here.
std::string Sentence(const std::string& body) {
    return test::WithNmeaChecksums("$" + body + "*00\r\n");
}

TEST_F(NmeaTest, TenFixesASecondWithOneRmcASecondKeepEveryFix) {
    // Four seconds of ten GGA fixes each, 100 ms apart; the first fix of each second also has an
    // RMC with the same time and position, a speed of 10 knots and the date.
    std::string text;
    for (int second = 0; second < 4; ++second)
        for (int tenth = 0; tenth < 10; ++tenth) {
            char time[16], position[40], altitude[16];
            std::snprintf(time, sizeof time, "12000%d.%d0", second, tenth);
            std::snprintf(position, sizeof position, "3539.%04d,N,13945.6789,E", 1000 + second * 10 + tenth);
            std::snprintf(altitude, sizeof altitude, "%d.%d", 100 + second, tenth);
            text += Gga(altitude, time, "GN", position);
            if (tenth == 0)  // RMC of the same epoch, with speed and date
                text += Sentence(std::string("GNRMC,") + time + ",A," + position + ",10.0,45.0,010515,,,A");
        }
    TTrack& t = Read(text);
    // The RMC adds no point of its own because its epoch already has one from the GGA, so each of
    // the 40 fixes is one point.
    ASSERT_EQ(t.Count(), 40u);
    for (size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(Millisecond(t[i].Time), 100 * static_cast<int>(i % 10)) << i;
        EXPECT_NEAR(t[i].Height, 100 + static_cast<int>(i / 10) + (i % 10) / 10.0, 1e-9) << i;
        EXPECT_NEAR(t[i].Latitude, 35 + (39.1 + i * 1e-4) / 60, 1e-12) << i;
        // Only the fix sharing the RMC's time gets a speed: 10 knots × 1.852 = 18.52 km/h; the
        // others read -1.
        if (i % 10 == 0)
            EXPECT_NEAR(t[i].Speed, 18.52f, 1e-4) << i;  // 10 knots
        else
            EXPECT_EQ(t[i].Speed, -1.0f) << i;
    }
    // The last fix, 12:00:03.9, formats as 12:00:03 because only whole seconds are shown.
    EXPECT_EQ(FormatDateTimeText(UtcFromLocal(t[39].Time, 9.0)), "2015/05/01 12:00:03");
}

TEST_F(NmeaTest, GllAndGnsFixesAndDatesFilledBackAndForward) {
    const char* a = "3539.1234,N,13945.6789,E";
    // Seven points: the GGA at 23:59:59.0, the GLL at 23:59:59.5, the GNS at 00:00:00.0 with mode
    // A, and the RMC at 00:00:01 that brings the date. After them come the GGAs at 12:00:00 and
    // 23:59:59, and the GLL at 00:00:00 on the following day.
    TTrack& t = Read(
        // before the first date: the evening of the day before it
        Gga("10", "235959.0", "GP", a) + Sentence(std::string("GPGLL,") + a + ",235959.5,A,A") +
        // no fix: GLL status V, GLL mode N, GNS with every constellation N
        Sentence(std::string("GPGLL,") + a + ",235959.6,V,N") +
        Sentence(std::string("GPGLL,") + a + ",235959.7,A,N") +
        Sentence(std::string("GNGNS,235959.8,") + a + ",NNN,00,,20.0,,,,") +
        Sentence(std::string("GNGNS,000000.0,") + a + ",ANN,12,0.8,20.5,39.0,,,V") +
        Rmc("000001", "A", "020515") +
        // the day rolls over again with the time
        Gga("11", "120000", "GP", a) + Gga("12", "235959", "GP", a) +
        Sentence(std::string("GPGLL,") + a + ",000000,A,A"));
    const char* utc[] = {"2015/05/01 23:59:59", "2015/05/01 23:59:59", "2015/05/02 00:00:00",
                         "2015/05/02 00:00:01", "2015/05/02 12:00:00", "2015/05/02 23:59:59",
                         "2015/05/03 00:00:00"};
    ASSERT_EQ(t.Count(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(FormatDateTimeText(UtcFromLocal(t[i].Time, 9.0)), utc[i]) << i;
    EXPECT_EQ(Millisecond(t[1].Time), 500);
    EXPECT_EQ(t[2].Height, 20.5);  // from the GNS
    EXPECT_EQ(t[1].Height, 0.0);   // a GLL has none of its own
}

TEST_F(NmeaTest, Utf16LogsAreRead) {
    std::string ascii = Gga("35.2", "120000") + Rmc("120000", "A", "010515");
    for (bool little : {true, false}) {
        // FF FE marks little-endian UTF-16 and FE FF big-endian; each ASCII byte becomes two, with
        // the zero byte after it for little-endian and before it for big-endian.
        std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : ascii) {
            if (little) bytes += c;
            bytes += '\0';
            if (!little) bytes += c;
        }
        TTrack& t = Read(bytes);
        ASSERT_EQ(t.Count(), 1u) << little;
        // The GGA and RMC share 12:00:00 here, so the point takes the altitude 35.2.
        EXPECT_EQ(t[0].Height, 35.2);
        EXPECT_EQ(FormatDateTimeText(t[0].Time), "2015/05/01 21:00:00");
    }
    EXPECT_EQ(Read("\xEF\xBB\xBF" + ascii).Count(), 1u);  // and UTF-8 with its mark
}

// Opens a TCX document down to Activity; each test adds its laps and closes the elements itself.
const char* kTcxHead =
    "<?xml version=\"1.0\"?><TrainingCenterDatabase xmlns=\"urn:tcx\"><Activities><Activity>";

// A null time, latitude or altitude leaves that element out; the longitude is always 139.5, and
// extra goes inside the Trackpoint after the altitude.
std::string Point(const char* time, const char* lat, const char* alt, const char* extra = "") {
    std::string s = "<Trackpoint>";
    if (time) s += std::string("<Time>") + time + "</Time>";
    if (lat)
        s += std::string("<Position><LatitudeDegrees>") + lat +
             "</LatitudeDegrees><LongitudeDegrees>139.5"
             "</LongitudeDegrees></Position>";
    if (alt) s += std::string("<AltitudeMeters>") + alt + "</AltitudeMeters>";
    return s + extra + "</Trackpoint>";
}

TEST(TcxReader, LapsBecomeTracksAndPointsWithoutPositionAreDropped) {
    test::TempDir dir;
    TourDocument doc;
    // An offset of 9 hours, so 01:00:00Z reads 10:00:00.
    doc.DocumentProperty.TimeZone = 9;
    // Three tracks already exist, so an appending read adds its laps as tracks 4 to 6.
    for (int i = 0; i < 3; ++i)
        doc.Tracks.Add(doc.NewTrack());
    std::string text = kTcxHead;
    // Three of the six Trackpoints in each lap are dropped: one without a position, one without a
    // time, and one whose latitude x is not a number.
    for (int lap = 0; lap < 3; ++lap) {
        text += "<Lap><Track>" +
                Point("2014-06-01T01:00:00.000Z", "35.1", "12.5",
                      "<HeartRateBpm><Value>142</Value></HeartRateBpm><Cadence>85</Cadence>") +
                Point("2014-06-01T01:00:10Z", "35.2", nullptr) + Point("2014-06-01T01:00:20Z", nullptr, "1") +
                Point(nullptr, "35.3", "1") + Point("2014-06-01T01:00:30Z", "x", "1") +
                Point("2014-06-01T01:00:40Z", "35.4", "13") + "</Track></Lap>";
    }
    // A fourth lap whose only point lacks a position gives no track.
    text += "<Lap><Track>" + Point("2014-06-01T01:00:10Z", nullptr, "3") + "</Track></Lap>";
    text += "</Activity></Activities></TrainingCenterDatabase>";
    std::string path = dir.File("a.tcx");
    test::WriteFileBytes(path, text);
    // Keep mask 7 appends to the tracks already there.
    ReadTcxFile(doc, path, 7, nullptr);
    ASSERT_EQ(doc.Tracks.Count(), 6u);  // the lap without positions is gone
    for (int i = 3; i < 6; ++i) {
        const TTrack& t = doc.Tracks[static_cast<size_t>(i)];
        // New tracks are named by their place in the list, not by their lap.
        EXPECT_EQ(t.Name, "Track #" + std::to_string(i + 1));
        ASSERT_EQ(t.Count(), 3u);
        EXPECT_EQ(FormatDateTimeText(t[0].Time), "2014/06/01 10:00:00");
        EXPECT_EQ(t[0].Height, 12.5);
        EXPECT_EQ(t[0].HeartRate, 142);
        EXPECT_EQ(t[0].Cadence, 85);
        EXPECT_EQ(t[1].Height, 12.5);  // no AltitudeMeters: the height before it
        EXPECT_EQ(t[2].Height, 13.0);
        EXPECT_EQ(t[1].HeartRate, -1);
        EXPECT_EQ(t[1].Cadence, -1);
        EXPECT_GT(t.TrackStatistics.ElapsedTime, 0);
    }

    // keep mask 0 empties the lists; a wrong root and a broken file change nothing
    ReadTcxFile(doc, path, 0, nullptr);
    // The three laps replace the lists, so numbering starts again at 1.
    EXPECT_EQ(doc.Tracks.Count(), 3u);
    EXPECT_EQ(doc.Tracks[0].Name, "Track #1");
    std::string gpx = dir.File("g.tcx");
    // A well-formed file with a gpx root is rejected by its root element.
    test::WriteFileBytes(gpx, "<gpx><trk/></gpx>");
    try {
        ReadTcxFile(doc, gpx, 0, nullptr);
        FAIL();
    } catch (const FileIoError& e) {
        EXPECT_STREQ(e.what(), "TCX形式ではありません。");
    }
    // Cutting off the last 20 characters leaves the XML unclosed; the parse error leaves the three
    // tracks in place.
    test::WriteFileBytes(gpx, text.substr(0, text.size() - 20));
    EXPECT_THROW(ReadTcxFile(doc, gpx, 0, nullptr), XmlParseError);
    EXPECT_EQ(doc.Tracks.Count(), 3u);
    EXPECT_THROW(ReadTcxFile(doc, dir.File("none.tcx"), 0, nullptr), FileIoError);
}

TEST(TcxReader, HeightsCarriedCoursesAndEmptyFiles) {
    test::TempDir dir;
    TourDocument doc;
    doc.DocumentProperty.TimeZone = 9;
    // Writes the text to the same file each time and reads it with the given keep mask, which
    // defaults to 7.
    auto read = [&](const std::string& text, int keep = 7) {
        std::string path = dir.File("a.tcx");
        test::WriteFileBytes(path, text);
        ReadTcxFile(doc, path, keep, nullptr);
    };
    // leading points take the first height, later ones the height before them;
    // a track without any height stays at 0
    read(std::string(kTcxHead) + "<Lap><Track>" + Point("2014-06-01T01:00:00Z", "35.1", nullptr) +
         Point("2014-06-01T01:00:01.250Z", "35.1", nullptr) + Point("2014-06-01T01:00:02Z", "35.1", "20") +
         Point("2014-06-01T01:00:03Z", "35.1", nullptr) + Point("2014-06-01T01:00:04Z", "35.1", "24") +
         Point("2014-06-01T01:00:05Z", "35.1", nullptr) + "</Track></Lap><Lap><Track>" +
         Point("2014-06-01T01:00:06Z", "35.1", nullptr) + "</Track></Lap></Activity></Activities>" +
         "</TrainingCenterDatabase>");
    ASSERT_EQ(doc.Tracks.Count(), 2u);
    const TTrack& t = doc.Tracks[0];
    ASSERT_EQ(t.Count(), 6u);
    // Points 0 and 1 come before the first altitude, 20, and take it; point 3 carries 20 and point
    // 5 carries 24.
    const double heights[] = {20, 20, 20, 20, 24, 24};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(t[i].Height, heights[i]) << i;
    // The fraction of 01:00:01.250Z is kept as 250 ms.
    EXPECT_EQ(DecodeTime(t[1].Time).Millisecond, 250);
    EXPECT_EQ(doc.Tracks[1][0].Height, 0.0);

    // a course: its track named after it, its course points as waypoints
    read(
        "<TrainingCenterDatabase><Courses><Course><Name>Loop</Name><Lap><TotalTimeSeconds>1</"
        "TotalTimeSeconds>"
        "</Lap><Track>" +
            Point("2014-06-01T01:00:00Z", "35.1", "5") + Point("2014-06-01T01:00:10Z", "35.2", "6") +
            "</Track><CoursePoint><Name>Turn</Name><Time>2014-06-01T01:00:10Z</Time><Position>"
            "<LatitudeDegrees>35.2</LatitudeDegrees><LongitudeDegrees>139.5</LongitudeDegrees></Position>"
            "<AltitudeMeters>6</AltitudeMeters><PointType>Left</PointType><Notes>go "
            "left</Notes></CoursePoint>"
            "<CoursePoint><Name>NoPosition</Name></CoursePoint></Course></Courses></TrainingCenterDatabase>",
        0);
    // Keep 0 lets the course replace both earlier tracks; the CoursePoint without a position adds
    // no waypoint.
    ASSERT_EQ(doc.Tracks.Count(), 1u);
    EXPECT_EQ(doc.Tracks[0].Name, "Loop");
    ASSERT_EQ(doc.Tracks[0].Count(), 2u);
    EXPECT_EQ(doc.Tracks[0][1].Height, 6.0);
    ASSERT_EQ(doc.Waypoints.Count(), 1);
    EXPECT_EQ(doc.Waypoints[0].Name, "Turn");
    // The Notes element becomes the waypoint's description.
    EXPECT_EQ(doc.Waypoints[0].Description, "go left");
    EXPECT_EQ(doc.Waypoints[0].Latitude, 35.2);
    // Course point times get the offset too: 01:00:10Z reads 10:00:10.
    EXPECT_EQ(FormatDateTimeText(doc.Waypoints[0].Time), "2014/06/01 10:00:10");

    // nothing to read: reported, and even a replacing read leaves the tour as it was
    for (const char* empty : {"<TrainingCenterDatabase/>",
                              "<TrainingCenterDatabase><Activities><Activity><Lap><Track>"
                              "<Trackpoint><Time>2014-06-01T01:00:00Z</Time></Trackpoint>"
                              "</Track></Lap></Activity></Activities></TrainingCenterDatabase>"}) {
        // The first text holds nothing at all; the second has a Trackpoint with a time but no
        // position, so nothing is left to read.
        try {
            read(empty, 0);
            ADD_FAILURE() << empty;
        } catch (const FileIoError& e) {
            EXPECT_STREQ(e.what(), kMessageTcxEmpty);
        }
        // Loop and Turn from the course read are still the only track and waypoint after each
        // failed read.
        EXPECT_EQ(doc.Tracks.Count(), 1u);
        EXPECT_EQ(doc.Waypoints.Count(), 1);
    }
}

}  // namespace
}  // namespace tb
