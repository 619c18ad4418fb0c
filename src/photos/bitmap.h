// Row access to the 24-bit bitmaps of the photo code (blue, green, red bytes,
// rows top to bottom, no padding).
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/bitmap.h"

namespace tb {

inline std::size_t RowBytes(const Bitmap24& b) {
    return static_cast<std::size_t>(b.Width) * 3;
}
inline std::uint8_t* PixelRow(Bitmap24& b, int y) {
    return b.Pixels.data() + RowBytes(b) * y;
}
inline const std::uint8_t* PixelRow(const Bitmap24& b, int y) {
    return b.Pixels.data() + RowBytes(b) * y;
}

}  // namespace tb
