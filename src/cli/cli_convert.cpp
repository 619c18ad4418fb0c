// trailbook-cli convert: reads files as the import command does and writes
// the tour in the format of the output file's extension.
#include <memory>

#include "cli/cli_command.h"
#include "cli/cli_tour.h"
#include "formats/format_common.h"

namespace tb::cli {
namespace {

int RunConvert(const TourOptions& options, const std::string& kind, TerminalUserInterface& ui) {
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
    {"convert", "read files (as info does) and write the tour in the format of the output file's extension",
     [](CLI::App& command) -> CliRun {
         auto options = std::make_shared<TourOptions>();
         auto kind = std::make_shared<std::string>();
         AddTourOptions(command, *options);
         AddOutputOptions(
             command, *options,
             "the file to write, by its extension: .gpx, .tbk, .wpt, .rte, .trk, .csv, .kml, .kmz, "
             ".geojson, .shp");
         command
             .add_option(
                 "--kind", *kind,
                 "write only the waypoints, the routes or the tracks (.csv without it: tracks if any, "
                 "else routes, else waypoints)")
             ->check(CLI::Validator(
                 [](std::string& text) -> std::string {
                     return text == "waypoints" || text == "routes" || text == "tracks"
                                ? std::string()
                                : "needs waypoints, routes or tracks, not " + text;
                 },
                 ""))
             ->type_name("waypoints|routes|tracks");
         return [options, kind](TerminalUserInterface& ui) { return RunConvert(*options, *kind, ui); };
     }}};

}  // namespace
}  // namespace tb::cli
