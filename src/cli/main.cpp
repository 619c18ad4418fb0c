/*
 * Entry point of trailbook-cli and the command registry it dispatches through. CliRegistration
 * objects defined in the command files append to a shared list during static initialization.
 * DefineCommandLine turns that list into CLI11 subcommands sorted by name, and pairs each one with
 * the run closure its define function returns. main rewrites "help", hands pages-program commands
 * over before any parsing, parses the arguments, then runs the one selected subcommand inside a
 * temporary folder made for that run. The exit codes follow the footer: kOk, kFailed for failed
 * steps and thrown exceptions, and kUsage for wrong usage.
 */
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/cli_pages.h"
#include "formats/format_common.h"
#include "platform/folders.h"
#include "platform/i18n.h"

namespace tb::cli {

// A function-local static is built on first use, so registrations from other files' global objects
// work whatever order static initialization takes.
static std::vector<CliCommand>& Registry() {
    static std::vector<CliCommand> commands;
    return commands;
}

CliRegistration::CliRegistration(CliCommand command) {
    Registry().push_back(std::move(command));
}

const std::vector<CliCommand>& Commands() {
    return Registry();
}

int UsageError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "trailbook-cli %s: %s\nTry 'trailbook-cli %s --help'.\n", command.c_str(),
                 message.c_str(), command.c_str());
    // It returns kUsage so that callers can pass the result straight back as the exit status.
    return kUsage;
}

CLI::Option* AddWholeOption(CLI::App& app, const std::string& name, std::optional<int>& value,
                            const std::string& description, int lowest, int highest) {
    // The option takes raw text and the check below validates it. CLI11 runs checks before the
    // callback, so the parse here only ever sees text that was accepted.
    auto* option = app.add_option_function<std::string>(
        name,
        [&value](const std::string& text) {
            std::int32_t v = 0;
            TryParseInteger(text, v);
            value = v;
        },
        description);
    // A Validator returns an empty string to accept and a message to refuse; for example, with a
    // lowest value of 1, "--track 0" is refused as "0 is not in 1 to 2147483647".
    option->type_name("N")->check(CLI::Validator(
        [lowest, highest](std::string& text) -> std::string {
            std::int32_t v = 0;
            if (!TryParseInteger(text, v)) return "not a whole number: " + text;
            if (v < lowest || v > highest)
                return text + " is not in " + std::to_string(lowest) + " to " + std::to_string(highest);
            return {};
        },
        ""));
    return option;
}

CLI::Option* AddDecimalOption(CLI::App& app, const std::string& name, std::optional<double>& value,
                              const std::string& description) {
    auto* option = app.add_option_function<std::string>(
        name,
        [&value](const std::string& text) {
            double v = 0;
            TryParseDecimal(text, v);
            value = v;
        },
        description);
    option->type_name("X")->check(CLI::Validator(
        [](std::string& text) -> std::string {
            double v = 0;
            return TryParseDecimal(text, v) ? std::string() : "not a number: " + text;
        },
        ""));
    return option;
}

namespace {

// Usage lines name the program before the command.
class Formatter : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App* app, std::string name) const override {
        // This makes subcommand usage lines read "trailbook-cli elevation ..." rather than the
        // bare command name.
        if (app->get_parent() != nullptr) name = app->get_parent()->get_name() + " " + name;
        return CLI::Formatter::make_usage(app, name);
    }
};

}  // namespace

void DefineCommandLine(CLI::App& app, std::vector<std::pair<CLI::App*, CliRun>>& runs) {
    app.name("trailbook-cli");
    app.description(
        "TrailBook on the command line: the same operations as the desktop program, for scripts and batch "
        "work. Messages go to stderr.");
    app.footer(
        "Exit status: 0 on success, 1 when a file or step failed, 2 for wrong usage.\n"
        "Run 'trailbook-cli COMMAND --help' for the options of a command.");
    app.set_version_flag("--version", "2.84", "print the version and exit");
    // Exactly one command per run; giving none or two is a parse error.
    app.require_subcommand(1);
    auto formatter = std::make_shared<Formatter>();
    formatter->column_width(34);
    app.formatter(formatter);
    // The list is copied before sorting, so the registry keeps its registration order while help
    // lists the commands by name.
    auto commands = Commands();
    std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const CliCommand& command : commands) {
        CLI::App* sub = app.add_subcommand(command.name, command.description);
        // Each define call binds the command's options and returns the closure that main calls
        // later if that subcommand was parsed.
        runs.emplace_back(sub, command.define(*sub));
    }
}

}  // namespace tb::cli

namespace {

// Work files (the converter's work file, the KMZ staging files) have fixed
// names in the temporary folder. Each run gets a temporary folder of its own,
// so runs started side by side by a script never share them.
class PrivateTempFolder {
  public:
    PrivateTempFolder() {
        // On success, TMPDIR points at the new folder for the rest of the process, so work files
        // made later land inside it; on failure nothing changes.
        std::string pattern = tb::TempFolder() + "trailbook-cli-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
            setenv("TMPDIR", path_.c_str(), 1);
        }
    }
    ~PrivateTempFolder() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  private:
    std::string path_;
};

// The command whose parser was working when an error came: the last one
// selected, or none.
std::string ParsedCommandName(const CLI::App& app) {
    const auto parsed = app.get_subcommands();
    return parsed.empty() ? std::string() : parsed.back()->get_name();
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    tb::SetLanguageFromEnvironment();
    // Over a file-size limit a write then fails with EFBIG, and the writer
    // removes its temporary file, instead of the signal killing us first.
    std::signal(SIGXFSZ, SIG_IGN);

    CLI::App app;
    std::vector<std::pair<CLI::App*, tb::cli::CliRun>> runs;
    tb::cli::DefineCommandLine(app, runs);
    // For the build, which installs what they print.
    bool manualPage = false;
    bool bashCompletion = false;
    app.add_flag("--manual-page", manualPage)->group("");
    app.add_flag("--bash-completion", bashCompletion)->group("");

    std::vector<std::string> args(argv + 1, argv + argc);
    // With no arguments, the program prints the overview help and exits with the usage status.
    if (args.empty()) {
        std::printf("%s", app.help().c_str());
        return tb::cli::kUsage;
    }
    // "help" and "help COMMAND" as in other tools
    if (args.front() == "help") {
        args.erase(args.begin());
        // For example, "help elevation" becomes "elevation --help", and a bare "help" becomes
        // "--help".
        args.push_back("--help");
    }
    // Commands whose libraries this program leaves out, and the documents
    // that must describe them, come from the pages program.
    for (const tb::cli::CliCommand& command : tb::cli::Commands()) {
        // While any command runs in the pages program, --manual-page and --bash-completion are
        // handed over too, so those documents cover the handed-over commands; the argument list is
        // passed on unchanged.
        if (command.inPagesProgram &&
            (args.front() == command.name || args.front() == "--manual-page" || args.front() == "--bash-completion"))
            return tb::cli::RunPagesProgram(args);
    }
    // This is reached only when no registered command runs in the pages program, and only when the
    // flag is the sole argument.
    if (args.size() == 1 && (args[0] == "--manual-page" || args[0] == "--bash-completion")) {
        std::printf(
            "%s",
            (args[0] == "--manual-page" ? tb::cli::ManualPage(app) : tb::cli::BashCompletion(app)).c_str());
        return tb::cli::kOk;
    }
    try {
        // CLI11's vector overload consumes arguments from the back, so they are passed in reversed
        // order.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        const auto parsed = app.get_subcommands();
        // This shows help for the command being parsed when there is one, and the program's help
        // otherwise; asking for help exits with success.
        std::printf("%s", (parsed.empty() ? app.help() : parsed.back()->help()).c_str());
        return tb::cli::kOk;
    } catch (const CLI::CallForVersion& e) {
        std::printf("%s\n", e.what());
        return tb::cli::kOk;
    } catch (const CLI::ParseError& e) {
        const std::string command = ParsedCommandName(app);
        if (command.empty()) {
            std::fprintf(stderr, "trailbook-cli: %s\nTry 'trailbook-cli --help'.\n", e.what());
            return tb::cli::kUsage;
        }
        return tb::cli::UsageError(command, e.what());
    }
    // Only the selected subcommand runs; its temporary folder and user interface exist just for
    // that run and go away when it returns.
    for (auto& [command, run] : runs) {
        if (!command->parsed()) continue;
        PrivateTempFolder temp;
        tb::TerminalUserInterface ui;
        try {
            return run(ui);
        } catch (const std::exception& e) {
            ui.ShowErrorBox(e.what());
            // An exception that escapes a command is shown as an error, and the run ends with the
            // failure status.
            return tb::cli::kFailed;
        }
    }
    return tb::cli::kUsage;
}
