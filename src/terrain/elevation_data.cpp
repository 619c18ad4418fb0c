/*
 * Picks the elevation source for a user-given path. An empty path gives the default tile chain
 * cached under the cache folder's "tiles". A folder, or a file whose name ParseHgtName accepts,
 * gives an HgtSource over that folder. Anything else is tried as a GDAL raster.
 */
#include "terrain/elevation_data.h"

#include <filesystem>

#include "terrain/elevation_tiles.h"
#include "terrain/gdal_raster.h"
#include "terrain/hgt.h"

namespace tb {

std::unique_ptr<ElevationSource> OpenElevationData(const std::string& path, std::string* error) {
    if (path.empty()) return DefaultElevationTiles(TrailBookCacheFolder() + "/tiles");
    std::error_code ec;
    int south = 0, west = 0;
    if (std::filesystem::is_directory(path, ec)) return std::make_unique<HgtSource>(path);
    // One tile named: its neighbours in the same folder serve too.
    if (ParseHgtName(path, south, west)) {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        // A bare file name has an empty parent path, so the current folder "." is used instead.
        return std::make_unique<HgtSource>(folder.empty() ? std::string(".") : folder);
    }
    auto raster = std::make_unique<GdalRasterSource>(path);
    if (!raster->Open(error)) return nullptr;
    return raster;
}

}  // namespace tb
