// trailbook-cli's entries for the page, terrain and tile commands: listed in
// its help, run by the pages program (cli_pages.h) before any parsing here.
#include "cli/cli_command.h"
#include "cli/cli_pages.h"
#include "cli/cli_terrain.h"

namespace tb::cli {
namespace {

CliRun HandedOver(CLI::App& command) {
    command.allow_extras();
    return [name = command.get_name()](TerminalUserInterface&) {
        return UsageError(name, std::string("runs in ") + kPagesProgram);
    };
}

const CliRegistration kPublish{{kPublishName, kPublishDescription, HandedOver, true}};
const CliRegistration kProfile{{kProfileName, kProfileDescription, HandedOver, true}};
const CliRegistration kElevation{{kElevationName, kElevationDescription, HandedOver, true}};
const CliRegistration kTiles{{kTilesName, kTilesDescription, HandedOver, true}};

}  // namespace
}  // namespace tb::cli
