/*
 * Image work for the photo code. JPEG decoding and encoding use libjpeg-turbo with one handle per
 * thread, and PNG encoding uses libpng into memory. Pixel sizes are read from file headers without
 * decoding. Bitmaps are resized with separable weights, and pixels are remapped for rotations and
 * Exif orientations. Bitmaps are 24-bit BGR, reached row by row through PixelRow; encoded bytes
 * reach disk through WriteFileAtomically.
 */
#include "photos/image.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "photos/file_io.h"
#include "platform/file_names.h"
#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {

namespace {

// Owns one tjhandle and destroys it when the handle goes away or is renewed. Renew always makes a
// decompressor.
class TurboHandle {
  public:
    explicit TurboHandle(tjhandle h) : h_(h) {}
    ~TurboHandle() {
        if (h_) tjDestroy(h_);
    }
    void Renew() {
        if (h_) tjDestroy(h_);
        h_ = tjInitDecompress();
    }
    TurboHandle(const TurboHandle&) = delete;
    TurboHandle& operator=(const TurboHandle&) = delete;
    tjhandle get() const { return h_; }

  private:
    tjhandle h_;
};

TurboHandle& DecompressorHandle() {
    // thread_local gives each thread its own handle, created on first use in that thread, so
    // decodes on different threads never share one.
    thread_local TurboHandle handle(tjInitDecompress());
    return handle;
}

tjhandle Decompressor() {
    return DecompressorHandle().get();
}

tjhandle Compressor() {
    thread_local TurboHandle handle(tjInitCompress());
    return handle.get();
}

// For each target pixel along one axis: the first source pixel and the
// weights of the source pixels it takes (summing to 1).
struct AxisWeights {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;  // count[j] weights per target pixel, concatenated
    std::vector<std::size_t> offset;
};

// Shrinking example: source 5, target 2 gives scale 2.5. Pixel 0 covers 0..2.5, with weights 0.4,
// 0.4 and 0.2 on pixels 0-2. Pixel 1 covers 2.5..5, with weights 0.2, 0.4 and 0.4 on pixels 2-4.
AxisWeights MakeWeights(int source, int target) {
    AxisWeights w;
    w.first.resize(target);
    w.count.resize(target);
    w.offset.resize(target);
    const double scale = static_cast<double>(source) / target;
    for (int j = 0; j < target; ++j) {
        w.offset[j] = w.weights.size();
        if (target <= source) {
            // Area average: the source interval the target pixel covers.
            const double from = j * scale;
            const double to = (j + 1) * scale;
            const int first = static_cast<int>(std::floor(from));
            const int last = std::min(source - 1, static_cast<int>(std::ceil(to)) - 1);
            w.first[j] = first;
            w.count[j] = last - first + 1;
            for (int k = first; k <= last; ++k) {
                const double cover = std::min(to, k + 1.0) - std::max(from, static_cast<double>(k));
                w.weights.push_back(static_cast<float>(std::max(0.0, cover) / scale));
            }
        } else {
            // Growing: linear interpolation between the two nearest centres.
            double x = (j + 0.5) * scale - 0.5;
            x = std::clamp(x, 0.0, static_cast<double>(source - 1));
            const int first = std::min(static_cast<int>(x), std::max(0, source - 2));
            const double frac = x - first;
            w.first[j] = first;
            if (source == 1) {
                w.count[j] = 1;
                w.weights.push_back(1.0f);
            } else {
                w.count[j] = 2;
                w.weights.push_back(static_cast<float>(1.0 - frac));
                w.weights.push_back(static_cast<float>(frac));
            }
        }
    }
    return w;
}

// libpng's write callback. It appends to the vector passed as the io pointer; flushing has nothing
// to do in memory.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void PngFlush(png_structp) {}

}  // namespace

bool IsJpegFile(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext != ".jpg" && ext != ".jpeg" && ext != ".jpe") return false;
    // startBytes 2 makes InputFile read only the two marker bytes.
    InputFile in(path, false, 2);
    std::uint8_t magic[2];
    return in.IsOpen() && in.Read(0, magic, 2) && magic[0] == 0xFF && magic[1] == 0xD8;
}

std::optional<Bitmap24> DecodeJpeg(const std::uint8_t* data, std::size_t size, int reduction, bool strict) {
    tjhandle h = Decompressor();
    // The size goes to turbojpeg as unsigned long, so it must fit in 32 bits.
    if (!h || size == 0 || size > 0xFFFFFFFFu) return std::nullopt;
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    std::optional<Bitmap24> bitmap;
    if (tjDecompressHeader3(h, data, static_cast<unsigned long>(size), &width, &height, &subsamp,
                            &colorspace) == 0) {
        // The pixel limit is checked against the header before any bitmap is allocated.
        if (static_cast<long long>(width) * height > kMaxDecodePixels) return std::nullopt;
        const int w = ReducedSide(width, reduction);
        const int h2 = ReducedSide(height, reduction);
        if (w <= 0 || h2 <= 0) return std::nullopt;
        bitmap.emplace(w, h2);
        // Strict mode stops on warnings. Otherwise a decode that ended with only a warning still
        // returns its bitmap.
        if (tjDecompress2(h, data, static_cast<unsigned long>(size), bitmap->Pixels.data(), w, 0, h2,
                          TJPF_BGR, strict ? TJFLAG_STOPONWARNING : 0) == 0 ||
            (!strict && tjGetErrorCode(h) == TJERR_WARNING))
            return bitmap;
    }
    // A damaged image can leave the handle failing the next, sound one.
    DecompressorHandle().Renew();
    return std::nullopt;
}

std::optional<Bitmap24> DecodeJpegFile(const std::string& path, int reduction) {
    InputFile in(path, true);
    if (!in.IsOpen()) return std::nullopt;
    return DecodeJpeg(in.Bytes().data(), in.Bytes().size(), reduction);
}

// Reads only the header, and renews the handle after a header failure, as DecodeJpeg does.
bool JpegDataSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    tjhandle h = Decompressor();
    int subsamp = 0, colorspace = 0;
    if (!h || size == 0 || size > 0xFFFFFFFFu) return false;
    if (tjDecompressHeader3(h, data, static_cast<unsigned long>(size), &width, &height, &subsamp,
                            &colorspace) != 0) {
        DecompressorHandle().Renew();
        return false;
    }
    return width > 0 && height > 0;
}

int ReducedSide(int side, int reduction) {
    // The reduction is clamped to 0..3, giving scale 1/1, 1/2, 1/4 or 1/8. TJSCALED rounds up:
    // side 1001 at reduction 1 gives 501.
    const tjscalingfactor factor{1, 1 << std::clamp(reduction, 0, 3)};
    return TJSCALED(side, factor);
}

// Walks the markers after the start marker, reading only header bytes, which usually come from
// InputFile's cached head.
bool JpegFrameSize(const std::string& path, int& width, int& height) {
    InputFile in(path, false);
    if (!in.IsOpen()) return false;
    std::uint64_t pos = 2;
    std::uint8_t b[9];
    if (!in.Read(0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return false;
    // A bounded walk: a file of tiny segments or endless fill bytes ends it.
    for (int steps = 0; steps < 10000; ++steps) {
        if (!in.Read(pos, b, 2) || b[0] != 0xFF) return false;
        const std::uint8_t marker = b[1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // image data before any frame
        if (!in.Read(pos + 2, b, 2)) return false;
        // The length counts its own two bytes, so the next marker lies at pos + 2 + length.
        // Example: a segment of length 4096 at pos 2 puts the next one at 4100.
        const unsigned length = unsigned(b[0]) << 8 | b[1];
        if (length < 2) return false;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8 || !in.Read(pos + 4, b, 5)) return false;
            // The frame header is precision (b[0]), height (b[1..2]), then width (b[3..4]), all
            // big-endian.
            height = b[1] << 8 | b[2];
            width = b[3] << 8 | b[4];
            return width > 0 && height > 0;
        }
        pos += 2 + length;
    }
    return false;
}

// The long side gets longSide, and the other side is scaled and rounded. A square goes to the else
// branch. Example: 4000x3000 at 640 gives 640x480. Both sides are at least 1.
void ScaledSize(int width, int height, int longSide, int& targetWidth, int& targetHeight) {
    if (width < height) {
        targetHeight = longSide;
        targetWidth = static_cast<int>(std::nearbyint(static_cast<double>(longSide) * width / height));
    } else {
        targetWidth = longSide;
        targetHeight = static_cast<int>(std::nearbyint(static_cast<double>(longSide) * height / width));
    }
    targetWidth = std::max(targetWidth, 1);
    targetHeight = std::max(targetHeight, 1);
}

std::optional<Bitmap24> ResizeBitmap(const Bitmap24& source, int width, int height) {
    if (source.Empty() || width <= 0 || height <= 0) return std::nullopt;
    // The same size returns a copy with no resampling.
    if (source.Width == width && source.Height == height) return source;
    const AxisWeights wx = MakeWeights(source.Width, width);
    const AxisWeights wy = MakeWeights(source.Height, height);

    // Horizontal pass into floats, then the vertical pass.
    std::vector<float> mid(static_cast<std::size_t>(width) * 3 * source.Height);
    for (int y = 0; y < source.Height; ++y) {
        const std::uint8_t* row = PixelRow(source, y);
        float* out = mid.data() + static_cast<std::size_t>(y) * width * 3;
        for (int j = 0; j < width; ++j) {
            float r = 0, g = 0, b = 0;
            const float* wt = wx.weights.data() + wx.offset[j];
            const std::uint8_t* p = row + static_cast<std::size_t>(wx.first[j]) * 3;
            for (int k = 0; k < wx.count[j]; ++k, p += 3) {
                r += wt[k] * p[0];
                g += wt[k] * p[1];
                b += wt[k] * p[2];
            }
            out[j * 3] = r;
            out[j * 3 + 1] = g;
            out[j * 3 + 2] = b;
        }
    }
    Bitmap24 result(width, height);
    std::vector<float> acc(static_cast<std::size_t>(width) * 3);
    for (int i = 0; i < height; ++i) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* wt = wy.weights.data() + wy.offset[i];
        for (int k = 0; k < wy.count[i]; ++k) {
            const float* in = mid.data() + static_cast<std::size_t>(wy.first[i] + k) * width * 3;
            for (std::size_t x = 0; x < acc.size(); ++x)
                acc[x] += wt[k] * in[x];
        }
        std::uint8_t* out = PixelRow(result, i);
        for (std::size_t x = 0; x < acc.size(); ++x)
            out[x] = static_cast<std::uint8_t>(std::clamp(acc[x] + 0.5f, 0.0f, 255.0f));
    }
    return result;
}

std::optional<Bitmap24> LoadScaledJpeg(const std::string& path, int longSide, int jpegScale,
                                       UserInterface& ui) {
    // Decodes at a reduced JPEG scale first, so the resize starts from fewer pixels.
    std::optional<Bitmap24> decoded = DecodeJpegFile(path, std::clamp(jpegScale, 0, 3));
    if (!decoded) return std::nullopt;
    int width, height;
    ScaledSize(decoded->Width, decoded->Height, longSide, width, height);
    // longSide <= 0 gives no bitmap, and like a failed resize it shows the error box. A failed
    // decode returns without one.
    std::optional<Bitmap24> scaled = longSide > 0 ? ResizeBitmap(*decoded, width, height) : std::nullopt;
    if (!scaled) ui.ShowErrorBox(Tr("エラーが発生したため縮小処理を中止しました。"));
    return scaled;
}

Bitmap24 RotatedBitmap(const Bitmap24& bitmap, int rotation) {
    // 1 turns left, 2 turns right, 3 turns half way; any other value returns an unchanged copy.
    if (rotation < 1 || rotation > 3) return bitmap;
    const bool quarter = rotation != 3;
    Bitmap24 out(quarter ? bitmap.Height : bitmap.Width, quarter ? bitmap.Width : bitmap.Height);
    for (int y = 0; y < bitmap.Height; ++y) {
        const std::uint8_t* src = PixelRow(bitmap, y);
        for (int x = 0; x < bitmap.Width; ++x) {
            int nx, ny;
            if (rotation == 1) {  // left: the top row becomes the left column, read upwards
                nx = y;
                ny = bitmap.Width - 1 - x;
            } else if (rotation == 2) {  // right: the top row becomes the right column
                nx = bitmap.Height - 1 - y;
                ny = x;
            } else {
                nx = bitmap.Width - 1 - x;
                ny = bitmap.Height - 1 - y;
            }
            std::memcpy(PixelRow(out, ny) + static_cast<std::size_t>(nx) * 3,
                        src + static_cast<std::size_t>(x) * 3, 3);
        }
    }
    return out;
}

Bitmap24 OrientedBitmap(const Bitmap24& bitmap, int orientation) {
    // Exif orientations 2-8 are remapped, and 5-8 swap the sides. Example: for 6, pixel (x, y)
    // goes to (h-1-y, x), a quarter turn clockwise. Orientation 1, an out-of-range value or an
    // empty bitmap returns a copy.
    if (orientation < 2 || orientation > 8 || bitmap.Empty()) return bitmap;
    const bool swap = orientation >= 5;
    const int w = bitmap.Width, h = bitmap.Height;
    Bitmap24 out(swap ? h : w, swap ? w : h);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = PixelRow(bitmap, y);
        for (int x = 0; x < w; ++x) {
            int nx = x, ny = y;
            switch (orientation) {
                case 2:
                    nx = w - 1 - x;
                    break;
                case 3:
                    nx = w - 1 - x;
                    ny = h - 1 - y;
                    break;
                case 4:
                    ny = h - 1 - y;
                    break;
                case 5:
                    nx = y;
                    ny = x;
                    break;
                case 6:
                    nx = h - 1 - y;
                    ny = x;
                    break;
                case 7:
                    nx = h - 1 - y;
                    ny = w - 1 - x;
                    break;
                default:
                    nx = y;
                    ny = w - 1 - x;
                    break;  // 8
            }
            std::memcpy(PixelRow(out, ny) + static_cast<std::size_t>(nx) * 3,
                        src + static_cast<std::size_t>(x) * 3, 3);
        }
    }
    return out;
}

// Tries the JPEG marker walk first, then looks at the first 24 bytes for a PNG or GIF header.
bool PictureFileSize(const std::string& path, int& width, int& height) {
    if (JpegFrameSize(path, width, height)) return true;
    std::uint8_t buffer[24] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    const std::vector<std::uint8_t> head(buffer, buffer + got);
    // Reads four bytes big-endian, as PNG stores its sizes.
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) |
               (std::uint32_t{head[at + 2]} << 8) | head[at + 3];
    };
    static const std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The IHDR chunk's width and height sit at bytes 16 and 20. The 0x7FFFFFFF bound keeps them
    // within int.
    if (head.size() >= 24 && std::memcmp(head.data(), kPng, 8) == 0 &&
        std::memcmp(&head[12], "IHDR", 4) == 0) {
        const std::uint32_t pw = be32(16), ph = be32(20);
        if (pw == 0 || ph == 0 || pw > 0x7FFFFFFF || ph > 0x7FFFFFFF) return false;
        width = static_cast<int>(pw);
        height = static_cast<int>(ph);
        return true;
    }
    if (head.size() >= 10 &&
        (std::memcmp(head.data(), "GIF87a", 6) == 0 || std::memcmp(head.data(), "GIF89a", 6) == 0)) {
        // GIF sizes are little-endian: bytes 0x20, 0x03 give 800.
        width = head[6] | (head[7] << 8);
        height = head[8] | (head[9] << 8);
        return width > 0 && height > 0;
    }
    return false;
}

bool RotateBitmap(Bitmap24& bitmap, int rotation, UserInterface& ui) {
    if (rotation == 0) return true;
    try {
        // A bad rotation or an empty bitmap throws, so it reaches the same error box as an
        // allocation failure in RotatedBitmap.
        if (rotation < 0 || rotation > 3 || bitmap.Empty()) throw std::invalid_argument("rotation");
        bitmap = RotatedBitmap(bitmap, rotation);
        return true;
    } catch (const std::exception&) {
        ui.ShowErrorBox(Tr("エラーが発生したため回転処理を中止しました。"));
        return false;
    }
}

std::vector<std::uint8_t> EncodeJpeg(const Bitmap24& bitmap, int quality) {
    tjhandle h = Compressor();
    if (!h || bitmap.Empty()) return {};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Quality is clamped to 1..100, with 4:2:0 subsampling from BGR pixels. turbojpeg allocates
    // the buffer, which is freed after copying whether or not compression succeeded.
    const int rc = tjCompress2(h, bitmap.Pixels.data(), bitmap.Width, 0, bitmap.Height, TJPF_BGR, &buffer,
                               &size, TJSAMP_420, std::clamp(quality, 1, 100), 0);
    std::vector<std::uint8_t> out;
    if (rc == 0) out.assign(buffer, buffer + size);
    tjFree(buffer);
    return out;
}

std::vector<std::uint8_t> EncodePng(const Bitmap24& bitmap) {
    if (bitmap.Empty()) return {};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> out;
    // libpng reports errors by jumping back to this setjmp, where both structs are destroyed and
    // an empty vector returned.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.Width), static_cast<png_uint_32>(bitmap.Height),
                 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Lets the BGR rows of Bitmap24 be written as PNG's RGB without a copy.
    png_set_bgr(png);
    for (int y = 0; y < bitmap.Height; ++y)
        png_write_row(png, const_cast<png_bytep>(PixelRow(bitmap, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool SaveJpeg(const Bitmap24& bitmap, const std::string& path, int quality) {
    const std::vector<std::uint8_t> bytes = EncodeJpeg(bitmap, quality);
    // An empty encoding fails without touching the file, and a failed write leaves any earlier
    // file whole.
    return !bytes.empty() && WriteFileAtomically(path, bytes);
}

bool SavePng(const Bitmap24& bitmap, const std::string& path) {
    const std::vector<std::uint8_t> bytes = EncodePng(bitmap);
    return !bytes.empty() && WriteFileAtomically(path, bytes);
}

}  // namespace tb
