// trailbook-cli tiles: the map tiles covering the tour's area, fetched into an
// MBTiles file for offline use.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "cli/cli_command.h"
#include "cli/cli_terrain.h"
#include "cli/cli_tour.h"
#include "formats/format_common.h"
#include "tiles/mbtiles.h"
#include "platform/i18n.h"

namespace tb::cli {
namespace {

// Raw texts of the two tiles options, filled by the parser; the zoom text is only parsed in
// RunTiles.
struct TilesOptions {
    std::string source;
    std::string zoom;
};

// Formats a coordinate with six decimals for the bounds metadata, e.g. 139.7 gives 139.700000.
std::string Degrees(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// Accepts "A-B" or a single "A" (then B = A): "10-14" gives 10 and 14, "12" gives 12 and 12, and
// "14-10" fails because B < A. from and to are written only on success.
bool ParseZoomRange(const std::string& text, int& from, int& to) {
    const auto dash = text.find('-');
    std::int32_t a = 0, b = 0;
    if (!TryParseInteger(text.substr(0, dash), a)) return false;
    b = a;
    if (dash != std::string::npos && !TryParseInteger(text.substr(dash + 1), b)) return false;
    if (a < 0 || b < a || b > kMaxTileZoom) return false;
    from = a;
    to = b;
    return true;
}

// Imports the tour's files, bounds every checked non-empty track, every point of each checked
// route and every checked waypoint, and fetches the tiles over that box into one MBTiles file.
// Import failures do not stop the export but make the result kFailed, as do tiles that could not
// be fetched; tiles the server lacks do not.
int RunTiles(const TourOptions& options, const TilesOptions& tiles, TerminalUserInterface& ui) {
    int minZoom = 0, maxZoom = 0;
    if (!ParseZoomRange(tiles.zoom, minZoom, maxZoom))
        return UsageError(kTilesName, "--zoom needs A-B with 0 <= A <= B <= 22, not " + tiles.zoom);
    TourDocument document;
    AppSettings settings;
    LoadSettings(options, document, settings);
    FormatContext context{document, settings, ui, false};
    const int failures = ImportPaths(context, options.files);
    TBoundingBox box;
    for (const auto& track : document.Tracks)
        if (track->Checked && !track->Empty()) box.Widen(track->BoundingBox());
    for (const auto& route : document.Routes)
        if (route->Checked)
            for (int i = 0; i < route->Count(); ++i) box.Widen((*route)[i]);
    for (int i = 0; i < document.Waypoints.Count(); ++i)
        if (document.Waypoints[i].Checked) box.Widen(document.Waypoints[i]);
    // A box that no checked item widened still has its minimum above its maximum, and is taken as
    // nothing to export.
    if (box.MinLatitude > box.MaxLatitude) {
        ui.ShowInfoBox(kMessageNothingToExport);
        return kFailed;
    }
    TileFetchOptions fetch;
    fetch.urlTemplate = tiles.source;
    fetch.cacheFolder = TrailBookCacheFolder() + "/tiles";
    // The default lifetime of a cached tile: 7 × 86400 = 604800 seconds, one week.
    fetch.defaultLifetimeSeconds = 7 * 86400;
    TileFetcher fetcher(fetch);
    const auto keys =
        TilesCovering(box.MinLatitude, box.MinLongitude, box.MaxLatitude, box.MaxLongitude, minZoom, maxZoom, 1);
    // The query is cut off before the extension is taken, so a template ending "{y}.jpeg?k=v"
    // gives ".jpeg" and the format "jpg"; every other extension is recorded as png.
    const std::string extension = LowerExtension(tiles.source.substr(0, tiles.source.find('?')));
    // The name falls back to the output file's name when the tour has no title; bounds follows the
    // MBTiles order left, bottom, right, top, longitude before latitude.
    std::map<std::string, std::string> metadata{
        {"name", document.DocumentProperty.Title.empty() ? FileNameOnly(options.output) : document.DocumentProperty.Title},
        {"type", "baselayer"},
        {"version", "1"},
        {"format", extension == ".jpg" || extension == ".jpeg" ? "jpg" : "png"},
        {"minzoom", std::to_string(minZoom)},
        {"maxzoom", std::to_string(maxZoom)},
        {"bounds", Degrees(box.MinLongitude) + "," + Degrees(box.MinLatitude) + "," +
                       Degrees(box.MaxLongitude) + "," + Degrees(box.MaxLatitude)},
        {"description", "TrailBook: " + tiles.source},
    };
    // Without a written file there is no summary to print.
    const PrefetchResult result = PrefetchToMbTiles(fetcher, keys, options.output, metadata, ui);
    if (!result.written) return kFailed;
    std::fprintf(stderr, Tr("%zu 枚のタイルを書き込みました（サーバーにないタイル %zu 枚、取得できなかったタイル %zu 枚）。\n"),
                 result.stored, result.missing, result.failed);
    return failures > 0 || result.failed > 0 ? kFailed : kOk;
}

const CliRegistration kTiles{
    {kTilesName, kTilesDescription, [](CLI::App& command) -> CliRun {
         auto options = std::make_shared<TourOptions>();
         auto tiles = std::make_shared<TilesOptions>();
         AddTourOptions(command, *options);
         command.add_option("-o,--output", options->output, "the MBTiles file to write")->required()->type_name("OUT");
         command.add_option("--source", tiles->source, "the tile service's URL template with {z}, {x} and {y}")
             ->required()
             ->type_name("URL_TEMPLATE");
         command.add_option("--zoom", tiles->zoom, "the zoom levels to fetch, A-B (or one level)")
             ->required()
             ->type_name("A-B");
         // The shared pointers keep the option storage, which CLI11 fills during parsing, alive
         // for this run function after the registering lambda has returned.
         return [options, tiles](TerminalUserInterface& ui) { return RunTiles(*options, *tiles, ui); };
     }}};

}  // namespace
}  // namespace tb::cli
