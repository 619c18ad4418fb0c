// trailbook-cli geotag and match, run as a script would.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// The smallest baseline JPEG: 8 x 8 grey, one Huffman code each for the DC
// difference 0 and for the end of block, and an Exif segment holding only
// DateTimeOriginal.
std::string PhotoTakenAt(const std::string& dateTimeOriginal) {
    // The TIFF data is little-endian, so u16 and u32 below append their values low byte first.
    std::string tiff = std::string("II\x2A\0\x08\0\0\0", 8);
    auto u16 = [&](int v) { tiff += char(v & 0xFF), tiff += char(v >> 8 & 0xFF); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    // The Exif IFD begins at offset 26: 8 header bytes, a 2-byte entry count, one 12-byte entry
    // and a 4-byte next-IFD offset. The same sum of 2 + 12 + 4 from 26 gives 44 for the date.
    u16(1), u16(34665), u16(4), u32(1), u32(26), u32(0);   // IFD0: the Exif pointer
    // 20 is the 19 characters of a "YYYY:MM:DD hh:mm:ss" date plus its NUL.
    u16(1), u16(36867), u16(2), u32(20), u32(44), u32(0);  // Exif: DateTimeOriginal at 44
    tiff += dateTimeOriginal + '\0';
    const std::size_t exifLength = tiff.size() + 8;
    std::string jpeg = "\xFF\xD8\xFF\xE1";
    // The segment length is written high byte first and counts its own 2 length bytes and the 6
    // bytes of "Exif\0\0", hence the tiff size plus 8.
    jpeg += char(exifLength >> 8), jpeg += char(exifLength & 0xFF);
    jpeg += std::string("Exif\0\0", 6) + tiff;
    jpeg += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    jpeg += std::string("\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
    const std::string oneCode = std::string("\x01", 1) + std::string(15, '\0') + std::string("\0", 1);
    jpeg += std::string("\xFF\xC4\x00\x14\x00", 5) + oneCode;
    jpeg += std::string("\xFF\xC4\x00\x14\x10", 5) + oneCode;
    jpeg += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    jpeg += "\x3F\xFF\xD9";
    return jpeg;
}

class CliPhotos : public ::testing::Test {
  protected:
    void SetUp() override {
        // Points every 20 s from 01:00:00 UTC, that is 10:00:00 at UTC+9.
        std::string gpx =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<gpx version=\"1.1\" creator=\"test\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
        // Point i lies at latitude 35.5 + i and longitude 139.25 with a height of 100·i m. The
        // zero pad is added only when i * 20 is below 10, that is only for i = 0.
        for (int i = 0; i < 5; ++i)
            gpx += "<trkpt lat=\"" + std::to_string(35 + i) + ".5\" lon=\"139.25\"><ele>" +
                   std::to_string(100 * i) + "</ele><time>2015-03-01T01:00:" + (i * 20 < 10 ? "0" : "") +
                   std::to_string(i * 20) + "Z</time></trkpt>\n";
        gpx += "</trkseg></trk></gpx>\n";
        test::WriteFileBytes(dir.File("track.gpx"), gpx);
        fs::create_directories(dir.File("a"));
        fs::create_directories(dir.File("b"));
        // 10:00:20 at UTC+9 is 01:00:20 UTC, the time of point 1, so this photo gets latitude 36.5
        // and height 100.
        test::WriteFileBytes(dir.File("a/IMG_1.JPG"), PhotoTakenAt("2015:03:01 10:00:20"));
        test::WriteFileBytes(dir.File("b/img_1.jpg"), PhotoTakenAt("2015:03:01 11:00:50"));
        // 10:02:00 falls after the track's points, and the test below expects this photo to fail.
        test::WriteFileBytes(dir.File("a/late.jpg"), PhotoTakenAt("2015:03:01 10:02:00"));
    }

    // The command runs from inside the temporary folder, so relative paths such as track.gpx and
    // a/IMG_1.JPG resolve there. Stdout goes to out and stderr is thrown into a file.
    int Run(const std::string& args, std::string* out = nullptr) {
        return test::RunCommand("cd '" + dir.path().string() + "' && XDG_CONFIG_HOME='" + dir.File("config") +
                                    "' '" + (test::ProgramDir() / "trailbook-cli").string() + "' " + args +
                                    " 2>'" + dir.File("stderr.txt") + "'",
                                out);
    }

    // -s3 prints bare values and -n prints numbers, one tag per line in the order asked. The exit
    // status is ignored.
    std::string ExifTool(const std::string& args) {
        std::string out;
        test::RunCommand("exiftool -s3 -n " + args, &out);
        return out;
    }

    test::TempDir dir;
};

TEST_F(CliPhotos, GeotagWritesCopiesAndPrintsTheResults) {
    std::string out;
    // A single failed photo makes the exit status 1. Stdout has one ○ or × line per named file, in
    // the order given, and a count of successes.
    EXPECT_EQ(Run("geotag --tracks track.gpx --time-zone 9 -o out a/IMG_1.JPG a/late.jpg missing.jpg", &out),
              1);
    EXPECT_EQ(out, "○　IMG_1.JPG\n×　late.jpg\n×　missing.jpg\n3 個中 1 個成功しました。\n");
    // The tagged copy is written into the -o folder as the stem plus "_geotag.jpg". A failed photo
    // gets no copy.
    EXPECT_TRUE(fs::exists(dir.File("out/IMG_1_geotag.jpg")));
    EXPECT_FALSE(fs::exists(dir.File("out/late_geotag.jpg")));
    EXPECT_EQ(ExifTool("-GPSLatitude -GPSAltitude '" + dir.File("out/IMG_1_geotag.jpg") + "'"),
              "36.5\n100\n");

    // A camera one hour and 30 s fast: 11:00:50 is looked up at 10:00:20.
    ASSERT_EQ(Run("geotag --tracks track.gpx --time-zone 9 --offset -01:00:30 -o out b/img_1.jpg", &out), 0);
    EXPECT_EQ(out, "○　img_1.jpg\n1 個中 1 個成功しました。\n");
    EXPECT_EQ(ExifTool("-GPSLatitude '" + dir.File("out/img_1_geotag.jpg") + "'"), "36.5\n");
}

TEST_F(CliPhotos, MatchWritesTheNewWaypointsAsGpx) {
    std::string out;
    ASSERT_EQ(
        Run("match --tracks track.gpx --time-zone 9 --offset +00:00:10 a/IMG_1.JPG b/img_1.jpg -o made.gpx",
            &out),
        1);
    // The second photo has the first one's name: one line, counted once.
    EXPECT_EQ(out, "×　IMG_1.JPG\n1 個中 0 個成功しました。\n");
    // With only one photo the same lookup succeeds: 10:00:20 plus 10 s is 10:00:30.
    ASSERT_EQ(Run("match --tracks track.gpx --time-zone 9 --offset +00:00:10 a/IMG_1.JPG -o made.gpx", &out),
              0);
    const std::string gpx = test::ReadFileBytes(dir.File("made.gpx"));
    EXPECT_NE(gpx.find("lat=\"37.5"),
              std::string::npos);  // 10:00:30 ties between :20 and :40, the later wins
    EXPECT_NE(gpx.find("画像1"), std::string::npos);
    // The written GPX holds the new waypoints only, no track.
    EXPECT_EQ(gpx.find("<trk>"), std::string::npos);
}

TEST_F(CliPhotos, WrongUsage) {
    // Each of these argument lists must be refused as wrong usage with exit status 2.
    for (const char* args :
         {"geotag -o out a/IMG_1.JPG", "geotag --tracks track.gpx a/IMG_1.JPG",
          "match --tracks track.gpx --offset 1h a/IMG_1.JPG", "match --tracks a/IMG_1.JPG"})
        EXPECT_EQ(Run(args), 2) << args;
}

}  // namespace
}  // namespace tb
