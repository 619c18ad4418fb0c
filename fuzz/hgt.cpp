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
    // A whole tile is megabytes: one parsed tile is kept, and the input's
    // bytes become the samples around the points looked up.
    static HgtTile* tile = new HgtTile(*ParseHgt(std::string(1201u * 1201u * 2u, '\0'), 35, 138));
    const std::string_view pattern = bytes.substr(17);
    std::size_t at = 0;
    for (const auto& p : positions) {
        const double x = (p.longitude - 138) * 1200, y = (36 - p.latitude) * 1200;
        if (!(x >= -1 && y >= -1 && x <= 1201 && y <= 1201)) continue;
        for (long r = static_cast<long>(y) - 1; r <= static_cast<long>(y) + 2; ++r)
            for (long c = static_cast<long>(x) - 1; c <= static_cast<long>(x) + 2; ++c) {
                if (r < 0 || c < 0 || r >= 1201 || c >= 1201 || at + 1 >= pattern.size()) continue;
                tile->samples[static_cast<std::size_t>(r) * 1201 + c] = static_cast<std::int16_t>(
                    (static_cast<unsigned char>(pattern[at]) << 8) | static_cast<unsigned char>(pattern[at + 1]));
                at = (at + 2) % pattern.size();
            }
        (void)tile->HeightAt(p.latitude, p.longitude);
    }
    // Now and then the whole way: a file in a folder, found by its name.
    if (data[16] == 0x5a) {
        // The pattern repeated by doubling: a byte at a time is minutes under the sanitizers.
        std::string file(pattern);
        while (file.size() < 1201u * 1201u * 2u) file += file;
        file.resize(1201u * 1201u * 2u);
        const std::string path = fuzz::WriteInput(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), ".hgt");
        const std::string folder = fuzz::InputFolder().string();
        std::rename(path.c_str(), (folder + "/N35E138.hgt").c_str());
        HgtSource source(folder);
        std::vector<double> heights(positions.size(), kNoHeight);
        source.Lookup(positions, heights);
    }
    return 0;
}
