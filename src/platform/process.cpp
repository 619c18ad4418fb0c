/*
 * Starts external programs and waits for them. SplitCommandLine and QuoteArgument turn a command
 * line into arguments and back, and FindProgram looks a program up in a folder and in PATH.
 * ChildProcess runs one child in its own process group and learns of a failed exec through a pipe.
 * Running polls without blocking and records the exit status once, and Wait loops on it until the
 * child ends or the caller cancels. The destructor kills and reaps a child that was never waited
 * for.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tb {

// Quotes only group text and are never kept, and blanks outside quotes separate arguments. a "b c"
// "" gives a, b c and an empty argument; x"y z" gives the single argument xy z.
std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;  // "" is an empty argument
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (inArgument) args.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) args.push_back(current);
    return args;
}

// Only empty arguments and ones with blanks are wrapped, so SplitCommandLine reads each back as
// one argument.
std::string QuoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\r\n") == std::string::npos) return argument;
    return "\"" + argument + "\"";
}

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

// A name containing '/' is checked as given; otherwise folder comes before PATH. An empty result
// means not found.
std::string FindProgram(const std::string& name, const std::string& folder) {
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    if (!folder.empty() && IsExecutableFile(Join(folder, name))) return Join(folder, name);
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string list = path;
    size_t start = 0;
    // The <= test lets the part after a final ':' be checked too: "/bin:" checks /bin, then ".".
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(start, end - start);
        if (dir.empty()) dir = ".";
        if (IsExecutableFile(Join(dir, name))) return Join(dir, name);
        start = end + 1;
    }
    return {};
}

// A child not yet reaped is killed and waited for, so it does not linger as a zombie.
ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
        Kill();
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool ChildProcess::Start(const ProcessRequest& request, std::string* error) {
    // Everything the child needs is prepared before fork: after it only
    // async-signal-safe calls are allowed.
    std::vector<std::string> argStorage;
    argStorage.push_back(request.program);
    argStorage.insert(argStorage.end(), request.args.begin(), request.args.end());
    std::vector<char*> argv;
    for (auto& a : argStorage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const bool searchPath = request.program.find('/') == std::string::npos;
    const char* cwd = request.workingFolder.empty() ? nullptr : request.workingFolder.c_str();

    // The child reports a failed chdir or exec through this pipe; a successful
    // exec closes it.
    int report[2];
    // O_CLOEXEC makes a successful exec close the write end, so the parent's read then sees end of
    // file.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        if (error) *error = std::strerror(e);
        return false;
    }
    // Its own process group lets Kill reach whatever the child starts. stdin always reads
    // /dev/null.
    if (pid == 0) {
        ::setpgid(0, 0);
        int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            if (request.discardOutput) {
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            // A descriptor from 0 to 2 is one of the standard ones just set up, so it must stay
            // open.
            if (devnull > 2) ::close(devnull);
        }
        int e = 0;
        if (cwd && ::chdir(cwd) != 0) {
            e = errno;
        } else {
            if (searchPath) {
                ::execvp(argv[0], argv.data());
            } else {
                ::execv(argv[0], argv.data());
            }
            e = errno;
        }
        // _exit skips the atexit handlers and the stdio buffers copied from the parent.
        ssize_t ignored = ::write(report[1], &e, sizeof e);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    // Also set from the parent so a kill right after Start reaches the group.
    ::setpgid(pid, pid);
    int childErrno = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // A full errno means chdir or exec failed and the child has exited, so it is reaped here. Zero
    // bytes means exec succeeded.
    if (n == static_cast<ssize_t>(sizeof childErrno)) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (error) *error = std::strerror(childErrno);
        return false;
    }
    pid_ = pid;
    reaped_ = false;
    waitFailed_ = false;
    return true;
}

// WNOHANG gives 0 while the child runs. The status is collected once and kept in rawStatus_,
// because a second waitpid would fail. EINTR counts as still running.
bool ChildProcess::Running() {
    if (pid_ <= 0 || reaped_ || waitFailed_) return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
        rawStatus_ = status;
        return false;
    }
    if (r < 0 && errno != EINTR) {
        waitFailed_ = true;
        waitErrno_ = errno;
        return false;
    }
    return true;
}

// Signals the whole group, then the child itself in case its group is not set yet.
void ChildProcess::Kill() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
}

// poll is called every sliceMs milliseconds; if it returns false, the child is killed and reaped
// and the result is Cancelled.
ProcessResult ChildProcess::Wait(int sliceMs, const std::function<bool()>& poll) {
    ProcessResult result;
    if (pid_ <= 0) {
        result.error = "not started";
        return result;
    }
    while (Running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(sliceMs));
        if (poll && !poll()) {
            Kill();
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
            result.status = ProcessStatus::Cancelled;
            return result;
        }
    }
    if (waitFailed_) {
        result.status = ProcessStatus::ExitCodeUnknown;
        result.error = std::strerror(waitErrno_);
        return result;
    }
    result.status = ProcessStatus::Exited;
    if (WIFEXITED(rawStatus_)) {
        result.exitCode = WEXITSTATUS(rawStatus_);
    } else if (WIFSIGNALED(rawStatus_)) {
        // A death by signal is reported as 128 plus the signal, so SIGKILL (9) gives 137.
        result.exitCode = 128 + WTERMSIG(rawStatus_);
    }
    return result;
}

ProcessResult RunProcess(const ProcessRequest& request, int sliceMs, const std::function<bool()>& poll) {
    ChildProcess child;
    ProcessResult result;
    // When Start fails, the result carries only Start's error text.
    if (!child.Start(request, &result.error)) return result;
    return child.Wait(sliceMs, poll);
}

}  // namespace tb
