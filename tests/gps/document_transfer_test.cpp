// Transfers into and out of a real tour through the GPX reader and writer.
#include <gtest/gtest.h>

#include <filesystem>

#include "gps/document_files.h"
#include "recording_ui.h"
#include "stand_in_converter.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace tb {
namespace {

// Wraps body in a GPX 1.1 document with the XML header and closing tag.
std::string Gpx(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
           body + "</gpx>\n";
}

// Builds one waypoint, a route of two points and a track of three timed points, with names
// suffixed by tag (WC, RC, TC for "C") so each file's items can be told apart. The track runs from
// 00:30 to 03:40, a span of 190 minutes.
std::string Sample(const std::string& tag) {
    return Gpx(
        "<wpt lat=\"36.76\" lon=\"139.49\"><ele>2486</ele><name>W" + tag +
        "</name></wpt>\n"
        "<rte><name>R" +
        tag +
        "</name><rtept lat=\"36.74\" lon=\"139.50\"><name>RP1</name></rtept>"
        "<rtept lat=\"36.75\" lon=\"139.49\"><name>RP2</name></rtept></rte>\n"
        "<trk><name>T" +
        tag +
        "</name><trkseg>"
        "<trkpt lat=\"36.7400\" lon=\"139.5000\"><ele>1300</ele><time>2015-02-21T00:30:00Z</time></trkpt>"
        "<trkpt lat=\"36.7600\" lon=\"139.4900\"><ele>2486</ele><time>2015-02-21T03:30:00Z</time></trkpt>"
        "<trkpt lat=\"36.7610\" lon=\"139.4910\"><ele>2480</ele><time>2015-02-21T03:40:00Z</time></trkpt>"
        "</trkseg></trk>\n");
}

// Members are initialised in declaration order, so document and ui exist before files and t take
// references to them. work is the converter's work folder, and drive is the root of the
// mass-storage volume.
struct DocumentTransferTest : ::testing::Test {
    test::TempDir work;
    test::TempDir drive;
    test::RecordingUserInterface ui;
    TourDocument document;
    DocumentTransferFiles files{document, ui};
    GpsTransfer t{ui, files, work.path().string()};

    // Parent folders are created first so nested paths such as Garmin/GPX/current can be written
    // in one call.
    void Put(const std::string& relative, const std::string& content) {
        fs::create_directories((drive.path() / relative).parent_path());
        test::WriteFileBytes((drive.path() / relative).string(), content);
    }
    std::string Drive() const { return drive.path().string(); }
    // The source file is removed after reading, so later folder walks of the drive do not see it.
    void LoadSample() {
        Put("source.gpx", Sample("1"));
        GpxReadOptions options;
        ReadGpxFile(document, drive.File("source.gpx"), options);
        fs::remove(drive.path() / "source.gpx");
    }
};

// Waypoints unchecked: the Garmin files' waypoints stay out; a malformed and
// an unreadable file are reported, the rest is read and the download succeeds.
TEST_F(DocumentTransferTest, GarminDownloadKeepsKindsAndSkipsBadFiles) {
    Put("Garmin/GPX/current/current.gpx", Sample("C"));
    Put("Garmin/GPX/Day1.gpx", Sample("D"));
    // Has an opening tag and no closing one, so the reader reports a syntax error for this file.
    Put("Garmin/GPX/broken.gpx", "<gpx><trk>");
    // A link to a missing target is listed by the folder walk but cannot be opened, giving the
    // unreadable-file report.
    fs::create_symlink(drive.path() / "gone.gpx", drive.path() / "Garmin/GPX/lost.gpx");
    // Downloads append to the document, so this track must stay first.
    document.Tracks.Add().Name = "already here";

    // Entry 0 downloads from its \Garmin\GPX folder on the drive; the port text is empty because
    // no converter is used.
    EXPECT_TRUE(DownloadCommand(t, *FindGpsModel(0), "", Drive(), kDataRoutes | kDataTracks));
    EXPECT_EQ(document.Waypoints.Count(), 0);
    // Two routes, RC and RD, one from each good file, since routes are in the mask and waypoints
    // are not.
    EXPECT_EQ(document.Routes.Count(), 2);
    ASSERT_EQ(document.Tracks.Count(), 3u);
    EXPECT_EQ(document.Tracks[0].Name, "already here");
    // The active log current.gpx is read before the saved files, so its track follows the existing
    // one.
    EXPECT_EQ(document.Tracks[1].Name, "TC");  // current.gpx first
    EXPECT_EQ(document.Tracks[1].Count(), 3u);
    auto errors = ui.TextsTitled("エラー");
    std::sort(errors.begin(), errors.end());
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "broken.gpx においてGPXの構文が正しくありません。");
    // Only the prefix is checked; the rest of the text comes from the reader's I/O error.
    EXPECT_EQ(errors[1].rfind("lost.gpx: ", 0), 0u);
    EXPECT_EQ(ui.TextsTitled("情報"), std::vector<std::string>{"ダウンロードは正常に終了しました。"});
}

// The receiver's FIT folders beside its GPX folder: activities give tracks,
// courses their track and course points; a damaged file is named and skipped.
TEST_F(DocumentTransferTest, GarminDownloadReadsActivitiesAndCoursesAsFit) {
    Put("source.gpx", Sample("F"));
    fs::create_directories(drive.path() / "Garmin/Activities");
    fs::create_directories(drive.path() / "Garmin/Courses");
    const std::string activity = drive.File("Garmin/Activities/ride.FIT");
    // Uses the real gpsbabel on PATH to make FIT files from the sample. The activity keeps only
    // tracks (-t), and the course is written without -t.
    ASSERT_EQ(test::RunCommand("gpsbabel -t -i gpx -f '" + drive.File("source.gpx") + "' -o garmin_fit -F '" +
                               activity + "'"),
              0);
    ASSERT_EQ(test::RunCommand("gpsbabel -i gpx -f '" + drive.File("source.gpx") + "' -o garmin_fit -F '" +
                               drive.File("Garmin/Courses/plan.fit") + "'"),
              0);
    // A copy cut to its first 60 bytes must be reported as truncated and skipped, without failing
    // the download.
    test::WriteFileBytes(drive.File("Garmin/Activities/cut.fit"),
                         test::ReadFileBytes(activity).substr(0, 60));
    // Created empty so the GPX folder exists beside the FIT folders and gives nothing to read.
    fs::create_directories(drive.path() / "Garmin/GPX");

    EXPECT_TRUE(DownloadCommand(t, *FindGpsModel(0), "", Drive(), kDataTracks));
    EXPECT_EQ(document.Waypoints.Count(), 0);  // course points only with waypoints chosen
    // One track from the activity and one from the course, each with the sample's three points.
    ASSERT_EQ(document.Tracks.Count(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(document.Tracks[i].Count(), 3u);
    EXPECT_EQ(ui.TextsTitled("エラー"),
              std::vector<std::string>{"cut.fit: FITファイルが途中で切れています。"});

    ui.Clear();
    // The second download adds no tracks because tracks are not in the mask. With waypoints
    // chosen, the course's point comes in as a waypoint.
    EXPECT_TRUE(DownloadCommand(t, *FindGpsModel(0), "", Drive(), kDataWaypoints));
    EXPECT_EQ(document.Tracks.Count(), 2u);
    EXPECT_EQ(document.Waypoints.Count(), 1);  // the course's point
}

// Magellan: checked waypoints and tracks go to two files of one name; read
// back, each folder yields its own kind only.
TEST_F(DocumentTransferTest, MagellanUploadAndDownloadAgain) {
    LoadSample();
    // Only the folders for the checked kinds exist; no route is checked, so no Routes folder is
    // needed.
    fs::create_directories(drive.path() / "Waypoints");
    fs::create_directories(drive.path() / "Tracks");
    const UploadLists lists = CheckedUploadLists(document, kDataWaypoints | kDataTracks);
    // SetUpload keeps a pointer, so lists must outlive every upload that uses it.
    files.SetUpload(&lists);
    // The base "\\" is the drive root. The same file name goes into each kind's folder.
    EXPECT_TRUE(MagellanFolderUpload(t, Drive(), "\\", false, "TRAILBOOK20150221093000.gpx"));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(fs::exists(drive.path() / "Waypoints/TRAILBOOK20150221093000.gpx"));
    EXPECT_TRUE(fs::exists(drive.path() / "Tracks/TRAILBOOK20150221093000.gpx"));

    TourDocument back;
    DocumentTransferFiles backFiles{back, ui};
    GpsTransfer b{ui, backFiles, work.path().string()};
    // A fresh document reads the files back; each folder yields only its own kind, so no route
    // appears even with kDataAll.
    EXPECT_TRUE(MagellanFolderDownload(b, Drive(), "\\", 7, kDataAll));
    ASSERT_EQ(back.Waypoints.Count(), 1);
    EXPECT_EQ(back.Waypoints[0].Name, "W1");
    EXPECT_EQ(back.Routes.Count(), 0);
    ASSERT_EQ(back.Tracks.Count(), 1u);
    EXPECT_EQ(back.Tracks[0].Count(), 3u);
    EXPECT_NEAR(back.Tracks[0][1].Latitude, 36.76, 1e-6);
}

// Through the real converter and back, a GPX file standing in for the
// receiver; unchecked items stay at home.
TEST_F(DocumentTransferTest, ConverterUploadAndDownloadAgain) {
    test::TempDir noProgramFolder;
    // The program folder is empty, so the gpsbabel on PATH is used.
    test::ScopedEnv folder("TRAILBOOK_PROGRAM_FOLDER", noProgramFolder.path().string());
    LoadSample();
    // A one-point track marked unchecked must not reach the receiver.
    document.Tracks.Add().Name = "unchecked";
    document.Tracks[1].Add(TTrackPoint(35.0, 136.0, 0, 42000.0));
    document.Tracks[1].Checked = false;
    // Built by hand with a serial connection, so the port text is used as given; here it is a file
    // path for gpsbabel's gpx format.
    TGpsModel receiver;
    receiver.DisplayName = "GPX file";
    receiver.ConverterFormat = "gpx";
    receiver.CanUpload = true;
    receiver.ConnectionKind = kConnectionSerial;
    const std::string port = drive.File("receiver.gpx");

    const UploadLists lists = CheckedUploadLists(document, kDataAll);
    files.SetUpload(&lists);
    EXPECT_TRUE(UploadCommand(t, receiver, port, "", false));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"アップロードは正常に終了しました。"});
    // The work file is deleted once the upload ends.
    EXPECT_FALSE(fs::exists(WorkFilePath(work.path().string())));

    TourDocument back;
    DocumentTransferFiles backFiles{back, ui};
    GpsTransfer b{ui, backFiles, work.path().string()};
    // Although only tracks are asked for, the work file is read for every kind, so the waypoint
    // and the route come back as well.
    EXPECT_TRUE(ConverterDownload(b, receiver, port, 7, kDataTracks));
    ASSERT_EQ(back.Waypoints.Count(), 1);
    EXPECT_EQ(back.Waypoints[0].Name, "W1");
    ASSERT_EQ(back.Routes.Count(), 1);
    EXPECT_EQ(back.Routes[0].Count(), 2);
    ASSERT_EQ(back.Tracks.Count(), 1u);
    // The uploaded track comes back under this name rather than T1.
    EXPECT_EQ(back.Tracks[0].Name, "ACTIVE LOG #1");
    EXPECT_EQ(back.Tracks[0].Count(), 3u);
    // Times are in days: 00:30 to 03:40 is 190 minutes, and 190 / 1440 of a day.
    EXPECT_NEAR(back.Tracks[0][2].Time - back.Tracks[0][0].Time, 190.0 / 1440.0, 1e-6);
}

}  // namespace
}  // namespace tb
