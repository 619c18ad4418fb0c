// Photo waypoints read from GPX and tour documents get their thumbnails.
#include <gtest/gtest.h>

#include "formats/gpx.h"
#include "model/tour_document.h"
#include "photos/image.h"
#include "recording_ui.h"
#include "storage/data_file.h"
#include "test_support.h"

namespace tb {
namespace {

TEST(PhotoThumbnails, MadeWhileReadingGpxAndTourDocuments) {
    test::TempDir dir;
    // A 400 by 300 JPEG at quality 60 is saved as the photo that the GPX waypoint's ImageSrc
    // extension points to.
    const std::vector<std::uint8_t> jpeg = EncodeJpeg(Bitmap24(400, 300), 60);
    test::WriteFileBytes(dir.File("p.jpg"), std::string(jpeg.begin(), jpeg.end()));
    test::WriteFileBytes(
        dir.File("t.gpx"),
        "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:gtr=\"urn:trailbook\"><wpt lat=\"35\" lon=\"139\"><name>photo</name><extensions>"
        "<gtr:ImageSrc>" +
            dir.File("p.jpg") + "</gtr:ImageSrc></extensions></wpt></gpx>\n");
    // The same GPX file is read with and without thumbnail creation, and the result must follow
    // the option.
    for (bool thumbnails : {true, false}) {
        TourDocument doc;
        GpxReadOptions options;
        options.createThumbnail = thumbnails;
        ReadGpxFile(doc, dir.File("t.gpx"), options);
        ASSERT_EQ(doc.Waypoints.Count(), 1);
        ASSERT_EQ(doc.Waypoints[0].Thumbnail.has_value(), thumbnails);
        if (thumbnails) {
            // The 400-pixel-wide photo is expected to give a 120-pixel-wide thumbnail.
            EXPECT_EQ(doc.Waypoints[0].Thumbnail->Width, 120);
        }

        TDataFile file(doc.Preference);
        // SetVersion is called before Write. The document is then saved and read back into a fresh
        // TourDocument.
        file.SetVersion();
        ASSERT_TRUE(file.Write(dir.File("t.tbk"), doc.Waypoints, doc.Routes, doc.Tracks, doc.DocumentProperty,
                               doc.ExportStyle, doc.KmlOptions, doc.StaticMapOptions));
        TourDocument back;
        test::RecordingUserInterface ui;
        // The thumbnails flag passed to Read decides whether the waypoint read back has a
        // thumbnail, for the matching case of each loop pass.
        ASSERT_TRUE(TDataFile(back.Preference)
                        .Read(dir.File("t.tbk"), back.Waypoints, back.Routes, back.Tracks,
                              back.DocumentProperty, back.ExportStyle, back.KmlOptions, back.StaticMapOptions,
                              thumbnails, ui));
        ASSERT_EQ(back.Waypoints.Count(), 1);
        EXPECT_EQ(back.Waypoints[0].Thumbnail.has_value(), thumbnails);
    }
}

}  // namespace
}  // namespace tb
