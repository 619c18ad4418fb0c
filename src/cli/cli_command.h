// Subcommands of trailbook-cli. Each source file of this folder registers its
// own commands with a static CliRegistration, so adding one touches no table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/terminal_ui.h"

namespace tb::cli {

// Exit codes: 0 success, 1 a file or step failed, 2 wrong usage.
enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2 };

struct CliCommand {
    std::string name;
    std::string synopsis;  // one line, shown by --help
    std::function<int(const std::vector<std::string>& args, TerminalUserInterface& ui)> run;
};

struct CliRegistration {
    explicit CliRegistration(CliCommand command);
};

const std::vector<CliCommand>& Commands();

// Reports wrong usage on stderr and returns kUsage.
int UsageError(const std::string& command, const std::string& message);

}  // namespace tb::cli
