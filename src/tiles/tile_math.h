// Web map tiles: the XYZ scheme of the map services (Web Mercator, 256-pixel
// tiles, y counted from the north).
#pragma once

#include <cstdint>
#include <string>

namespace tb {

inline constexpr int kTileSize = 256;
inline constexpr int kMaxTileZoom = 22;
// Web Mercator ends here: beyond it the projection runs off to infinity.
inline constexpr double kMercatorMaxLatitude = 85.0511287798066;

// Position in pixels of the whole world at a zoom (2^zoom × 256 pixels wide).
struct WorldPixel {
    double x = 0.0, y = 0.0;
};
WorldPixel LatLonToWorldPixel(double latitude, double longitude, int zoom);

struct TileKey {
    int z = 0, x = 0, y = 0;
    friend bool operator==(const TileKey&, const TileKey&) = default;
    friend auto operator<=>(const TileKey&, const TileKey&) = default;
};

// The tile holding a position (clamped into the world).
TileKey TileAt(double latitude, double longitude, int zoom);

// A URL template with {z}, {x} and {y} filled in.
std::string FillTileTemplate(const std::string& urlTemplate, const TileKey& tile);

}  // namespace tb
