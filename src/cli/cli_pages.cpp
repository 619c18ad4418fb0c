#include "cli/cli_pages.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/cli_command.h"
#include "platform/folders.h"

namespace tb::cli {

namespace {

// Beside this program in the build tree and a copied program folder; an
// installed prefix keeps it in libexec/trailbook.
std::string PagesProgramPath() {
    namespace fs = std::filesystem;
    const std::string beside = ExecutableFolder() + kPagesProgram;
    std::error_code ec;
    if (fs::exists(beside, ec)) return beside;
    const fs::path installed =
        fs::path(ExecutableFolder()).parent_path().parent_path() / "libexec" / "trailbook" / kPagesProgram;
    return fs::exists(installed, ec) ? installed.string() : beside;
}

}  // namespace

int RunPagesProgram(const std::vector<std::string>& args) {
    const std::string program = PagesProgramPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("trailbook-cli"));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // It finds the data where this program does, from wherever it lives.
    setenv("TRAILBOOK_PROGRAM_FOLDER", ProgramFolder().c_str(), 0);
    std::fflush(nullptr);
    execv(program.c_str(), argv.data());
    std::fprintf(stderr, "trailbook-cli: %s cannot be run: %s\n", program.c_str(), std::strerror(errno));
    return kFailed;
}

}  // namespace tb::cli
