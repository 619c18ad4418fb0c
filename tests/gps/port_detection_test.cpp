/*
 * Tests SerialPortSearch, which tries serial ports in turn with the model's probe run through the
 * converter and returns the number of the first port that answers, or 0. StandInConverter's "port"
 * mode makes the script succeed only for one device path, and its failed runs leave a partial -F
 * file. Progress goes to RecordingUserInterface as a range and a series of positions. The status
 * lines go to the callback given to Run.
 */
#include "gps/port_detection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/serial_ports.h"
#include "recording_ui.h"
#include "stand_in_converter.h"

namespace fs = std::filesystem;

namespace tb {
namespace {

// Keeps only the Position events, dropping the Range event and any others, so tests can compare
// the sequence of steps.
std::vector<int> Positions(const test::RecordingUserInterface& ui) {
    std::vector<int> positions;
    for (const auto& p : ui.progress)
        if (p.kind == test::RecordedProgress::Position) positions.push_back(p.a);
    return positions;
}

// A Holux entry probes by downloading tracks into the probe file; the third
// port answers after two failed attempts and the probe file is removed.
TEST(SerialPortSearch, FindsThirdPortAndRemovesTheProbeFile) {
    test::StandInConverter converter("port");
    // Only the third device path answers; the first two attempts fail.
    converter.SetPort(SerialPortDevice(3));
    test::TempDir work;
    test::RecordingUserInterface ui;
    std::vector<std::string> lines;
    SerialPortSearch search;
    // Entry 8 does not probe by identifying, so its probe downloads tracks into gps_detect.gpx in
    // the work folder.
    const TGpsModel& holux = *FindGpsModel(8);

    EXPECT_EQ(search.Run(ui, holux, work.path().string(), [&](const std::string& s) { lines.push_back(s); }),
              3);
    EXPECT_EQ(search.FoundPort(), 3);
    const std::string probe = work.File("gps_detect.gpx");
    const auto calls = converter.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "[-t][-i][m241][-f][/dev/ttyUSB0][-o][gpx][-F][" + probe + "]");
    EXPECT_EQ(calls[2], "[-t][-i][m241][-f][/dev/ttyUSB2][-o][gpx][-F][" + probe + "]");
    // Each failed attempt wrote "partial" to the probe file, so the search itself must delete it.
    EXPECT_FALSE(fs::exists(probe));  // the failed attempts left one behind
    // One position before each attempt, 0 to 2, then 3 when the third port answers, and a reset to
    // 0 at the end. The range set first has a maximum of 20 ports.
    EXPECT_EQ(Positions(ui), (std::vector<int>{0, 1, 2, 3, 0}));
    ASSERT_FALSE(ui.progress.empty());
    EXPECT_EQ(ui.progress.front().kind, test::RecordedProgress::Range);
    EXPECT_EQ(ui.progress.front().b, 20);
    EXPECT_EQ(lines, (std::vector<std::string>{"GPSを検出しています。終了するまでGPSを操作しないで下さい。",
                                               "GPSが検出されました。[OK]ボタンをクリックして下さい。"}));
    EXPECT_TRUE(ui.messages.empty());  // probes are silent
    // Busy start and end calls must balance even though the search stops early.
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_EQ(SerialPortSearch::DeviceLine(holux),
              "現在の機種名は Holux M-241/タビメモ です。間違いありませんか？");
}

// Without any converter all twenty attempts fail silently; a new search
// forgets the port found before.
TEST(SerialPortSearch, NothingFoundWithoutConverter) {
    // The same search object is reused so the second run can show that FoundPort is reset.
    SerialPortSearch search;
    {
        test::StandInConverter converter("port");
        converter.SetPort(SerialPortDevice(1));
        test::RecordingUserInterface ui;
        test::TempDir work;
        // Entry 7 probes by identifying, and the first port answers, so there is one call and the
        // result is 1.
        ASSERT_EQ(search.Run(ui, *FindGpsModel(7), work.path().string(), {}), 1);
        // An identifying probe only names the format and the port.
        EXPECT_EQ(converter.Calls(), std::vector<std::string>{"[-i][wbt][-f][/dev/ttyUSB0]"});
    }
    test::TempDir empty;
    test::ScopedEnv folder("TRAILBOOK_PROGRAM_FOLDER", empty.path().string());
    test::ScopedEnv path("PATH", empty.path().string());
    test::RecordingUserInterface ui;
    std::vector<std::string> lines;
    // With no converter anywhere every attempt fails, but no box is shown; the result is 0 and
    // FoundPort drops from 1 to 0.
    EXPECT_EQ(search.Run(ui, *FindGpsModel(7), empty.path().string(),
                         [&](const std::string& s) { lines.push_back(s); }),
              0);
    EXPECT_EQ(search.FoundPort(), 0);
    EXPECT_TRUE(ui.messages.empty());
    // Twenty-two positions: the first 0, one for each of the 20 ports, and the final 0.
    EXPECT_EQ(Positions(ui).size(), 22u);  // 0, 1 … 20, 0
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "GPSは検出されませんでした。もう一度GPSの接続を確認して下さい。");
}

TEST(SerialPortSearch, CancelStopsTheSearch) {
    test::StandInConverter converter("hang");
    struct CancelLater : test::RecordingUserInterface {
        // Cancel turns true after 10 event-loop rounds, while the first probe is still hanging.
        bool CancelRequested() override { return processEventsCalls >= 10; }
    } ui;
    SerialPortSearch search;
    test::TempDir work;
    // Cancelling ends the hanging first probe and gives 0 with no box, and no second port is
    // tried.
    EXPECT_EQ(search.Run(ui, *FindGpsModel(6), work.path().string(), {}), 0);
    EXPECT_EQ(converter.Calls().size(), 1u);
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace tb
