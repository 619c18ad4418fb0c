/*
 * Checks the device catalogue row by row, the port text chosen for each connection kind, and how
 * RunConverter starts the gpsbabel program and reports its failures. StandInConverter puts a
 * script named gpsbabel in a temporary folder and points TRAILBOOK_PROGRAM_FOLDER at it. The
 * script logs each run's working folder and arguments and acts by the mode written beside it.
 * RecordingUserInterface collects message boxes, their titles and event-loop calls. ScopedEnv
 * overrides of PATH and the program folder are undone when their scope ends, so each test starts
 * from the real environment.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "gps/converter.h"
#include "gps/device_catalogue.h"
#include "recording_ui.h"
#include "stand_in_converter.h"

namespace fs = std::filesystem;

namespace tb {
namespace {

// Row mirrors the TGpsModel fields in the order they are compared below; expected[i] is checked
// against catalogue[i], and the last row, "*", is the catalogue's end marker.
TEST(DeviceCatalogue, TwelveEntriesInOrder) {
    struct Row {
        const char* name;
        const char* format;
        bool identify, erase, upload;
        int kind;
        const char *down, *up;
        int picture;
    };
    const Row expected[] = {
        {"Garmin eTrex 30/20/10", "", true, false, true, 2, "\\Garmin\\GPX", "\\Garmin\\GPX", 13},
        {"Garmin MAP62/64", "", true, false, true, 2, "\\Garmin\\GPX", "\\Garmin\\GPX", 11},
        {"Garmin Oregon/Dakota/Colorado", "", true, false, true, 2, "\\Garmin\\GPX", "\\Garmin\\GPX", 12},
        {"マゼラン/Magellan eXplorist", "", true, false, true, 3, "\\", "\\", 14},
        {"Garmin Foretrex301/401", "", true, false, true, 2, "\\Garmin\\GPX", "\\Garmin\\GPX", 4},
        {"Garmin eTrexHC/MAP60CSx", "garmin", true, false, true, 0, "", "", 0},
        {"Garmin RS232C接続", "garmin", true, false, true, 1, "", "", 6},
        {"Wintec WBT-201", "wbt", true, true, false, 1, "", "", 7},
        {"Holux M-241/タビメモ", "m241", false, true, false, 1, "", "", 8},
        {"BT-Q1200 Ultra", "mtk", false, true, false, 1, "", "", 9},
        {"BT-Q1300S", "mtk", true, true, false, 1, "", "", 10},
        {"*", "*", false, false, false, 0, "", "", 0},
    };
    const auto catalogue = DeviceCatalogue();
    // Asserted, not expected, because the loop indexes expected, which has exactly twelve rows; a
    // longer catalogue would read past it.
    ASSERT_EQ(catalogue.size(), 12u);
    for (size_t i = 0; i < catalogue.size(); ++i) {
        const TGpsModel& m = catalogue[i];
        const Row& r = expected[i];
        EXPECT_EQ(m.DisplayName, r.name);
        EXPECT_EQ(m.ConverterFormat, r.format) << i;
        EXPECT_EQ(m.ProbeByIdentify, r.identify) << i;
        EXPECT_EQ(m.OfferErase, r.erase) << i;
        EXPECT_EQ(m.CanUpload, r.upload) << i;
        EXPECT_EQ(m.ConnectionKind, r.kind) << i;
        EXPECT_EQ(m.DownloadFolder, r.down) << i;
        EXPECT_EQ(m.UploadFolder, r.up) << i;
        EXPECT_EQ(m.PictureIndex, r.picture) << i;
    }
    // The end marker counts as an entry but not as a device: 12 entries give 11 devices, so the
    // last display name is that of entry 10.
    EXPECT_EQ(DeviceCount(), 11);
    EXPECT_EQ(DeviceDisplayNames().size(), 11u);
    EXPECT_EQ(DeviceDisplayNames().back(), "BT-Q1300S");
    // Compared by address: FindGpsModel hands out a pointer into the same catalogue storage, and
    // returns null for any index outside 0 to DeviceCount() - 1.
    EXPECT_EQ(FindGpsModel(10), &catalogue[10]);
    EXPECT_EQ(FindGpsModel(11), nullptr);  // the end marker is no device
    EXPECT_EQ(FindGpsModel(-1), nullptr);
}

// Kind 0 gives "usb:" whatever the port, and kind 1 turns port number 3 into /dev/ttyUSB2 (number
// minus one). Kinds 2 and 3, the catalogue rows that carry folders, give empty text.
TEST(DeviceCatalogue, PortTextByConnectionKind) {
    EXPECT_EQ(ConverterPortArgument(0, 3), "usb:");
    EXPECT_EQ(ConverterPortArgument(1, 3), "/dev/ttyUSB2");
    EXPECT_EQ(ConverterPortArgument(2, 3), "");
    EXPECT_EQ(ConverterPortArgument(3, 3), "");
}

// Every catalogue format, "garmin" included, runs the one converter found in
// the program folder (ahead of the one on $PATH), with the program folder as
// its working folder and the argument text split at blanks outside quotes.
TEST(RunConverter, ProgramFolderConverterServesEveryFormat) {
    test::StandInConverter converter("ok");
    test::RecordingUserInterface ui;
    // Entries 0 to 4 have no converter format, so the loop covers entries 5 to 10. These six runs
    // plus the "garmin,erase" run make the seven calls asserted below.
    for (int i = 5; i < DeviceCount(); ++i) {
        const std::string format = FindGpsModel(i)->ConverterFormat;
        // The quoted port holds a blank, so it must reach the converter as one argument,
        // "[/dev/tty USB0]", and not as two.
        EXPECT_TRUE(RunConverter(ui, format, "-i " + format + " -f \"/dev/tty USB0\"", false)) << format;
    }
    EXPECT_TRUE(RunConverter(ui, "garmin,erase", "-i garmin,erase", false));
    const auto calls = converter.Calls();
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0], "[-i][garmin][-f][/dev/tty USB0]");
    // Call 2 comes from entry 7, after the two "garmin" entries 5 and 6.
    EXPECT_EQ(calls[2], "[-i][wbt][-f][/dev/tty USB0]");
    EXPECT_EQ(calls[6], "[-i][garmin,erase]");
    for (const auto& folder : converter.WorkingFolders())
        EXPECT_EQ(fs::path(folder), fs::path(converter.Folder()));
    EXPECT_TRUE(ui.messages.empty());
    // A positive count shows that RunConverter pumps the event loop while it waits for the child
    // to end.
    EXPECT_GT(ui.processEventsCalls, 0);
}

TEST(RunConverter, FailuresShowTheirBoxUnlessQuiet) {
    test::StandInConverter converter("fail");
    // Quiet only suppresses the box; the failing exit status still makes RunConverter return
    // false.
    for (bool quiet : {false, true}) {
        test::RecordingUserInterface ui;
        EXPECT_FALSE(RunConverter(ui, "wbt", "-i wbt", quiet));
        if (quiet) {
            EXPECT_TRUE(ui.messages.empty());
        } else {
            EXPECT_EQ(ui.TextsTitled("エラー"), std::vector<std::string>{"GPSとの通信ができません。"});
        }
    }

    // Missing everywhere: neither in the program folder nor on $PATH.
    test::TempDir empty;
    // Both the program folder and PATH point at an empty folder, so no converter is found
    // anywhere. This gives a different message from a converter that runs and fails.
    test::ScopedEnv folder("TRAILBOOK_PROGRAM_FOLDER", empty.path().string());
    test::ScopedEnv path("PATH", empty.path().string());
    for (bool quiet : {false, true}) {
        test::RecordingUserInterface ui;
        EXPECT_FALSE(RunConverter(ui, "garmin", "-i garmin", quiet));
        EXPECT_EQ(ui.Texts(), quiet ? std::vector<std::string>{}
                                    : std::vector<std::string>{"gpsbabelが見つかりません。"});
    }

    // Present but not startable.
    test::WriteFileBytes(empty.File("gpsbabel"),
                         "\x7f"
                         "ELF garbage");
    // The file is found and marked executable, but its contents cannot be run, which gives the
    // third message, "could not start".
    fs::permissions(empty.File("gpsbabel"), fs::perms::owner_all);
    test::RecordingUserInterface ui;
    EXPECT_FALSE(RunConverter(ui, "wbt", "-i wbt", false));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"gpsbabelが起動できませんでした。"});
}

// A converter that never ends is ended by a cancel request.
TEST(RunConverter, HangingConverterEndsOnCancel) {
    test::StandInConverter converter("hang");
    struct CancelLater : test::RecordingUserInterface {
        // Cancel becomes true after 20 event-loop rounds. Without it the script's sleep 600 would
        // block the test; the cancelled run reports the same communication error as a failing one.
        bool CancelRequested() override { return processEventsCalls >= 20; }
    } ui;
    EXPECT_FALSE(RunConverter(ui, "wbt", "-t -i wbt -f /dev/ttyUSB0", false));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"GPSとの通信ができません。"});
    EXPECT_GE(ui.processEventsCalls, 20);
}

// Without a converter in the program folder the system's own is used.
TEST(RunConverter, RealConverterFromPath) {
    test::TempDir empty;
    test::ScopedEnv folder("TRAILBOOK_PROGRAM_FOLDER", empty.path().string());
    test::RecordingUserInterface ui;
    EXPECT_TRUE(RunConverter(ui, "gpx", "-V", false));
    // "-V" succeeds, and reading a file that does not exist fails. ui keeps collecting across both
    // runs, so exactly one text shows the first run raised no box.
    EXPECT_FALSE(
        RunConverter(ui, "gpx", "-i gpx -f \"" + empty.File("none.gpx") + "\" -o gpx -F out.gpx", false));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"GPSとの通信ができません。"});
}

}  // namespace
}  // namespace tb
