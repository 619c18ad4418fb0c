// SRTM height tiles: the name, the size check, and heights looked up in a
// tile whose samples are the input repeated (the real sizes are megabytes).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "terrain/hgt.h"

using namespace tb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFolderCleanup cleanup;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    int south = 0, west = 0;
    (void)ParseHgtName(bytes.substr(0, 16), south, west);
    (void)ParseHgt(bytes, 35, 138);
    if (size < 18) return 0;
    // Two raw doubles (NaN, infinities and all) and points on the tile's edges.
    double lat = 0, lon = 0;
    std::memcpy(&lat, data, 8);
    std::memcpy(&lon, data + 8, 8);
    const double fraction = data[16] / 255.0;
    const std::vector<GeoPosition> positions{{lat, lon},          {35 + fraction, 138 + fraction},
                                             {36.0, 138 + fraction}, {35 + fraction, 139.0},
                                             {35.0, 138.0},        {36.0, 139.0}};
    // A 3" tile (the 1" size differs only in the arithmetic of the step).
    std::string tile(1201u * 1201u * 2u, '\0');
    const std::string_view pattern = bytes.substr(17);
    for (std::size_t i = 0; i < tile.size(); i += pattern.size()) {
        const std::size_t n = std::min(pattern.size(), tile.size() - i);
        tile.replace(i, n, pattern.substr(0, n));
    }
    if (data[16] & 1) {
        // Through the folder lookup, as the program reads them.
        const std::string path = fuzz::WriteInput(reinterpret_cast<const std::uint8_t*>(tile.data()), tile.size(), ".hgt");
        const std::string folder = fuzz::InputFolder().string();
        std::rename(path.c_str(), (folder + "/N35E138.hgt").c_str());
        HgtSource source(folder);
        std::vector<double> heights(positions.size(), kNoHeight);
        source.Lookup(positions, heights);
    } else if (auto parsed = ParseHgt(tile, 35, 138)) {
        for (const auto& p : positions) (void)parsed->HeightAt(p.latitude, p.longitude);
    }
    return 0;
}
