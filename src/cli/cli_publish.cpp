// trailbook-cli publish: reads files as the import command does and writes the
// web page of the ticked items, as the window's page export would.
#include "cli/cli_command.h"
#include "cli/cli_tour.h"
#include "cli/cli_upload.h"
#include "formats/format_common.h"
#include "model/dialogs/property_forms.h"
#include "publish/web_page.h"
#include "storage/core_form.h"

namespace tb::cli {
namespace {

// Takes "--name VALUE" out of the arguments. False when the value is missing.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::optional<std::string>& value) {
    // Only the first occurrence of the name is removed, together with its value. Later duplicates
    // stay in args. A name that is absent also returns true and leaves value empty. A name given
    // as the last argument, with no value after it, returns false.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) continue;
        if (i + 1 >= args.size()) return false;
        value = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return true;
    }
    return true;
}

int RunPublish(const std::vector<std::string>& arguments, TerminalUserInterface& ui) {
    // The copy is needed because TakeOption erases from it. The --upload and --dir options are
    // taken out first, so ParseTourOptions never sees them.
    std::vector<std::string> args = arguments;
    std::optional<std::string> upload;
    std::optional<std::string> dir;
    if (!TakeOption(args, "--upload", upload))
        return UsageError("publish", "--upload needs an account number 1-5");
    if (!TakeOption(args, "--dir", dir)) return UsageError("publish", "--dir needs a remote folder");
    int account = 0;
    if (upload) {
        const std::optional<long long> n = ParseWholeNumber(*upload);
        // The account must lie between 1 and kFtpAccountCount. The message itself names the range
        // 1-5.
        if (!n || *n < 1 || *n > kFtpAccountCount)
            return UsageError("publish", "--upload needs an account number 1-5, not " + *upload);
        account = static_cast<int>(*n);
    } else if (dir) {
        return UsageError("publish", "--dir goes with --upload");
    }
    TourOptions options;
    if (!ParseTourOptions(args, "publish", true, false, options)) return kUsage;
    const std::string extension = LowerExtension(options.output);
    // The extension is compared with lowercase ".html" and ".htm" only. Any other output name is a
    // usage error before any file is read.
    if (extension != ".html" && extension != ".htm")
        return UsageError("publish", "the page must end in .html or .htm: " + options.output);

    TourDocument document;
    AppSettings settings;
    LoadSettings(options, document, settings);
    FormatContext formatContext{document, settings, ui, false};
    // Import failures do not stop the command. The page is written from whatever was read, and the
    // failures count again at the end.
    const int failures = ImportPaths(formatContext, options.files);

    ExportItems items;
    // Only the ticked items are exported. When none are ticked the user is told and the command
    // fails, even if every file was read.
    CheckedItems(document, items);
    if (items.Empty()) {
        ui.ShowInfoBox(kMessageNothingToExport);
        return kFailed;
    }
    const HubFolders folders = HubFolders::FromSystem();
    PublishContext context{document, settings, ui, folders, false};
    // Template fallbacks are filled into the settings just before the page is written from
    // settings.TemplateFile.
    ApplyTemplateFallbacks(settings, folders);
    const bool written = WriteMapPage(context, options.output, settings.TemplateFile, items);
    if (!written) return kFailed;
    // The upload runs only after the page was written, and its failure fails the command.
    // Otherwise any import failure still gives kFailed.
    if (upload && UploadFromCommandLine(options.output, account, dir, settings, ui) != kOk) return kFailed;
    return failures > 0 ? kFailed : kOk;
}

const CliRegistration kPublish{
    {"publish",
     "publish FILE... -o PAGE.html [--upload N [--dir /REMOTE/DIR]] [--time-zone H] [--low-limit-speed KMH]\n"
     "                          [--min-stop-time S] [--averaging-interval M]\n"
     "                          read files and write the web page of their items, with its companion\n"
     "                          folder PAGE_files (map script, style sheet, profiles, photos); --upload\n"
     "                          sends both with FTP account N (1-5) of the settings file to its base\n"
     "                          folder or --dir",
     RunPublish}};

}  // namespace
}  // namespace tb::cli
