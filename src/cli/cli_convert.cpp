// trailbook-cli convert: reads files as the import command does and writes
// the tour in the format of the output file's extension.
#include "cli/cli_command.h"
#include "cli/cli_tour.h"
#include "formats/format_common.h"

namespace tb::cli {
namespace {

int RunConvert(const std::vector<std::string>& args, TerminalUserInterface& ui) {
    TourOptions options;
    if (!ParseTourOptions(args, "convert", true, false, options)) return kUsage;
    const FileFormat* format = FindFileFormat(LowerExtension(options.output));
    if (!format || !format->write)
        return UsageError("convert", "cannot write files of this kind: " + FileNameOnly(options.output));
    TourDocument document;
    AppSettings settings;
    LoadSettings(options, document, settings);
    FormatContext context{document, settings, ui, false};
    int failures = ImportPaths(context, options.files);
    ExportItems items;
    CheckedItems(document, items);
    if (items.Empty()) {
        ui.ShowInfoBox(kMessageNothingToExport);
        return kFailed;
    }
    bool written = format->write(context, options.output, items, options.reduce);
    return failures > 0 || !written ? kFailed : kOk;
}

const CliRegistration kConvert{
    {"convert",
     "convert FILE... -o OUT [--reduce] [--time-zone H] [--low-limit-speed KMH] [--min-stop-time S] "
     "[--averaging-interval M]\n"
     "                          read files and write OUT (.gpx, .tbk) by its extension",
     RunConvert}};

}  // namespace
}  // namespace tb::cli
