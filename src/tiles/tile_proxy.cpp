/*
 * Turns "tbtile:" addresses from the program's pages into a tile key plus either an https URL
 * template or the offline-map flag. It then fetches the tile through a TileFetcher made for that
 * one request, backed by the disk cache. ParseProxiedTile returns nullopt for any host outside
 * MapTileHosts and for any path part, coordinate or extension it does not accept, so only the
 * listed hosts can be asked.
 */
#include "tiles/tile_proxy.h"

#include <sstream>

namespace tb {
namespace {

// Only digits are accepted, at most nine of them, so the value stays below 10^9 and fits an int;
// empty text and signs fail.
bool Number(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Path parts are limited to letters, digits, '_', '-' and '.', and "." and ".." are refused, so no
// part can step out of the host's path.
bool SafePart(const std::string& text) {
    if (text.empty() || text == "." || text == "..") return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.'))
            return false;
    return true;
}

}  // namespace

const std::vector<std::string>& MapTileHosts() {
    static const std::vector<std::string> hosts{"tile.openstreetmap.org", "cyberjapandata.gsi.go.jp"};
    return hosts;
}

std::optional<ProxiedTile> ParseProxiedTile(const std::string& url) {
    const std::string prefix = std::string(kTileScheme) + ":";
    if (url.rfind(prefix, 0) != 0) return std::nullopt;
    std::string rest = url.substr(prefix.size());
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    std::vector<std::string> parts;
    std::stringstream stream(rest);
    for (std::string part; std::getline(stream, part, '/');) parts.push_back(part);
    // The address needs at least a host, z, x and y.
    if (parts.size() < 4) return std::nullopt;
    ProxiedTile tile;
    const std::string& host = parts.front();
    std::string last = parts.back();
    // The first dot splits "Y.EXT", so "5.tar.png" gives the extension "tar.png", which is
    // refused.
    const auto dot = last.find('.');
    if (host == kMbTilesHost) {
        if (parts.size() != 4 || dot != std::string::npos) return std::nullopt;
        tile.mbtiles = true;
    } else {
        bool known = false;
        for (const auto& h : MapTileHosts()) known = known || h == host;
        if (!known || dot == std::string::npos) return std::nullopt;
        tile.extension = last.substr(dot + 1);
        if (tile.extension != "png" && tile.extension != "jpg" && tile.extension != "jpeg" && tile.extension != "webp")
            return std::nullopt;
        last.erase(dot);
    }
    const std::size_t n = parts.size();
    if (!Number(parts[n - 3], tile.key.z) || !Number(parts[n - 2], tile.key.x) || !Number(last, tile.key.y))
        return std::nullopt;
    // Each coordinate must lie inside the 2^z grid, so zoom 3 allows x and y from 0 to 7. The zoom
    // limit also keeps 1 << z inside an int.
    if (tile.key.z > kMaxTileZoom || tile.key.x >= (1 << tile.key.z) || tile.key.y >= (1 << tile.key.z))
        return std::nullopt;
    if (!tile.mbtiles) {
        tile.urlTemplate = "https://" + host;
        // The path is made of the parts between the host and z. For "tbtile:HOST/a/b/3/1/2.png", n
        // is 6 and i visits 1 and 2.
        for (std::size_t i = 1; i + 3 < n; ++i) {
            if (!SafePart(parts[i])) return std::nullopt;
            tile.urlTemplate += "/" + parts[i];
        }
        tile.urlTemplate += "/{z}/{x}/{y}." + tile.extension;
    }
    return tile;
}

TileResult FetchProxiedTile(const ProxiedTile& tile, const std::string& cacheFolder) {
    TileFetchOptions options;
    options.urlTemplate = tile.urlTemplate;
    options.cacheFolder = cacheFolder;
    options.defaultLifetimeSeconds = kMapTileLifetimeSeconds;
    // A fetcher is made for each tile, so its run of failures never carries over to the next
    // request.
    options.failuresBeforeOffline = 1;
    TileFetcher fetcher(options);
    return fetcher.Get(tile.key);
}

}  // namespace tb
