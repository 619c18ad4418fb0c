/*
 * Checks the JPEG and bitmap helpers: recognising JPEG files, decoding at reduced sizes, scaling
 * to a long side, area-averaging resize, quarter-turn rotation and PNG/JPEG encoding. Sizes and
 * pixel values are checked on small synthetic bitmaps. Failures are checked for both their return
 * value and the error dialogs the recording interface collects. ReadPng decodes PNG output through
 * libpng, independently of the code under test.
 */
#include "photos/image.h"

#include <gtest/gtest.h>
#include <png.h>

#include "photo_fixtures.h"
#include "recording_ui.h"
#include "test_support.h"

namespace tb {
namespace {

// A file passes only with a jpg, jpeg or jpe extension in any case and JPEG bytes. Only the last
// extension counts, so "photo.jpg.txt" fails, and PNG bytes fail under a .jpg name.
TEST(IsJpegFile, ExtensionAndSignatureBothCount) {
    test::TempDir dir;
    const test::Bytes jpeg = test::PlainJpeg(8, 8);
    struct Case {
        const char* name;
        bool jpegBytes;
        bool expected;
    } cases[] = {
        {"photo.JPE", true, true},      {"photo.jpeg", true, true}, {"photo.Jpg", true, true},
        {"fake.jpg", false, false},     {"photo.png", true, false}, {"photo", true, false},
        {"photo.jpg.txt", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.jpegBytes)
            test::WriteBytes(dir.File(c.name), jpeg);
        else
            test::WriteFileBytes(dir.File(c.name), "\x89PNG\r\n");
        EXPECT_EQ(IsJpegFile(dir.File(c.name)), c.expected);
    }
    EXPECT_FALSE(IsJpegFile(dir.File("missing.jpg")));
    test::WriteFileBytes(dir.File("short.jpg"), "\xFF");
    // A single byte is too short to hold a JPEG signature, so the check fails.
    EXPECT_FALSE(IsJpegFile(dir.File("short.jpg")));
}

TEST(LoadScaledJpeg, LongSideAndDecoderReduction) {
    test::TempDir dir;
    test::WriteBytes(dir.File("wide.jpg"), EncodeJpeg(Bitmap24(4000, 3000), 50));
    test::WriteBytes(dir.File("tall.jpg"), EncodeJpeg(Bitmap24(3000, 4000), 50));
    test::WriteBytes(dir.File("odd.jpg"), EncodeJpeg(Bitmap24(333, 100), 50));
    test::RecordingUserInterface ui;
    struct Case {
        const char* name;
        // jpegScale sets how far the decoder reduces before the final resize to longSide.
        // Out-of-range values like 9 and -4 still give the right size.
        int longSide, jpegScale, width, height;
    } cases[] = {
        {"wide.jpg", 120, 2, 120, 90},  {"tall.jpg", 120, 2, 90, 120},   {"wide.jpg", 120, 3, 120, 90},
        {"wide.jpg", 640, 9, 640, 480}, {"tall.jpg", 640, -4, 480, 640}, {"odd.jpg", 120, 0, 120, 36},
        {"odd.jpg", 20, 0, 20, 6},      {"odd.jpg", 640, 3, 640, 198}  // from the 42 x 13 decode,
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.longSide) + " " +
                     std::to_string(c.jpegScale));
        const auto bitmap = LoadScaledJpeg(dir.File(c.name), c.longSide, c.jpegScale, ui);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->Width, c.width);
        EXPECT_EQ(bitmap->Height, c.height);
    }
    EXPECT_TRUE(ui.messages.empty());

    // The reduction itself: 1/1 to 1/8, limited at both ends.
    const auto bytes = test::ReadBytes(dir.File("wide.jpg"));
    // Reduction n gives width 4000 / 2^n. Values below 0 act as 0 and values above 3 act as 3, so
    // 4 still gives 500.
    for (auto [reduction, width] :
         {std::pair{-1, 4000}, {0, 4000}, {1, 2000}, {2, 1000}, {3, 500}, {4, 500}}) {
        const auto decoded = DecodeJpeg(bytes.data(), bytes.size(), reduction);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->Width, width) << reduction;
    }
}

TEST(LoadScaledJpeg, UndecodableFilesGiveNothing) {
    test::TempDir dir;
    test::Bytes broken = test::PlainJpeg(64, 64);
    // Cutting the file to 30 bytes leaves only a few header bytes, so decoding fails.
    broken.resize(30);
    test::WriteBytes(dir.File("broken.jpg"), broken);
    test::RecordingUserInterface ui;
    EXPECT_FALSE(LoadScaledJpeg(dir.File("broken.jpg"), 120, 1, ui));
    EXPECT_FALSE(LoadScaledJpeg(dir.File("missing.jpg"), 120, 1, ui));
    test::WriteBytes(dir.File("good.jpg"), test::PlainJpeg(64, 64));
    // A long side of 0 gives no bitmap either.
    EXPECT_FALSE(LoadScaledJpeg(dir.File("good.jpg"), 0, 1, ui));
    // The three failures together record only one error dialog with this title.
    EXPECT_EQ(ui.TextsTitled("エラー"),
              std::vector<std::string>{"エラーが発生したため縮小処理を中止しました。"});
}

// The decoder is kept per thread; a photo cut short must not spoil the next.
TEST(DecodeJpeg, ADamagedImageDoesNotSpoilTheNext) {
    const test::Bytes good = EncodeJpeg(test::PatternBitmap(160, 120), 90);
    // Cuts at half the file, 200 bytes and 30 bytes fail at different stages. After each one, a
    // good decode must succeed again.
    for (std::size_t cut : {good.size() / 2, std::size_t(200), std::size_t(30)}) {
        const test::Bytes damaged(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(DecodeJpeg(damaged.data(), damaged.size(), 0, true)) << cut;
        EXPECT_TRUE(DecodeJpeg(good.data(), good.size(), 0)) << cut;
    }
}

TEST(ResizeBitmap, AveragesAreasAndInterpolatesWhenGrowing) {
    // A one-pixel checkerboard of black and white averages to mid grey.
    Bitmap24 board(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            std::fill_n(PixelRow(board, y) + x * 3, 3, (x + y) % 2 ? 255 : 0);
    // Each output size averages whole blocks of alternating 0 and 255 values. The 22 tolerance
    // allows for blocks that do not split evenly.
    for (auto [w, h] : {std::pair{4, 3}, {2, 3}, {3, 2}, {1, 1}}) {
        const auto small = ResizeBitmap(board, w, h);
        ASSERT_TRUE(small);
        ASSERT_EQ(small->Width, w);
        for (std::uint8_t v : small->Pixels)
            EXPECT_NEAR(v, 127.5, 22) << w << "x" << h;
    }
    // Halves of two colours keep their colours away from the border.
    Bitmap24 halves(100, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 100; ++x)
            std::fill_n(PixelRow(halves, y) + x * 3, 3, x < 50 ? 10 : 240);
    // Shrinking 100 columns to 10 makes each output pixel average ten source columns. Pixel 0
    // comes from the dark half, and byte 27 (pixel 9) comes from the bright half.
    const auto shrunk = ResizeBitmap(halves, 10, 1);
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(PixelRow(*shrunk, 0)[0], 10);
    EXPECT_EQ(PixelRow(*shrunk, 0)[27], 240);
    // When growing, the corners copy the source edges, while pixel 100 at the seam is interpolated
    // between the two values.
    const auto grown = ResizeBitmap(halves, 200, 20);
    ASSERT_TRUE(grown);
    EXPECT_EQ(PixelRow(*grown, 19)[0], 10);
    EXPECT_EQ(PixelRow(*grown, 0)[199 * 3], 240);
    const std::uint8_t middle = PixelRow(*grown, 5)[100 * 3];
    EXPECT_GT(middle, 10);
    EXPECT_LT(middle, 240);
    EXPECT_FALSE(ResizeBitmap(Bitmap24(), 10, 10));
    EXPECT_FALSE(ResizeBitmap(halves, 0, 10));
}

TEST(RotateBitmap, QuarterAndHalfTurns) {
    // 3 x 2 bitmap; pixel value = 10 * row + column + 1.
    Bitmap24 b(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            std::fill_n(PixelRow(b, y) + x * 3, 3, 10 * y + x + 1);
    auto rows = [](const Bitmap24& r) {
        std::vector<std::vector<int>> out(r.Height);
        for (int y = 0; y < r.Height; ++y)
            for (int x = 0; x < r.Width; ++x)
                out[y].push_back(PixelRow(r, y)[x * 3]);
        return out;
    };
    using Rows = std::vector<std::vector<int>>;
    struct Case {
        int rotation;
        Rows expected;
    } cases[] = {
        {0, {{1, 2, 3}, {11, 12, 13}}},
        {1, {{3, 13}, {2, 12}, {1, 11}}},  // left: the right column comes up top
        {2, {{11, 1}, {12, 2}, {13, 3}}},  // right: the left column comes up top
        {3, {{13, 12, 11}, {3, 2, 1}}},
    };
    test::RecordingUserInterface ui;
    for (const Case& c : cases) {
        Bitmap24 r = b;
        EXPECT_TRUE(RotateBitmap(r, c.rotation, ui));
        EXPECT_EQ(rows(r), c.expected) << c.rotation;
    }
    EXPECT_TRUE(ui.messages.empty());
    Bitmap24 r = b;
    // An unknown rotation code returns false, leaves the bitmap untouched and shows one error.
    EXPECT_FALSE(RotateBitmap(r, 7, ui));
    EXPECT_EQ(r, b);
    EXPECT_EQ(ui.TextsTitled("エラー"),
              std::vector<std::string>{"エラーが発生したため回転処理を中止しました。"});
}

// PNG_FORMAT_BGR matches the blue-green-red byte order the tests use for Bitmap24. A stride of 0
// lets libpng use width * 3 bytes per row. Any failure returns an empty bitmap, which will not
// compare equal to the pattern.
Bitmap24 ReadPng(const test::Bytes& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    image.format = PNG_FORMAT_BGR;
    Bitmap24 b(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, b.Pixels.data(), 0, nullptr)) return {};
    return b;
}

TEST(Encoders, PngIsLosslessAndJpegQualityMatters) {
    const Bitmap24 pattern = test::PatternBitmap(37, 23);
    // PNG must round-trip exactly, pixel for pixel.
    EXPECT_EQ(ReadPng(EncodePng(pattern)), pattern);

    const auto good = EncodeJpeg(pattern, 95);
    const auto poor = EncodeJpeg(pattern, 5);
    ASSERT_FALSE(good.empty());
    EXPECT_LT(poor.size(), good.size());
    const auto decoded = DecodeJpeg(good.data(), good.size(), 0);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->Width, 37);
    double error = 0;
    for (std::size_t i = 0; i < pattern.Pixels.size(); ++i)
        error += std::abs(decoded->Pixels[i] - pattern.Pixels[i]);
    // At quality 95, the mean absolute difference per byte must stay below 10.
    EXPECT_LT(error / pattern.Pixels.size(), 10);

    test::TempDir dir;
    EXPECT_TRUE(SavePng(pattern, dir.File("a.png")));
    EXPECT_EQ(ReadPng(test::ReadBytes(dir.File("a.png"))), pattern);
    EXPECT_TRUE(SaveJpeg(pattern, dir.File("a.jpg"), 80));
    EXPECT_TRUE(IsJpegFile(dir.File("a.jpg")));
    // An empty bitmap fails to save and leaves no file behind.
    EXPECT_FALSE(SaveJpeg(Bitmap24(), dir.File("b.jpg"), 80));
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.jpg")));
}

}  // namespace
}  // namespace tb
