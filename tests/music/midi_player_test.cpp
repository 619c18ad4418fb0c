// Playback through FluidSynth on a machine without a sound card: the file
// audio driver stands in for the speakers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "music/midi_event.h"
#include "music/midi_player.h"
#include "music/smf_write.h"
#include "test_support.h"

namespace tb {
namespace {

using namespace std::chrono_literals;

// A tune of one repeated note lasting endTick ticks at 120 bpm (1920 ticks a second).
void WriteTune(const std::string& path, int32_t endTick) {
    // A conductor track holds the tempo; the note track repeats middle C every 960 ticks, 840
    // ticks long at velocity 96, so one second (1920 ticks) holds notes at 0 and 960.
    TSMFWrite w;
    ASSERT_TRUE(w.OpenFile(path, 1));
    TMidiEventList conductor(0, "", "");
    conductor.AddTempo(0, 120);
    conductor.AddEndOfTrack(endTick);
    TMidiEventList notes(0, "Piano 1", "Melody1");
    for (int32_t t = 0; t + 960 <= endTick; t += 960)
        notes.AddNote(t, 60, 840, 96);
    notes.AddEndOfTrack(endTick);
    ASSERT_TRUE(w.WriteTrack(conductor));
    ASSERT_TRUE(w.WriteTrack(notes));
    ASSERT_TRUE(w.CloseFile());
}

struct Notification {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    // count is changed under the mutex so WaitFor's predicate sees it, even when Notify ran before
    // the wait started.
    void Notify() {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
    }
    bool WaitFor(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return count > 0; });
    }
};

// Largest absolute 16-bit sample of a WAV file (after its 44-byte header).
int PeakOfWav(const std::string& path) {
    const std::string bytes = test::ReadFileBytes(path);
    int peak = 0;
    // i + 1 < size stops before an odd last byte; int(sample) keeps abs of -32768 from
    // overflowing.
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        int16_t sample;
        std::memcpy(&sample, bytes.data() + i, 2);
        peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
}

TEST(MidiPlayer, PlaysToTheEndAndNotifiesOnce) {
    test::TempDir dir;
    WriteTune(dir.File("tune.mid"), 1920);  // one second
    MidiPlayer player({"file", dir.File("out.wav"), ""});
    ASSERT_TRUE(player.Open(dir.File("tune.mid"))) << player.lastError();
    Notification done;
    ASSERT_TRUE(player.Play([&] { done.Notify(); }));
    EXPECT_TRUE(player.isPlaying());
    // The second Play is refused, and its callback is never the one counted.
    EXPECT_FALSE(player.Play([&] { done.Notify(); })) << "already playing";
    ASSERT_TRUE(done.WaitFor(20s));
    // The short wait gives a second, unwanted notification time to arrive before the count is
    // checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(done.count, 1);
    EXPECT_FALSE(player.isPlaying());
    player.Close();
    EXPECT_FALSE(player.isOpen());
    EXPECT_GT(PeakOfWav(dir.File("out.wav")), 1000) << "the output heard the notes";
}

TEST(MidiPlayer, StopEndsPlayingAndNotifies) {
    test::TempDir dir;
    WriteTune(dir.File("long.mid"), 1920 * 60);  // a minute
    MidiPlayer player({"file", dir.File("out.wav"), ""});
    ASSERT_TRUE(player.Open(dir.File("long.mid"))) << player.lastError();
    Notification done;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(player.Play([&] { done.Notify(); }));
    std::this_thread::sleep_for(200ms);
    player.Stop();
    ASSERT_TRUE(done.WaitFor(5s));
    // Finishing within 30 s of a one-minute tune shows Stop cut playback short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_FALSE(player.isPlaying());
}

TEST(MidiPlayer, ClosingFromTheNotificationAndClosingWhilePlaying) {
    test::TempDir dir;
    WriteTune(dir.File("tune.mid"), 1920 * 60);
    {
        MidiPlayer player({"file", dir.File("a.wav"), ""});
        ASSERT_TRUE(player.Open(dir.File("tune.mid")));
        Notification done;
        ASSERT_TRUE(player.Play([&] {
            // Close is called from inside the completion callback.
            player.Close();  // what the dialog does on completion
            done.Notify();
        }));
        player.Stop();
        ASSERT_TRUE(done.WaitFor(5s));
        EXPECT_FALSE(player.isOpen());
    }
    {
        MidiPlayer player({"file", dir.File("b.wav"), ""});
        ASSERT_TRUE(player.Open(dir.File("tune.mid")));
        Notification done;
        ASSERT_TRUE(player.Play([&] { done.Notify(); }));
        player.Close();  // stops, notifies and releases before returning
        // The count is already 1 without waiting, so the callback ran before Close returned.
        EXPECT_EQ(done.count, 1);
        EXPECT_FALSE(player.isOpen());
    }
}

TEST(MidiPlayer, OpenFailsCleanly) {
    test::TempDir dir;
    WriteTune(dir.File("tune.mid"), 1920);
    test::WriteFileBytes(dir.File("text.mid"), "not a tune");
    struct Case {
        const char* what;
        MidiPlayerOptions options;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"unknown driver", {"no-such-driver", "", ""}, dir.File("tune.mid")},
        {"no sound server", {"jack", "", ""}, dir.File("tune.mid")},
        {"missing sound font", {"file", dir.File("o.wav"), dir.File("none.sf2")}, dir.File("tune.mid")},
        {"missing tune", {"file", dir.File("o.wav"), ""}, dir.File("none.mid")},
        {"not a tune", {"file", dir.File("o.wav"), ""}, dir.File("text.mid")},
    };
    for (const Case& c : cases) {
        MidiPlayer player(c.options);
        EXPECT_FALSE(player.Open(c.file)) << c.what;
        EXPECT_FALSE(player.isOpen()) << c.what;
        EXPECT_FALSE(player.lastError().empty()) << c.what;
        // Each failed player refuses Play; Stop and Close are still called on it.
        EXPECT_FALSE(player.Play([] {})) << c.what;
        player.Stop();
        player.Close();
    }
}

TEST(MidiPlayer, RendersToWavOffline) {
    test::TempDir dir;
    // 3840 ticks at 1920 a second is two seconds.
    WriteTune(dir.File("tune.mid"), 3840);  // two seconds
    std::string error;
    ASSERT_TRUE(RenderMidiToWav(dir.File("tune.mid"), dir.File("tune.wav"), &error)) << error;
    const auto size = std::filesystem::file_size(dir.File("tune.wav"));
    // FluidSynth lets the last voices ring out and then adds two quiet seconds.
    const double seconds = double(size - 44) / (44100 * 2 * 2);
    EXPECT_GE(seconds, 2.0 + 2.0 - 0.02);
    EXPECT_LE(seconds, 2.0 + 2.0 + 3.0);
    EXPECT_GT(PeakOfWav(dir.File("tune.wav")), 1000);

    test::WriteFileBytes(dir.File("old.wav"), "keep");
    EXPECT_FALSE(RenderMidiToWav(dir.File("none.mid"), dir.File("old.wav"), &error));
    EXPECT_FALSE(error.empty());
    // A failed render leaves an existing output file as it was.
    EXPECT_EQ(test::ReadFileBytes(dir.File("old.wav")), "keep");
}

}  // namespace
}  // namespace tb
