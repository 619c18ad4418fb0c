// SRTM height tiles (.hgt): one degree square, named by its south-west corner
// ("N35E138.hgt"), 1201 × 1201 (3") or 3601 × 3601 (1") big-endian 16-bit
// heights in metres, rows from the north, -32768 for no data. The edge rows
// and columns repeat the neighbours' edges.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terrain/elevation_source.h"

namespace tb {

struct HgtTile {
    int south = 0, west = 0;  // the corner the name gives
    int size = 0;             // samples per side
    std::vector<std::int16_t> samples;  // host order, rows from the north

    // NaN outside the tile or for no data.
    double At(long column, long row) const;
    // Interpolated height, NaN where the tile has none.
    double HeightAt(double latitude, double longitude) const;
};

// The tile's corner from a file name like "N35E138.hgt" (any case, any folder).
bool ParseHgtName(std::string_view fileName, int& south, int& west);
// The name of the tile holding a corner: "N35E138.hgt".
std::string HgtName(int south, int west);
// Reads the bytes of a tile; nullopt (error set, Japanese) when their size is
// neither a 1" nor a 3" tile.
std::optional<HgtTile> ParseHgt(std::string_view bytes, int south, int west, std::string* error = nullptr);

// Tiles found by name in a folder (or one tile file), read when first needed.
class HgtSource : public ElevationSource {
  public:
    // path: a folder of .hgt files, or one .hgt file.
    explicit HgtSource(std::string path);
    void Lookup(const std::vector<GeoPosition>& positions, std::vector<double>& heights) override;

  private:
    const HgtTile* Tile(int south, int west);

    std::string folder_;
    std::string singleFile_;
    std::map<std::pair<int, int>, std::optional<HgtTile>> tiles_;
};

}  // namespace tb
