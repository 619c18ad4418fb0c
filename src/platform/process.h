// Starting helper programs (converters) without a shell: an argument vector, a
// working folder, a wait that keeps the user interface alive and can be
// cancelled, and the exit code.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tb {

// Splits a command-line text into arguments: blanks separate them, double
// quotes group blanks into one argument and are removed.
std::vector<std::string> SplitCommandLine(const std::string& text);

// Quotes an argument for SplitCommandLine when it holds blanks (or is empty).
std::string QuoteArgument(const std::string& argument);

// Finds an executable: first in `folder` (when not empty), then on $PATH.
// Returns its full path, or an empty text.
std::string FindProgram(const std::string& name, const std::string& folder);

struct ProcessRequest {
    std::string program;            // full path, or a name looked up on $PATH
    std::vector<std::string> args;  // without the program itself
    std::string workingFolder;      // empty: the caller's
    bool discardOutput = true;      // stdout and stderr to /dev/null (a hidden process)
};

enum class ProcessStatus {
    Exited,           // ended; exitCode holds its code (128 + signal when killed by one)
    NotStarted,       // could not be started (error holds why)
    Cancelled,        // the poll asked to stop; the process was killed
    ExitCodeUnknown,  // the wait failed
};

struct ProcessResult {
    ProcessStatus status = ProcessStatus::NotStarted;
    int exitCode = -1;
    std::string error;
    bool Succeeded() const { return status == ProcessStatus::Exited && exitCode == 0; }
};

// A started child process. The child runs in its own process group so that
// cancelling also ends whatever it started itself.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();  // kills and reaps a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False (with error set) when the program cannot be started.
    bool Start(const ProcessRequest& request, std::string* error = nullptr);
    bool Running();
    // Waits in slices of `sliceMs`; after each slice calls `poll`, which
    // returns false to cancel (the child is then killed).
    ProcessResult Wait(int sliceMs = 10, const std::function<bool()>& poll = {});
    void Kill();
    int Pid() const { return pid_; }

  private:
    int pid_ = -1;
    bool reaped_ = false;
    int rawStatus_ = 0;
    bool waitFailed_ = false;
    int waitErrno_ = 0;
};

// Start + Wait in one call.
ProcessResult RunProcess(const ProcessRequest& request, int sliceMs = 10,
                         const std::function<bool()>& poll = {});

}  // namespace tb
