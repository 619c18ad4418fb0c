// trailbook-cli convert: reads files as the import command does and writes
// the tour in the format of the output file's extension.
#include "cli/cli_command.h"
#include "cli/cli_tour.h"
#include "formats/format_common.h"

namespace tb::cli {
namespace {

// --kind waypoints|routes|tracks keeps only that kind of items.
bool TakeKindOption(std::vector<std::string>& args, std::string& kind) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--kind") continue;
        if (i + 1 >= args.size()) return false;
        kind = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return kind == "waypoints" || kind == "routes" || kind == "tracks";
    }
    return true;
}

int RunConvert(const std::vector<std::string>& arguments, TerminalUserInterface& ui) {
    std::vector<std::string> args = arguments;
    std::string kind;
    if (!TakeKindOption(args, kind)) return UsageError("convert", "--kind needs waypoints, routes or tracks");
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
    if (!kind.empty()) {
        if (kind != "waypoints") items.waypoints.Clear();
        if (kind != "routes") items.routes.clear();
        if (kind != "tracks") items.tracks.clear();
    }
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
     "[--averaging-interval M] [--kind waypoints|routes|tracks]\n"
     "                          read files (as info) and write OUT by its extension: .gpx, .tbk, .wpt,\n"
     "                          .rte, .trk, .csv, .kml, .kmz, .geojson, .shp; --kind picks the items (for\n"
     "                          .csv: tracks if any, else routes, else waypoints)",
     RunConvert}};

}  // namespace
}  // namespace tb::cli
