// The terrain and tile commands. They need GDAL and libcurl, so they run in
// the pages program (cli_pages.h) like the page commands; trailbook-cli lists
// them and hands them over.
#pragma once

namespace tb::cli {

inline constexpr const char* kElevationName = "elevation";
inline constexpr const char* kElevationDescription =
    "set the heights of the tour from the terrain (SRTM .hgt tiles, a GeoTIFF or other raster, or elevation "
    "tiles) and write it in the format of the output file's extension";
inline constexpr const char* kTilesName = "tiles";
inline constexpr const char* kTilesDescription =
    "fetch the map tiles covering the tour's area (one tile of margin) into an MBTiles file for offline use";

}  // namespace tb::cli
