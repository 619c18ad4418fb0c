// The program's browsers take their map tiles from the disk cache: pages ask
// "tbtile:" addresses (see tiles/tile_proxy.h), answered here from the cache,
// from the tile service when missing, or from the chosen MBTiles file.
#pragma once

#include <optional>
#include <string>

#include "tiles/tile_math.h"

class QWebEngineProfile;

namespace tb::app {

// Before the QApplication is made.
void RegisterTileScheme();
// Serves the scheme to the profile's browsers and tells their pages to use it.
void InstallTileCache(QWebEngineProfile* profile);
// The offline map layer of the pages: an MBTiles file; empty for none. False
// (error set, Japanese) when the file is no MBTiles file. Pages shown later have it.
bool SetOfflineMap(const std::string& path, std::string* error);
// A tile of the offline map, if one is chosen and holds it.
std::optional<std::string> OfflineMapTile(const TileKey& key);

}  // namespace tb::app
