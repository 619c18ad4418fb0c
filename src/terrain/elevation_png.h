// Elevation PNG tiles as the Japanese national map service publishes them:
// each pixel's RGB is x = 2^16·R + 2^8·G + B; x < 2^23 is x·0.01 m, x = 2^23
// no data, x > 2^23 is (x − 2^24)·0.01 m.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

inline constexpr int kMaxElevationTileSide = 1024;

struct ElevationTile {
    int side = 0;                // pixels per side (256 for the service's tiles)
    std::vector<float> heights;  // rows from the north; NaN: no data
    double At(long column, long row) const {
        if (column < 0 || row < 0 || column >= side || row >= side) return std::numeric_limits<double>::quiet_NaN();
        return heights[static_cast<std::size_t>(row) * static_cast<std::size_t>(side) + static_cast<std::size_t>(column)];
    }
};

// The height of one pixel's colour (NaN for no data).
double ElevationFromRgb(unsigned r, unsigned g, unsigned b);
// Decodes a tile; nullopt (error set, Japanese) for anything but a square PNG
// of at most kMaxElevationTileSide pixels a side.
std::optional<ElevationTile> DecodeElevationPng(std::string_view bytes, std::string* error = nullptr);
// Encodes heights (NaN: no data) as such a tile, for tests and caches.
std::string EncodeElevationPng(const ElevationTile& tile);

}  // namespace tb
