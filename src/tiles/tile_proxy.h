// Map tiles of the program's own web pages through the disk cache: the pages
// ask "tbtile:HOST/PATH/Z/X/Y.EXT" instead of "https://HOST/PATH/Z/X/Y.EXT"
// (or "tbtile:mbtiles/Z/X/Y" for the chosen offline map), and the desktop
// answers from the cache, fetching only what is missing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tiles/tile_fetch.h"
#include "tiles/tile_math.h"

namespace tb {

inline constexpr const char* kTileScheme = "tbtile";
inline constexpr const char* kMbTilesHost = "mbtiles";
// Map tiles stay fresh a week unless the service says otherwise.
inline constexpr std::int64_t kMapTileLifetimeSeconds = 7 * 86400;

// The tile services the map pages name; no other host is asked.
const std::vector<std::string>& MapTileHosts();

struct ProxiedTile {
    bool mbtiles = false;
    std::string urlTemplate;  // https://HOST/PATH/{z}/{x}/{y}.EXT (empty for mbtiles)
    std::string extension;    // "png", "jpg", ...; empty for mbtiles
    TileKey key;
};

// nullopt for anything but a tile of a known host (or of the offline map).
std::optional<ProxiedTile> ParseProxiedTile(const std::string& url);

// The tile from the cache, else from its service (then kept in the cache).
TileResult FetchProxiedTile(const ProxiedTile& tile, const std::string& cacheFolder);

}  // namespace tb
