// trailbook-cli elevation: heights of the tour's tracks, routes and waypoints
// from the terrain (SRTM tiles, a raster GDAL opens, or elevation tiles),
// written in any format convert writes.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_command.h"
#include "cli/cli_terrain.h"
#include "cli/cli_tour.h"
#include "formats/format_common.h"
#include "terrain/elevation_data.h"
#include "terrain/elevation_tiles.h"
#include "terrain/terrain_heights.h"
#include "platform/i18n.h"

namespace tb::cli {
namespace {

// dem and tiles are the two terrain sources and cannot be given together; tileZoom stays empty for
// the default zoom, and fillOnly keeps the recorded heights.
struct ElevationOptions {
    std::string dem;
    std::string tiles;
    std::optional<int> tileZoom;
    bool fillOnly = false;
};

std::unique_ptr<ElevationSource> MakeSource(const ElevationOptions& options, TerminalUserInterface& ui) {
    // An explicit --dem, or neither option, goes to OpenElevationData; only --tiles given without
    // --dem uses the tile fetcher.
    if (!options.dem.empty() || options.tiles.empty()) {
        std::string error;
        auto source = OpenElevationData(options.dem, &error);
        // OpenElevationData gives its reason through error, and the null source is returned so
        // that the caller fails.
        if (!source) ui.ShowErrorBox(error);
        return source;
    }
    const std::string cache = TrailBookCacheFolder() + "/tiles";
    TileFetchOptions fetch;
    fetch.urlTemplate = options.tiles;
    fetch.cacheFolder = cache;
    // 1 << 20 caps each fetched tile at 1048576 bytes.
    fetch.maxTileBytes = 1u << 20;
    auto source = std::make_unique<ElevationTileSource>(fetch, options.tileZoom.value_or(kElevationZoom10m));
    std::string error;
    // The fetcher is checked once, up front; if the check fails, the command ends with the
    // fetcher's message before any heights are asked for.
    if (!source->Fetcher().Valid(&error)) {
        ui.ShowErrorBox(error);
        return nullptr;
    }
    return source;
}

int RunElevation(const TourOptions& options, const ElevationOptions& elevation, TerminalUserInterface& ui) {
    // Usage errors and output-format errors are found before any terrain is opened or any file is
    // read, and they exit with the usage status.
    if (!elevation.dem.empty() && !elevation.tiles.empty())
        return UsageError(kElevationName, "--dem and --tiles cannot be given together");
    const std::string extension = LowerExtension(options.output);
    const FileFormat* format = FindFileFormat(extension);
    if (!format || !format->write)
        return UsageError(kElevationName, "cannot write files of this kind: " + FileNameOnly(options.output));
    auto source = MakeSource(elevation, ui);
    if (!source) return kFailed;
    TourDocument document;
    AppSettings settings;
    LoadSettings(options, document, settings);
    FormatContext context{document, settings, ui, false};
    // Import failures do not stop the run: the heights are still set and the file is still
    // written, but the status becomes kFailed.
    const int failures = ImportPaths(context, options.files);
    const TerrainHeightResult result = elevation.fillOnly ? FillMissingHeights(document, *source, ui)
                                                          : ReplaceHeightsFromTerrain(document, *source, ui);
    // Each track that is reported shows its climb and descent before and after, and the lines go
    // to stderr.
    for (const TrackClimbChange& t : result.tracks)
        std::fprintf(stderr, Tr("%s: 総上昇量 %d m → %d m、総下降量 %d m → %d m\n"), t.name.c_str(), t.recordedClimb,
                     t.terrainClimb, t.recordedDescent, t.terrainDescent);
    ExportItems items;
    CheckedItems(document, items);
    // When nothing is ticked, nothing is written and the run counts as failed.
    if (items.Empty()) {
        ui.ShowInfoBox(kMessageNothingToExport);
        return kFailed;
    }
    const bool written = format->write(context, options.output, items, options.reduce);
    return failures > 0 || !written ? kFailed : kOk;
}

const CliRegistration kElevation{
    {kElevationName, kElevationDescription,
     [](CLI::App& command) -> CliRun {
         // Shared pointers keep the option structs alive after define returns, because CLI11
         // writes into their fields during parsing and the run closure reads them later.
         auto options = std::make_shared<TourOptions>();
         auto elevation = std::make_shared<ElevationOptions>();
         AddTourOptions(command, *options);
         AddOutputOptions(command, *options,
                          "the file to write, by its extension: .gpx, .tbk, .wpt, .rte, .trk, .csv, .kml, .kmz, "
                          ".geojson, .shp");
         command.add_option("--dem", elevation->dem,
                            "a folder of SRTM .hgt tiles, one .hgt tile, or a raster file GDAL reads (GeoTIFF)")
             ->type_name("DIR_OR_FILE");
         command
             .add_option("--tiles", elevation->tiles,
                         "elevation PNG tiles from this URL template with {z}, {x} and {y} (default without "
                         "--dem: the national map service's tiles, 5 m where they exist, else 10 m)")
             ->type_name("URL_TEMPLATE");
         AddWholeOption(command, "--tile-zoom", elevation->tileZoom,
                        "the zoom of the --tiles tiles (default 14: 10 m data; 15 for 5 m)", 0, kMaxTileZoom);
         command.add_flag("--fill-only", elevation->fillOnly,
                          "set only the heights the tour lacks (0 m), keep the recorded ones");
         return [options, elevation](TerminalUserInterface& ui) { return RunElevation(*options, *elevation, ui); };
     }}};

}  // namespace
}  // namespace tb::cli
