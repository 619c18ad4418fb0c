// trailbook-cli publish: reads files as the import command does and writes the
// web page of the ticked items, as the window's page export would.
#include <memory>

#include "cli/cli_command.h"
#include "cli/cli_pages.h"
#include "cli/cli_tour.h"
#include "cli/pages/cli_upload.h"
#include "formats/format_common.h"
#include "model/dialogs/property_forms.h"
#include "publish/web_page.h"
#include "storage/core_form.h"
#include "platform/i18n.h"

namespace tb::cli {
namespace {

// The optional fields tell an option left off apart from one given empty; when an option is left
// off, the document's and settings' own values stand.
struct PublishOptions {
    TourOptions tour;
    std::optional<int> account;
    std::optional<std::string> dir;
    std::optional<std::string> title;
    std::optional<std::string> language;
};

int RunPublish(const PublishOptions& publish, TerminalUserInterface& ui) {
    const TourOptions& options = publish.tour;
    const std::string extension = LowerExtension(options.output);
    // The extension is checked before anything is read, and a wrong one exits with the usage
    // status.
    if (extension != ".html" && extension != ".htm")
        return UsageError("publish", "the page must end in .html or .htm: " + options.output);

    TourDocument document;
    AppSettings settings;
    LoadSettings(options, document, settings);
    FormatContext formatContext{document, settings, ui, false};
    // Import failures still produce the page, but they turn the final status into kFailed.
    const int failures = ImportPaths(formatContext, options.files);
    // After the import: a file's own page settings do not override it.
    if (publish.title) document.ExportStyle.Subject = *publish.title;
    if (publish.language) settings.PageLanguage = *publish.language;

    ExportItems items;
    CheckedItems(document, items);
    if (items.Empty()) {
        ui.ShowInfoBox(Tr(kMessageNothingToExport));
        return kFailed;
    }
    const HubFolders folders = HubFolders::FromSystem();
    PublishContext context{document, settings, ui, folders, false};
    // The template fallbacks go into settings before WriteMapPage reads settings.TemplateFile.
    ApplyTemplateFallbacks(settings, folders);
    const bool written = WriteMapPage(context, options.output, settings.TemplateFile, items);
    if (!written) return kFailed;
    // The upload runs only with --upload and only after the page was written; a failed upload
    // fails the run even when every import worked.
    if (publish.account &&
        UploadFromCommandLine(options.output, *publish.account, publish.dir, settings, ui) != kOk)
        return kFailed;
    return failures > 0 ? kFailed : kOk;
}

const CliRegistration kPublish{
    {kPublishName, kPublishDescription, [](CLI::App& command) -> CliRun {
         auto options = std::make_shared<PublishOptions>();
         AddTourOptions(command, options->tour);
         AddOutputOptions(command, options->tour, "the page to write, ending in .html or .htm");
         command
             .add_option_function<std::string>(
                 "--title", [options](const std::string& title) { options->title = title; },
                 "the page's title and heading (default: the page settings' subject, else the tour's name)")
             ->type_name("TEXT");
         command
             .add_option_function<std::string>(
                 "--language", [options](const std::string& language) { options->language = language; },
                 "the language of the page's own texts (default: the settings' page language, else the "
                 "language the program speaks)")
             ->type_name("ja|en")
             ->check(CLI::IsMember({"ja", "en"}));
         // Accounts are numbered 1 through kFtpAccountCount, and the returned option is kept so
         // that --dir can require it.
         auto* upload = AddWholeOption(command, "--upload", options->account,
                                       "send the page and its folder with FTP account N of the settings file",
                                       1, kFtpAccountCount);
         command
             .add_option_function<std::string>(
                 "--dir", [options](const std::string& dir) { options->dir = dir; },
                 "the remote folder to send to instead of the account's base folder")
             ->type_name("DIR")
             ->needs(upload);
         // The run closure holds the shared options, which keeps their fields alive from parsing
         // to running.
         return [options](TerminalUserInterface& ui) { return RunPublish(*options, ui); };
     }}};

}  // namespace
}  // namespace tb::cli
