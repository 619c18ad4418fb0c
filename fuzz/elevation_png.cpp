// Elevation PNG tiles as a tile service or the disk cache hands them over.
#include <string_view>

#include "terrain/elevation_png.h"

using namespace tb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto tile = DecodeElevationPng(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (tile) {
        volatile double sum = 0;
        for (long i = -1; i <= tile->side; ++i) sum = sum + tile->At(i, tile->side - 1 - i);
    }
    return 0;
}
