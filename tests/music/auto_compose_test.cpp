// The dialog's behaviour with the real synthesizer writing to a file.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

#include "model/datetime.h"
#include "music/auto_compose.h"
#include "recording_ui.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace tb {
namespace {

using namespace std::chrono_literals;

// The window's event queue: tasks posted from the player's thread.
struct WindowQueue {
    // The mutex guards tasks; posted wakes a waiting RunNext.
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> tasks;

    void Post(std::function<void()> task) {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
        posted.notify_all();
    }
    // Runs the next task; false when none came in time.
    bool RunNext(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        // The predicate handles a task posted before the wait begins and any spurious wakeup.
        if (!posted.wait_for(lock, limit, [&] { return !tasks.empty(); })) return false;
        auto task = std::move(tasks.front());
        tasks.pop_front();
        // The lock is released before the task runs, so a task that posts again does not block on
        // the non-recursive mutex.
        lock.unlock();
        task();
        return true;
    }
};

// A track whose tune lasts the given number of 30-second samples.
TTrack Walk(int samples) {
    // Points are 30 s apart (30 * i / 86400 turns seconds into days); heights cycle 1000 to 1040
    // in 10 m steps and distance grows 40 m a sample plus 0, 5 or 10, e.g. sample 2 at 1020 m and
    // 90 m.
    TTrack track;
    const TDateTime start = EncodeDateTime(2025, 10, 11, 6, 0, 0, 0);
    for (int i = 0; i < samples; ++i) {
        TTrackPoint p(36.7, 139.5, 1000 + 10 * (i % 5), start + 30.0 * i / 86400);
        p.Distance = float(40 * i + 5 * (i % 3));
        track.Add(p);
    }
    return track;
}

struct Fixture {
    test::TempDir dir;
    test::RecordingUserInterface ui;
    WindowQueue window;
    std::vector<bool> idleStates;
    TAutoComposeSession session;

    // The file driver writes to speaker.wav inside the temporary folder, and the MIDI path is
    // moved there too so Hide's removal of it can be checked.
    explicit Fixture(std::string driver = "file") : session(ui, {driver, dir.File("speaker.wav"), ""}) {
        session.TempMidiPath = dir.File("TrailBook_AutoCompose_Temp.mid");
        session.OnIdleChanged = [this](bool idle) { idleStates.push_back(idle); };
        // Completion tasks go to the queue and run only when the test calls RunNext on its own
        // thread.
        session.PostToWindow = [this](std::function<void()> task) { window.Post(std::move(task)); };
    }
};

TEST(AutoCompose, PlaysAndReturnsToIdleWhenTheTuneEnds) {
    Fixture f;
    f.session.Prepare(Walk(2));  // one bar
    f.session.Show();
    ASSERT_TRUE(f.session.Play());
    EXPECT_TRUE(f.session.isPlaying());
    EXPECT_TRUE(fs::exists(f.session.TempMidiPath));
    ASSERT_TRUE(f.window.RunNext(30s)) << "no completion notification";
    EXPECT_FALSE(f.session.isPlaying());
    // Show reports idle, Play reports busy, and the completion task reports idle again.
    EXPECT_EQ(f.idleStates, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(f.ui.messages.empty());
    f.session.Hide();
    EXPECT_FALSE(fs::exists(f.session.TempMidiPath));
}

TEST(AutoCompose, StopAndPlayAgainThenHide) {
    Fixture f;
    // A 200-sample walk lasts well past the 100 ms before Stop.
    f.session.Prepare(Walk(200));  // over three minutes
    ASSERT_TRUE(f.session.Play());
    std::this_thread::sleep_for(100ms);
    f.session.Stop();
    ASSERT_TRUE(f.window.RunNext(5s));
    EXPECT_FALSE(f.session.isPlaying());
    ASSERT_TRUE(f.session.Play());
    f.session.Hide();  // closes the device while it plays
    EXPECT_FALSE(f.session.isPlaying());
    EXPECT_FALSE(fs::exists(f.session.TempMidiPath));
    // Nothing was shown, so Stop's completion gives the first idle and the second Play gives busy;
    // Hide adds no entry.
    EXPECT_EQ(f.idleStates, (std::vector<bool>{false, true, false}));
}

TEST(AutoCompose, DeviceThatCannotBeOpened) {
    // A driver this build lacks, and a sound server that is not running.
    for (const char* driver : {"no-such-driver", "jack"}) {
        Fixture f(driver);
        f.session.Prepare(Walk(3));
        // Play reports failure with one error message and records no idle change; Hide still
        // removes the temporary MIDI file.
        EXPECT_FALSE(f.session.Play()) << driver;
        EXPECT_FALSE(f.session.isPlaying());
        EXPECT_EQ(f.ui.TextsTitled("エラー"),
                  std::vector<std::string>{"MIDIデバイスをオープンできませんでした。"});
        EXPECT_TRUE(f.idleStates.empty());
        f.session.Hide();
        EXPECT_FALSE(fs::exists(f.session.TempMidiPath));
    }
}

TEST(AutoCompose, TrackWithoutPointsPlaysWhateverFileIsThere) {
    Fixture f;
    f.session.Prepare(TTrack());
    // No points: composing fails, and with no file the device cannot be opened either, giving two
    // messages.
    EXPECT_FALSE(f.session.Play());
    EXPECT_EQ(f.ui.TextsTitled("エラー"),
              (std::vector<std::string>{"スタンダードMIDIファイルの作成に失敗しました。",
                                        "MIDIデバイスをオープンできませんでした。"}));

    // A tune left from an earlier track is played after the failure message.
    TTrackComposer earlier;
    earlier.Prepare(Walk(2));
    ASSERT_TRUE(earlier.ComposeToFile(f.session.TempMidiPath));
    f.ui.Clear();
    // With a file written by another composer at the same path, Play reports the composing failure
    // again but still plays that file.
    EXPECT_TRUE(f.session.Play());
    EXPECT_EQ(f.ui.TextsTitled("エラー"),
              std::vector<std::string>{"スタンダードMIDIファイルの作成に失敗しました。"});
    f.session.Hide();
}

TEST(AutoCompose, SaveAsWritesTheTuneAndRemembersTheFolder) {
    Fixture f;
    f.session.Prepare(Walk(5));
    f.session.MusicFolder = f.dir.path().string();
    fs::create_directories(f.dir.path() / "songs");
    const std::string chosen = (f.dir.path() / "songs" / "hike.mid").string();
    // The first save dialog answers with a cancel, the second with chosen.
    f.ui.saveFiles = {std::nullopt, chosen};

    // Cancelling leaves MusicFolder unchanged.
    EXPECT_FALSE(f.session.SaveAs());  // cancelled
    EXPECT_EQ(f.session.MusicFolder, f.dir.path().string());
    ASSERT_TRUE(f.session.SaveAs());
    ASSERT_EQ(f.ui.saveRequests.size(), 2u);
    EXPECT_EQ(f.ui.saveRequests[1].filter, "スタンダードMIDIファイル(*.mid)|*.mid");
    EXPECT_EQ(f.ui.saveRequests[1].defaultExt, "mid");
    // The dialog opens in MusicFolder with no file name; after the save MusicFolder becomes the
    // chosen file's folder.
    EXPECT_EQ(f.ui.saveRequests[1].initialDir, f.dir.path().string());
    EXPECT_EQ(f.ui.saveRequests[1].fileName, "");
    EXPECT_EQ(f.session.MusicFolder, (f.dir.path() / "songs").string());
    EXPECT_TRUE(f.ui.messages.empty());

    // The saved file and the played file are the same tune.
    ASSERT_TRUE(f.session.Play());
    // Play composes anew into the temporary file, and its bytes match the saved ones.
    EXPECT_EQ(test::ReadFileBytes(chosen), test::ReadFileBytes(f.session.TempMidiPath));
    f.session.Hide();
}

}  // namespace
}  // namespace tb
