/*
 * Tests for finding and starting a desktop volume mixer. FindVolumeControlProgram takes a
 * colon-separated search path and returns the command line to run: the program path plus any
 * arguments. OpenVolumeControl starts that command, or reports a warning through the user
 * interface when no mixer is found.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "music/volume_control.h"
#include "recording_ui.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace tb {
namespace {

// Writes a `/bin/sh` script and sets its permissions to the owner's read, write and execute bits
// only, so the path search can run it.
void WriteProgram(const fs::path& path, const std::string& script) {
    fs::create_directories(path.parent_path());
    test::WriteFileBytes(path.string(), "#!/bin/sh\n" + script);
    fs::permissions(path, fs::perms::owner_all);
}

TEST(VolumeControl, StartsTheFirstMixerFoundOnThePath) {
    test::TempDir dir;
    const fs::path marker = dir.path() / "started";
    // A desktop with two mixers, in two folders; the sound server's own wins.
    WriteProgram(dir.path() / "a" / "kmix", "exit 0\n");
    WriteProgram(dir.path() / "b" / "pavucontrol", "echo \"$0 $*\" > '" + marker.string() + "'\n");
    // This file has no execute bit. The expected result shows it is never chosen, even though its
    // folder comes first.
    test::WriteFileBytes((dir.path() / "a" / "pavucontrol-qt").string(), "not executable");
    // The search order is the missing folder "none", then "a", then "b". A missing folder must be
    // skipped without failing the search.
    const std::string path = (dir.path() / "none").string() + ":" + (dir.path() / "a").string() + ":" +
                             (dir.path() / "b").string();
    EXPECT_EQ(FindVolumeControlProgram(path),
              std::vector<std::string>{(dir.path() / "b" / "pavucontrol").string()});

    test::RecordingUserInterface ui;
    EXPECT_TRUE(OpenVolumeControl(ui, path));
    EXPECT_TRUE(ui.messages.empty());
    // The mixer is started without waiting for it to finish, so the test polls for the marker file
    // for up to 2 s (200 × 10 ms).
    for (int i = 0; i < 200 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The script writes `$0 $*`: the program's own path, a space and no arguments, which is why
    // the text ends in a lone space before the newline.
    EXPECT_EQ(test::ReadFileBytes(marker.string()), (dir.path() / "b" / "pavucontrol").string() + " \n");

    // This mixer is only usable with an extra argument, so the expected command line is two
    // elements long.
    WriteProgram(dir.path() / "c" / "gnome-control-center", "exit 0\n");
    EXPECT_EQ(FindVolumeControlProgram((dir.path() / "c").string()),
              (std::vector<std::string>{(dir.path() / "c" / "gnome-control-center").string(), "sound"}));
}

TEST(VolumeControl, SaysSoWhenNoMixerIsInstalled) {
    test::TempDir dir;
    test::RecordingUserInterface ui;
    EXPECT_FALSE(OpenVolumeControl(ui, dir.path().string()));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "警告");
    EXPECT_EQ(ui.messages[0].text, "音量調整プログラムが見つかりませんでした。");
}

}  // namespace
}  // namespace tb
