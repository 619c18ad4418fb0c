/*
 * Converts between elevation PNG tiles and ElevationTile height grids with libpng, working on
 * in-memory buffers. Decoding checks the signature and routes libpng errors through a longjmp back
 * to a setjmp. It limits the image size and normalises every colour type to 8-bit RGBA. It then
 * turns each pixel with nonzero alpha into metres with ElevationFromRgb; transparent pixels stay
 * NaN. Encoding reverses this: heights go to centimetres, negatives are offset by 2^24 and NaN
 * becomes the no-data code, written as 8-bit RGB rows.
 */
#include "terrain/elevation_png.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include "platform/i18n.h"

namespace tb {
namespace {

// The memory input libpng pulls from; at counts the bytes already handed out and never exceeds
// size.
struct Reader {
    const unsigned char* data;
    std::size_t size;
    std::size_t at = 0;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // A read past the end calls png_error, which reaches Fail and jumps back to the setjmp in
    // DecodeElevationPng.
    if (n > r->size - r->at) png_error(png, "truncated");
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
}

// Warnings are dropped.
void Quiet(png_structp, png_const_charp) {}

// libpng requires its error handler not to return, so it jumps to the setjmp of the decode or
// encode in progress.
void Fail(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }

void WriteBytes(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

void NoFlush(png_structp) {}

}  // namespace

double ElevationFromRgb(unsigned r, unsigned g, unsigned b) {
    const long x = (long(r) << 16) | (long(g) << 8) | long(b);
    // Example: r=128, g=0, b=0 gives x = 2^23, the no-data code.
    if (x == (1L << 23)) return std::numeric_limits<double>::quiet_NaN();
    // Example: r=0, g=1, b=0 gives 256, which is 2.56 m. r=255, g=255, b=156 gives 16777116 = 2^24
    // − 100, which is −1.00 m.
    return (x < (1L << 23) ? x : x - (1L << 24)) * 0.01;
}

std::optional<ElevationTile> DecodeElevationPng(std::string_view bytes, std::string* error) {
    auto fail = [error](const char* text) {
        if (error) *error = text;
        return std::nullopt;
    };
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
        return fail(Tr("標高タイルがPNG画像ではありません。"));
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
    if (!png) return fail(Tr("標高タイルを読むメモリが足りません。"));
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail(Tr("標高タイルを読むメモリが足りません。"));
    }
    Reader reader{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
    // Everything the longjmp may skip lives outside this frame's registers.
    ElevationTile tile;
    std::vector<unsigned char> pixels;
    std::vector<png_bytep> rows;
    // volatile so that the text assigned before png_read_image is the one seen after a longjmp.
    const char* volatile problem = Tr("標高タイルのPNG画像が壊れています。");
    // Nonzero only when Fail jumps back here: the read structs are freed and the current problem
    // text is reported.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail(problem);
    }
    png_set_read_fn(png, &reader, ReadBytes);
    // Headers larger than the limit fail inside png_read_info through the longjmp, before any
    // pixel memory is allocated. Ancillary chunk memory is capped at 1 MiB.
    png_set_user_limits(png, kMaxElevationTileSide, kMaxElevationTileSide);
    png_set_chunk_malloc_max(png, 1u << 20);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (width != height || width == 0 || width > kMaxElevationTileSide) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail(Tr("標高タイルの画像の大きさが正しくありません。"));
    }
    const int colorType = png_get_color_type(png, info);
    // The transformations below make every accepted image 4 bytes per pixel: 16-bit becomes 8-bit,
    // palette and grey become RGB, and an alpha of 0xff is added where none exists.
    if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    // A transparent pixel has no data: keep the alpha to tell.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Checked after png_read_update_info, so any layout the transformations did not bring to RGBA8
    // is rejected rather than overrun the buffer.
    if (png_get_rowbytes(png, info) != width * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail(Tr("標高タイルの画像の形式に対応していません。"));
    }
    tile.side = static_cast<int>(width);
    // Prefilled with NaN so that skipped transparent pixels read as no data.
    tile.heights.assign(static_cast<std::size_t>(width) * height, std::numeric_limits<float>::quiet_NaN());
    pixels.resize(static_cast<std::size_t>(width) * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + static_cast<std::size_t>(y) * width * 4;
    // From here on, a libpng failure means the image data is cut off or damaged.
    problem = Tr("標高タイルのPNG画像が途中で切れているか壊れています。");
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    for (std::size_t i = 0; i < tile.heights.size(); ++i) {
        const unsigned char* p = &pixels[i * 4];
        if (p[3] == 0) continue;
        tile.heights[i] = static_cast<float>(ElevationFromRgb(p[0], p[1], p[2]));
    }
    return tile;
}

// Returns an empty string if libpng cannot be set up or fails while writing.
std::string EncodeElevationPng(const ElevationTile& tile) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> row(static_cast<std::size_t>(tile.side) * 3);
    // The row buffer is allocated before setjmp, so a jump leaves nothing else to free.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, WriteBytes, NoFlush);
    png_set_IHDR(png, info, tile.side, tile.side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < tile.side; ++y) {
        for (int x = 0; x < tile.side; ++x) {
            const double h = tile.At(x, y);
            // Heights round to the nearest centimetre. Example: h = −1.0 gives v = −100, then
            // 16777116, and is written as bytes 255, 255, 156. NaN gives 2^23, written as 128, 0,
            // 0.
            long v = std::isnan(h) ? (1L << 23) : std::lround(h * 100.0);
            if (v < 0) v += 1L << 24;
            unsigned char* p = &row[static_cast<std::size_t>(x) * 3];
            p[0] = static_cast<unsigned char>((v >> 16) & 0xff);
            p[1] = static_cast<unsigned char>((v >> 8) & 0xff);
            p[2] = static_cast<unsigned char>(v & 0xff);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace tb
