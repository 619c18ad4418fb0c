/*
 * Looks up heights from a tile service's elevation PNGs at one zoom. Lookup maps each position
 * still lacking a height to world pixels and interpolates with Bilinear. Its sample lambda splits
 * sample indices into a tile and an offset within it, and Tile fetches, decodes and memoises
 * tiles, failures included. As a result each tile is requested at most once per source.
 * DefaultElevationTiles chains the 5 m service ahead of the 10 m one.
 */
#include "terrain/elevation_tiles.h"

#include <cmath>

#include "tiles/tile_math.h"
#include "platform/i18n.h"

namespace tb {

ElevationTileSource::ElevationTileSource(TileFetchOptions options, int zoom)
    : fetcher_(std::move(options)), zoom_(zoom) {}

const ElevationTile* ElevationTileSource::Tile(int x, int y) {
    const auto key = std::make_pair(x, y);
    auto found = tiles_.find(key);
    // An empty cached entry is a tile that failed or gave no data before; it is not requested
    // again.
    if (found != tiles_.end()) return found->second ? &*found->second : nullptr;
    // The entry is created before fetching, so any status other than Ok leaves it empty.
    std::optional<ElevationTile>& slot = tiles_[key];
    const TileResult result = fetcher_.Get(TileKey{zoom_, x, y});
    if (result.status == TileStatus::Failed) {
        Problem(result.error);
    } else if (result.status == TileStatus::Ok) {
        std::string error;
        slot = DecodeElevationPng(result.bytes, &error);
        // Tiles whose side is not kTileSize are rejected, because the sample arithmetic assumes
        // kTileSize samples per tile.
        if (slot && slot->side != kTileSize) {
            slot.reset();
            error = Tr("標高タイルの大きさが256ピクセル四方ではありません。");
        }
        if (!slot) Problem(FillTileTemplate(fetcher_.Options().urlTemplate, TileKey{zoom_, x, y}) + ": " + error);
    }
    return slot ? &*slot : nullptr;
}

void ElevationTileSource::Lookup(const std::vector<GeoPosition>& positions, std::vector<double>& heights) {
    std::string error;
    // An unusable fetcher records its error and leaves every height as it is.
    if (!fetcher_.Valid(&error)) {
        Problem(error);
        return;
    }
    const long tiles = 1L << zoom_;
    // Most neighbouring samples fall in the tile of the sample before.
    long lastX = -1, lastY = -1;
    const ElevationTile* last = nullptr;
    auto sample = [&](long ix, long iy) -> double {
        if (iy < 0) return kNoHeight;
        const long side = kTileSize;
        // Floor division for negative columns. Example with side 256: ix = −1 gives tx = −1 and
        // column 255, and the wrap below makes tx = tiles − 1.
        long tx = ix >= 0 ? ix / side : -((-ix + side - 1) / side);
        const long ty = iy / side;
        if (ty >= tiles) return kNoHeight;
        const long column = ix - tx * side, row = iy - ty * side;
        tx = ((tx % tiles) + tiles) % tiles;  // the world wraps east-west
        // A remembered failed tile makes last null, so Tile is asked again, but it answers from
        // the map.
        if (tx != lastX || ty != lastY || !last) {
            last = Tile(static_cast<int>(tx), static_cast<int>(ty));
            lastX = tx;
            lastY = ty;
        }
        return last ? last->At(column, row) : kNoHeight;
    };
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (!std::isnan(heights[i])) continue;
        const double lat = positions[i].latitude, lon = positions[i].longitude;
        // Positions outside the Mercator range keep NaN, so the next source in a chain can try
        // them.
        if (!(lat >= -kMercatorMaxLatitude && lat <= kMercatorMaxLatitude && lon >= -180 && lon <= 180)) continue;
        const WorldPixel p = LatLonToWorldPixel(lat, lon, zoom_);
        // Pixel centres lie half a pixel in.
        heights[i] = Bilinear(p.x - 0.5, p.y - 0.5, sample);
    }
}

std::unique_ptr<ElevationChain> DefaultElevationTiles(const std::string& cacheFolder) {
    auto chain = std::make_unique<ElevationChain>();
    // 5 m comes first; the 10 m source only sees positions it left NaN.
    for (auto [url, zoom] : {std::pair{kElevationTiles5m, kElevationZoom5m}, std::pair{kElevationTiles10m, kElevationZoom10m}}) {
        TileFetchOptions options;
        options.urlTemplate = url;
        options.cacheFolder = cacheFolder;
        options.maxTileBytes = 1u << 20;
        chain->Add(std::make_unique<ElevationTileSource>(options, zoom));
    }
    return chain;
}

}  // namespace tb
