// Subcommands of trailbook-cli. Each source file of this folder registers its
// own commands with a static CliRegistration and declares their options on
// the command's CLI11 parser, so adding one touches no table. The one
// description given to each option feeds --help, the manual page and the bash
// completion alike.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal_ui.h"

namespace tb::cli {

// Exit codes: 0 success, 1 a file or step failed, 2 wrong usage.
enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2 };

// Runs a command once its arguments have been parsed into the variables that
// its definition bound to the options.
using CliRun = std::function<int(TerminalUserInterface& ui)>;

struct CliCommand {
    std::string name;
    std::string description;  // what the command does, for --help and the manual page
    // Adds the options and arguments to the command's parser and returns what runs it.
    std::function<CliRun(CLI::App& command)> define;
    // Runs in the pages program (cli_pages.h): this program only lists it
    // and hands it over with its arguments.
    bool inPagesProgram = false;
};

struct CliRegistration {
    explicit CliRegistration(CliCommand command);
};

const std::vector<CliCommand>& Commands();

// Reports wrong usage on stderr and returns kUsage.
int UsageError(const std::string& command, const std::string& message);

// Options whose values are read as the files are: whole numbers and decimals
// with "." whatever the locale. A value out of [lowest, highest] is an error
// that names the option.
CLI::Option* AddWholeOption(CLI::App& app, const std::string& name, std::optional<int>& value,
                            const std::string& description, int lowest, int highest);
CLI::Option* AddDecimalOption(CLI::App& app, const std::string& name, std::optional<double>& value,
                              const std::string& description);

// The whole parser of trailbook-cli with every registered command.
void DefineCommandLine(CLI::App& app, std::vector<std::pair<CLI::App*, CliRun>>& runs);

// The manual page (roff) and the bash completion script of the parser.
std::string ManualPage(const CLI::App& app);
std::string BashCompletion(const CLI::App& app);

}  // namespace tb::cli
