/*
 * Runs the tour file reader and writer end to end. Tours are built in memory, written with
 * TDataFile, read into a fresh document and compared field by field. Other tests patch the written
 * bytes, at offsets found by tag, to damage or alter them. The open and save commands run against
 * a recording user interface that supplies dialog answers and records messages, status texts, busy
 * depth and progress. The thumbnail maker is set through a static member of TDataFile, so the test
 * that installs one clears it again.
 */
#include "storage/data_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>

#include "model/conversions.h"
#include "model/tour_document.h"
#include "recording_ui.h"
#include "storage/document_commands.h"
#include "storage/settings.h"
#include "test_support.h"

namespace tb {
namespace {

using test::RecordingUserInterface;

// These helpers copy raw values at any byte position; memcpy needs no alignment.
std::int32_t I32At(const std::string& b, std::size_t pos) {
    std::int32_t v;
    std::memcpy(&v, b.data() + pos, 4);
    return v;
}
double F64At(const std::string& b, std::size_t pos) {
    double v;
    std::memcpy(&v, b.data() + pos, 8);
    return v;
}
void SetI32(std::string& b, std::size_t pos, std::int32_t v) {
    std::memcpy(&b[pos], &v, 4);
}

// Offset of the n-th (from 0) chunk with the tag.
std::size_t FindTag(const std::string& bytes, const char* tag, int n = 0) {
    std::size_t pos = bytes.find(tag);
    while (n-- > 0 && pos != std::string::npos)
        pos = bytes.find(tag, pos + 1);
    if (pos == std::string::npos) throw std::runtime_error(std::string("no chunk ") + tag);
    return pos;
}

// Tags of the chunks at the top level of a file.
std::vector<std::string> TopLevelTags(const std::string& bytes) {
    std::vector<std::string> tags;
    for (std::size_t pos = 0; pos + 8 <= bytes.size();
         pos += static_cast<std::size_t>(I32At(bytes, pos + 4))) {
        tags.push_back(bytes.substr(pos, 4));
        if (I32At(bytes, pos + 4) < 8) break;
    }
    return tags;
}

TDateTime At(int y, int mo, int d, int h, int mi, int s) {
    return EncodeDateTime(y, mo, d, h, mi, s, 0);
}

// A tour that sets every stored field away from its default.
void FillTour(TourDocument& doc) {
    TDocumentProperty& dp = doc.DocumentProperty;
    dp.Title = "山行記録";
    dp.Description = "一行目\r\n二行目";
    dp.Author = "著者";
    dp.Keywords = "北アルプス 縦走";
    dp.TimeZone = 9.0;

    TExportStyle& es = doc.ExportStyle;
    es.APIKey = "key-123";
    es.Subject = "題名";
    es.ImagePath = "http://example.com/img/";
    es.MapWidth = 801;
    es.MapHeight = 602;
    es.ZoomLevel = 9;
    es.MarkerListWidth = 123;
    es.ContentWidthExtent = 44;
    es.ImageSize = 333;
    es.MapControlType = 2;
    es.InitialMapType = 3;
    es.JPEGQuality = 77;
    // Every flag is flipped from its default, so a flag stored in the wrong place, or not stored
    // at all, comes back different.
    bool* flags[] = {&es.AutoZoom,     &es.ShowScale,      &es.DoubleClickZoom,
                     &es.WheelZoom,    &es.OverviewMap,    &es.ShowMarkerList,
                     &es.ShowDate,     &es.ShowTime,       &es.ShowLocation,
                     &es.ShowHeight,   &es.RoutePlay,      &es.ShowMeterPanel,
                     &es.RealTimePlay, &es.ShowProfileMap, &es.ShowTimeLine,
                     &es.ShowTraining, &es.ShowAnalysis,   &es.ShowSectionAnalysis,
                     &es.ShowReport,   &es.CreateImage,    &es.ShowRoutePoint,
                     &es.LinkGPX,      &es.ShowImage};
    for (bool* f : flags)
        *f = !*f;
    doc.KmlOptions = {2, 0, 1};
    doc.StaticMapOptions = {3, 7};

    auto wp = std::make_unique<TWaypoint>();
    wp->Latitude = 35.123456789;
    wp->Longitude = 137.987654321;
    wp->Height = 2999.5;
    wp->Time = At(2020, 8, 1, 6, 30, 15);
    wp->Opacity = 0.5;
    wp->Color = 0x123456;
    wp->Icon = 7;
    wp->Rotation = 2;
    wp->Section = true;
    wp->ImageLink = true;
    wp->Name = "山頂";
    wp->Description = "眺望\r\n良好";
    wp->Image = "img/a.jpg";
    wp->Url = "http://example.com/";
    wp->ImageSrc = "/photos/a.jpg";
    wp->Keywords = "peak";
    doc.Waypoints.Add(std::move(wp));
    auto second = std::make_unique<TWaypoint>();
    second->Name = "小屋";
    second->Time = At(2020, 8, 1, 9, 0, 0);
    doc.Waypoints.Add(std::move(second));

    auto route = std::make_unique<TWaypointList>();
    route->Name = "ルート";
    route->Color = 0x00FF00;
    route->Width = 4;
    route->Opacity = 0.25;
    route->Description = "r-desc";
    route->Url = "r-url";
    route->ImageSrc = "r-img";
    route->Keywords = "r-kw";
    for (int i = 0; i < 2; ++i) {
        auto p = std::make_unique<TWaypoint>();
        p->Name = "RP" + std::to_string(i);
        p->Latitude = 35.0 + i;
        p->Time = At(2020, 8, 1, 7, i, 0);
        route->Add(std::move(p));
    }
    doc.Routes.Add(std::move(route));
    doc.Routes.Add(std::make_unique<TWaypointList>());  // no points: not written

    auto track = std::make_unique<TTrack>();
    track->Name = "トラック";
    track->Color = 0x0000FF;
    track->Width = 2;
    track->TargetPoints = 321;
    track->Opacity = 0.75;
    track->HiddenRadius = 250.0;
    track->DoReduce = false;
    track->HideInitial = true;
    track->HideFinal = true;
    track->Description = "t-desc";
    track->Keywords = "t-kw";
    track->Url = "t-url";
    track->ImageSrc = "t-img";
    ProfileMapStyle& ps = track->ProfileMapStyle;
    ps = {500,   200,      11, 12,       13,       14,       0.5,   2.5,   50.0,  2000.0, 5.0,
          250.0, 0x010203, 3,  0x040506, 0x070809, 0x0A0B0C, false, false, false, 50.0};
    // Three points one minute apart, with speeds 0, 3.5 and 7, and the middle cadence left at -1.
    for (int i = 0; i < 3; ++i) {
        TTrackPoint p(36.0 + i * 0.001, 138.0, 1000.0 + 10 * i, At(2020, 8, 1, 6, i, 0));
        p.Speed = static_cast<float>(3.5 * i);
        p.HeartRate = static_cast<std::int16_t>(100 + i);
        p.Cadence = static_cast<std::int16_t>(i == 1 ? -1 : 80);
        track->Add(p);
    }
    doc.Tracks.Add(std::move(track));
    doc.Tracks.Add(std::make_unique<TTrack>());  // no points: not written
}

bool WriteTour(TourDocument& doc, const std::string& path) {
    TDataFile file(doc.Preference);
    file.SetVersion();
    return file.Write(path, doc.Waypoints, doc.Routes, doc.Tracks, doc.DocumentProperty, doc.ExportStyle,
                      doc.KmlOptions, doc.StaticMapOptions);
}

// Reads into the given document with that document's own preferences, and returns false on damage
// after a message through ui.
bool ReadTour(TourDocument& doc, const std::string& path, RecordingUserInterface& ui) {
    TDataFile file(doc.Preference);
    return file.Read(path, doc.Waypoints, doc.Routes, doc.Tracks, doc.DocumentProperty, doc.ExportStyle,
                     doc.KmlOptions, doc.StaticMapOptions, true, ui);
}

// path is built from dir in its initializer. This works because members are initialized in
// declaration order and dir comes first.
class DataFileTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string path = dir.File("tour.tbk");
    TourDocument doc;
    RecordingUserInterface ui;
};

// The VRSN chunk is 40 bytes, 0x28 in its length field, and DOCM follows at once. "2.84" encodes
// to 0x00020804 and decodes back to 284, just as "1.01" comes back as 101.
TEST_F(DataFileTest, FileBeginsWithTheVersionChunkThenDocm) {
    FillTour(doc);
    ASSERT_TRUE(WriteTour(doc, path));
    const std::string bytes = test::ReadFileBytes(path);
    // The explicit length keeps the embedded NUL bytes, where a plain C string would stop.
    const std::string expected(
        "VRSN\x28\0\0\0\x01\0\x01\0TRAILBOOK\0\0\0\0\0\0\0\x04\x08\x02\0\0\0\0\0\0\0\0\0", 40);
    ASSERT_GE(bytes.size(), 48u);
    EXPECT_EQ(bytes.substr(0, 40), expected);
    EXPECT_EQ(bytes.substr(40, 4), "DOCM");
    EXPECT_EQ(EncodeVersion("2.84"), 0x00020804);
    EXPECT_EQ(DecodeVersion(EncodeVersion("1.01")), 101);
    EXPECT_EQ(DecodeVersion(0x00020804), 284);
}

// A reader with a different application zone must still bring back exactly what the writer stored,
// including the track identifier the write assigned.
TEST_F(DataFileTest, EveryStoredFieldRoundTrips) {
    FillTour(doc);
    ASSERT_TRUE(WriteTour(doc, path));
    // The identifier is made by the write, so it is taken from the document after writing.
    const std::string savedId = doc.Tracks[0].TrackId;

    TourDocument back;
    back.Preference.TimeZone = 3.0;  // the application zone must not matter
    ASSERT_TRUE(ReadTour(back, path, ui)) << testing::PrintToString(ui.Texts());
    EXPECT_TRUE(ui.messages.empty());

    const TDocumentProperty& dp = back.DocumentProperty;
    EXPECT_EQ(dp.Title, "山行記録");
    EXPECT_EQ(dp.Description, "一行目\r\n二行目");
    EXPECT_EQ(dp.Author, "著者");
    EXPECT_EQ(dp.Keywords, "北アルプス 縦走");
    EXPECT_EQ(dp.TimeZone, 9.0);
    EXPECT_NEAR(dp.Bounds.MinLatitude, 35.0, 1e-12);  // the route reaches 35.0 and 36.0
    // 36.002 is the third track point, 36.0 + 2 × 0.001.
    EXPECT_NEAR(dp.Bounds.MaxLatitude, 36.002, 1e-12);

    const TExportStyle& a = doc.ExportStyle;
    const TExportStyle& b = back.ExportStyle;
    EXPECT_EQ(b.APIKey, "key-123");  // the reader keeps it; the open command empties it
    EXPECT_EQ(b.Subject, a.Subject);
    EXPECT_EQ(b.ImagePath, a.ImagePath);
    EXPECT_EQ(std::tie(b.MapWidth, b.MapHeight, b.ZoomLevel, b.MarkerListWidth, b.ContentWidthExtent,
                       b.ImageSize, b.MapControlType, b.InitialMapType, b.JPEGQuality),
              std::tie(a.MapWidth, a.MapHeight, a.ZoomLevel, a.MarkerListWidth, a.ContentWidthExtent,
                       a.ImageSize, a.MapControlType, a.InitialMapType, a.JPEGQuality));
    EXPECT_EQ(
        std::tie(b.AutoZoom, b.ShowScale, b.DoubleClickZoom, b.WheelZoom, b.OverviewMap, b.ShowMarkerList,
                 b.ShowDate, b.ShowTime, b.ShowLocation, b.ShowHeight, b.RoutePlay, b.ShowMeterPanel),
        std::tie(a.AutoZoom, a.ShowScale, a.DoubleClickZoom, a.WheelZoom, a.OverviewMap, a.ShowMarkerList,
                 a.ShowDate, a.ShowTime, a.ShowLocation, a.ShowHeight, a.RoutePlay, a.ShowMeterPanel));
    EXPECT_EQ(std::tie(b.RealTimePlay, b.ShowProfileMap, b.ShowTimeLine, b.ShowTraining, b.ShowAnalysis,
                       b.ShowSectionAnalysis, b.ShowReport, b.CreateImage, b.ShowRoutePoint, b.LinkGPX,
                       b.ShowImage),
              std::tie(a.RealTimePlay, a.ShowProfileMap, a.ShowTimeLine, a.ShowTraining, a.ShowAnalysis,
                       a.ShowSectionAnalysis, a.ShowReport, a.CreateImage, a.ShowRoutePoint, a.LinkGPX,
                       a.ShowImage));
    EXPECT_EQ(std::tie(back.KmlOptions.AltitudeMode, back.KmlOptions.Tessellate, back.KmlOptions.Extrude),
              std::make_tuple(2, 0, 1));
    EXPECT_EQ(std::tie(back.StaticMapOptions.MarkerSize, back.StaticMapOptions.MarkerColor),
              std::make_tuple(3, 7));

    ASSERT_EQ(back.Waypoints.Count(), 2);
    const TWaypoint& w = back.Waypoints[0];
    const TWaypoint& v = doc.Waypoints[0];
    EXPECT_EQ(std::tie(w.Latitude, w.Longitude, w.Height, w.Time),
              std::tie(v.Latitude, v.Longitude, v.Height, v.Time));
    EXPECT_EQ(std::tie(w.Opacity, w.Color, w.Icon, w.Rotation, w.Section, w.ImageLink),
              std::tie(v.Opacity, v.Color, v.Icon, v.Rotation, v.Section, v.ImageLink));
    EXPECT_EQ(std::tie(w.Name, w.Description, w.Image, w.Url, w.ImageSrc, w.Keywords),
              std::tie(v.Name, v.Description, v.Image, v.Url, v.ImageSrc, v.Keywords));
    EXPECT_EQ(back.Waypoints[1].Name, "小屋");

    ASSERT_EQ(back.Routes.Count(), 1);  // the route without points is gone
    const TWaypointList& r = back.Routes[0];
    EXPECT_EQ(std::tie(r.Name, r.Color, r.Width, r.Opacity, r.Description, r.Url, r.ImageSrc, r.Keywords),
              std::make_tuple(std::string("ルート"), 0x00FF00, 4, 0.25, std::string("r-desc"),
                              std::string("r-url"), std::string("r-img"), std::string("r-kw")));
    ASSERT_EQ(r.Count(), 2);
    EXPECT_EQ(r[1].Name, "RP1");
    EXPECT_EQ(r[1].Time, doc.Routes[0][1].Time);

    ASSERT_EQ(back.Tracks.Count(), 1u);  // the track without points is gone
    const TTrack& t = back.Tracks[0];
    const TTrack& s = doc.Tracks[0];
    EXPECT_EQ(std::string(t.TrackId), savedId);
    EXPECT_EQ(savedId.size(), 15u);
    // The identifier starts with the first point's time, 2020-08-01 06:00:00, as yymmddhhmmss, and
    // is 15 characters long.
    EXPECT_EQ(savedId.substr(0, 12), "200801060000");
    EXPECT_EQ(std::tie(t.Name, t.Color, t.Width, t.TargetPoints, t.Opacity, t.HiddenRadius),
              std::tie(s.Name, s.Color, s.Width, s.TargetPoints, s.Opacity, s.HiddenRadius));
    EXPECT_EQ(std::tie(t.DoReduce, t.HideInitial, t.HideFinal, t.Description, t.Keywords, t.Url, t.ImageSrc),
              std::tie(s.DoReduce, s.HideInitial, s.HideFinal, s.Description, s.Keywords, s.Url, s.ImageSrc));
    EXPECT_EQ(t.ProfileMapStyle, s.ProfileMapStyle);
    ASSERT_EQ(t.Count(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::tie(t[i].Latitude, t[i].Longitude, t[i].Height, t[i].Time, t[i].Speed, t[i].HeartRate,
                           t[i].Cadence),
                  std::tie(s[i].Latitude, s[i].Longitude, s[i].Height, s[i].Time, s[i].Speed, s[i].HeartRate,
                           s[i].Cadence))
            << i;
    }
    // Statistics are rebuilt on read and must equal the ones the writer worked out.
    EXPECT_EQ(t.TrackStatistics, s.TrackStatistics);
}

// Zone 5.75 is 5 h 45 min, so 2021-01-01 00:10 becomes 2020-12-31 18:25 UTC and 05:45:30 becomes
// 00:00:30. The application zone 9 is ignored in both directions.
TEST_F(DataFileTest, TimesAreUtcOnDiskInTheDocumentZone) {
    doc.Preference.TimeZone = 9.0;
    doc.DocumentProperty.TimeZone = 5.75;
    auto wp = std::make_unique<TWaypoint>();
    wp->Time = At(2021, 1, 1, 0, 10, 0);  // crosses back into the previous year in UTC
    wp->Description = "a\nb\r\nc\rd";
    doc.Waypoints.Add(std::move(wp));
    TTrack& track = doc.Tracks.Add();
    track.Add(TTrackPoint(35, 135, 0, At(2021, 1, 1, 5, 45, 30)));
    track.Add(TTrackPoint(35.001, 135, 0, At(2021, 1, 1, 5, 46, 30)));
    ASSERT_TRUE(WriteTour(doc, path));

    const std::string bytes = test::ReadFileBytes(path);
    // The waypoint time is the fourth double after WPNT's 8-byte header. The first point's time is
    // 24 bytes into its record, which starts 16 bytes after the TRBD tag: header, count and record
    // size.
    const double wpntTime = F64At(bytes, FindTag(bytes, "WPNT") + 8 + 24);
    const double pointTime = F64At(bytes, FindTag(bytes, "TRBD") + 16 + 24);
    EXPECT_EQ(wpntTime, UtcFromLocal(doc.Waypoints[0].Time, 5.75));
    EXPECT_NEAR(wpntTime, At(2020, 12, 31, 18, 25, 0), 1e-8);
    EXPECT_EQ(pointTime, UtcFromLocal(doc.Tracks[0][0].Time, 5.75));
    EXPECT_NEAR(pointTime, At(2021, 1, 1, 0, 0, 30), 1e-8);

    TourDocument back;  // application zone 9
    ASSERT_TRUE(ReadTour(back, path, ui));
    EXPECT_EQ(back.DocumentProperty.TimeZone, 5.75);
    EXPECT_EQ(back.Waypoints[0].Time, doc.Waypoints[0].Time);
    // A lone LF and a lone CR both come back as CR LF, and so does the CR LF already there.
    EXPECT_EQ(back.Waypoints[0].Description, "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(back.Tracks[0][1].Time, doc.Tracks[0][1].Time);
}

// Points are converted in blocks while the file is written; several tracks and
// block edges must come back in order.
TEST_F(DataFileTest, LongTracksComeBackPointForPoint) {
    doc.DocumentProperty.TimeZone = -3.5;
    for (int n : {70001, 5}) {
        TTrack& track = doc.Tracks.Add();
        for (int i = 0; i < n; ++i) {
            // Point i is i seconds after day 44000, and its height and cadence cycle through 1000
            // and 200 values, so a point that is shifted or swapped shows up as a mismatch.
            TTrackPoint p(35.0 + i * 1e-6, 135.0 - n * 1e-6, i % 1000, 44000.0 + i / 86400.0);
            p.Cadence = static_cast<std::int16_t>(i % 200);
            track.Add(p);
        }
    }
    ASSERT_TRUE(WriteTour(doc, path));
    TourDocument back;
    ASSERT_TRUE(ReadTour(back, path, ui));
    ASSERT_EQ(back.Tracks.Count(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        const TTrack& a = doc.Tracks[t];
        const TTrack& b = back.Tracks[t];
        ASSERT_EQ(b.Count(), a.Count());
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < a.Count(); ++i) {
            // Mismatches are counted instead of checked per point, so a failure prints one line
            // and not up to 70001.
            mismatches += std::tie(a[i].Latitude, a[i].Longitude, a[i].Height, a[i].Time, a[i].Cadence) !=
                          std::tie(b[i].Latitude, b[i].Longitude, b[i].Height, b[i].Time, b[i].Cadence);
        }
        EXPECT_EQ(mismatches, 0u) << t;
    }
}

// TRDM's summary is patched to 99999 seconds for ElapsedTime (body offset 68) and MovingTime
// (offset 72). The reader must ignore both and recompute them from the points.
TEST_F(DataFileTest, StatisticsAreRecomputedNotTakenFromTheSummary) {
    FillTour(doc);
    ASSERT_TRUE(WriteTour(doc, path));
    ASSERT_GT(doc.Tracks[0].TrackStatistics.MovingTime, 0);
    std::string bytes = test::ReadFileBytes(path);
    const std::size_t trdm = FindTag(bytes, "TRDM") + 8;
    SetI32(bytes, trdm + 68, 99999);  // ElapsedTime
    SetI32(bytes, trdm + 72, 99999);  // MovingTime
    test::WriteFileBytes(path, bytes);

    TourDocument back;
    back.Preference.LowLimitSpeed = 1000.0;  // every segment counts as a stop
    ASSERT_TRUE(ReadTour(back, path, ui));
    // Three points at 06:00, 06:01 and 06:02 span 120 seconds.
    EXPECT_EQ(back.Tracks[0].TrackStatistics.ElapsedTime, 120);
    EXPECT_EQ(back.Tracks[0].TrackStatistics.MovingTime, 0);
}

// A stored ShowImage false survives a normal read. Writing EncodeVersion("1.00") at byte 8, the
// first four bytes of the VRSN body, makes the reader turn images on anyway.
TEST_F(DataFileTest, FormatOneHundredAlwaysShowsImages) {
    doc.ExportStyle.ShowImage = false;
    ASSERT_TRUE(WriteTour(doc, path));
    {
        TourDocument back;
        ASSERT_TRUE(ReadTour(back, path, ui));
        EXPECT_FALSE(back.ExportStyle.ShowImage);
    }
    std::string bytes = test::ReadFileBytes(path);
    SetI32(bytes, 8, EncodeVersion("1.00"));
    test::WriteFileBytes(path, bytes);
    TourDocument back;
    ASSERT_TRUE(ReadTour(back, path, ui));
    EXPECT_TRUE(back.ExportStyle.ShowImage);
}

// Thumbnails are asked for the tour's photo waypoints only, never for route
// points, once the waypoints are read, and the maker reports through the
// reader's UI.
TEST_F(DataFileTest, ThumbnailsOnlyForPhotoWaypoints) {
    FillTour(doc);
    // A route point and the second waypoint also get image sources. The expected list then shows
    // both waypoints and leaves out the route point.
    doc.Routes[0][0].ImageSrc = "/photos/route.jpg";
    doc.Waypoints[1].ImageSrc = "/photos/b.jpg";
    ASSERT_TRUE(WriteTour(doc, path));
    std::vector<std::string> asked;
    // The hook is static and stays in place for every later read until it is replaced.
    TDataFile::SetThumbnailMaker(
        [&](const std::vector<TWaypoint*>& waypoints, const TPreference&, UserInterface& makerUi) {
            for (TWaypoint* wp : waypoints)
                asked.push_back(wp->ImageSrc);
            // The error goes through the UI handed to the maker and must arrive in the reader's
            // recorder, titled as an error.
            makerUi.ShowErrorBox("maker");
        });
    TourDocument back;
    const bool ok = ReadTour(back, path, ui);
    // It is cleared before the checks, so later tests read without it.
    TDataFile::SetThumbnailMaker({});
    EXPECT_TRUE(ok);
    EXPECT_EQ(asked, (std::vector<std::string>{"/photos/a.jpg", "/photos/b.jpg"}));
    EXPECT_EQ(ui.TextsTitled("エラー"), std::vector<std::string>{"maker"});
    EXPECT_EQ(back.Waypoints.Count(), 2);
    EXPECT_EQ(back.Tracks.Count(), 1u);
}

// The identifier is the text of all 16 bytes when no NUL ends it earlier.
TEST_F(DataFileTest, TrackIdentifierMayFillItsSixteenBytes) {
    FillTour(doc);
    ASSERT_TRUE(WriteTour(doc, path));
    std::string bytes = test::ReadFileBytes(path);
    // The 16 bytes right after TRPR's 8-byte header hold the identifier, and here every one of
    // them is a letter.
    bytes.replace(FindTag(bytes, "TRPR") + 8, 16, "ABCDEFGHIJKLMNOP");
    test::WriteFileBytes(path, bytes);
    TourDocument back;
    ASSERT_TRUE(ReadTour(back, path, ui));
    EXPECT_EQ(std::string(back.Tracks[0].TrackId), "ABCDEFGHIJKLMNOP");
}

// Each damage ends the read with one message and keeps what came before it.
TEST_F(DataFileTest, DamagedFilesEndTheReadKeepingEarlierItems) {
    FillTour(doc);
    ASSERT_TRUE(WriteTour(doc, path));
    const std::string good = test::ReadFileBytes(path);
    // The second WPNT belongs to the second waypoint, because waypoint chunks come before the
    // route's points. Damage there leaves one waypoint read and no tracks.
    const std::size_t wpnt2 = FindTag(good, "WPNT", 1);
    const std::size_t trbd = FindTag(good, "TRBD");
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        int waypoints;
        std::size_t tracks;
    };
    // A length of 108 leaves a 100-byte body, short of the 116-byte waypoint record. Offsets 44
    // and 48 in the record hold the first two string offsets. TRBD's count is at +8 and its record
    // size at +12, so a count of 4 claims one more point than the three written. Damage in the
    // points keeps both waypoints but drops the track. Only the three stray bytes at the end leave
    // the whole track read, and the read still fails.
    const Case cases[] = {
        {"chunk length below 8", [&](std::string& b) { SetI32(b, wpnt2 + 4, 7); }, 1, 0},
        {"negative chunk length", [&](std::string& b) { SetI32(b, wpnt2 + 4, -100); }, 1, 0},
        {"chunk past its parent", [&](std::string& b) { SetI32(b, wpnt2 + 4, I32At(b, wpnt2 + 4) + 200); }, 1,
         0},
        {"chunk past the file end", [&](std::string& b) { SetI32(b, wpnt2 + 4, 0x7FFFFFFF); }, 1, 0},
        {"string offset beyond the chunk", [&](std::string& b) { SetI32(b, wpnt2 + 8 + 44, 5000); }, 1, 0},
        {"negative string offset", [&](std::string& b) { SetI32(b, wpnt2 + 8 + 48, -1); }, 1, 0},
        {"record larger than its chunk", [&](std::string& b) { SetI32(b, wpnt2 + 4, 8 + 100); }, 1, 0},
        {"unknown tag", [&](std::string& b) { b.replace(wpnt2, 4, "WPNX"); }, 1, 0},
        {"point record size 48", [&](std::string& b) { SetI32(b, trbd + 12, 48); }, 2, 0},
        {"point count beyond the chunk", [&](std::string& b) { SetI32(b, trbd + 8, 4); }, 2, 0},
        {"absurd point count", [&](std::string& b) { SetI32(b, trbd + 8, 0x7FFFFFFF); }, 2, 0},
        {"negative point count", [&](std::string& b) { SetI32(b, trbd + 8, -3); }, 2, 0},
        {"file cut inside the points", [&](std::string& b) { b.resize(trbd + 30); }, 2, 0},
        {"trailing bytes shorter than a header", [&](std::string& b) { b += "TRK"; }, 2, 1},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        test::WriteFileBytes(path, bytes);
        TourDocument back;
        RecordingUserInterface u;
        EXPECT_FALSE(ReadTour(back, path, u)) << c.name;
        EXPECT_EQ(u.TextsTitled("エラー"), std::vector<std::string>{"ファイルが壊れています。"}) << c.name;
        EXPECT_EQ(back.Waypoints.Count(), c.waypoints) << c.name;
        EXPECT_EQ(back.Tracks.Count(), c.tracks) << c.name;
    }
}

// Whatever the damage, the reader ends (with one message at most) and what it
// read can be saved again.
TEST_F(DataFileTest, CorruptedBytesNeverCrashTheReaderOrTheNextSave) {
    FillTour(doc);
    ASSERT_TRUE(WriteTour(doc, path));
    const std::string good = test::ReadFileBytes(path);
    // The fixed seed makes every round repeatable. Each round overwrites 1 to 4 bytes (1 + round %
    // 4), and every seventh round also cuts the file at a random length.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> position(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        for (int k = 0; k < 1 + round % 4; ++k)
            bytes[position(random)] = static_cast<char>(byte(random));
        if (round % 7 == 0) bytes.resize(position(random));
        test::WriteFileBytes(path, bytes);
        TourDocument back;
        RecordingUserInterface u;
        const bool ok = ReadTour(back, path, u);
        // A failed read reports exactly one message, and a good read reports none.
        EXPECT_EQ(u.messages.size(), ok ? 0u : 1u) << round;
        // Whatever was read, whole or partial, must still be writable.
        EXPECT_TRUE(WriteTour(back, dir.File("again.tbk"))) << round;
    }
}

// An 8-byte chunk with an unknown tag is added after the last track. The reader reports damage and
// the open command adds its own failure, yet every item stays, including the empty route and the
// empty track that FillTour added.
TEST_F(DataFileTest, UnknownTagAfterItemsFailsTheOpenAndKeepsTheTour) {
    FillTour(doc);
    ASSERT_TRUE(WriteTour(doc, path));
    std::string bytes = test::ReadFileBytes(path);
    bytes += std::string("ABCD\x08\0\0\0", 8);
    test::WriteFileBytes(path, bytes);
    const int waypoints = doc.Waypoints.Count(), routes = doc.Routes.Count();
    const std::size_t tracks = doc.Tracks.Count();
    AppSettings settings;
    ASSERT_FALSE(OpenTourDocumentFile(doc, settings, ui, path));
    EXPECT_EQ(ui.TextsTitled("エラー"),
              (std::vector<std::string>{"ファイルが壊れています。", "ファイルの読み込みに失敗しました。"}));
    EXPECT_EQ(doc.Waypoints.Count(), waypoints);
    EXPECT_EQ(doc.Routes.Count(), routes);
    EXPECT_EQ(doc.Tracks.Count(), tracks);
}

TEST_F(DataFileTest, EmptyTourWritesTheFiveHeaderChunksOnly) {
    doc.FileName = path;
    AppSettings settings;
    ASSERT_TRUE(SaveTourDocument(doc, settings, ui));
    const std::string bytes = test::ReadFileBytes(path);
    EXPECT_EQ(TopLevelTags(bytes), (std::vector<std::string>{"VRSN", "DOCM", "GMST", "GEST", "SMST"}));
    // DOCM is its 8-byte header, 188 fixed bytes and one NUL for each of four empty strings: 200
    // bytes.
    EXPECT_EQ(I32At(bytes, 40 + 4), 8 + 188 + 4);  // four empty strings
    // An empty tour stores the fixed box of the Japanese islands.
    EXPECT_EQ(F64At(bytes, 48 + 8), 24.0);
    // Past DOCM's header at byte 48, offset 8 is the first bound and offset 32 the last, the same
    // slots that held 35 and 140 in the layout test.
    EXPECT_EQ(F64At(bytes, 48 + 32), 146.0);
    // VRSN 40, DOCM 200, GMST 8 + 192 + three empty strings, GEST 140 and SMST 44 add up to 627
    // bytes.
    EXPECT_EQ(bytes.size(), 40u + 200 + (8 + 192 + 3) + 140 + 44);

    RecordingUserInterface asked;
    // Save As on an empty tour refuses before any dialog opens.
    ASSERT_FALSE(SaveTourDocumentAs(doc, settings, asked));
    EXPECT_EQ(asked.TextsTitled("情報"), std::vector<std::string>{"保存すべきデータがありません。"});
    EXPECT_TRUE(asked.saveRequests.empty());
}

// Saving with no file name opens the save dialog in DataDir and adopts the chosen file as the
// tour's file. The busy state is entered once and left again.
TEST_F(DataFileTest, SaveAsAsksInTheDataFolderAndAdoptsTheFile) {
    FillTour(doc);
    AppSettings settings;
    settings.DataDir = dir.path().string();
    ui.saveFiles.push_back(dir.File("sub.tbk"));
    ASSERT_TRUE(SaveTourDocument(doc, settings, ui));  // no FileName yet: behaves as save as
    ASSERT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ui.saveRequests[0].filter, "トレイルブックファイル(*.tbk)|*.tbk");
    EXPECT_EQ(ui.saveRequests[0].defaultExt, "tbk");
    EXPECT_EQ(ui.saveRequests[0].initialDir, dir.path().string());
    EXPECT_EQ(doc.FileName, dir.File("sub.tbk"));
    EXPECT_TRUE(IsTourFile(doc.FileName));
    EXPECT_EQ(ui.maxBusyDepth, 1);
    EXPECT_EQ(ui.busyDepth, 0);
}

// Opening through the dialog replaces the tour and records the file's folder as DataDir. It posts
// two status texts tagged 1 and reports progress from a marquee to a finish.
TEST_F(DataFileTest, OpenReplacesTheTourAndReportsProgress) {
    FillTour(doc);
    ASSERT_TRUE(WriteTour(doc, path));

    TourDocument other;
    other.Waypoints.Add(std::make_unique<TWaypoint>());
    other.ExportStyle.APIKey = "typed by the user";
    AppSettings settings;
    settings.DataDir = "/somewhere";
    ui.openFiles.push_back({path});
    ASSERT_TRUE(OpenTourDocument(other, settings, ui));
    ASSERT_EQ(ui.openRequests.size(), 1u);
    EXPECT_EQ(ui.openRequests[0].initialDir, "/somewhere");
    EXPECT_EQ(ui.openRequests[0].fileName, "");
    EXPECT_EQ(ui.openRequests[0].defaultExt, "tbk");
    EXPECT_EQ(other.Waypoints.Count(), 2);
    EXPECT_EQ(other.ExportStyle.APIKey, "");
    EXPECT_EQ(other.FileName, path);
    EXPECT_EQ(settings.DataDir, dir.path().string());
    EXPECT_EQ(ui.statusTexts,
              (std::vector<std::pair<int, std::string>>{
                  {1, "データを読み込んでいます。しばらくお待ち下さい。"}, {1, "読み込み完了"}}));
    EXPECT_EQ(ui.maxBusyDepth, 1);
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_GE(ui.processEventsCalls, 2);  // once per waypoint at least
    ASSERT_FALSE(ui.progress.empty());
    EXPECT_EQ(ui.progress.front().kind, test::RecordedProgress::Marquee);
    EXPECT_EQ(ui.progress.back().kind, test::RecordedProgress::Finish);

    // By name: no dialog and no status texts.
    RecordingUserInterface quiet;
    ASSERT_TRUE(OpenTourDocumentFile(other, settings, quiet, path));
    EXPECT_TRUE(quiet.openRequests.empty());
    EXPECT_TRUE(quiet.statusTexts.empty());
    EXPECT_EQ(other.Waypoints.Count(), 2);
}

// A file that begins with DOCM instead of VRSN is refused before the tour is touched. The tour
// still holds its two waypoints and two tracks, the empty one included. A missing path and a
// folder are not tour files either.
TEST_F(DataFileTest, AForeignFileIsRefusedBeforeTheTourIsEmptied) {
    FillTour(doc);
    const std::string foreign = dir.File("foreign.tbk");
    test::WriteFileBytes(foreign, "DOCM\x08\0\0\0");
    AppSettings settings;
    EXPECT_FALSE(OpenTourDocumentFile(doc, settings, ui, foreign));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"ファイルの形式が異なります。"});
    EXPECT_EQ(doc.Waypoints.Count(), 2);
    EXPECT_EQ(doc.Tracks.Count(), 2u);
    EXPECT_FALSE(IsTourFile(dir.File("missing.tbk")));
    EXPECT_FALSE(IsTourFile(dir.path().string()));
}

// A damaged file never costs the open tour: it keeps its items, records and file
// name, and saving writes what was there before the failed open.
TEST_F(DataFileTest, AFailedOpenKeepsTheOpenTour) {
    FillTour(doc);
    ASSERT_TRUE(WriteTour(doc, path));
    const std::string good = test::ReadFileBytes(path);
    const std::string damaged = dir.File("damaged.tbk");
    // Cutting the last 30 bytes ends the file inside the last track point's record.
    test::WriteFileBytes(damaged, good.substr(0, good.size() - 30));

    TourDocument other;
    AppSettings settings;
    ASSERT_TRUE(OpenTourDocumentFile(other, settings, ui, path));
    const std::string opened = dir.File("opened.tbk");
    ASSERT_TRUE(WriteTour(other, opened));
    const std::string title = other.DocumentProperty.Title;
    // The changed title marks the open tour, so a replacement by the damaged file would show.
    other.DocumentProperty.Title = "開いている旅";
    EXPECT_FALSE(OpenTourDocumentFile(other, settings, ui, damaged));
    EXPECT_EQ(ui.TextsTitled("エラー"),
              (std::vector<std::string>{"ファイルが壊れています。", "ファイルの読み込みに失敗しました。"}));
    EXPECT_EQ(other.FileName, path);
    EXPECT_EQ(other.DocumentProperty.Title, "開いている旅");
    // The title is put back, so the save below writes the same content as opened.tbk.
    other.DocumentProperty.Title = title;
    // Saving writes the tour that was open to its own file (the same size: only
    // the track ids a save makes differ).
    ASSERT_TRUE(SaveTourDocument(other, settings, ui));
    EXPECT_TRUE(ui.saveRequests.empty());
    EXPECT_EQ(test::ReadFileBytes(path).size(), test::ReadFileBytes(opened).size());
    TourDocument back;
    ASSERT_TRUE(OpenTourDocumentFile(back, settings, ui, path));
    EXPECT_EQ(back.Waypoints.Count(), other.Waypoints.Count());
    EXPECT_EQ(back.Routes.Count(), other.Routes.Count());
    EXPECT_EQ(back.Tracks.Count(), other.Tracks.Count());
}

// A save that fails part-way (here: the file-size limit) leaves the old file as it was.
TEST_F(DataFileTest, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    // This first save writes only the five header chunks, 627 bytes, well under the 4096-byte
    // limit set below.
    doc.FileName = path;
    AppSettings settings;
    ASSERT_TRUE(SaveTourDocument(doc, settings, ui));  // small: the header chunks only
    const std::string old = test::ReadFileBytes(path);
    FillTour(doc);
    // 2000 more points at 52 bytes each add 104000 bytes, far past the limit.
    for (int i = 0; i < 2000; ++i)
        doc.Tracks[0].Add(TTrackPoint(36, 138, 0, At(2020, 8, 2, 0, 0, 0) + i / 86400.0));

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // SIGXFSZ is ignored, so going over the limit makes the write fail with EFBIG instead of
    // ending the process. The limit and the handler are both restored before any check.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool ok = SaveTourDocument(doc, settings, ui);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(ok);
    ASSERT_EQ(ui.TextsTitled("エラー").size(), 1u);
    EXPECT_EQ(ui.TextsTitled("エラー")[0],
              "ファイルを保存できませんでした。\n" + std::string(std::strerror(EFBIG)));
    EXPECT_EQ(test::ReadFileBytes(path), old);
    // Only the old file is left in the folder, so nothing written along the way remains beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace tb
