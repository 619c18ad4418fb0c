// trailbook-cli download and upload against receiver folder trees and a
// stand-in converter.
#include <gtest/gtest.h>

#include <filesystem>

#include "../gps/stand_in_converter.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace tb {
namespace {

// A waypoint and a track with distinct names, so the effect of a --kinds filter shows in which
// names survive.
const char* const kTour =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<wpt lat=\"36.76\" lon=\"139.49\"><name>SUMMIT</name></wpt>\n"
    "<trk><name>ASCENT</name><trkseg>"
    "<trkpt lat=\"36.74\" lon=\"139.5\"><time>2015-02-21T00:30:00Z</time></trkpt>"
    "<trkpt lat=\"36.76\" lon=\"139.49\"><time>2015-02-21T03:30:00Z</time></trkpt></trkseg></trk>\n"
    "</gpx>\n";

std::string Cli() {
    return (test::ProgramDir() / "trailbook-cli").string();
}

int RunCli(const std::string& args, std::string* out = nullptr) {
    // 2>&1 puts the error text into out together with the summary.
    return test::RunCommand(Cli() + " " + args + " 2>&1", out);
}

TEST(GpsCli, GarminDriveDownloadWithChosenKinds) {
    test::TempDir dir;
    // device 0 reads the track file from this folder tree on the chosen drive.
    fs::create_directories(dir.path() / "drive/Garmin/GPX/current");
    test::WriteFileBytes(dir.File("drive/Garmin/GPX/current/current.gpx"), kTour);
    std::string out;
    EXPECT_EQ(RunCli("download --device 0 --drive '" + dir.File("drive") + "' --kinds rt -o '" +
                         dir.File("out.gpx") + "'",
                     &out),
              0)
        << out;
    // --kinds rt drops the waypoint; the file has no route, so only the track is counted.
    EXPECT_NE(out.find("waypoints=0 routes=0 tracks=1"), std::string::npos) << out;
    const std::string gpx = test::ReadFileBytes(dir.File("out.gpx"));
    EXPECT_NE(gpx.find("ASCENT"), std::string::npos);
    EXPECT_EQ(gpx.find("SUMMIT"), std::string::npos);

    // No drive chosen: the failure summary and exit 1.
    EXPECT_EQ(RunCli("download --device 0", &out), 1);
    // device 0 needs --drive; without it the run fails with 1 and the drive message.
    EXPECT_NE(out.find("マスストレージドライブを選択して下さい。"), std::string::npos) << out;
}

TEST(GpsCli, MagellanUploadAndRefusals) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "drive/Waypoints");
    fs::create_directories(dir.path() / "drive/Tracks");
    test::WriteFileBytes(dir.File("tour.gpx"), kTour);
    std::string out;
    EXPECT_EQ(
        RunCli("upload --device 3 --drive '" + dir.File("drive") + "' '" + dir.File("tour.gpx") + "'", &out),
        0)
        << out;
    for (const char* kind : {"Waypoints", "Tracks"}) {
        // Each kind folder must hold exactly one file, whose name starts with TRAILBOOK (rfind at
        // 0 is a starts-with test).
        std::vector<fs::path> written(fs::directory_iterator(dir.path() / "drive" / kind), {});
        ASSERT_EQ(written.size(), 1u) << kind;
        EXPECT_EQ(written[0].filename().string().rfind("TRAILBOOK", 0), 0u);
    }

    // Entries that cannot upload start nothing.
    test::StandInConverter converter("ok");
    // device 7 with a port is refused for upload before the converter is ever called.
    EXPECT_EQ(RunCli("upload --device 7 --port 1 '" + dir.File("tour.gpx") + "'", &out), 1);
    EXPECT_NE(out.find("この機種はアップロードできません。"), std::string::npos) << out;
    EXPECT_TRUE(converter.Calls().empty());

    // Wrong usage.
    EXPECT_EQ(RunCli("upload --device 3 --drive x", &out), 2);
    // Exit 2 covers an upload with no input file, device 11, device 7 without a port, a port
    // together with a drive, and unknown kind letters.
    EXPECT_EQ(RunCli("download --device 11", &out), 2);
    EXPECT_EQ(RunCli("download --device 7", &out), 2);  // a serial device needs a port
    EXPECT_EQ(RunCli("download --device 0 --port 1 --drive x", &out), 2);
    EXPECT_EQ(RunCli("download --device 5 --kinds wx", &out), 2);
}

TEST(GpsCli, SerialDownloadThroughTheConverter) {
    test::StandInConverter converter("write");
    // The converter answers with kTour, and TMPDIR points into the test folder so the work file's
    // path can be checked.
    converter.SetAnswer(kTour);
    test::TempDir dir;
    test::ScopedEnv tmp("TMPDIR", dir.path().string());
    std::string out;
    EXPECT_EQ(RunCli("download --device 7 --port 3 --kinds t --erase -o '" + dir.File("out.gpx") + "'", &out),
              0)
        << out;
    // The work file lies in the run's own temporary folder below TMPDIR.
    ASSERT_EQ(converter.Calls().size(), 1u);
    const std::string call = converter.Calls()[0];
    // Each converter argument is recorded in brackets. --erase is appended to the wbt input as
    // ,erase, port 3 becomes /dev/ttyUSB2, and the -F target starts with a trailbook-cli- folder
    // under TMPDIR.
    const std::string head =
        "[-t][-i][wbt,erase][-f][/dev/ttyUSB2][-o][gpx][-F][" + dir.File("trailbook-cli-");
    EXPECT_EQ(call.rfind(head, 0), 0u) << call;
    // The last 16 characters are the work file's name and the closing bracket.
    EXPECT_EQ(call.substr(call.size() - 16), "/__workfile.gpx]") << call;
    EXPECT_NE(out.find("waypoints=1 routes=0 tracks=1"), std::string::npos) << out;
    // The work file is not placed directly in TMPDIR.
    EXPECT_FALSE(fs::exists(dir.File("__workfile.gpx")));

    converter.SetMode("fail");
    // In fail mode the converter cannot reach the receiver, so the communication message and the
    // download failure message both appear and the exit is 1.
    EXPECT_EQ(RunCli("download --device 5", &out), 1);
    EXPECT_NE(out.find("GPSとの通信ができません。"), std::string::npos) << out;
    EXPECT_NE(out.find("ダウンロードできませんでした。"), std::string::npos) << out;
}

}  // namespace
}  // namespace tb
