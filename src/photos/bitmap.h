// A 24-bit bitmap: rows from top to bottom, three bytes per pixel in the order
// red, green, blue, no row padding (the desktop shows it as an RGB888 image).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tb {

struct TBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    TBitmap() = default;
    TBitmap(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {}

    bool Empty() const { return width <= 0 || height <= 0; }
    std::size_t Stride() const { return static_cast<std::size_t>(width) * 3; }
    std::uint8_t* Row(int y) { return pixels.data() + Stride() * y; }
    const std::uint8_t* Row(int y) const { return pixels.data() + Stride() * y; }
    friend bool operator==(const TBitmap&, const TBitmap&) = default;
};

}  // namespace tb
