#include "photos/thumbnail.h"

#include <gtest/gtest.h>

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
    test::RecordingUserInterface ui;
    const Bitmap24 old(7, 5);
    for (const std::string& src :
         {std::string(), dir.File("photo.png"), dir.File("fake.jpg"), dir.File("gone.jpg")}) {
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

}  // namespace
}  // namespace tb
