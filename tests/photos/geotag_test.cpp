/*
 * Checks how photos are matched to track points by shooting time and how geotagged copies and
 * waypoints come out of that. Each fixture test writes EXIF JPEGs with chosen shooting times into
 * a temporary folder and fills a tour document with tracks. It then runs the photo commands
 * against a recording user interface. The checks cover the waypoints created, the result list, the
 * files written and the dialogs, statuses and progress the interface recorded. Result lists are
 * keyed by file name regardless of letter case. The first listed spelling of a name is kept, and
 * the last outcome for that name wins.
 */
#include "photos/geotag.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/datetime.h"
#include "model/tour_document.h"
#include "photo_fixtures.h"
#include "photos/exif.h"
#include "platform/ordered_work.h"
#include "recording_ui.h"
#include "test_support.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// Every test time falls on one fixed calendar day, the same one ExifTime writes, so track times
// and photo times compare directly.
TDateTime At(int hour, int minute, int second) {
    return EncodeDateTime(2015, 3, 1, hour, minute, second, 0);
}

// Formats the time in EXIF's colon-separated date and time layout; for example, (10, 0, 29) ends
// in "10:00:29".
std::string ExifTime(int hour, int minute, int second) {
    char text[32];
    std::snprintf(text, sizeof text, "2015:03:01 %02d:%02d:%02d", hour, minute, second);
    return text;
}

// A track with points 20 s apart; latitude 35 + i/1000 tells which point matched.
void AddTrack(TourDocument& doc, TDateTime start, int points, double longitude = 139.0) {
    // Point i lies i * 20 seconds after start, converted to days for IncDays. Its latitude and
    // height both grow with i, so a match can be traced back to its point.
    auto track = doc.NewTrack();
    for (int i = 0; i < points; ++i)
        track->Add(
            TTrackPoint(35.0 + i / 1000.0, longitude, 100 + i, IncDays(start, i * 20 / kSecondsPerDay)));
    // The track is filled before it is moved into the document, so the document only ever sees the
    // finished track.
    doc.Tracks.Add(std::move(track));
}

class PhotoCommands : public ::testing::Test {
  protected:
    // Creates any subfolders in the name first, so names like "a/IMG_1.JPG" give photos of one
    // file name in different folders.
    std::string Photo(const std::string& name, int hour, int minute, int second) {
        const std::string path = dir.File(name);
        fs::create_directories(fs::path(path).parent_path());
        test::WriteBytes(path, test::RichExifJpeg(false, ExifTime(hour, minute, second)));
        return path;
    }
    test::TempDir dir;
    TourDocument doc;
    test::RecordingUserInterface ui;
    PhotoResultList results;
    PhotoSettings settings;
};

// The tie at 10:00:10 is 10 s from both point 0 and point 1, and the later point wins. At
// 10:00:29, point 1 (9 s away) beats point 2 (11 s away). Photos even 1 s outside the track's
// first and last times get no match.
TEST_F(PhotoCommands, MatchingPicksTheNearestPointAndTiesGoLater) {
    AddTrack(doc, At(10, 0, 0), 4);  // 10:00:00, :20, :40, 10:01:00
    struct Case {
        const char* name;
        TDateTime photo;
        int point;  // -1: no match
    } cases[] = {
        {"first.jpg", At(10, 0, 0), 0},    {"tie.jpg", At(10, 0, 10), 1}, {"near.jpg", At(10, 0, 29), 1},
        {"before.jpg", At(9, 59, 59), -1}, {"last.jpg", At(10, 1, 0), 3}, {"after.jpg", At(10, 1, 1), -1},
    };
    std::vector<std::string> paths;
    // Each case time is decoded back into hours, minutes and seconds so it can be written as EXIF
    // text.
    for (const Case& c : cases) {
        int h, m, s, ms;
        DecodeTime(c.photo, h, m, s, ms);
        paths.push_back(Photo(c.name, h, m, s));
    }
    ASSERT_TRUE(MatchPhotos(doc, paths, settings, ui, results));

    int made = 0;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        // Result items follow the input order and pair the bare file name with "OK" or "NG".
        EXPECT_EQ(results.Items()[k],
                  (std::pair<std::string, std::string>(c.name, c.point >= 0 ? "OK" : "NG")));
        if (c.point < 0) continue;
        // Waypoints are only made for matches and in list order, so made walks them in step with
        // the successful cases.
        const TWaypoint& w = doc.Waypoints[made++];
        // The number is the photo's 1-based place in the whole list, failures included. last.jpg
        // is the fifth photo, so its waypoint is "画像5" even though it is only the fourth waypoint.
        EXPECT_EQ(w.Name, "画像" + std::to_string(k + 1));
        EXPECT_DOUBLE_EQ(w.Latitude, 35.0 + c.point / 1000.0);
        EXPECT_EQ(w.Height, 100 + c.point);
        EXPECT_EQ(w.Time, doc.Tracks[0][c.point].Time);  // the point's time, not the camera's
        EXPECT_EQ(w.Image, c.name);
        EXPECT_EQ(w.ImageSrc, dir.File(c.name));
        ASSERT_TRUE(w.Thumbnail);
        // The landscape frame is tagged Orientation 6: the thumbnail stands upright.
        EXPECT_EQ(w.Thumbnail->Width, 90);
        EXPECT_EQ(w.Thumbnail->Height, 120);
    }
    EXPECT_EQ(doc.Waypoints.Count(), made);
    EXPECT_EQ(ResultSummary(results), "6 個中 4 個成功しました。");
    EXPECT_EQ(ui.LastStatus(1), "処理は終了しました。");
    EXPECT_EQ(ui.progress.back().kind, test::RecordedProgress::Finish);
    // A depth of 0 means every busy-cursor start was paired with an end. The next check expects
    // events to be pumped at least once per photo.
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_GE(ui.processEventsCalls, 6);
}

TEST_F(PhotoCommands, CorrectionCameraTimeAndSeveralTracks) {
    // The second track runs from 08:00:00 to 10:13:00 (399 steps of 20 s), so both tracks cover
    // the corrected photo time.
    AddTrack(doc, At(8, 59, 20), 2, 139.0);  // 08:59:20 and 08:59:40
    AddTrack(doc, At(8, 0, 0), 400, 140.0);  // also spans 08:59:30
    const std::string photo = Photo("IMG_1.jpg", 10, 0, 0);
    // The arguments are 1 h, 0 min and 30 s, with the flag making the correction negative. That
    // gives -3630 s, and 10:00:00 on the camera becomes 08:59:30.
    settings.timeCorrection = PhotoTimeCorrection(true, 1, 0, 30);
    EXPECT_EQ(settings.timeCorrection, -3630);
    settings.createThumbnail = false;
    // With camera time on, the waypoint takes the corrected photo time rather than the matched
    // point's time.
    doc.Preference.UseCameraTime = true;
    ASSERT_TRUE(MatchPhotos(doc, {photo}, settings, ui, results));
    ASSERT_EQ(doc.Waypoints.Count(), 2);                  // one waypoint per matching track
    EXPECT_DOUBLE_EQ(doc.Waypoints[0].Latitude, 35.001);  // the tie at 08:59:30 went to 08:59:40
    EXPECT_EQ(doc.Waypoints[0].Longitude, 139.0);
    EXPECT_EQ(doc.Waypoints[1].Longitude, 140.0);
    EXPECT_NEAR(doc.Waypoints[0].Time, At(8, 59, 30), 1e-9);  // the corrected camera time
    EXPECT_FALSE(doc.Waypoints[0].Thumbnail);
    EXPECT_EQ(results.Count(), 1);

    // Geotagging takes the first matching track only.
    ASSERT_TRUE(fs::create_directory(dir.File("out")));
    // The same correction is passed straight in, and the output name gets the _geotag suffix with
    // a lower-case .jpg.
    GeotagFromTracks(doc, {photo}, dir.File("out"), settings.timeCorrection, ui, results);
    const auto geo = ReadGeoTag(dir.File("out/IMG_1_geotag.jpg"));
    ASSERT_TRUE(geo);
    EXPECT_NEAR(geo->longitude, 139.0, 1e-6);
    TExif written(dir.File("out/IMG_1_geotag.jpg"), true);
    EXPECT_EQ(written.GetTagText(2, 36867), "2015:03:01 10:00:00");  // Exif kept as it was
}

TEST_F(PhotoCommands, AnOffsetTimeOriginalMakesTheShootingTimeAnInstant) {
    // Tour in zone +9; the camera was set to New York summer time and said so.
    doc.DocumentProperty.TimeZone = 9;
    // The track has seven points 20 s apart, so point 4 sits at exactly 23:00:20.
    AddTrack(doc, At(22, 59, 0), 7);                          // 22:59:00 ... 23:01:00 in the tour's zone
    const std::string zoned = Photo("zoned.jpg", 10, 0, 20);  // 10:00:20 -04:00 = 23:00:20 +09:00
    // The test needs the exiftool program on the path to add the offset tag.
    ASSERT_EQ(test::RunCommand("exiftool -q -overwrite_original -OffsetTimeOriginal=-04:00 '" + zoned + "'"),
              0);
    // The offset is given in minutes: -04:00 reads as -240.
    EXPECT_EQ(ReadPhotoTimeOffset(zoned), -240);
    // without the tag the camera's clock stays the tour's: 10:00:20 lies in no track
    const std::string plain = Photo("plain.jpg", 10, 0, 20);
    EXPECT_FALSE(ReadPhotoTimeOffset(plain));
    settings.createThumbnail = false;
    doc.Preference.UseCameraTime = true;
    ASSERT_TRUE(MatchPhotos(doc, {zoned, plain}, settings, ui, results));
    ASSERT_EQ(doc.Waypoints.Count(), 1);
    EXPECT_DOUBLE_EQ(doc.Waypoints[0].Latitude, 35.004);
    EXPECT_NEAR(doc.Waypoints[0].Time, At(23, 0, 20), 1e-9);
    EXPECT_EQ(ResultSummary(results), "2 個中 1 個成功しました。");
}

TEST_F(PhotoCommands, SameFileNameInTwoFoldersGivesOneResultLine) {
    AddTrack(doc, At(10, 0, 0), 10);
    // Both photos share one name ignoring case. The first lies an hour before the track and fails;
    // the second matches.
    const std::vector<std::string> photos = {Photo("a/IMG_1.JPG", 9, 0, 0), Photo("b/img_1.jpg", 10, 0, 30)};
    settings.createThumbnail = false;
    ASSERT_TRUE(MatchPhotos(doc, photos, settings, ui, results));
    // Only one line appears: it keeps the first spelling and shows the later success.
    EXPECT_EQ(ResultLines(results), std::vector<std::string>{"○　IMG_1.JPG"});
    EXPECT_EQ(ResultSummary(results), "1 個中 1 個成功しました。");

    PhotoResultList geotags;
    ASSERT_TRUE(fs::create_directory(dir.File("out")));
    // With the list reversed, the failing photo now comes last, so the single line shows failure
    // under the first-listed spelling.
    GeotagFromTracks(doc, {photos[1], photos[0]}, dir.File("out"), 0, ui, geotags);
    EXPECT_EQ(ResultLines(geotags), std::vector<std::string>{"×　img_1.jpg"});
    EXPECT_EQ(ResultSummary(geotags), "1 個中 0 個成功しました。");
}

TEST_F(PhotoCommands, GeotagFromTracksNamesAndFailures) {
    AddTrack(doc, At(10, 0, 0), 10);
    const std::string out = dir.File("out");
    fs::create_directory(out);
    // The later assertions show what happens to each name. A name already ending in _geotag keeps
    // its name and extension case. A photo outside the track's time fails. JPEG bytes under a .png
    // name fail, and so does a missing file.
    const std::string plain = Photo("IMG_1.JPG", 10, 0, 40);
    const std::string tagged = Photo("IMG_2_geotag.JPG", 10, 0, 40);
    const std::string early = Photo("IMG_3.jpe", 9, 0, 0);
    const std::string png = dir.File("IMG_4.png");
    test::WriteBytes(png, test::RichExifJpeg(false, ExifTime(10, 0, 40)));
    const std::string sourceBytes = test::ReadFileBytes(plain);
    GeotagFromTracks(doc, {plain, tagged, early, png, dir.File("missing.jpg")}, out, 0, ui, results);

    EXPECT_EQ(ResultLines(results),
              (std::vector<std::string>{"○　IMG_1.JPG", "○　IMG_2_geotag.JPG", "×　IMG_3.jpe", "×　IMG_4.png",
                                        "×　missing.jpg"}));
    EXPECT_TRUE(ReadGeoTag(out + "/IMG_1_geotag.jpg"));
    EXPECT_TRUE(ReadGeoTag(out + "/IMG_2_geotag.JPG"));
    // The source photo is left byte for byte as it was; only the copy carries the geotag.
    EXPECT_EQ(test::ReadFileBytes(plain), sourceBytes);
    EXPECT_FALSE(ReadGeoTag(plain));

    // Writing into the photos' own folder: the _geotag photo would replace itself.
    PhotoResultList again;
    const std::string taggedBytes = test::ReadFileBytes(tagged);
    // In its own folder, IMG_2_geotag.JPG would map onto itself, so it is reported as failed and
    // not rewritten.
    GeotagFromTracks(doc, {tagged}, dir.path().string(), 0, ui, again);
    EXPECT_EQ(ResultLines(again), std::vector<std::string>{"×　IMG_2_geotag.JPG"});
    EXPECT_EQ(test::ReadFileBytes(tagged), taggedBytes);
}

// The copies are written side by side; where two land on the same file the
// later one in the list must still win, as when written one after another.
TEST_F(PhotoCommands, CopiesLandingOnOneFileKeepTheListOrder) {
    AddTrack(doc, At(10, 0, 0), 10);
    const std::string out = dir.File("out");
    fs::create_directory(out);
    std::vector<std::string> photos;
    for (int i = 0; i < 8; ++i)
        photos.push_back(Photo("p" + std::to_string(i) + "/IMG.jpg", 10, 20 * i / 60, 20 * i % 60));
    GeotagFromTracks(doc, photos, out, 0, ui, results);
    EXPECT_EQ(ResultLines(results), std::vector<std::string>{"○　IMG.jpg"});
    auto geo = ReadGeoTag(out + "/IMG_geotag.jpg");
    ASSERT_TRUE(geo);
    // 35.007 is point 7's latitude, so the last photo in the list wrote the file last.
    EXPECT_NEAR(geo->latitude, 35.007, 1e-6);

    // One photo on several waypoints: the last waypoint's position.
    std::vector<TWaypoint*> waypoints;
    // Eight waypoints share one photo with latitudes 36 to 43, and the file must end with the last
    // one's 43.
    for (int i = 0; i < 8; ++i) {
        auto w = std::make_unique<TWaypoint>();
        w->Name = "w" + std::to_string(i);
        w->ImageSrc = photos[0];
        w->Latitude = 36.0 + i;
        waypoints.push_back(&doc.Waypoints.Add(std::move(w)));
    }
    PhotoResultList fromWaypoints;
    GeotagFromWaypoints(waypoints, out, ui, fromWaypoints, false);
    // Each waypoint counts as its own success even though they write one file.
    EXPECT_EQ(fromWaypoints.Successes(), 8);
    geo = ReadGeoTag(out + "/IMG_geotag.jpg");
    ASSERT_TRUE(geo);
    EXPECT_NEAR(geo->latitude, 43.0, 1e-6);
    EXPECT_TRUE(ui.messages.empty());
}

// Copies are written side by side only where no copy can land on another
// one's file or on a listed photo. Names that differ only in letter case are
// one file on a memory card, so they count as one.
TEST(GeotagThreads, OneThreadWhereNamesMayMeanOneFile) {
    struct Case {
        const char* what;
        std::vector<std::string> sources;
        std::string outputFolder;
        bool oneThread;
    } cases[] = {
        {"distinct copies", {"/p/a.jpg", "/p/b.jpg"}, "/q", false},
        {"one name in two folders", {"/p/IMG_1.JPG", "/q/IMG_1.JPG"}, "/q", true},
        {"names differing in case", {"/p/IMG_1.JPG", "/q/img_1.jpg"}, "/q", true},
        {"copy onto a listed photo", {"/p/a.jpg", "/p/a_geotag.jpg"}, "/p", true},
        {"the same in other case", {"/p/a.jpg", "/p/A_GEOTAG.JPG"}, "/p", true},
    };
    for (const Case& c : cases) {
        const unsigned threads = GeotagThreads(c.sources, c.outputFolder);
        if (c.oneThread)
            EXPECT_EQ(threads, 1u) << c.what;
        else
            EXPECT_EQ(threads, WorkThreads()) << c.what;
    }
}

// Only an exact lower-case "_geotag" ending is recognised: then name and extension stay as they
// are. Otherwise "_geotag.jpg" replaces the extension, whatever it was. Only the last dot ends the
// stem, as in a.b.jpe.
TEST(GeotagFileName, SuffixRule) {
    struct Case {
        const char *source, *target;
    } cases[] = {
        {"/p/IMG_1.JPG", "/out/IMG_1_geotag.jpg"},
        {"/p/IMG_1_geotag.JPG", "/out/IMG_1_geotag.JPG"},
        {"/p/IMG_1_GEOTAG.jpg", "/out/IMG_1_GEOTAG_geotag.jpg"},
        {"/p/photo.jpeg", "/out/photo_geotag.jpg"},
        {"/p/a.b.jpe", "/out/a.b_geotag.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GeotagFileName(c.source, "/out"), c.target) << c.source;
}

TEST_F(PhotoCommands, GeotagFromWaypointsKeysAndReplacement) {
    const std::string photo = Photo("p/a.jpg", 10, 0, 0);
    // Each added waypoint shares one position, with a height below zero, so the written altitude
    // can be checked for sign.
    auto add = [&](const std::string& name, const std::string& source) {
        auto w = std::make_unique<TWaypoint>();
        w->Name = name;
        w->ImageSrc = source;
        w->Latitude = 35.5;
        w->Longitude = 139.25;
        w->Height = -3;
        return &doc.Waypoints.Add(std::move(w));
    };
    TWaypoint* tower = add("東京タワー展望台メインデッキ", photo);
    add("無写真", "");
    // This waypoint is unchecked, so it does not appear in the results at all.
    add("消えた", dir.File("p/gone.jpg"))->Checked = false;
    fs::create_directory(dir.File("out"));

    // The recording interface answers the folder request with this folder and the replacement
    // question with Yes.
    ui.folders.push_back(dir.File("out"));
    ui.answers.push_back(Answer::Yes);
    ASSERT_TRUE(AddGeoTagFromWaypointsCommand(doc, ui, results));
    EXPECT_EQ(ResultLines(results),
              (std::vector<std::string>{"○　東京タワー展望台メイ→a.jpg", "×　無写真→ファイルなし"}));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"地点の画像ソースをジオタグ付き画像に置き換えますか？"});
    EXPECT_EQ(ui.folderRequests,
              std::vector<std::string>{"ジオタグ付き画像を出力するフォルダを選択してください。"});
    // Because replacement was accepted, both the source path and the shown image name now point at
    // the geotagged copy.
    EXPECT_EQ(tower->ImageSrc, dir.File("out/a_geotag.jpg"));
    EXPECT_EQ(tower->Image, "a_geotag.jpg");
    const auto geo = ReadGeoTag(tower->ImageSrc);
    ASSERT_TRUE(geo);
    EXPECT_NEAR(geo->latitude, 35.5, 1e-6);
    EXPECT_EQ(geo->altitude, -3);

    // Cancelled folder choice: nothing written, nothing asked.
    ui.Clear();
    PhotoResultList none;
    EXPECT_FALSE(AddGeoTagFromWaypointsCommand(doc, ui, none));
    EXPECT_EQ(none.Count(), 0);
    // With no waypoint checked, the command stops with an information message.
    for (TWaypoint& w : doc.Waypoints)
        w.Checked = false;
    EXPECT_FALSE(AddGeoTagFromWaypointsCommand(doc, ui, none));
    EXPECT_EQ(ui.TextsTitled("情報"), std::vector<std::string>{"地点を１つ以上チェックしてください。"});
}

TEST_F(PhotoCommands, MissingInputsAreReported) {
    const std::string photo = Photo("a.jpg", 10, 0, 0);
    // With no track loaded, both commands refuse with the same message.
    EXPECT_FALSE(MatchPhotos(doc, {photo}, settings, ui, results));
    EXPECT_FALSE(AddGeoTagCommand(doc, {photo}, 0, ui, results));
    AddTrack(doc, At(10, 0, 0), 3);
    EXPECT_FALSE(MatchPhotos(doc, {}, settings, ui, results));
    EXPECT_FALSE(AddGeoTagCommand(doc, {}, 0, ui, results));
    // The folder request finds nothing queued and the command returns false without adding an
    // information message.
    EXPECT_FALSE(AddGeoTagCommand(doc, {photo}, 0, ui, results));  // folder choice cancelled
    EXPECT_EQ(
        ui.TextsTitled("情報"),
        (std::vector<std::string>{
            "照合の対象となるトラックを読み込んで下さい。", "照合の対象となるトラックを読み込んで下さい。",
            "照合の対象となるファイルを登録して下さい。", "照合の対象となる写真を登録して下さい。"}));
    // None of the refused calls left a result or a waypoint behind.
    EXPECT_EQ(results.Count(), 0);
    EXPECT_EQ(doc.Waypoints.Count(), 0);
}

TEST_F(PhotoCommands, AddingPhotosTurnsGeotagsIntoWaypoints) {
    const std::string source = Photo("src/IMG_7.jpg", 10, 0, 0);
    fs::create_directory(dir.File("in"));
    // A geotagged copy is placed in "in", while IMG_8 there carries no geotag.
    ASSERT_TRUE(WriteGeoTag({-33.5, 151.25, 42}, 0, source, dir.File("in/IMG_7.jpg")));
    const std::string plain = Photo("in/IMG_8.jpg", 10, 0, 0);
    // The 60 s correction is added to the camera time, so 10:00:00 becomes the waypoint's
    // 10:01:00.
    settings.timeCorrection = 60;
    std::vector<std::string> photoList;
    std::string imageDir = "/start";
    // The open dialog returns three files, one of which does not exist.
    ui.openFiles.push_back({dir.File("in/IMG_7.jpg"), plain, dir.File("in/missing.jpg")});
    ASSERT_TRUE(AddImageCommand(doc, photoList, imageDir, settings, ui));
    EXPECT_EQ(ui.openRequests.at(0).initialDir, "/start");
    EXPECT_EQ(imageDir, dir.File("in"));
    // The missing file is dropped from the list. The untagged photo stays in the list but yields
    // no waypoint.
    EXPECT_EQ(photoList, (std::vector<std::string>{dir.File("in/IMG_7.jpg"), plain}));
    ASSERT_EQ(doc.Waypoints.Count(), 1);
    const TWaypoint& w = doc.Waypoints[0];
    // The waypoint is named after the file name without its extension.
    EXPECT_EQ(w.Name, "IMG_7");
    EXPECT_EQ(w.Image, "IMG_7.jpg");
    EXPECT_NEAR(w.Latitude, -33.5, 1e-6);
    EXPECT_NEAR(w.Longitude, 151.25, 1e-6);
    EXPECT_EQ(w.Height, 42);
    EXPECT_NEAR(w.Time, At(10, 1, 0), 1e-9);
    EXPECT_TRUE(w.Thumbnail);

    // With geotag reading switched off, even a tagged photo gives no waypoint.
    doc.Preference.EnableGeoTag = false;
    EXPECT_FALSE(AddPhotoWaypoint(doc, dir.File("in/IMG_7.jpg"), settings, ui));
}

}  // namespace
}  // namespace tb
