/*
 * Tests how waypoint thumbnails are made from the photo files they name. MakeThumbnail fills or
 * keeps one TWaypoint's Thumbnail. MakeThumbnails handles a list through an optional loader, so
 * the tests inject failures there to check message order and what each waypoint keeps. Fixtures
 * from photo_fixtures build JPEGs with hand-laid Exif thumbnails and forged frame headers. Every
 * test checks RecordingUserInterface for the messages that must or must not appear.
 */
#include "photos/thumbnail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <new>

#include "model/waypoint.h"
#include "photo_fixtures.h"
#include "photos/image.h"
#include "recording_ui.h"
#include "test_support.h"

namespace tb {
namespace {

TEST(Thumbnail, SizesFollowTheLongerSide) {
    test::TempDir dir;
    test::WriteBytes(dir.File("wide.jpg"), EncodeJpeg(Bitmap24(4000, 3000), 50));
    test::WriteBytes(dir.File("tall.JPE"), EncodeJpeg(Bitmap24(3000, 4000), 50));
    test::RecordingUserInterface ui;
    // Both orientations get 120 on the longer side at every reduction, so the scale changes only
    // the decoding work, not the result. An upper-case JPE extension is accepted as well.
    for (auto [name, width, height] : {std::tuple{"wide.jpg", 120, 90}, {"tall.JPE", 90, 120}}) {
        for (int jpegScale = 0; jpegScale <= 3; ++jpegScale) {
            TWaypoint w;
            w.ImageSrc = dir.File(name);
            MakeThumbnail(w, ThumbnailReduction(jpegScale), ui);
            ASSERT_TRUE(w.Thumbnail) << name;
            EXPECT_EQ(w.Thumbnail->Width, width) << name << " " << jpegScale;
            EXPECT_EQ(w.Thumbnail->Height, height) << name << " " << jpegScale;
        }
    }
    EXPECT_TRUE(ui.messages.empty());
    // One step more than the page images, never past eighth size.
    EXPECT_EQ(ThumbnailReduction(0), 1);
    EXPECT_EQ(ThumbnailReduction(2), 3);
    EXPECT_EQ(ThumbnailReduction(3), 3);
}

TEST(Thumbnail, OnlyExistingJpegFilesMakeOne) {
    test::TempDir dir;
    test::WriteBytes(dir.File("photo.png"), EncodePng(Bitmap24(40, 30)));
    test::WriteBytes(dir.File("fake.jpg"), EncodePng(Bitmap24(40, 30)));
    ASSERT_EQ(::mkfifo(dir.File("pipe.jpg").c_str(), 0600), 0);  // reading it would wait for a writer
    std::filesystem::create_directory(dir.File("folder.jpg"));
    test::RecordingUserInterface ui;
    const Bitmap24 old(7, 5);
    // The sources are an empty path, a PNG, PNG bytes named .jpg, a missing file, a FIFO and a
    // folder. Each must leave the old 7x5 thumbnail untouched and show no message.
    for (const std::string& src : {std::string(), dir.File("photo.png"), dir.File("fake.jpg"),
                                   dir.File("gone.jpg"), dir.File("pipe.jpg"), dir.File("folder.jpg")}) {
        TWaypoint w;
        w.ImageSrc = src;
        w.Thumbnail = old;
        MakeThumbnail(w, 2, ui);
        ASSERT_TRUE(w.Thumbnail) << src;
        EXPECT_EQ(*w.Thumbnail, old) << src;
    }
    TWaypoint w;
    SetThumbnail(w, Bitmap24(3, 2));
    EXPECT_EQ(w.Thumbnail->Width, 3);
    SetThumbnail(w, std::nullopt);
    EXPECT_FALSE(w.Thumbnail);
    EXPECT_TRUE(ui.messages.empty());
}

Bitmap24 Solid(int width, int height, std::uint8_t blue, std::uint8_t red) {
    Bitmap24 b(width, height);
    for (std::size_t i = 0; i < b.Pixels.size(); i += 3) {
        b.Pixels[i] = blue;
        b.Pixels[i + 2] = red;
    }
    return b;
}

// A blue photo whose Exif carries a red thumbnail (or the given bytes).
test::Bytes PhotoWithThumbnail(int width, int height, const test::Bytes& thumbnail) {
    // This is a little-endian block. IFD0 at 8 with one entry ends at 8 + 2 + 12 + 4 = 26, and its
    // next pointer leads there to IFD1. IFD1's three entries end at 26 + 2 + 36 + 4 = 68, the
    // thumbnail's offset.
    test::TiffBlock t(false);
    t.Ifd(8, {t.Short(274, 1)}, 26);
    t.Ifd(26, {t.Short(259, 6), t.Long(513, 68), t.Long(514, static_cast<std::uint32_t>(thumbnail.size()))},
          0);
    t.PutBytes(68, thumbnail);
    return test::InsertSegment(EncodeJpeg(Solid(width, height, 255, 0), 90), test::ExifSegment(t.bytes));
}

// The camera's thumbnail stands in for decoding the photo only where it shows
// the same picture at no smaller size, and never at the best-quality setting.
TEST(Thumbnail, EmbeddedThumbnailOnlyWhereItShowsTheWholePhoto) {
    const test::Bytes red43 = EncodeJpeg(Solid(160, 120, 0, 255), 90);
    test::Bytes damaged = red43;
    // The valid JPEG is cut to half its length, so its data breaks off partway.
    damaged.resize(damaged.size() / 2);
    // The embedded flag is true when the red Exif thumbnail should be used, and false when the
    // blue photo itself should be decoded.
    struct Case {
        const char* what;
        int width, height;
        test::Bytes thumbnail;
        int reduction;
        int thumbWidth, thumbHeight;
        bool embedded;
    } cases[] = {
        {"4:3 photo, 4:3 thumbnail", 640, 480, red43, 2, 120, 90, true},
        {"eighth size", 640, 480, red43, 3, 120, 90, true},
        {"best quality decodes", 640, 480, red43, 1, 120, 90, false},
        {"portrait", 480, 640, EncodeJpeg(Solid(120, 160, 0, 255), 90), 2, 90, 120, true},
        {"letterboxed 3:2 photo", 600, 400, red43, 2, 120, 80, false},
        {"turned photo", 480, 640, red43, 2, 90, 120, false},
        {"too small", 640, 480, EncodeJpeg(Solid(80, 60, 0, 255), 90), 2, 120, 90, false},
        {"as big as the photo (edited)", 160, 120, red43, 2, 120, 90, false},
        {"damaged", 640, 480, damaged, 2, 120, 90, false},
        {"not a JPEG", 640, 480, EncodePng(Solid(160, 120, 0, 255)), 2, 120, 90, false},
    };
    test::TempDir dir;
    test::RecordingUserInterface ui;
    for (const Case& c : cases) {
        const std::string path = dir.File("photo.jpg");
        test::WriteBytes(path, PhotoWithThumbnail(c.width, c.height, c.thumbnail));
        TWaypoint w;
        w.ImageSrc = path;
        MakeThumbnail(w, c.reduction, ui);
        ASSERT_TRUE(w.Thumbnail) << c.what;
        EXPECT_EQ(w.Thumbnail->Width, c.thumbWidth) << c.what;
        EXPECT_EQ(w.Thumbnail->Height, c.thumbHeight) << c.what;
        const std::uint8_t* centre = PixelRow(*w.Thumbnail, c.thumbHeight / 2) + c.thumbWidth / 2 * 3;
        // The centre pixel tells the two sources apart. A high channel 2 with a low channel 0 is
        // the red thumbnail, and the reverse is the blue photo; exactly one of the two must hold.
        EXPECT_EQ(centre[2] > 200 && centre[0] < 50, c.embedded) << c.what;
        EXPECT_EQ(centre[0] > 200 && centre[2] < 50, !c.embedded) << c.what;
    }
    EXPECT_TRUE(ui.messages.empty());
}

// Many thumbnails are made side by side; what the user sees must not depend
// on that: each waypoint gets its own picture, messages come in list order,
// and a photo that runs out of memory keeps the waypoint's old thumbnail.
TEST(Thumbnail, ManyAtOnceKeepListOrderAndMessages) {
    test::TempDir dir;
    std::vector<std::unique_ptr<TWaypoint>> owned;
    std::vector<TWaypoint*> waypoints;
    for (int i = 0; i < 24; ++i) {
        const std::string path = dir.File("p" + std::to_string(i) + ".jpg");
        // Widths 40 to 63 differ for each photo, so the expected height below is worked out per
        // waypoint.
        test::WriteBytes(path, EncodeJpeg(Bitmap24(40 + i, 30), 50));
        owned.push_back(std::make_unique<TWaypoint>());
        owned.back()->ImageSrc = path;
        owned.back()->Thumbnail = Bitmap24(1, 1);
        waypoints.push_back(owned.back().get());
    }
    // Waypoint 3 now names a missing file. It keeps its old 1x1 thumbnail and, unlike the injected
    // failures, adds no message.
    owned[3]->ImageSrc = dir.File("gone.jpg");
    auto loader = [&](const std::string& path, int reduction,
                      UserInterface& workerUi) -> std::optional<Bitmap24> {
        // Photos 5 and 17 run out of memory, and photo 9 reports its own error and returns
        // nothing; all others use the real loader.
        if (path == waypoints[5]->ImageSrc || path == waypoints[17]->ImageSrc) throw std::bad_alloc();
        if (path == waypoints[9]->ImageSrc) {
            workerUi.ShowErrorBox("エラーが発生したため縮小処理を中止しました。");
            return std::nullopt;
        }
        return LoadThumbnail(path, reduction, workerUi);
    };
    test::RecordingUserInterface ui;
    MakeThumbnails(waypoints, 2, ui, kThumbnailMemoryPhotos, loader);
    // The memory messages for 5 and 17 come on either side of the error from 9, which is list
    // order.
    EXPECT_EQ(
        ui.TextsTitled("エラー"),
        (std::vector<std::string>{kThumbnailMemoryPhotos, "エラーが発生したため縮小処理を中止しました。",
                                  kThumbnailMemoryPhotos}));
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        // Only waypoint 9, whose loader returned nullopt, ends with no thumbnail. Waypoints that
        // ran out of memory or named a missing file keep the old one.
        ASSERT_EQ(waypoints[i]->Thumbnail.has_value(), i != 9);
        if (i == 3 || i == 5 || i == 17) {
            EXPECT_EQ(waypoints[i]->Thumbnail->Width, 1);  // kept
        } else if (i != 9) {
            int width, height;
            // Each side is reduced as the given reduction does, then the result is fitted into
            // kThumbnailSize.
            ScaledSize(ReducedSide(40 + i, 2), ReducedSide(30, 2), kThumbnailSize, width, height);
            EXPECT_EQ(waypoints[i]->Thumbnail->Height, height);
        }
    }
}

// A JPEG whose frame header claims another size than its data holds.
test::Bytes ClaimingSize(test::Bytes jpeg, int width, int height) {
    const std::size_t sof = test::FindMarker(jpeg, 0xC0);
    EXPECT_NE(sof, std::string::npos);
    // In an SOF segment the marker and length take four bytes and the precision one. Height is
    // therefore at +5..+6 and width at +7..+8, both big-endian.
    jpeg[sof + 5] = static_cast<std::uint8_t>(height >> 8);
    jpeg[sof + 6] = static_cast<std::uint8_t>(height);
    jpeg[sof + 7] = static_cast<std::uint8_t>(width >> 8);
    jpeg[sof + 8] = static_cast<std::uint8_t>(width);
    return jpeg;
}

// A few kilobytes claiming gigapixels are looked at, not decoded: the photo
// gets no thumbnail and a message, a claiming Exif thumbnail is passed over.
TEST(Thumbnail, FramesClaimingHugeSizesAreNotDecoded) {
    test::TempDir dir;
    // The frame claims 30000 x 30000 over data for 64x48, and the decoder refuses it even at the
    // coarsest scale 3.
    const test::Bytes bomb = ClaimingSize(EncodeJpeg(Solid(64, 48, 255, 0), 90), 30000, 30000);
    EXPECT_FALSE(DecodeJpeg(bomb.data(), bomb.size(), 3));
    test::WriteBytes(dir.File("bomb.jpg"), bomb);
    test::WriteBytes(
        dir.File("thumb.jpg"),
        PhotoWithThumbnail(640, 480, ClaimingSize(EncodeJpeg(Solid(160, 120, 0, 255), 90), 30000, 65500)));
    std::vector<std::unique_ptr<TWaypoint>> owned;
    std::vector<TWaypoint*> waypoints;
    for (const char* name : {"bomb.jpg", "thumb.jpg", "bomb.jpg"}) {
        owned.push_back(std::make_unique<TWaypoint>());
        owned.back()->ImageSrc = dir.File(name);
        owned.back()->Thumbnail = Bitmap24(1, 1);
        waypoints.push_back(owned.back().get());
    }
    test::RecordingUserInterface ui;
    MakeThumbnails(waypoints, 2, ui, kThumbnailMemoryPhotos);
    const std::string tooLarge = "写真「bomb.jpg」は大きすぎるため、縮小画像を作成しませんでした。";
    // bomb.jpg is listed twice and gives the too-large message both times. Those waypoints lose
    // their old thumbnail instead of keeping it.
    EXPECT_EQ(ui.TextsTitled("エラー"), (std::vector<std::string>{tooLarge, tooLarge}));
    EXPECT_FALSE(waypoints[0]->Thumbnail);
    EXPECT_FALSE(waypoints[2]->Thumbnail);
    ASSERT_TRUE(waypoints[1]->Thumbnail);
    EXPECT_EQ(waypoints[1]->Thumbnail->Width, 120);
    EXPECT_EQ(waypoints[1]->Thumbnail->Height, 90);
    EXPECT_GT(PixelRow(*waypoints[1]->Thumbnail, 45)[60 * 3], 200);  // the blue photo, not the red thumbnail
}

TEST(JpegFrameSize, ReadsTheFrameHeaderPastOtherSegments) {
    test::TempDir dir;
    const std::string path = dir.File("p.jpg");
    // The XMP segment goes in after APP0, ahead of the Exif APP1 whose payload holds a 16x12 JPEG
    // with its own frame header. Getting 64x48 shows that both segments were skipped by their
    // lengths.
    test::WriteBytes(path, test::InsertSegment(test::RichExifJpeg(true), test::XmpSegment()));
    int width = 0, height = 0;
    ASSERT_TRUE(JpegFrameSize(path, width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    test::Bytes cut = test::RichExifJpeg(false);
    // The file is cut right after the first height byte of the frame header, so the size can't be
    // read whole.
    cut.resize(test::FindMarker(cut, 0xC0) + 6);
    test::WriteBytes(path, cut);
    EXPECT_FALSE(JpegFrameSize(path, width, height));
}

}  // namespace
}  // namespace tb
