// trailbook-cli publish: reads files as the import command does and writes the
// web page of the ticked items, as the window's page export would.
#include "cli/cli_command.h"
#include "cli/cli_tour.h"
#include "formats/format_common.h"
#include "publish/web_page.h"
#include "storage/core_form.h"

namespace tb::cli {
namespace {

int RunPublish(const std::vector<std::string>& arguments, TerminalUserInterface& ui) {
    TourOptions options;
    if (!ParseTourOptions(arguments, "publish", true, false, options)) return kUsage;
    const std::string extension = LowerExtension(options.output);
    if (extension != ".html" && extension != ".htm")
        return UsageError("publish", "the page must end in .html or .htm: " + options.output);

    TourDocument document;
    AppSettings settings;
    LoadSettings(options, document, settings);
    FormatContext formatContext{document, settings, ui, false};
    const int failures = ImportPaths(formatContext, options.files);

    ExportItems items;
    CheckedItems(document, items);
    if (items.Empty()) {
        ui.ShowInfoBox(kMessageNothingToExport);
        return kFailed;
    }
    const HubFolders folders = HubFolders::FromSystem();
    PublishContext context{document, settings, ui, folders, false};
    ApplyTemplateFallbacks(settings, folders);
    const bool written = WriteMapPage(context, options.output, settings.TemplateFile, items);
    return failures > 0 || !written ? kFailed : kOk;
}

const CliRegistration kPublish{
    {"publish",
     "publish FILE... -o PAGE.html [--time-zone H] [--low-limit-speed KMH] [--min-stop-time S] "
     "[--averaging-interval M]\n"
     "                          read files and write the web page of their items, with its companion\n"
     "                          folder PAGE_files (map script, style sheet, profiles, photos)",
     RunPublish}};

}  // namespace
}  // namespace tb::cli
