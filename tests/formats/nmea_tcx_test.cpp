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

std::string Rmc(const char* time, const char* status, const char* date,
                const char* position = "3539.1234,N,13945.6789,E") {
    return std::string("$GPRMC,") + time + "," + status + "," + position + ",0.0,0.0," + date + ",,*00\r\n";
}
std::string Gga(const char* altitude) {
    return std::string("$GPGGA,000000,3539.1234,N,13945.6789,E,1,08,0.9,") + altitude + ",M,39.0,M,,*00\r\n";
}

class NmeaTest : public ::testing::Test {
  protected:
    TTrack& Read(const std::string& text, const std::string& name = "20150301.log") {
        std::string path = dir.File(name);
        test::WriteFileBytes(path, text);
        ReadNmeaLog(tracks, path, defaults, true, 9.0);
        return tracks[tracks.Count() - 1];
    }
    test::TempDir dir;
    TTrackList tracks;
    TTrackProperty defaults;
};

TEST_F(NmeaTest, PositionsTimesAndThePendingAltitude) {
    TTrack& t = Read(Gga("35.2") + Rmc("233000.50", "A", "010515") + Rmc("233001", "A", "010515") + Gga("7") +
                     Rmc("233002", "V", "010515") + Rmc("233003", "A", "010515", "3539.1234,S,13945.6789,W"));
    EXPECT_EQ(t.Name, "20150301.log");
    ASSERT_EQ(t.Count(), 3u);
    EXPECT_NEAR(t[0].Latitude, 35 + 39.1234 / 60, 1e-12);
    EXPECT_NEAR(t[0].Longitude, 139 + 45.6789 / 60, 1e-12);
    EXPECT_EQ(FormatDateTimeText(t[0].Time), "2015/05/02 08:30:00");
    EXPECT_EQ(t[0].Height, 35.2);
    EXPECT_EQ(t[1].Height, 0.0);  // altitude is used once
    EXPECT_EQ(t[2].Height, 0.0);  // a status V sentence still clears it
    EXPECT_LT(t[2].Latitude, 0);
    EXPECT_LT(t[2].Longitude, 0);
    EXPECT_EQ(t[0].Speed, -1.0f);
}

TEST_F(NmeaTest, SecondCarryAndDateWindow) {
    struct Case {
        const char* time;
        const char* date;
        const char* expectedUtc;  // empty: the sentence is skipped
    } cases[] = {
        {"125960", "010515", "2015/05/01 13:00:00"},
        {"235960", "311215", ""},
        {"120000", "010170", "1970/01/01 12:00:00"},
        {"120000", "311269", "2069/12/31 12:00:00"},
        {"1200xx", "010515", ""},
        {"120000", "310215", ""},
    };
    for (const Case& c : cases) {
        tracks.Clear();
        std::string path = dir.File("c.nmea");
        test::WriteFileBytes(path, Rmc(c.time, "A", c.date));
        ReadNmeaLog(tracks, path, defaults, false, 0.0);
        ASSERT_EQ(tracks.Count(), 1u);
        if (*c.expectedUtc == 0) {
            EXPECT_EQ(tracks[0].Count(), 0u) << c.time << " " << c.date;
        } else {
            ASSERT_EQ(tracks[0].Count(), 1u) << c.time << " " << c.date;
            EXPECT_EQ(FormatDateTimeText(tracks[0][0].Time), c.expectedUtc);
        }
    }
}

TEST_F(NmeaTest, PrefixModeForGpsFilesOnly) {
    std::string text = "Tag 12 whatever\r\n0001" + Rmc("120000", "A", "010515") + "GNRMC,ignored\r\n";
    EXPECT_EQ(Read(text, "a.GPS").Count(), 1u);
    EXPECT_EQ(Read(text, "a.log").Count(), 0u);
    EXPECT_EQ(Read("", "empty.nme").Count(), 0u);  // an empty track still comes
    EXPECT_EQ(tracks.Count(), 3u);
    // a long line is read as several lines
    std::string longLine = std::string(255, 'x') + Rmc("120000", "A", "010515");
    EXPECT_EQ(Read(longLine, "long.log").Count(), 1u);
}

TEST_F(NmeaTest, ErrorsAndTheDocumentImport) {
    Read(Rmc("120000", "A", "010515"));
    std::string path = dir.File("bad.log");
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

    TourDocument doc;
    doc.TrackDefaults.Color = 77;
    std::string good = dir.File("good.rmc");
    test::WriteFileBytes(
        good, Rmc("120000", "A", "010515") + Rmc("120100", "A", "010515", "3540.1234,N,13945.6789,E"));
    ImportNmeaFile(doc, good, true);
    ASSERT_EQ(doc.Tracks.Count(), 1u);
    EXPECT_EQ(doc.Tracks[0].Color, 77);
    EXPECT_EQ(doc.Tracks[0].TrackStatistics.ElapsedTime, 60);
}

const char* kTcxHead =
    "<?xml version=\"1.0\"?><TrainingCenterDatabase xmlns=\"urn:tcx\"><Activities><Activity>";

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

TEST(TcxReader, LapsBecomeTracksAndIncompletePointsAreDropped) {
    test::TempDir dir;
    TourDocument doc;
    doc.DocumentProperty.TimeZone = 9;
    for (int i = 0; i < 3; ++i)
        doc.Tracks.Add(doc.NewTrack());
    std::string text = kTcxHead;
    for (int lap = 0; lap < 3; ++lap) {
        text += "<Lap><Track>" +
                Point("2014-06-01T01:00:00.000Z", "35.1", "12.5",
                      "<HeartRateBpm><Value>142</Value></HeartRateBpm><Cadence>85</Cadence>") +
                Point("2014-06-01T01:00:10Z", "35.2", nullptr) + Point("2014-06-01T01:00:20Z", nullptr, "1") +
                Point(nullptr, "35.3", "1") + Point("2014-06-01T01:00:30Z", "x", "1") +
                Point("2014-06-01T01:00:40Z", "35.4", "13") + "</Track></Lap>";
    }
    text += "<Lap><Track>" + Point("2014-06-01T01:00:10Z", nullptr, "3") + "</Track></Lap>";
    text += "</Activity></Activities></TrainingCenterDatabase>";
    std::string path = dir.File("a.tcx");
    test::WriteFileBytes(path, text);
    ReadTcxFile(doc, path, 7, nullptr);
    ASSERT_EQ(doc.Tracks.Count(), 6u);  // the lap without positions is gone
    for (int i = 3; i < 6; ++i) {
        const TTrack& t = doc.Tracks[static_cast<size_t>(i)];
        EXPECT_EQ(t.Name, "Track #" + std::to_string(i + 1));
        ASSERT_EQ(t.Count(), 2u);
        EXPECT_EQ(FormatDateTimeText(t[0].Time), "2014/06/01 10:00:00");
        EXPECT_EQ(t[0].Height, 12.5);
        EXPECT_EQ(t[0].HeartRate, 142);
        EXPECT_EQ(t[0].Cadence, 85);
        EXPECT_EQ(t[1].HeartRate, -1);
        EXPECT_EQ(t[1].Cadence, -1);
        EXPECT_GT(t.TrackStatistics.ElapsedTime, 0);
    }

    // keep mask 0 empties the lists; a wrong root and a broken file change nothing
    ReadTcxFile(doc, path, 0, nullptr);
    EXPECT_EQ(doc.Tracks.Count(), 3u);
    EXPECT_EQ(doc.Tracks[0].Name, "Track #1");
    std::string gpx = dir.File("g.tcx");
    test::WriteFileBytes(gpx, "<gpx><trk/></gpx>");
    try {
        ReadTcxFile(doc, gpx, 0, nullptr);
        FAIL();
    } catch (const FileIoError& e) {
        EXPECT_STREQ(e.what(), "TCX形式ではありません。");
    }
    test::WriteFileBytes(gpx, text.substr(0, text.size() - 20));
    EXPECT_THROW(ReadTcxFile(doc, gpx, 0, nullptr), XmlParseError);
    EXPECT_EQ(doc.Tracks.Count(), 3u);
    EXPECT_THROW(ReadTcxFile(doc, dir.File("none.tcx"), 0, nullptr), FileIoError);
}

}  // namespace
}  // namespace tb
