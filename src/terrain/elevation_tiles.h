// Terrain heights from elevation PNG tiles of a tile service, fetched once
// into the disk cache.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "terrain/elevation_png.h"
#include "terrain/elevation_source.h"
#include "tiles/tile_fetch.h"

namespace tb {

inline constexpr const char* kElevationTiles5m = "https://cyberjapandata.gsi.go.jp/xyz/dem5a_png/{z}/{x}/{y}.png";
inline constexpr const char* kElevationTiles10m = "https://cyberjapandata.gsi.go.jp/xyz/dem_png/{z}/{x}/{y}.png";
inline constexpr int kElevationZoom5m = 15;
inline constexpr int kElevationZoom10m = 14;

class ElevationTileSource : public ElevationSource {
  public:
    ElevationTileSource(TileFetchOptions options, int zoom);
    void Lookup(const std::vector<GeoPosition>& positions, std::vector<double>& heights) override;
    TileFetcher& Fetcher() { return fetcher_; }

  private:
    const ElevationTile* Tile(int x, int y);

    TileFetcher fetcher_;
    int zoom_;
    std::map<std::pair<int, int>, std::optional<ElevationTile>> tiles_;
};

// The elevation tiles of the cache folder's service: 5 m data where it
// exists, else 10 m. cacheFolder: where tiles are kept (TrailBookCacheFolder()
// + "/tiles" normally).
std::unique_ptr<ElevationChain> DefaultElevationTiles(const std::string& cacheFolder);

}  // namespace tb
