/*
 * Checks how waypoint photos are prepared for an exported web page. Copies go into a companion
 * folder named after the page. JPEGs are shrunk to the style's long side and turned by the
 * waypoint rotation or the EXIF orientation. Linked photos also get an untouched large copy marked
 * _L, and other files are copied as they are. The checks read back each waypoint's image name and
 * size and the bytes written, including clashing names, a folder that cannot be made and repeated
 * exports.
 */
#include "photos/page_images.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "model/records.h"
#include "model/waypoint.h"
#include "photo_fixtures.h"
#include "photos/image.h"
#include "photos/thumbnail.h"
#include "recording_ui.h"
#include "test_support.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

TEST(PageImages, NamesAndBaseAddress) {
    // Only the extension is lowered in case; the stem keeps its case.
    EXPECT_EQ(PageImageName("/p/IMG_01.JPG"), "IMG_01.jpg");
    EXPECT_EQ(PageImageName("/p/a.b.Jpe"), "a.b.jpe");
    EXPECT_EQ(LargeImageName("/p/IMG_01.JPG"), "IMG_01_L.jpg");
    EXPECT_EQ(LargeImageName("/p/map.PNG"), "map_L.png");
    TExportStyle style;
    style.ImagePath = "";
    // An empty image path gives the companion folder's name relative to the page. Any other path
    // is used unchanged.
    EXPECT_EQ(PhotoBaseAddress(style, "/web/tour.html"), "tour_files/");
    style.ImagePath = "http://example.org/photos/";
    EXPECT_EQ(PhotoBaseAddress(style, "/web/tour.html"), "http://example.org/photos/");
    EXPECT_EQ(CompanionFolder("/web/tour.html"), "/web/tour_files");
}

class PageImagePass : public ::testing::Test {
  protected:
    TWaypoint& Add(const std::string& source, bool imageLink = false, int rotation = 0) {
        auto w = std::make_unique<TWaypoint>();
        w->ImageSrc = source;
        w->ImageLink = imageLink;
        w->Rotation = rotation;
        return waypoints.Add(std::move(w));
    }
    std::string Page() const { return dir.File("tour.html"); }
    std::string Companion(const std::string& name) const { return dir.File("tour_files/" + name); }

    test::TempDir dir;
    TWaypointList waypoints{true};
    TExportStyle style;
    test::RecordingUserInterface ui;
};

TEST_F(PageImagePass, JpegsAreScaledRotatedAndOtherFilesCopied) {
    fs::create_directory(dir.File("src"));
    test::WriteBytes(dir.File("src/IMG_1.JPE"), EncodeJpeg(Bitmap24(800, 600), 80));
    test::WriteBytes(dir.File("src/IMG_2.JPG"), EncodeJpeg(Bitmap24(800, 600), 80));
    test::WriteBytes(dir.File("src/map.png"), EncodePng(Bitmap24(10, 10)));
    test::WriteBytes(dir.File("src/IMG_3.jpeg"), EncodeJpeg(Bitmap24(300, 400), 80));
    TWaypoint& jpe = Add(dir.File("src/IMG_1.JPE"));
    TWaypoint& turned = Add(dir.File("src/IMG_2.JPG"), true, 1);
    TWaypoint& png = Add(dir.File("src/map.png"), true);
    TWaypoint& jpeg = Add(dir.File("src/IMG_3.jpeg"), true);
    TWaypoint& gone = Add(dir.File("src/gone.jpg"));
    gone.Image = "kept.jpg";
    // At 280 on the long side, an 800 x 600 source becomes 280 x 210.
    style.ImageSize = 280;
    style.JPEGQuality = 70;

    PreparePageImages(waypoints, Page(), style, 1, ui);

    EXPECT_EQ(jpe.Image, "IMG_1.jpe");
    EXPECT_EQ(std::pair(jpe.ImageWidth, jpe.ImageHeight), std::pair(280, 210));
    const auto small = DecodeJpegFile(Companion("IMG_1.jpe"), 0);
    ASSERT_TRUE(small);
    EXPECT_EQ(std::pair(small->Width, small->Height), std::pair(280, 210));

    EXPECT_EQ(std::pair(turned.ImageWidth, turned.ImageHeight), std::pair(210, 280));
    EXPECT_EQ(DecodeJpegFile(Companion("IMG_2.jpg"), 0)->Height, 280);
    // Rotation 1 swaps the page image's sides, while the large copy keeps the source's bytes
    // exactly.
    EXPECT_EQ(test::ReadFileBytes(Companion("IMG_2_L.jpg")), test::ReadFileBytes(dir.File("src/IMG_2.JPG")));

    EXPECT_EQ(png.Image, "map.png");
    // A PNG is not scaled: its size is read from the file and both copies are exact.
    EXPECT_EQ(std::pair(png.ImageWidth, png.ImageHeight), std::pair(10, 10));
    EXPECT_EQ(test::ReadFileBytes(Companion("map.png")), test::ReadFileBytes(dir.File("src/map.png")));
    EXPECT_EQ(test::ReadFileBytes(Companion("map_L.png")), test::ReadFileBytes(dir.File("src/map.png")));

    EXPECT_EQ(std::pair(jpeg.ImageWidth, jpeg.ImageHeight), std::pair(210, 280));
    EXPECT_TRUE(fs::exists(Companion("IMG_3.jpeg")));
    EXPECT_EQ(test::ReadFileBytes(Companion("IMG_3_L.jpeg")),
              test::ReadFileBytes(dir.File("src/IMG_3.jpeg")));

    // A missing source leaves the earlier image name as it was and shows no message.
    EXPECT_EQ(gone.Image, "kept.jpg");
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_FALSE(ui.progress.empty());
    EXPECT_EQ(ui.progress.front().kind, test::RecordedProgress::Range);
    // The progress range covers the five waypoints.
    EXPECT_EQ(ui.progress.front().b, 5);
    EXPECT_EQ(ui.progress.back().kind, test::RecordedProgress::Finish);

    // A second export into the same folder overwrites every file.
    style.ImageSize = 100;
    PreparePageImages(waypoints, Page(), style, 1, ui);
    EXPECT_EQ(DecodeJpegFile(Companion("IMG_1.jpe"), 0)->Width, 100);
}

TEST_F(PageImagePass, PhotoInsideTheCompanionFolderIsNotReplacedByItsCopy) {
    fs::create_directory(dir.File("tour_files"));
    const test::Bytes original = EncodeJpeg(Bitmap24(800, 600), 80);
    test::WriteBytes(Companion("IMG_1.jpg"), original);
    TWaypoint& w = Add(Companion("IMG_1.jpg"));
    // With these arguments no progress is recorded.
    PreparePageImages(waypoints, Page(), style, 0, ui, false);
    EXPECT_EQ(test::ReadBytes(Companion("IMG_1.jpg")), original);
    // The size is still worked out even though the file was not written over itself.
    EXPECT_EQ(w.ImageWidth, style.ImageSize);
    EXPECT_TRUE(ui.progress.empty());
}

TEST_F(PageImagePass, FolderThatCannotBeMadeIsReported) {
    // A plain file named like the companion folder stops the folder from being made.
    test::WriteFileBytes(dir.File("tour_files"), "a file in the way");
    test::WriteBytes(dir.File("a.jpg"), test::PlainJpeg(8, 8));
    TWaypoint& w = Add(dir.File("a.jpg"));
    PreparePageImage(w, Page(), style, 1, ui);
    EXPECT_EQ(ui.TextsTitled("エラー"),
              std::vector<std::string>{"画像保存用ディレクトリを作成できませんでした。"});
    EXPECT_TRUE(w.Image.empty());
}

TEST_F(PageImagePass, OneFileNameFromTwoFoldersGivesTwoPageImages) {
    fs::create_directories(dir.File("DCIM/100"));
    fs::create_directories(dir.File("DCIM/101"));
    test::WriteBytes(dir.File("DCIM/100/IMG_0001.JPG"), EncodeJpeg(Bitmap24(400, 300), 80));
    test::WriteBytes(dir.File("DCIM/101/IMG_0001.JPG"), EncodeJpeg(Bitmap24(300, 400), 80));
    TWaypoint& a = Add(dir.File("DCIM/100/IMG_0001.JPG"), true);
    TWaypoint& b = Add(dir.File("DCIM/101/IMG_0001.JPG"), true);
    // This path leads to the same file as the first waypoint, so it reuses the first name.
    TWaypoint& again = Add(dir.File("DCIM/100/../100/IMG_0001.JPG"));
    PreparePageImages(waypoints, Page(), style, 0, ui, false);
    EXPECT_EQ(a.Image, "IMG_0001.jpg");
    EXPECT_EQ(again.Image, a.Image);
    ASSERT_NE(b.Image, a.Image);
    // The second file of the same name gets a name starting "IMG_0001_" so it does not overwrite
    // the first.
    EXPECT_EQ(b.Image.rfind("IMG_0001_", 0), 0u) << b.Image;
    // With the default size, 400 x 300 scales to a height of 210 and 300 x 400 to a height of 280.
    EXPECT_EQ(DecodeJpegFile(Companion(a.Image), 0)->Height, 210);
    EXPECT_EQ(DecodeJpegFile(Companion(b.Image), 0)->Height, 280);
    EXPECT_EQ(test::ReadFileBytes(Companion(LargeImageName(a.Image))),
              test::ReadFileBytes(dir.File("DCIM/100/IMG_0001.JPG")));
    EXPECT_EQ(test::ReadFileBytes(Companion(LargeImageName(b.Image))),
              test::ReadFileBytes(dir.File("DCIM/101/IMG_0001.JPG")));
    // The same names on the next export.
    const std::string first = b.Image;
    // Running again gives each file the same name as before.
    PreparePageImages(waypoints, Page(), style, 0, ui, false);
    EXPECT_EQ(b.Image, first);
}

TEST_F(PageImagePass, ExifOrientationTurnsThePixelsUpright) {
    // A sideways 400 x 300 frame tagged Orientation 6: shown as 300 x 400,
    // its left column (red) on top.
    Bitmap24 sideways(400, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            std::uint8_t* p = &sideways.Pixels[(static_cast<std::size_t>(y) * 400 + x) * 3];
            // Bitmap24 stores bytes in blue-green-red order, so byte 2 is red. Columns 0 to 99
            // form the red band.
            if (x < 100) p[2] = 255;  // red
        }
    test::WriteBytes(dir.File("phone.jpg"), EncodeJpeg(sideways, 90));
    // exiftool must be available, and -n writes the orientation as the bare number 6.
    const int status = std::system(
        ("exiftool -q -overwrite_original -n -Orientation=6 '" + dir.File("phone.jpg") + "'").c_str());
    ASSERT_EQ(status, 0);
    TWaypoint& w = Add(dir.File("phone.jpg"));
    PreparePageImages(waypoints, Page(), style, 0, ui, false);
    // The upright 300 x 400 frame is scaled so its long side is 280, giving 210 x 280.
    EXPECT_EQ(std::pair(w.ImageWidth, w.ImageHeight), std::pair(210, 280));
    const auto page = DecodeJpegFile(Companion("phone.jpg"), 0);
    ASSERT_TRUE(page);
    EXPECT_EQ(std::pair(page->Width, page->Height), std::pair(210, 280));
    auto red = [](const Bitmap24& b, int x, int y) {
        return b.Pixels[(static_cast<std::size_t>(y) * b.Width + x) * 3 + 2];
    };
    EXPECT_GT(red(*page, 105, 10), 200);  // top: the red band
    EXPECT_LT(red(*page, 105, 270), 60);  // bottom: none
    // The thumbnail follows the orientation too: taller than wide, with red along its top rows.
    const auto thumbnail = LoadThumbnail(dir.File("phone.jpg"), 1, ui);
    ASSERT_TRUE(thumbnail);
    EXPECT_LT(thumbnail->Width, thumbnail->Height);
    EXPECT_GT(red(*thumbnail, thumbnail->Width / 2, 2), 200);
}

}  // namespace
}  // namespace tb
