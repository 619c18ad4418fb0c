// A plain 24-bit bitmap: the waypoint thumbnail and the photo code's images.
#pragma once

#include <cstdint>
#include <vector>

namespace tb {

struct Bitmap24 {
    int Width = 0;
    int Height = 0;
    // Rows top to bottom, each Width pixels of blue, green, red bytes, no padding.
    std::vector<std::uint8_t> Pixels;

    Bitmap24() = default;
    Bitmap24(int width, int height)
        : Width(width), Height(height), Pixels(static_cast<std::size_t>(width) * height * 3, 0) {}
    bool Empty() const { return Width <= 0 || Height <= 0; }
    friend bool operator==(const Bitmap24&, const Bitmap24&) = default;
};

}  // namespace tb
