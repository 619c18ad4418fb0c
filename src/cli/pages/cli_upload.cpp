/*
 * Checks the account number, picks the account and the target folder, lets CheckUploadRequest turn
 * the request down, then uploads with progress lines on stderr.
 */
#include "cli/pages/cli_upload.h"

#include "cli/cli_command.h"
#include "publish/ftp_upload.h"

namespace tb::cli {

int UploadFromCommandLine(const std::string& pageFile, int accountNumber, std::optional<std::string> dir,
                          const AppSettings& settings, TerminalUserInterface& ui) {
    if (accountNumber < 1 || accountNumber > kFtpAccountCount)
        return UsageError("publish",
                          "--upload takes an account number from 1 to " + std::to_string(kFtpAccountCount));
    // Account N is entry N - 1, so --upload 1 uses FtpAccounts[0].
    const TFtpAccount& account = settings.FtpAccounts[static_cast<std::size_t>(accountNumber - 1)];
    // --dir replaces the account's BaseDir.
    const std::string targetDir = dir ? *dir : account.BaseDir;
    if (!CheckUploadRequest(pageFile, account, targetDir, ui)) return kFailed;
    StreamUploadWaitView view(stderr);
    return UploadPage(pageFile, account, targetDir, ui, view) ? kOk : kFailed;
}

}  // namespace tb::cli
