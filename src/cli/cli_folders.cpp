// trailbook-cli folders: prints the program's well-known folders.
#include <cstdio>

#include "cli/cli_command.h"
#include "platform/folders.h"

namespace tb::cli {
namespace {

int RunFolders() {
    // Each folder goes on its own NAME=path line that a script can read; nothing here can fail, so
    // the exit is always kOk.
    std::printf("TempFolder=%s\n", TempFolder().c_str());
    std::printf("DocumentsFolder=%s\n", DocumentsFolder().c_str());
    std::printf("ProgramFolder=%s\n", ProgramFolder().c_str());
    std::printf("UserDataFolder=%s\n", UserDataFolder().c_str());
    std::printf("SettingsFilePath=%s\n", SettingsFilePath().c_str());
    std::printf("PreviewPagePath=%s\n", PreviewPagePath().c_str());
    std::printf("PreviewTemplatePath=%s\n", PreviewTemplatePath().c_str());
    return kOk;
}

// The command takes no options, so define leaves the parser alone.
const CliRegistration kFolders{{"folders", "print the program's folders", [](CLI::App&) -> CliRun {
                                    return [](TerminalUserInterface&) { return RunFolders(); };
                                }}};

}  // namespace
}  // namespace tb::cli
