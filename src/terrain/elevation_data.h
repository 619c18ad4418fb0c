// The elevation model a user names: a folder of SRTM tiles, one .hgt tile, or
// a raster GDAL opens; nothing named means the national map service's
// elevation tiles through the disk cache.
#pragma once

#include <memory>
#include <string>

#include "terrain/elevation_source.h"

namespace tb {

// nullptr (error set, Japanese) when the file cannot be read as elevation data.
std::unique_ptr<ElevationSource> OpenElevationData(const std::string& path, std::string* error);

}  // namespace tb
