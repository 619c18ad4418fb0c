#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/folders.h"

#include "cli/cli_command.h"

namespace tb::cli {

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
    std::fprintf(stderr, "trailbook-cli %s: %s\nTry 'trailbook-cli --help'.\n", command.c_str(),
                 message.c_str());
    return kUsage;
}

}  // namespace tb::cli

namespace {

constexpr const char* kVersion = "2.84";

// Work files (the converter's work file, the KMZ staging files) have fixed
// names in the temporary folder. Each run gets a temporary folder of its own,
// so runs started side by side by a script never share them.
class PrivateTempFolder {
  public:
    PrivateTempFolder() {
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

void PrintHelp() {
    std::printf(
        "Usage: trailbook-cli COMMAND [OPTIONS] [FILE...]\n"
        "       trailbook-cli --help | --version\n\n"
        "TrailBook on the command line: the same operations as the desktop program,\n"
        "for scripts and batch work. Messages go to stderr; exit status 0 on success,\n"
        "1 when a file or step failed, 2 for wrong usage.\n\n"
        "Commands:\n");
    auto commands = tb::cli::Commands();
    std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& c : commands)
        std::printf("  %s\n", c.synopsis.c_str());
    if (commands.empty()) std::printf("  (none yet)\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // Over a file-size limit a write then fails with EFBIG, and the writer
    // removes its temporary file, instead of the signal killing us first.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintHelp();
        return tb::cli::kUsage;
    }
    const std::string& first = args.front();
    if (first == "--help" || first == "-h" || first == "help") {
        PrintHelp();
        return tb::cli::kOk;
    }
    if (first == "--version") {
        std::printf("%s\n", kVersion);
        return tb::cli::kOk;
    }
    for (const auto& command : tb::cli::Commands()) {
        if (command.name == first) {
            PrivateTempFolder temp;
            tb::TerminalUserInterface ui;
            std::vector<std::string> rest(args.begin() + 1, args.end());
            try {
                return command.run(rest, ui);
            } catch (const std::exception& e) {
                ui.ShowErrorBox(e.what());
                return tb::cli::kFailed;
            }
        }
    }
    std::fprintf(stderr, "trailbook-cli: unknown command '%s'\nTry 'trailbook-cli --help'.\n", first.c_str());
    return tb::cli::kUsage;
}
