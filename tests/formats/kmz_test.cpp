/*
 * Tests the KMZ export end to end. Each test hands ExportKmz a document, a waypoint list and
 * tracks, and the recording interface answers the save dialog with a queued path. The archive is
 * then inspected with the unzip and ogrinfo command-line tools. The fixture points TMPDIR at a
 * folder inside the test's own directory, so a test can seed leftover work files there first and
 * check afterwards that the folder is empty.
 */
#include "formats/kmz.h"

#include <gtest/gtest.h>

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

// Points the temporary folder at a folder of the test's own.
class KmzTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The previous value is kept so TearDown can restore it; the last argument 1 makes setenv
        // overwrite a value that is already set.
        const char* old = std::getenv("TMPDIR");
        if (old) savedTmp_ = old;
        temp_ = dir_.path() / "temp";
        fs::create_directory(temp_);
        setenv("TMPDIR", temp_.c_str(), 1);

        // One waypoint with a non-ASCII name is added to the document and referenced from
        // waypoints_; the track gets two points 0.01 apart in TDateTime units, with DoReduce
        // switched off.
        auto w = std::make_unique<TWaypoint>();
        w->Latitude = 35.5;
        w->Longitude = 139.25;
        w->Name = "峠";
        waypoints_.AddReference(document_.Waypoints.Add(std::move(w)));
        track_.Name = "walk";
        track_.DoReduce = false;
        track_.Add(TTrackPoint(35, 139, 0, EncodeDate(2015, 3, 1)));
        track_.Add(TTrackPoint(35.1, 139.1, 0, EncodeDate(2015, 3, 1) + 0.01));
    }
    void TearDown() override {
        // An empty saved value counts as unset, so a TMPDIR that was empty before the test ends up
        // removed rather than restored.
        if (savedTmp_.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", savedTmp_.c_str(), 1);
        }
    }

    // Lists the archive's entry names one per line, in archive order, as unzip -Z1 prints them;
    // the path is single-quoted for the shell.
    std::string Entries(const std::string& kmz) {
        std::string out;
        RunCommand("unzip -Z1 '" + kmz + "'", &out);
        return out;
    }

    TempDir dir_;
    fs::path temp_;
    std::string savedTmp_;
    TourDocument document_;
    AppSettings settings_;
    TWaypointList waypoints_{false};
    TTrack track_;
    RecordingUserInterface ui_;
};

TEST_F(KmzTest, ArchiveHoldsTheDocumentAndPeersReadIt) {
    // With images off, the archive is expected to hold only the KML file; the save dialog takes
    // the path queued in saveFiles.
    document_.ExportStyle.ShowImage = false;
    const std::string kmz = (dir_.path() / "tour.kmz").string();
    ui_.saveFiles.push_back(kmz);
    ExportKmz(document_, settings_, ui_, waypoints_, {}, {&track_}, true, true);

    ASSERT_EQ(ui_.saveRequests.size(), 1u);
    EXPECT_EQ(ui_.saveRequests[0].filter, "KMZファイル(*.kmz)|*.kmz");
    EXPECT_EQ(ui_.saveRequests[0].defaultExt, "kmz");
    // The folder of the chosen file, not the file itself, is remembered in the settings.
    EXPECT_EQ(settings_.ExportKMLDir, dir_.path().string());
    EXPECT_TRUE(ui_.messages.empty());
    std::string out;
    EXPECT_EQ(RunCommand("unzip -t '" + kmz + "' 2>&1", &out), 0) << out;
    EXPECT_EQ(Entries(kmz), "TrailBook.kml\n");
    // grep -c prints how many entries unzip reports as deflated; the single KML makes the count 1.
    EXPECT_EQ(RunCommand("unzip -Zv '" + kmz + "' | grep -c 'compression method: *deflated'", &out), 0);
    EXPECT_EQ(out, "1\n");

    // The /vsizip/ prefix lets ogrinfo read the KML inside the archive without extracting it; a
    // layer of waypoints and a layer named after the track are expected.
    ASSERT_EQ(RunCommand("ogrinfo -ro -al -so '/vsizip/" + kmz + "/TrailBook.kml' 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("Layer name: Waypoints"), std::string::npos) << out;
    EXPECT_NE(out.find("Feature Count: 1"), std::string::npos) << out;
    EXPECT_NE(out.find("Layer name: walk"), std::string::npos) << out;

    // Nothing of the work is left in the temporary folder.
    EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(KmzTest, LeftoverCompanionFilesArePackedThenRemoved) {
    // Files left in TrailBook_files under the temporary folder are picked up by the export and
    // packed after the KML, even though this export has no tracks.
    fs::create_directory(temp_ / "TrailBook_files");
    WriteFileBytes((temp_ / "TrailBook_files" / "stale.gz").string(), "old");
    WriteFileBytes((temp_ / "TrailBook_files" / "old.jpg").string(), "old photo");
    const std::string kmz = (dir_.path() / "tour.kmz").string();
    ui_.saveFiles.push_back(kmz);
    ExportKmz(document_, settings_, ui_, waypoints_, {}, {}, false, false);
    EXPECT_EQ(Entries(kmz), "TrailBook.kml\nTrailBook_files/old.jpg\nTrailBook_files/stale.gz\n");
    std::string out;
    EXPECT_EQ(RunCommand("unzip -t '" + kmz + "' 2>&1", &out), 0) << out;
    // Already compressed kinds are stored.
    EXPECT_EQ(RunCommand("unzip -Zv '" + kmz + "' | grep -c 'compression method: *none (stored)'", &out), 0);
    EXPECT_EQ(out, "1\n");
    EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(KmzTest, FailedArchiveIsReported) {
    // A plain file named blocker means blocker/x.kmz cannot be created, because its parent is not
    // a folder.
    WriteFileBytes((dir_.path() / "blocker").string(), "");
    ui_.saveFiles.push_back((dir_.path() / "blocker" / "x.kmz").string());
    ExportKmz(document_, settings_, ui_, waypoints_, {}, {}, false, false);
    EXPECT_EQ(ui_.TextsTitled("エラー"), std::vector<std::string>{"KMZファイルを作成できませんでした。"});
    EXPECT_TRUE(fs::is_empty(temp_));

    ui_.Clear();
    TWaypointList none(false);
    // With no waypoints and no tracks the export stops before asking for a file name, so
    // saveRequests stays empty.
    ExportKmz(document_, settings_, ui_, none, {}, {}, false, false);
    EXPECT_EQ(ui_.Texts(), std::vector<std::string>{"出力すべきデータがありません。"});
    EXPECT_TRUE(ui_.saveRequests.empty());
}

}  // namespace
