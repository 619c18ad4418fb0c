/*
 * Reads SRTM .hgt height tiles and answers height lookups from them. ParseHgtName and HgtName
 * convert between a tile's south-west corner and its file name, ParseHgt turns the raw big-endian
 * bytes into an HgtTile, and HgtTile::HeightAt interpolates between its samples. HgtSource serves
 * lookups from a folder of tiles or from one tile file. Lookup walks the positions and asks Tile
 * for the one-degree square holding each; Tile finds, reads and caches that file on first use, and
 * caches failures too, so each square is searched only once.
 */
#include "terrain/hgt.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "platform/i18n.h"

namespace tb {

// Samples run row by row from the north, so the index is row × size + column: column 5, row 2 of a
// 1201 tile is sample 2407. Indices outside the grid give NaN instead of reading past the vector.
double HgtTile::At(long column, long row) const {
    if (column < 0 || row < 0 || column >= size || row >= size) return kNoHeight;
    const std::int16_t v = samples[static_cast<std::size_t>(row) * static_cast<std::size_t>(size) +
                                   static_cast<std::size_t>(column)];
    // -32768 is the no-data mark; it becomes NaN so callers can test with isnan.
    return v == -32768 ? kNoHeight : double(v);
}

double HgtTile::HeightAt(double latitude, double longitude) const {
    // A tile spans one degree in size − 1 steps. Example: size 1201, west 138, longitude 138.5
    // gives x = 0.5 × 1200 = 600; south 35, latitude 35.25 gives y = (36 − 35.25) × 1200 = 900,
    // counted down from the north edge.
    const double step = size - 1;
    const double x = (longitude - west) * step;
    const double y = (south + 1 - latitude) * step;
    // The test is negated so that NaN coordinates fail it as well.
    if (!(x >= 0 && y >= 0 && x <= step && y <= step)) return kNoHeight;
    return Bilinear(x, y, [this](long c, long r) { return At(c, r); });
}

bool ParseHgtName(std::string_view fileName, int& south, int& west) {
    const auto slash = fileName.find_last_of('/');
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    if (fileName.size() != 11) return false;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    auto digits = [&](std::size_t at, std::size_t n, int& value) {
        value = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (fileName[i] < '0' || fileName[i] > '9') return false;
            value = value * 10 + (fileName[i] - '0');
        }
        return true;
    };
    const char ns = upper(fileName[0]), ew = upper(fileName[3]);
    int lat = 0, lon = 0;
    if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W') || !digits(1, 2, lat) || !digits(4, 3, lon))
        return false;
    std::string ext;
    for (char c : fileName.substr(7)) ext += upper(c);
    // N90 passes this check but is refused by the corner range below, while S90 gives south −90
    // and is kept; likewise W180 is kept and E180 refused.
    if (ext != ".HGT" || lat > 90 || lon > 180) return false;
    south = ns == 'N' ? lat : -lat;
    west = ew == 'E' ? lon : -lon;
    return south >= -90 && south < 90 && west >= -180 && west < 180;
}

// Example: south −1, west −1 gives S01W001.hgt, always with a lower-case extension.
std::string HgtName(int south, int west) {
    char name[32];
    std::snprintf(name, sizeof name, "%c%02d%c%03d.hgt", south >= 0 ? 'N' : 'S', std::abs(south),
                  west >= 0 ? 'E' : 'W', std::abs(west));
    return name;
}

std::optional<HgtTile> ParseHgt(std::string_view bytes, int south, int west, std::string* error) {
    HgtTile tile;
    tile.south = south;
    tile.west = west;
    // Only 3601 × 3601 × 2 = 25934402 bytes or 1201 × 1201 × 2 = 2884802 bytes are accepted, so an
    // empty or truncated read is refused here.
    if (bytes.size() == 3601u * 3601u * 2u)
        tile.size = 3601;
    else if (bytes.size() == 1201u * 1201u * 2u)
        tile.size = 1201;
    else {
        if (error) *error = Tr("SRTMの標高ファイルの大きさが1秒・3秒どちらのタイルとも合いません。");
        return std::nullopt;
    }
    const std::size_t n = static_cast<std::size_t>(tile.size) * static_cast<std::size_t>(tile.size);
    tile.samples.resize(n);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < n; ++i)
        tile.samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>((p[2 * i] << 8) | p[2 * i + 1]));
    return tile;
}

HgtSource::HgtSource(std::string path) {
    std::error_code ec;
    // If the status check fails, ec is set and the path is taken as a single file.
    if (std::filesystem::is_directory(path, ec))
        folder_ = std::move(path);
    else
        singleFile_ = std::move(path);
}

const HgtTile* HgtSource::Tile(int south, int west) {
    const auto key = std::make_pair(south, west);
    auto found = tiles_.find(key);
    if (found != tiles_.end()) return found->second ? &*found->second : nullptr;
    // The entry is created before the search so that a failure leaves it empty and cached;
    // std::map keeps this reference valid as other entries are added.
    std::optional<HgtTile>& slot = tiles_[key];
    std::string path;
    if (!singleFile_.empty()) {
        int s = 0, w = 0;
        if (ParseHgtName(singleFile_, s, w) && s == south && w == west) path = singleFile_;
    } else {
        // Tiles are named upper case as published, sometimes lower case after copying.
        const std::string name = HgtName(south, west);
        std::string upperName = name;
        for (char& c : upperName)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        for (const std::string& candidate : {name, upperName, upperName.substr(0, 7) + ".hgt"}) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(folder_ + "/" + candidate, ec)) {
                path = folder_ + "/" + candidate;
                break;
            }
        }
    }
    if (path.empty()) return nullptr;
    // An unreadable file yields no bytes, which ParseHgt rejects by size, so the path is still
    // reported.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    slot = ParseHgt(bytes.str(), south, west, &error);
    if (!slot) Problem(path + ": " + error);
    return slot ? &*slot : nullptr;
}

void HgtSource::Lookup(const std::vector<GeoPosition>& positions, std::vector<double>& heights) {
    const HgtTile* last = nullptr;
    // 1000 is no valid corner, so the first position always loads its tile.
    int lastSouth = 1000, lastWest = 1000;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // Heights already set, for example by an earlier source, are kept; heights must be at
        // least as long as positions.
        if (!std::isnan(heights[i])) continue;
        const double lat = positions[i].latitude, lon = positions[i].longitude;
        if (!(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180)) continue;
        const int south = static_cast<int>(std::floor(lat)), west = static_cast<int>(std::floor(lon));
        if (south != lastSouth || west != lastWest) {
            last = Tile(south, west);
            lastSouth = south;
            lastWest = west;
        }
        double h = last ? last->HeightAt(lat, lon) : kNoHeight;
        // On the north or east edge the neighbour tile may hold it instead.
        if (std::isnan(h) && lat == std::floor(lat) && south > -90) {
            if (const HgtTile* t = Tile(south - 1, west)) h = t->HeightAt(lat, lon);
        }
        heights[i] = h;
    }
}

}  // namespace tb
