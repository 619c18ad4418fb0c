/*
 * Converts latitude and longitude to Web Mercator world pixels, finds the tile that holds a
 * position, and fills a tile URL template. TileAt builds on LatLonToWorldPixel.
 */
#include "tiles/tile_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tb {

WorldPixel LatLonToWorldPixel(double latitude, double longitude, int zoom) {
    // The world is 256·2^zoom pixels wide, and ldexp scales by that power of two exactly, so zoom
    // 3 gives 2048.
    const double size = std::ldexp(double(kTileSize), zoom);
    const double lat = std::clamp(latitude, -kMercatorMaxLatitude, kMercatorMaxLatitude) * std::numbers::pi / 180.0;
    const double lon = std::clamp(longitude, -180.0, 180.0);
    WorldPixel p;
    p.x = (lon + 180.0) / 360.0 * size;
    // The formula is y = (1 − ln(tan φ + sec φ)/π)/2 · size: the equator lands on size/2 and the
    // clamped northern limit lands near 0.
    p.y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * size;
    return p;
}

TileKey TileAt(double latitude, double longitude, int zoom) {
    const WorldPixel p = LatLonToWorldPixel(latitude, longitude, zoom);
    // Longitude 180 gives x = size, and the southern limit gives y near size; the clamp keeps both
    // in the last tile instead of one past it.
    const int last = (1 << zoom) - 1;
    TileKey key;
    key.z = zoom;
    key.x = std::clamp(static_cast<int>(std::floor(p.x / kTileSize)), 0, last);
    key.y = std::clamp(static_cast<int>(std::floor(p.y / kTileSize)), 0, last);
    return key;
}

std::string FillTileTemplate(const std::string& urlTemplate, const TileKey& tile) {
    std::string out;
    out.reserve(urlTemplate.size() + 16);
    for (std::size_t i = 0; i < urlTemplate.size(); ++i) {
        // Near the end of the template, compare counts only the remaining characters, so a
        // trailing "{z" is copied unchanged. i += 2 together with the loop's ++i steps over the
        // whole placeholder.
        if (urlTemplate.compare(i, 3, "{z}") == 0) {
            out += std::to_string(tile.z);
            i += 2;
        } else if (urlTemplate.compare(i, 3, "{x}") == 0) {
            out += std::to_string(tile.x);
            i += 2;
        } else if (urlTemplate.compare(i, 3, "{y}") == 0) {
            out += std::to_string(tile.y);
            i += 2;
        } else {
            out += urlTemplate[i];
        }
    }
    return out;
}

}  // namespace tb
