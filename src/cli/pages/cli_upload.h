// The FTP upload of `trailbook-cli publish ... --upload N [--dir /remote/dir]`.
#pragma once

#include <optional>
#include <string>

#include "platform/terminal_ui.h"
#include "storage/settings.h"

namespace tb::cli {

// Sends the page and its companion folder with account N (1 to 5) to dir, or
// to the account's BaseDir. Progress lines go to stderr. Returns kOk when
// everything was sent, kFailed otherwise, kUsage for an account number out of range.
int UploadFromCommandLine(const std::string& pageFile, int accountNumber, std::optional<std::string> dir,
                          const AppSettings& settings, TerminalUserInterface& ui);

}  // namespace tb::cli
