/*
 * Finds and launches a desktop mixer program. FindVolumeControlProgram searches a PATH-style list
 * of folders for each candidate in kMixers in turn. It returns the first match's command line with
 * the full path. OpenVolumeControl passes that to StartDetached, which runs it through a double
 * fork so that the mixer is not our child process. OpenVolumeControl warns the user when nothing
 * could be started.
 */
#include "music/volume_control.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include "platform/i18n.h"

namespace tb {

const char* const kNoVolumeControlMessage = TrNoop("音量調整プログラムが見つかりませんでした。");

namespace {

// Mixers of the common desktops, the sound server's own first.
const std::vector<std::vector<std::string>> kMixers = {
    {"pavucontrol"},         {"pavucontrol-qt"}, {"pwvucontrol"}, {"gnome-control-center", "sound"},
    {"mate-volume-control"}, {"xfce4-mixer"},    {"kmix"},        {"qasmixer"},
};

bool IsExecutable(const std::filesystem::path& path) {
    std::error_code ec;
    // Both checks are needed, because a directory can also carry the execute bit.
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// Starts argv in a new session, owned by no one, so that the mixer outlives
// neither us nor leaves a zombie. Reports whether the program could be run.
bool StartDetached(const std::vector<std::string>& argv) {
    // execv takes a null-terminated array of mutable char pointers; the strings in argv stay alive
    // for the whole call.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int report[2];
    // The pipe carries errno back if exec fails. Close-on-exec shuts the grandchild's write end on
    // a successful exec, so the parent then reads end of file.
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    // The middle process starts a new session so that the mixer leaves our terminal and process
    // group.
    if (child == 0) {
        ::setsid();
        // The middle process exits at once, so the grandchild is adopted by init; exit code 1
        // reports a failed second fork.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execv(args[0], args.data());
            const int error = errno;
            [[maybe_unused]] auto n = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    // The parent has closed its write end above, or the read below would never see end of file.
    int status = 0;
    // Reaps the middle process, retrying when a signal interrupts the wait.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // Success needs the middle process to exit with 0 and the pipe to close with no errno written
    // into it.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

}  // namespace

std::vector<std::string> FindVolumeControlProgram(const std::string& searchPath) {
    // Mixer order comes before folder order: an earlier mixer wins even if a later one sits in an
    // earlier folder.
    for (const auto& mixer : kMixers) {
        std::stringstream folders(searchPath);
        std::string folder;
        while (std::getline(folders, folder, ':')) {
            // Empty entries, as in "a::b", are skipped rather than taken as the current folder.
            if (folder.empty()) continue;
            const auto candidate = std::filesystem::path(folder) / mixer[0];
            if (IsExecutable(candidate)) {
                std::vector<std::string> command = mixer;
                // execv does not search PATH, so the full path of the file found replaces the bare
                // name.
                command[0] = candidate.string();
                return command;
            }
        }
    }
    return {};
}

bool OpenVolumeControl(UserInterface& ui, const std::string& searchPath) {
    const char* path = std::getenv("PATH");
    // An unset PATH becomes an empty list, which finds nothing.
    const auto command = FindVolumeControlProgram(searchPath.empty() ? (path ? path : "") : searchPath);
    if (command.empty() || !StartDetached(command)) {
        ui.ShowWarningBox(Tr(kNoVolumeControlMessage));
        return false;
    }
    return true;
}

}  // namespace tb
