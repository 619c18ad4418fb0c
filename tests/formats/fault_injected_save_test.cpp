// Saves under injected faults: a full disk, a file-size limit, a read-only
// folder and a process killed while writing. Every save must report the
// failure, keep the previous file byte for byte and leave no temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "formats/gpx.h"
#include "formats/kmz.h"
#include "model/datetime.h"
#include "model/tour_document.h"
#include "platform/ini_file.h"
#include "platform/ui.h"
#include "recording_ui.h"
#include "storage/data_file.h"
#include "storage/settings.h"
#include "test_support.h"

using namespace tb;
namespace fs = std::filesystem;

namespace {

// What a save in a child process said, as its exit status.
enum SaveOutcome { kSaved = 0, kFailedWithReason = 1, kFailedSilently = 2 };

struct Saver {
    const char* name;
    const char* file;
    // True when saved; on failure, reason holds what the user was told.
    std::function<bool(const std::string& path, std::string& reason)> save;
};

// A tour big enough that no save fits in a few kilobytes.
void FillTour(TourDocument& doc, int points) {
    // The tour holds one waypoint and one track; each point steps latitude and longitude by 1e-5,
    // cycles height through 0–999 and adds 1/86400 to the time, so the save output grows with the
    // point count.
    auto w = std::make_unique<TWaypoint>();
    w->Latitude = 35.5;
    w->Longitude = 139.5;
    w->Name = "峠";
    doc.Waypoints.Add(std::move(w));
    TTrack& track = doc.Tracks.Add(doc.NewTrack());
    track.Name = "walk";
    track.DoReduce = false;
    const TDateTime t0 = EncodeDate(2015, 3, 1);
    for (int i = 0; i < points; ++i)
        track.Add(TTrackPoint(35 + i * 1e-5, 139 + i * 1e-5, i % 1000, t0 + i / 86400.0));
}

// Writes the whole document through TDataFile; only on failure is reason filled, from the writer's
// own error text.
bool SaveTbk(TourDocument& doc, const std::string& path, std::string& reason) {
    TDataFile file(doc.Preference);
    if (file.Write(path, doc.Waypoints, doc.Routes, doc.Tracks, doc.DocumentProperty, doc.ExportStyle,
                   doc.KmlOptions, doc.StaticMapOptions))
        return true;
    reason = file.Error();
    return false;
}

// An empty result here makes SaveInChild report kFailedSilently, so a saver that fails without
// telling the user is caught.
std::string FirstMessage(const test::RecordingUserInterface& ui) {
    return ui.Texts().empty() ? std::string() : ui.Texts().front();
}

// Each test builds a 3000-point tour and sends TMPDIR into a subfolder of the test's temporary
// folder, so work files never land in the folder being checked.
class FaultInjectedSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FillTour(doc_, 3000);
        // The KMZ writer's work files go to a folder of their own, away from
        // the folder under test.
        fs::create_directory(dir_.path() / "temp");
        // An unset TMPDIR and an empty one are both restored as unset in TearDown.
        const char* old = std::getenv("TMPDIR");
        if (old) savedTmp_ = old;
        setenv("TMPDIR", (dir_.path() / "temp").c_str(), 1);
    }
    void TearDown() override {
        if (savedTmp_.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", savedTmp_.c_str(), 1);
        }
    }

    // Every closure captures this, so the returned savers are valid only while the fixture lives
    // and after SetUp has filled doc_.
    std::vector<Saver> Savers() {
        return {
            {"tbk", "tour.tbk", [this](const std::string& p, std::string& r) { return SaveTbk(doc_, p, r); }},
            {"settings", "trailbook.ini",
             [this](const std::string& p, std::string& r) {
                 IniFile ini;
                 // The settings come from defaults, so this saver exercises only the ini writer's
                 // handling of the fault.
                 AppSettings settings = DefaultAppSettings("/home/u/Documents/", "/opt/tb/");
                 WriteSettings(ini, doc_, settings);
                 return ini.Save(p, &r);
             }},
            {"gpx", "tour.gpx",
             [this](const std::string& p, std::string& r) {
                 test::RecordingUserInterface ui;
                 // Only the checked tracks go into the export.
                 TrackSelection tracks = CheckedTracks(doc_.Tracks);
                 bool ok = WriteGpxFile(doc_, p, &doc_.Waypoints, ui, false, false, GpxWriteMode::gmExport,
                                        &tracks, nullptr);
                 r = FirstMessage(ui);
                 return ok;
             }},
            {"kmz", "tour.kmz",
             [this](const std::string& p, std::string& r) {
                 test::RecordingUserInterface ui;
                 // The list gets the first waypoint through AddReference, so the KMZ holds one
                 // waypoint and the first track.
                 TWaypointList waypoints(false);
                 waypoints.AddReference(doc_.Waypoints[0]);
                 bool ok = WriteKmzFile(doc_, p, waypoints, {}, {&doc_.Tracks[0]}, ui, false, false);
                 r = FirstMessage(ui);
                 return ok;
             }},
        };
    }

    // Runs the save in a child process after prepare (limits, privileges).
    static int SaveInChild(const Saver& saver, const std::string& path,
                           const std::function<void()>& prepare) {
        // The save runs in a forked child, so limits and signal settings from prepare never reach
        // the test process. The exit codes are kSaved, kFailedWithReason, kFailedSilently, 3 for
        // an escaped exception, and 100 plus the signal number for a killed child. _exit skips
        // destructors and atexit handlers, so the child never runs the test framework's shutdown.
        pid_t pid = fork();
        if (pid == 0) {
            prepare();
            std::string reason;
            bool ok = false;
            try {
                ok = saver.save(path, reason);
            } catch (...) {
                _exit(3);
            }
            _exit(ok ? kSaved : reason.empty() ? kFailedSilently : kFailedWithReason);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Adding 100 keeps a signal death apart from the exit codes 0 to 3. For example, a child
        // killed by SIGXFSZ never compares equal to kFailedWithReason.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }

    // The old file is as it was and the folder holds nothing new.
    static void ExpectUntouched(const fs::path& folder, const std::string& file, const std::string& old,
                                const std::set<std::string>& allowed) {
        // The old file is compared byte for byte. Then every name in the folder must be in
        // allowed, so a leftover temporary file or a second copy fails the test.
        EXPECT_EQ(test::ReadFileBytes((folder / file).string()), old) << file;
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_TRUE(allowed.count(entry.path().filename().string())) << "left behind: " << entry.path();
    }

    test::TempDir dir_;
    TourDocument doc_;
    std::string savedTmp_;
};

// A small tmpfs mounted for the test (root only), unmounted at the end.
class ScratchMount {
  public:
    // The mount is attempted only as root; anywhere else mounted_ stays false and the callers
    // skip. The 1 MB size lets FillUp fill the disk quickly.
    explicit ScratchMount(const fs::path& path) : path_(path) {
        fs::create_directories(path_);
        mounted_ = geteuid() == 0 && mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0;
    }
    ~ScratchMount() {
        // MNT_DETACH detaches the mount even if something still has files open on it.
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    // Remounts the same tmpfs read-only in place, so files written earlier stay readable.
    bool MakeReadOnly() {
        return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m,mode=0755") == 0;
    }

  private:
    fs::path path_;
    bool mounted_ = false;
};

// Writes until the file system is full.
void FillUp(const std::string& path) {
    // Writes 4096-byte chunks until write returns 0 or -1 (no space left). The ASSERT returns from
    // FillUp only, not from the calling test.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::string chunk(4096, 'f');
    while (write(fd, chunk.data(), chunk.size()) > 0) {
    }
    close(fd);
}

// The CRLF makes any rewrite of line endings show up in the byte comparison.
const std::string kOld = "the previous file\r\n";

TEST_F(FaultInjectedSaveTest, FullDiskKeepsThePreviousFile) {
    for (const Saver& saver : Savers()) {
        SCOPED_TRACE(saver.name);
        // Each saver gets its own folder and mount, so one saver's leftovers cannot affect the
        // next.
        const fs::path folder = dir_.path() / (std::string("full-") + saver.name);
        ScratchMount disk(folder);
        // GTEST_SKIP here ends the whole test, not just this saver.
        if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
        // The old file is written before the disk is filled, so it exists and no room is left for
        // a new one.
        test::WriteFileBytes((folder / saver.file).string(), kOld);
        FillUp((folder / "filler").string());
        EXPECT_EQ(SaveInChild(saver, (folder / saver.file).string(), [] {}), kFailedWithReason);
        // The filler file is the only extra name allowed.
        ExpectUntouched(folder, saver.file, kOld, {saver.file, "filler"});
    }
}

TEST_F(FaultInjectedSaveTest, FileSizeLimitKeepsThePreviousFile) {
    for (const Saver& saver : Savers()) {
        SCOPED_TRACE(saver.name);
        const fs::path folder = dir_.path() / (std::string("limit-") + saver.name);
        fs::create_directory(folder);
        test::WriteFileBytes((folder / saver.file).string(), kOld);
        int status = SaveInChild(saver, (folder / saver.file).string(), [] {
            // Writes past 1 KB fail with EFBIG instead of killing the process.
            signal(SIGXFSZ, SIG_IGN);
            // A 1024-byte limit is far below what a 3000-point tour produces. It is set only in
            // the child, where prepare runs.
            rlimit limit{1024, 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        EXPECT_EQ(status, kFailedWithReason);
        ExpectUntouched(folder, saver.file, kOld, {saver.file});
    }
}

// The old file is written first and the folder is locked only afterwards, so every saver has an
// existing file to replace.
TEST_F(FaultInjectedSaveTest, ReadOnlyFolderKeepsThePreviousFile) {
    for (const Saver& saver : Savers()) {
        SCOPED_TRACE(saver.name);
        const fs::path folder = dir_.path() / (std::string("ro-") + saver.name);
        // Root writes into any folder whatever its mode: a read-only mount then.
        std::unique_ptr<ScratchMount> disk;
        // As root, mode bits do not stop writes, so a tmpfs remounted read-only is used instead of
        // chmod.
        if (geteuid() == 0) {
            disk = std::make_unique<ScratchMount>(folder);
            if (!disk->Mounted()) GTEST_SKIP() << "root cannot mount a read-only tmpfs here";
        } else {
            fs::create_directory(folder);
        }
        test::WriteFileBytes((folder / saver.file).string(), kOld);
        if (disk) {
            ASSERT_TRUE(disk->MakeReadOnly());
        } else {
            ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        }
        EXPECT_EQ(SaveInChild(saver, (folder / saver.file).string(), [] {}), kFailedWithReason);
        ExpectUntouched(folder, saver.file, kOld, {saver.file});
        // Restores write permission so the temporary folder can be removed.
        chmod(folder.c_str(), 0755);
    }
}

// The size of the file the child has open in folder other than target, or -1.
long long OpenTemporarySize(pid_t pid, const std::string& folder, const std::string& target) {
    // Each /proc/<pid>/fd entry is a link to the path the child opened. Entries outside folder,
    // and the target itself, are skipped. stat follows the link, so the size is that of the open
    // file. Once the child is gone, the iteration sets ec and yields nothing, giving -1.
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fds, ec)) {
        std::string link = fs::read_symlink(entry.path(), ec).string();
        // The prefix test against folder + "/" requires canonical paths, which is why the caller
        // passes fs::canonical.
        if (ec || link.rfind(folder + "/", 0) != 0 || link == target) continue;
        struct stat st {};
        if (stat(entry.path().c_str(), &st) == 0) return st.st_size;
    }
    return -1;
}

// This test needs /proc to see which files the child has open.
TEST_F(FaultInjectedSaveTest, ProcessKilledWhileWritingKeepsThePreviousFile) {
    if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc to watch the save";
    TourDocument big;
    // 400000 points make each save long enough to be caught while writing.
    FillTour(big, 400000);
    struct Large {
        const char* file;
        std::function<bool(const std::string&)> save;
    };
    const std::vector<Large> saves = {
        {"tour.tbk",
         [&](const std::string& path) {
             std::string r;
             return SaveTbk(big, path, r);
         }},
        {"tour.kmz",
         [&](const std::string& path) {
             test::RecordingUserInterface ui;
             TWaypointList waypoints(false);
             return WriteKmzFile(big, path, waypoints, {}, {&big.Tracks[0]}, ui, false, false);
         }},
    };
    for (const Large& large : saves) {
        SCOPED_TRACE(large.file);
        const fs::path folder = dir_.path() / (std::string("killed-") + large.file);
        fs::create_directory(folder);
        const std::string path = (folder / large.file).string();
        const std::string canonical = fs::canonical(folder).string();
        bool killed = false;
        // A busy machine may let the whole save pass between two looks: try again.
        for (int attempt = 0; attempt < 3 && !killed; ++attempt) {
            // The old file is rewritten on each attempt, because a previous attempt may have run
            // to the end.
            test::WriteFileBytes(path, kOld);
            pid_t pid = fork();
            // The child reports only success or failure; the parent judges by whether it died from
            // the signal.
            if (pid == 0) _exit(large.save(path) ? 0 : 1);
            // Killed as soon as the new file holds data: in the middle of the write.
            bool ended = false;
            // Polls every 100 µs, at most 100000 times. The child is killed as soon as a file
            // other than the target in this folder has nonzero size. If the child exits first,
            // waitpid with WNOHANG reaps it and marks the attempt as ended.
            for (int i = 0; i < 100000 && !killed && !ended; ++i) {
                if (OpenTemporarySize(pid, canonical, canonical + "/" + large.file) > 0)
                    killed = kill(pid, SIGKILL) == 0;
                int status = 0;
                if (!killed && waitpid(pid, &status, WNOHANG) == pid) ended = true;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            // An ended child is already reaped, so the next attempt starts at once.
            if (ended) continue;
            // The poll ran out without seeing a write: the child is killed anyway so it can be
            // reaped before the assertion fails.
            if (!killed) kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(killed) << "the save was never seen writing";
            // Confirms the child died from SIGKILL and did not exit on its own.
            EXPECT_TRUE(WIFSIGNALED(status));
        }
        if (!killed) GTEST_SKIP() << "the save always ended before it could be caught writing (busy machine)";
        // After the kill, the folder must hold only the target with its old bytes, so nothing the
        // interrupted save was writing may remain here.
        ExpectUntouched(folder, large.file, kOld, {large.file});
    }
}

}  // namespace
