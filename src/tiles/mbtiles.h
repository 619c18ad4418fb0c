// MBTiles files (SQLite), the common offline map format: a metadata table of
// names and values and a tiles table whose rows count from the south (TMS).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tiles/tile_fetch.h"
#include "tiles/tile_math.h"

struct sqlite3;

namespace tb {

class UserInterface;

// Tiles larger than this are taken as damage rather than map.
inline constexpr std::size_t kMaxMbTileBytes = 8u << 20;
// A prefetch never asks a tile service for more than this many tiles.
inline constexpr std::size_t kMaxPrefetchTiles = 10000;

class MbTilesReader {
  public:
    MbTilesReader() = default;
    ~MbTilesReader();
    MbTilesReader(const MbTilesReader&) = delete;
    MbTilesReader& operator=(const MbTilesReader&) = delete;

    // False (error set, Japanese) when it is no readable MBTiles file.
    bool Open(const std::string& path, std::string* error = nullptr);
    const std::map<std::string, std::string>& Metadata() const { return metadata_; }
    // The tile in XYZ numbering; nullopt when absent or unreadable.
    std::optional<std::string> Get(const TileKey& tile) const;
    // Every tile key the file holds (at most `limit`).
    std::vector<TileKey> Keys(std::size_t limit = 100000) const;

  private:
    sqlite3* db_ = nullptr;
    std::map<std::string, std::string> metadata_;
};

// The tiles covering a box of latitudes and longitudes at each zoom from
// minZoom to maxZoom, widened by `margin` tiles each side.
std::vector<TileKey> TilesCovering(double south, double west, double north, double east, int minZoom, int maxZoom,
                                   int margin);

struct PrefetchResult {
    std::size_t stored = 0;   // tiles written to the file
    std::size_t missing = 0;  // tiles the service does not have
    std::size_t failed = 0;
    bool written = false;     // the file was written
};

// Fetches the tiles (through the fetcher's disk cache) and writes them into a
// new MBTiles file at path, atomically. Refuses more than kMaxPrefetchTiles.
// Failures are reported through ui; the tiles that came are kept.
PrefetchResult PrefetchToMbTiles(TileFetcher& fetcher, const std::vector<TileKey>& tiles, const std::string& path,
                                 const std::map<std::string, std::string>& metadata, UserInterface& ui);

}  // namespace tb
