// trailbook-cli convert: reads files as the import command does and writes
// the tour in the format of the output file's extension.
#include <memory>
#include <set>
#include <string>

#include "cli/cli_command.h"
#include "cli/cli_tour.h"
#include "formats/format_common.h"
#include "platform/i18n.h"

namespace tb::cli {
namespace {

int RunConvert(const TourOptions& options, const std::string& kind, TerminalUserInterface& ui) {
    const bool toStandardOutput = options.output == "-";
    if (toStandardOutput && options.outputFormat.empty())
        return UsageError("convert", "-o - needs --format to name what is written");
    // For example, "-o Out.KML" gives ".kml", while "--format gpx -o notes.txt" gives ".gpx"
    // whatever the name.
    const std::string extension =
        options.outputFormat.empty() ? LowerExtension(options.output) : "." + options.outputFormat;
    const FileFormat* format = FindFileFormat(extension);
    // A format without a writer can only be read.
    if (!format || !format->write)
        return UsageError("convert", "cannot write files of this kind: " + (options.outputFormat.empty()
                                                                                ? FileNameOnly(options.output)
                                                                                : options.outputFormat));
    // A Shapefile is several files: it cannot go down a pipe.
    if (toStandardOutput && extension == ".shp")
        return UsageError("convert", "a Shapefile cannot be written to standard output");
    TourDocument document;
    AppSettings settings;
    LoadSettings(options, document, settings);
    FormatContext context{document, settings, ui, false};
    // Failed inputs do not stop the conversion; the tour is still written from what was read, and
    // the count makes the exit kFailed at the end.
    int failures = ImportPaths(context, options.files);
    ExportItems items;
    CheckedItems(document, items);
    // --kind empties the other two lists; "--kind routes" keeps only the routes.
    if (!kind.empty()) {
        if (kind != "waypoints") items.waypoints.Clear();
        if (kind != "routes") items.routes.clear();
        if (kind != "tracks") items.tracks.clear();
    }
    // An empty result counts as a failure, not as an empty file.
    if (items.Empty()) {
        ui.ShowInfoBox(Tr(kMessageNothingToExport));
        return kFailed;
    }
    // Writers save files atomically: standard output gets the finished file.
    ScratchFolder scratch;
    const std::string path = toStandardOutput ? scratch.File("tour" + extension) : options.output;
    // An empty path means the scratch folder could not be made.
    if (path.empty()) {
        ui.ShowErrorBox(Tr("一時フォルダを作成できません。"));
        return kFailed;
    }
    bool written = format->write(context, path, items, options.reduce);
    if (written && toStandardOutput && !CopyToStandardOutput(path)) {
        ui.ShowErrorBox(Tr("標準出力に書き込めません。"));
        written = false;
    }
    // A file written from partly failed input still exits with kFailed.
    return failures > 0 || !written ? kFailed : kOk;
}

const CliRegistration kConvert{
    {"convert", "read files (as info does) and write the tour in the format of the output file's extension",
     [](CLI::App& command) -> CliRun {
         // Held by shared pointers because CLI11 binds the options to *options and *kind, which
         // must outlive define and stay alive in the returned runner.
         auto options = std::make_shared<TourOptions>();
         auto kind = std::make_shared<std::string>();
         AddTourOptions(command, *options);
         AddOutputOptions(
             command, *options,
             "the file to write, by its extension: .gpx, .tbk, .wpt, .rte, .trk, .csv, .kml, .kmz, "
             ".geojson, .shp; - writes standard output (needs --format)");
         command
             .add_option("--format", options->outputFormat,
                         "the format to write whatever the output's name (needed with -o -)")
             ->check(CLI::Validator(
                 [](std::string& text) -> std::string {
                     // Lower case only: the check compares the text exactly, so "GPX" is rejected.
                     static const std::set<std::string> formats{"gpx", "tbk", "wpt", "rte", "trk",
                                                                "csv", "kml", "kmz", "geojson", "shp"};
                     return formats.count(text) ? std::string()
                                                : "needs gpx, kml, kmz, geojson, csv, tbk, wpt, rte, trk or shp, not " +
                                                      text;
                 },
                 ""))
             ->type_name("gpx|kml|kmz|geojson|csv|tbk|wpt|rte|trk|shp");
         command
             .add_option(
                 "--kind", *kind,
                 "write only the waypoints, the routes or the tracks (.csv without it: tracks if any, "
                 "else routes, else waypoints)")
             ->check(CLI::Validator(
                 [](std::string& text) -> std::string {
                     // An empty string tells CLI11 the value is accepted; any other text becomes
                     // its error message.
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
