/*
 * Tests ExportShapefile, which writes the selected waypoints, route and track to a GPX work file
 * in the temporary folder and runs a gpx2shp program from the program folder. The fixture points
 * TMPDIR and TRAILBOOK_PROGRAM_FOLDER at fresh folders in SetUp and puts them back in TearDown.
 * InstallStandIn places a shell script converter there that records its arguments and keeps a copy
 * of the work file. Tests check dialogs, arguments, the work file's content and deletion, and
 * ExportDir. One test runs the built converter and inspects its output with ogrinfo.
 */
#include "formats/shapefile_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "model/conversions.h"
#include "model/tour_document.h"
#include "recording_ui.h"
#include "storage/settings.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tb;
using tb::test::ReadFileBytes;
using tb::test::RecordingUserInterface;
using tb::test::RunCommand;
using tb::test::TempDir;
using tb::test::WriteFileBytes;

namespace {

// Saves the old value and whether the variable existed, so RestoreEnv can unset it instead of
// setting it to an empty string.
void SetEnv(const char* name, const std::string& value, std::string& saved, bool& had) {
    const char* old = std::getenv(name);
    had = old != nullptr;
    if (old) saved = old;
    setenv(name, value.c_str(), 1);
}

void RestoreEnv(const char* name, const std::string& saved, bool had) {
    if (had) {
        setenv(name, saved.c_str(), 1);
    } else {
        unsetenv(name);
    }
}

class ShapefileExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_ = dir_.path() / "temp";
        program_ = dir_.path() / "program";
        // The blank in "gis data" checks that an output path with a space reaches the converter as
        // one argument. The args file shows one line per argument.
        out_ = dir_.path() / "gis data";
        fs::create_directories(temp_);
        fs::create_directories(program_);
        fs::create_directories(out_);
        SetEnv("TMPDIR", temp_.string(), savedTmp_, hadTmp_);
        SetEnv("TRAILBOOK_PROGRAM_FOLDER", program_.string(), savedProgram_, hadProgram_);

        auto w = std::make_unique<TWaypoint>();
        w->Latitude = 35.6520567;
        w->Longitude = 139.761315;
        w->Height = 150;
        w->Name = "東京タワー";
        w->Time = EncodeDateTime(2015, 3, 1, 21, 34, 56, 0);
        // waypoints_ only references the waypoint, while document_.Waypoints takes ownership of
        // it.
        waypoints_.AddReference(document_.Waypoints.Add(std::move(w)));
        route_.Name = "Lake tour";
        for (int i = 0; i < 3; ++i) {
            auto p = std::make_unique<TWaypoint>();
            p->Latitude = 35 + i * 0.01;
            p->Longitude = 139;
            p->Name = "r" + std::to_string(i);
            route_.Add(std::move(p));
        }
        track_.Name = "歩き";
        track_.DoReduce = false;
        for (int i = 0; i < 4; ++i) {
            // i / 1440.0 adds one minute per point in day units. The points run from latitude
            // 36.00 to 36.03 with heights 0, 10, 20 and 30.
            track_.Add(TTrackPoint(36 + i * 0.01, 140, 10 * i, EncodeDate(2015, 3, 1) + i / 1440.0));
        }
    }
    void TearDown() override {
        RestoreEnv("TMPDIR", savedTmp_, hadTmp_);
        RestoreEnv("TRAILBOOK_PROGRAM_FOLDER", savedProgram_, hadProgram_);
    }

    // A converter stand-in that records its arguments and the work file.
    void InstallStandIn(int exitCode) {
        // printf writes each argument on its own line. The script copies $1, the work file, aside
        // because the exporter deletes it afterwards. The exit code lets a test choose between
        // success and failure.
        const std::string script = (program_ / "gpx2shp").string();
        WriteFileBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir_.path() / "args").string() +
                                   "'\ncp \"$1\" '" + (dir_.path() / "work.gpx").string() + "'\nexit " +
                                   std::to_string(exitCode) + "\n");
        // Mode 0755 makes the script executable, so the exporter can run it.
        chmod(script.c_str(), 0755);
    }

    void Export(bool reduce = false) {
        ExportShapefile(document_, settings_, ui_, waypoints_, {&route_}, {&track_}, true, true, reduce);
    }

    TempDir dir_;
    fs::path temp_, program_, out_;
    std::string savedTmp_, savedProgram_;
    bool hadTmp_ = false, hadProgram_ = false;
    TourDocument document_;
    AppSettings settings_;
    RecordingUserInterface ui_;
    TWaypointList waypoints_{false};
    TWaypointList route_;
    TTrack track_;
};

// Without a converter in the program folder, an error is shown and no save dialog opens.
TEST_F(ShapefileExportTest, MissingConverterStopsBeforeTheDialog) {
    Export();
    EXPECT_EQ(ui_.TextsTitled("エラー"), std::vector<std::string>{"gpx2shp.exeが見つかりません。"});
    EXPECT_TRUE(ui_.saveRequests.empty());
}

TEST_F(ShapefileExportTest, ConverterGetsTheWorkFileAndThePrefix) {
    InstallStandIn(0);
    settings_.ExportDir = "/start";
    ui_.saveFiles.push_back((out_ / "walk.shp").string());
    Export();
    ASSERT_EQ(ui_.saveRequests.size(), 1u);
    EXPECT_EQ(ui_.saveRequests[0].title,
              "シェープファイルの出力先とファイル名の先頭部分を指定してください。");
    EXPECT_EQ(ui_.saveRequests[0].filter, "シェープファイル|*.shp");
    EXPECT_EQ(ui_.saveRequests[0].defaultExt, "shp");
    EXPECT_EQ(ui_.saveRequests[0].initialDir, "/start");
    EXPECT_TRUE(ui_.messages.empty());
    // The converter gets the work file, then -o, then the chosen path with .shp removed as the
    // prefix for the output files.
    EXPECT_EQ(ReadFileBytes((dir_.path() / "args").string()),
              (temp_ / "__workfile.gpx").string() + "\n-o\n" + (out_ / "walk").string() + "\n");
    const std::string gpx = ReadFileBytes((dir_.path() / "work.gpx").string());
    EXPECT_NE(gpx.find("東京タワー"), std::string::npos);
    EXPECT_NE(gpx.find("Lake tour"), std::string::npos);
    EXPECT_NE(gpx.find("<trkseg>"), std::string::npos);
    // The work file must be gone after a successful run.
    EXPECT_FALSE(fs::exists(temp_ / "__workfile.gpx"));
    EXPECT_EQ(ui_.statusTexts.front().second, "シェープファイルへの変換処理中です。しばらくお待ち下さい。");
    EXPECT_EQ(ui_.LastStatus(1), "処理は終了しました。");
    EXPECT_EQ(settings_.ExportDir, out_.string());
}

// The reduce box reaches the work file; the privacy radius does not apply here.
TEST_F(ShapefileExportTest, ReduceBoxThinsTheTrackButHiddenPointsStay) {
    InstallStandIn(0);
    track_.DoReduce = true;
    track_.TargetPoints = 2;  // four points on a straight line: the two ends remain
    track_.HideInitial = true;
    track_.HiddenRadius = 5000;  // would hide every point but the last
    struct Case {
        bool reduce;
        std::size_t points;
    } cases[] = {{false, 4}, {true, 2}};
    for (const Case& c : cases) {
        ui_.saveFiles.push_back((out_ / "walk.shp").string());
        Export(c.reduce);
        const std::string gpx = ReadFileBytes((dir_.path() / "work.gpx").string());
        std::size_t n = 0;
        // Counts <trkpt elements in the work file that the script copied aside.
        for (std::size_t at = gpx.find("<trkpt"); at != std::string::npos; at = gpx.find("<trkpt", at + 1))
            ++n;
        EXPECT_EQ(n, c.points) << "reduce " << c.reduce;
        EXPECT_NE(gpx.find("lat=\"36.000000"), std::string::npos)
            << "reduce " << c.reduce;  // the first point
    }
}

TEST_F(ShapefileExportTest, FailingConverterIsReportedAndLeavesNoWorkFile) {
    InstallStandIn(1);
    settings_.ExportDir = "/start";
    ui_.saveFiles.push_back((out_ / "walk.shp").string());
    Export();
    EXPECT_EQ(ui_.TextsTitled("エラー"),
              std::vector<std::string>{"シェープファイルへの変換に失敗しました。"});
    EXPECT_FALSE(fs::exists(temp_ / "__workfile.gpx"));
    // A failed conversion shows no done text in status pane 1.
    EXPECT_EQ(ui_.LastStatus(1), "");
    EXPECT_EQ(settings_.ExportDir, "/start");
}

TEST_F(ShapefileExportTest, RealConverterWritesShapefilesOgrinfoReads) {
    // Uses the converter built next to the tests, copied into the program folder.
    const fs::path converter = tb::test::ProgramDir() / "gpx2shp";
    ASSERT_TRUE(fs::exists(converter)) << converter;
    fs::copy_file(converter, program_ / "gpx2shp");
    ui_.saveFiles.push_back((out_ / "walk.shp").string());
    Export();
    ASSERT_TRUE(ui_.messages.empty()) << ui_.messages[0].text;

    struct Layer {
        const char* file;
        const char* geometry;
        const char* count;
        const char* value;
    } layers[] = {
        {"walk_wpt.shp", "Geometry: Point", "Feature Count: 1", "name (String) = 東京タワー"},
        {"walk_rte.shp", "Geometry: 3D Line String", "Feature Count: 1", "name (String) = Lake tour"},
        {"walk_trk.shp", "Geometry: 3D Line String", "Feature Count: 1", "name (String) = 歩き"},
    };
    for (const Layer& layer : layers) {
        std::string out;
        ASSERT_EQ(RunCommand("ogrinfo -ro -al '" + (out_ / layer.file).string() + "' 2>&1", &out), 0) << out;
        EXPECT_NE(out.find(layer.geometry), std::string::npos) << out;
        EXPECT_NE(out.find(layer.count), std::string::npos) << out;
        EXPECT_NE(out.find(layer.value), std::string::npos) << out;
    }
    std::string out;
    RunCommand("ogrinfo -ro -al '" + (out_ / "walk_trk.shp").string() + "' 2>&1", &out);
    // Heights become the Z values of the line.
    EXPECT_NE(out.find("LINESTRING Z (140 36 0,"), std::string::npos) << out;
    EXPECT_NE(out.find(" 36.03 30)"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(temp_ / "__workfile.gpx"));
}

}  // namespace
