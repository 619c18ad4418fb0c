/*
 * Tests for the Exif reader and writer, plus the geotag helpers built on them. TExif parses a
 * JPEG's Exif APP1 segment into a list of directory entries. SetGpsInfo replaces any GPS
 * directory, and SaveAs writes a copy with a newly built little-endian Exif segment, followed byte
 * for byte by the rest of the source. Optionally, zeros are padded in so the image data keeps its
 * offset modulo a block size. WriteGeoTag and ReadGeoTag wrap this per file, and ReadPhotoTime
 * picks a photo's time from Exif, then the file name, then the file time. Fixtures from the test
 * namespace build JPEGs and raw TIFF blocks, including damaged ones.
 */
#include "photos/exif.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "model/datetime.h"
#include "photo_fixtures.h"
#include "photos/image.h"
#include "test_support.h"

namespace tb {
namespace {

using test::Bytes;

// Value field of a tag in the little-endian IFD0 of a file we wrote.
struct RawField {
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    // The four raw bytes of the entry's value field: the value itself when it fits, otherwise its
    // offset from the TIFF header.
    Bytes field;
};

// Reads only little-endian offsets, so it is meant for files this writer produced. It returns an
// empty RawField when there is no APP1 marker or IFD0 has no entry with that tag.
RawField RawIfd0Field(const Bytes& jpeg, std::uint16_t tag) {
    const std::size_t app1 = test::FindMarker(jpeg, 0xE1);
    if (app1 == std::string::npos) return {};
    // Skips 2 marker bytes, 2 length bytes and the six-byte "Exif" header to reach the TIFF
    // header. All offsets are relative to that header.
    const std::size_t base = app1 + 10;
    auto u16 = [&](std::size_t at) { return std::uint16_t(jpeg[at] | jpeg[at + 1] << 8); };
    auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at) | u16(at + 2) << 16); };
    const std::size_t ifd = base + u32(base + 4);
    for (unsigned i = 0; i < u16(ifd); ++i) {
        // Each entry is 12 bytes after the 2-byte entry count: tag 2, type 2, count 4 and value
        // field 4.
        const std::size_t e = ifd + 2 + 12 * i;
        if (u16(e) == tag)
            return {u16(e + 2), u32(e + 4), Bytes(jpeg.begin() + e + 8, jpeg.begin() + e + 12)};
    }
    return {};
}

// For each layout, the new segment must be inserted at offset 20 (after the 2-byte SOI and the
// 18-byte JFIF segment) or at offset 2 (straight after SOI). The source's bytes must surround it
// unchanged.
TEST(ExifWriter, NewSegmentGoesAfterApp0OrStartAndTheRestIsCopied) {
    for (bool app0 : {true, false}) {
        SCOPED_TRACE(app0 ? "with APP0" : "without APP0");
        test::TempDir dir;
        const Bytes source = test::PlainJpeg(40, 30, app0);
        test::WriteBytes(dir.File("a.jpg"), source);
        TExif exif(dir.File("a.jpg"), false);
        EXPECT_FALSE(exif.Parsed());
        const std::size_t at = app0 ? 2 + 18 : 2;  // the JFIF segment is 18 bytes long
        EXPECT_EQ(exif.ExifPosition(), at);
        exif.SetGpsInfo(35, 139, 10, EncodeDateTime(2015, 3, 1, 9, 15, 0, 0));
        ASSERT_TRUE(exif.SaveAs(dir.File("b.jpg")));

        const Bytes out = test::ReadBytes(dir.File("b.jpg"));
        ASSERT_EQ(test::FindMarker(out, 0xE1), at);
        // The segment length field is big-endian and counts itself but not the 2 marker bytes,
        // hence the extra 2.
        const std::size_t length = 2 + (out[at + 2] << 8 | out[at + 3]);
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + at, out.begin()));
        // Everything from the insertion point on must equal the source, shifted by exactly the new
        // segment's length.
        EXPECT_TRUE(std::equal(source.begin() + at, source.end(), out.begin() + at + length, out.end()));

        TExif back(dir.File("b.jpg"), true);
        EXPECT_TRUE(back.Parsed());
        EXPECT_TRUE(back.HasGps());
        // Even a photo with no Exif gets a DateTime taken from the time passed in, plus a
        // resolution and the writer's Software string.
        EXPECT_EQ(back.GetTagText(0, 306), "2015:03:01 09:15:00");
        EXPECT_EQ(back.GetTagText(0, 282), "72/1");
        EXPECT_EQ(back.GetTagText(0, 305), "Pathkeep Gold");
    }
}

// Sources in both byte orders must come back as little-endian copies. Every entry read back must
// equal the source's, apart from the tags whose values depend on the new layout.
TEST(ExifWriter, BothByteOrdersAreWrittenLittleEndianWithEveryValueKept) {
    for (bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        test::TempDir dir;
        test::WriteBytes(dir.File("a.jpg"), test::RichExifJpeg(bigEndian));
        TExif source(dir.File("a.jpg"), false);
        ASSERT_TRUE(source.Parsed());
        EXPECT_EQ(source.BigEndian(), bigEndian);
        EXPECT_FALSE(source.HasGps());
        EXPECT_EQ(source.GetTagText(0, 271), "TestCamera!");
        EXPECT_EQ(source.GetTagText(0, 274), "6");
        EXPECT_EQ(source.GetTagText(2, 33434), "1/250");
        // An UNDEFINED value such as UserComment is shown as comma-separated hex bytes.
        EXPECT_EQ(source.GetTagText(2, 37510), "41,53,43,49,49,00,00,00,78");
        EXPECT_EQ(source.GetTagText(4, 1), "R98");
        EXPECT_FALSE(source.Thumbnail().empty());

        // The edit goes to a copy so that `source` keeps the original entries for the comparison
        // below.
        TExif copy = source;
        copy.SetGpsInfo(1, 2, 3, 0);
        ASSERT_TRUE(copy.SaveAs(dir.File("b.jpg")));
        TExif back(dir.File("b.jpg"), true);
        ASSERT_TRUE(back.Parsed());
        EXPECT_FALSE(back.BigEndian());
        for (const TIFD& e : source.Entries()) {
            // Software is replaced, and the Exif pointer, Interop pointer and thumbnail offset all
            // hold positions that change in the new layout.
            if (e.tag == 305 || e.tag == 34665 || e.tag == 40965 || e.tag == 513) continue;  // rewritten
            SCOPED_TRACE(std::to_string(e.directory) + "/" + std::to_string(e.tag));
            EXPECT_EQ(back.GetTagText(e.directory, e.tag), source.GetTagText(e.directory, e.tag));
        }
        EXPECT_EQ(back.Thumbnail(), source.Thumbnail());
        EXPECT_EQ(back.GetTagText(0, 305), "Pathkeep Gold");
        // The image data after the segment is the source's.
        EXPECT_EQ(DecodeJpegFile(dir.File("b.jpg"), 0), DecodeJpegFile(dir.File("a.jpg"), 0));
    }
}

TEST(ExifWriter, GpsValuesAndReferences) {
    struct Case {
        double lat, lon, alt;
        // Expected GPS texts: each coordinate is degrees/1, minutes/1 and seconds in thousandths.
        // For example, 139.7 is stored as 139.699…, which gives 41 minutes and 59.999 seconds,
        // written as "59999/1000". Altitude is rounded half to even (12.5 becomes 12, 13.5 becomes
        // 14). Its reference is "1" below sea level, with the magnitude stored, so -3.6 becomes
        // "1" and "4/1".
        const char *latRef, *latText, *lonRef, *lonText, *altRef, *altText;
    } cases[] = {
        {-33.5, 139.7, 12.5, "S", "33/1,30/1,0/1000", "E", "139/1,41/1,59999/1000", "0", "12/1"},
        {35.25, -0.5, 13.5, "N", "35/1,15/1,0/1000", "W", "0/1,30/1,0/1000", "0", "14/1"},
        {0, 0, -3.6, "N", "0/1,0/1,0/1000", "E", "0/1,0/1,0/1000", "1", "4/1"},
    };
    test::TempDir dir;
    test::WriteBytes(dir.File("a.jpg"), test::PlainJpeg(8, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latText);
        TExif exif(dir.File("a.jpg"), false);
        exif.SetGpsInfo(c.lat, c.lon, c.alt, 0);
        ASSERT_TRUE(exif.SaveAs(dir.File("b.jpg")));
        TExif back(dir.File("b.jpg"), true);
        EXPECT_EQ(back.GetTagText(3, 0), "2,0,0,0");
        EXPECT_EQ(back.GetTagText(3, 1), c.latRef);
        EXPECT_EQ(back.GetTagText(3, 2), c.latText);
        EXPECT_EQ(back.GetTagText(3, 3), c.lonRef);
        EXPECT_EQ(back.GetTagText(3, 4), c.lonText);
        EXPECT_EQ(back.GetTagText(3, 5), c.altRef);
        EXPECT_EQ(back.GetTagText(3, 6), c.altText);
        EXPECT_EQ(back.GetTagText(3, 18), "WGS-84");

        const auto geo = ReadGeoTag(dir.File("b.jpg"));
        ASSERT_TRUE(geo);
        // A thousandth of an arc second is about 2.8e-7 degrees, so the 1e-6 tolerance covers the
        // truncation to thousandths.
        EXPECT_NEAR(geo->latitude, c.lat, 1e-6);
        EXPECT_NEAR(geo->longitude, c.lon, 1e-6);
        // Only whole metres survive, rounded the same way the writer rounds.
        EXPECT_EQ(geo->altitude, std::nearbyint(c.alt));
    }
}

// An Exif pointer with an unusual count must still be parsed. When the pointed-to directory yields
// nothing to keep, the rebuilt file carries no Exif pointer at all. An IFD1 holding only the
// thumbnail entries must still carry the thumbnail through.
TEST(ExifWriter, ThumbnailOnlyIfd1AndOddPointerEntriesAreRebuilt) {
    test::TempDir dir;
    test::TiffBlock t(true);
    const test::Bytes thumb = test::PlainJpeg(8, 8);
    // IFD0's Exif pointer with a count of 2; IFD1 holds nothing but the thumbnail.
    t.Ifd(8, {t.At(34665, 4, 2, 0)}, 26);
    // IFD0 sits at 8 with one entry (2 + 12 + 4 bytes), so IFD1 starts at 26. IFD1 has two entries
    // (2 + 24 + 4 bytes), so the thumbnail data starts at 56.
    t.Ifd(26, {t.Long(513, 56), t.Long(514, static_cast<std::uint32_t>(thumb.size()))}, 0);
    t.PutBytes(56, thumb);
    test::WriteBytes(dir.File("a.jpg"),
                     test::InsertSegment(test::PlainJpeg(8, 8), test::ExifSegment(t.bytes)));
    TExif exif(dir.File("a.jpg"), false);
    ASSERT_TRUE(exif.Parsed());
    EXPECT_EQ(exif.Thumbnail(), thumb);
    exif.SetGpsInfo(1, 2, 3, 0);
    ASSERT_TRUE(exif.SaveAs(dir.File("b.jpg")));
    TExif back(dir.File("b.jpg"), true);
    ASSERT_TRUE(back.Parsed());
    EXPECT_EQ(back.Thumbnail(), thumb);
    EXPECT_EQ(back.FindEntry(0, 34665), nullptr);  // no Exif directory to point at
    EXPECT_EQ(back.GetTagText(1, 514), std::to_string(thumb.size()));
}

TEST(ExifWriter, AsciiOfFourBytesStaysInTheValueFieldFiveGoToTheDataArea) {
    test::TempDir dir;
    test::TiffBlock t(false);
    // Tag 270 holds 4 ASCII bytes inline. Tag 271 holds 5 bytes at offset 38, just past the single
    // 30-byte IFD at 8.
    t.Ifd(8, {t.Inline(270, 2, {'a', 'b', 'c', 0}), t.At(271, 2, 5, 38)}, 0);
    t.PutText(38, "abcd");
    test::WriteBytes(dir.File("a.jpg"),
                     test::InsertSegment(test::PlainJpeg(8, 8), test::ExifSegment(t.bytes)));
    TExif exif(dir.File("a.jpg"), false);
    ASSERT_TRUE(exif.Parsed());
    exif.SetGpsInfo(1, 1, 1, 0);
    ASSERT_TRUE(exif.SaveAs(dir.File("b.jpg")));
    const Bytes out = test::ReadBytes(dir.File("b.jpg"));

    // A 4-byte ASCII value fits the 4-byte value field, so it must stay inline. A 5-byte value
    // must move to the data area, with its offset placed in the field.
    const RawField four = RawIfd0Field(out, 270);
    EXPECT_EQ(four.count, 4u);
    EXPECT_EQ(four.field, (Bytes{'a', 'b', 'c', 0}));
    const RawField five = RawIfd0Field(out, 271);
    EXPECT_EQ(five.count, 5u);
    const std::size_t base = test::FindMarker(out, 0xE1) + 10;
    // Only the low 16 bits of the little-endian offset are read. That is enough, because a segment
    // cannot exceed 65535 bytes.
    const std::size_t offset = five.field[0] | five.field[1] << 8;
    EXPECT_EQ(std::string(out.begin() + base + offset, out.begin() + base + offset + 5),
              std::string("abcd\0", 5));
}

// Writing GPS twice must leave one GPS directory, not two. There must be 8 GPS entries (tags 0 to
// 6 and 18), one GPS pointer and one Software entry. The second write's values must win, and the
// camera's own tags must be kept.
TEST(ExifWriter, ExistingGpsIsReplacedNotDuplicated) {
    test::TempDir dir;
    test::WriteBytes(dir.File("a.jpg"), test::RichExifJpeg(true));
    ASSERT_TRUE(WriteGeoTag({10, 20, 30}, 0, dir.File("a.jpg"), dir.File("b.jpg")));
    ASSERT_TRUE(WriteGeoTag({-40, -50, 60}, 0, dir.File("b.jpg"), dir.File("c.jpg")));
    TExif exif(dir.File("c.jpg"), true);
    ASSERT_TRUE(exif.HasGps());
    int gps = 0, pointers = 0, software = 0;
    for (const TIFD& e : exif.Entries()) {
        gps += e.directory == 3;
        pointers += e.tag == 34853;
        software += e.tag == 305;
    }
    EXPECT_EQ(gps, 8);
    EXPECT_EQ(pointers, 1);
    EXPECT_EQ(software, 1);
    EXPECT_EQ(exif.GetTagText(3, 1), "S");
    EXPECT_EQ(exif.GetTagText(3, 6), "60/1");
    EXPECT_EQ(exif.GetTagText(0, 271), "TestCamera!");
}

// A non-Exif APP1 segment (XMP) must be kept. The Exif segment must go at its old position, with
// the XMP segment and the rest following it.
TEST(ExifWriter, ForeignFirstApp1IsKeptAndExifGoesBeforeIt) {
    test::TempDir dir;
    const Bytes source = test::InsertSegment(test::PlainJpeg(40, 30), test::XmpSegment());
    test::WriteBytes(dir.File("a.jpg"), source);
    ASSERT_TRUE(WriteGeoTag({35, 135, 0}, 0, dir.File("a.jpg"), dir.File("b.jpg")));
    const Bytes out = test::ReadBytes(dir.File("b.jpg"));
    const std::size_t at = test::FindMarker(source, 0xE1);
    ASSERT_EQ(test::FindMarker(out, 0xE1), at);
    EXPECT_EQ(std::string(out.begin() + at + 4, out.begin() + at + 10), std::string("Exif\0\0", 6));
    const std::size_t length = 2 + (out[at + 2] << 8 | out[at + 3]);
    EXPECT_TRUE(std::equal(source.begin() + at, source.end(), out.begin() + at + length, out.end()));
    EXPECT_TRUE(ReadGeoTag(dir.File("b.jpg")));
    // Written again, the photo keeps one Exif segment.
    ASSERT_TRUE(WriteGeoTag({36, 136, 0}, 0, dir.File("b.jpg"), dir.File("c.jpg")));
    // The same size shows that the earlier Exif segment was replaced rather than stacked before a
    // new one.
    EXPECT_EQ(test::ReadBytes(dir.File("c.jpg")).size(), out.size());
}

// The Exif segment of a photo moved into a picture of 320 x 240, whose image
// data spans several 4 kB blocks.
Bytes OnLargerPicture(const Bytes& photo) {
    // The whole segment is copied: marker, 2-byte length and body.
    const std::size_t at = test::FindMarker(photo, 0xE1);
    const std::size_t length = 2 + (photo[at + 2] << 8 | photo[at + 3]);
    return test::InsertSegment(test::PlainJpeg(320, 240),
                               Bytes(photo.begin() + at, photo.begin() + at + length));
}

// A photo whose Exif directory holds a UserComment of that many bytes.
Bytes LongCommentJpeg(bool bigEndian, std::uint32_t commentBytes) {
    // IFD0 at 8 holds only the Exif pointer to 26. The one-entry Exif IFD there ends at 44, where
    // the UserComment data starts. Its first 8 bytes are the character-code prefix and the rest
    // are 'c' bytes.
    test::TiffBlock t(bigEndian);
    t.Ifd(8, {t.Long(34665, 26)}, 0);
    t.Ifd(26, {t.At(37510, 7, commentBytes, 44)}, 0);
    Bytes comment(commentBytes, 'c');
    std::copy_n("ASCII\0\0\0", 8, comment.begin());
    t.PutBytes(44, comment);
    return test::InsertSegment(test::PlainJpeg(320, 240), test::ExifSegment(t.bytes));
}

// Copies laid out for file systems that share blocks: zeros after the TIFF
// block move the image data to its source offset modulo the block size, and
// the photo stays the same to a decoder and to exiftool.
TEST(ExifWriter, AlignedCopyKeepsTheImageDataOffsetModuloTheBlockSize) {
    // Two cases are not padded. In one, the padding would push the segment past the 16-bit length
    // limit. In the other, the whole source fits in one block, so there is nothing to align.
    constexpr std::size_t kBlock = 4096;
    struct Case {
        const char* name;
        Bytes source;
        bool padded;
    } cases[] = {
        {"II, small Exif with thumbnail", OnLargerPicture(test::RichExifJpeg(false)), true},
        {"MM, small Exif with thumbnail", OnLargerPicture(test::RichExifJpeg(true)), true},
        {"MM, 20 kB Exif", LongCommentJpeg(true, 20000), true},
        {"no APP1", test::PlainJpeg(320, 240), true},
        {"neither APP0 nor APP1", test::PlainJpeg(320, 240, false), true},
        {"XMP first", test::InsertSegment(test::PlainJpeg(320, 240), test::XmpSegment()), true},
        {"padding would pass 65535 bytes", LongCommentJpeg(false, 63000), false},
        {"image data within one block", test::PlainJpeg(8, 8), false},
    };
    // The exiftool cross-check is optional and is skipped per case when exiftool is not installed.
    const bool haveExifTool = test::RunCommand("exiftool -ver > /dev/null 2>&1") == 0;
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteBytes(dir.File("a.jpg"), c.source);
        TExif exif(dir.File("a.jpg"), false);
        exif.SetGpsInfo(35.5, -139.25, 120, 0);
        // The second argument is the block size to align to, and 0 turns alignment off.
        ASSERT_TRUE(exif.SaveAs(dir.File("plain.jpg"), 0));
        ASSERT_TRUE(exif.SaveAs(dir.File("aligned.jpg"), kBlock));
        const Bytes plain = test::ReadBytes(dir.File("plain.jpg"));
        const Bytes aligned = test::ReadBytes(dir.File("aligned.jpg"));
        // Left to itself the writer aligns to the page (or shared block) size
        // on any file system: an out-of-step copy costs a third more time.
        if (::sysconf(_SC_PAGESIZE) == static_cast<long>(kBlock)) {
            ASSERT_TRUE(exif.SaveAs(dir.File("default.jpg")));
            EXPECT_EQ(test::ReadBytes(dir.File("default.jpg")), aligned);
        }
        const std::size_t at = exif.ExifPosition();
        // `tail` is where the source's image data starts: the old Exif position plus the old
        // segment's length.
        const std::size_t tail = at + exif.ExifLength();
        ASSERT_EQ(test::FindMarker(aligned, 0xE1), at);
        const std::size_t plainLength = 2 + (plain[at + 2] << 8 | plain[at + 3]);
        const std::size_t alignedLength = 2 + (aligned[at + 2] << 8 | aligned[at + 3]);
        if (!c.padded) {
            EXPECT_EQ(aligned, plain);
            // The case must be one where padding was wanted but did not fit.
            if (c.source.size() > kBlock) {
                // For the 63000-byte comment, the plain copy is out of step, which proves that
                // alignment was wanted but could not fit in the segment.
                EXPECT_NE((at + plainLength) % kBlock, tail % kBlock);
            }
            continue;
        }
        // Here the aligned segment must end at the same offset modulo 4096 as the source's data.
        // For example, with `at` at 20 and `tail` at 5000, it must end at 904 or 5000, so a
        // 300-byte plain segment could grow to 884 bytes.
        EXPECT_EQ((at + alignedLength) % kBlock, tail % kBlock);
        // The plain copy's bytes, its length patched, zeros, then the source's image data.
        ASSERT_GE(alignedLength, plainLength);
        // Bytes up to the length field match, and the two length bytes at `at` + 2 are skipped
        // because only they differ.
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + at + 2, aligned.begin()));
        EXPECT_TRUE(
            std::equal(plain.begin() + at + 4, plain.begin() + at + plainLength, aligned.begin() + at + 4));
        // The padding is made only of zero bytes, which lie inside the segment because its length
        // field covers them.
        EXPECT_TRUE(std::all_of(aligned.begin() + at + plainLength, aligned.begin() + at + alignedLength,
                                [](std::uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::equal(c.source.begin() + tail, c.source.end(), aligned.begin() + at + alignedLength,
                               aligned.end()));

        // Decoding both files must give the same image, and the GPS must read back, so the padding
        // changes neither.
        EXPECT_EQ(DecodeJpegFile(dir.File("aligned.jpg"), 0), DecodeJpegFile(dir.File("a.jpg"), 0));
        const auto geo = ReadGeoTag(dir.File("aligned.jpg"));
        ASSERT_TRUE(geo);
        EXPECT_NEAR(geo->longitude, -139.25, 1e-6);
        if (!haveExifTool) continue;
        const auto tags = test::ExifToolTags(dir.File("aligned.jpg"));
        auto value = [&](const std::string& key) {
            auto it = tags.find(key);
            return it == tags.end() ? std::string("(none)") : it->second;
        };
        EXPECT_EQ(tags.count("ExifTool:Warning"), 0u) << value("ExifTool:Warning");
        EXPECT_EQ(tags.count("ExifTool:Error"), 0u) << value("ExifTool:Error");
        EXPECT_EQ(value("GPS:GPSLatitudeRef"), "N");
        EXPECT_EQ(value("GPS:GPSLongitudeRef"), "W");
        EXPECT_NEAR(std::stod(value("GPS:GPSLatitude")), 35.5, 1e-9);
        EXPECT_NEAR(std::stod(value("GPS:GPSLongitude")), 139.25, 1e-9);
        EXPECT_EQ(value("GPS:GPSAltitude"), "120");
    }
}

// A missing file, a non-JPEG header and a one-byte file that stops inside SOI must each throw
// ExifError with the given message. The geotag helpers must return false for a non-JPEG and leave
// no output file.
TEST(ExifReader, OpeningErrors) {
    test::TempDir dir;
    test::WriteFileBytes(dir.File("fake.jpg"), "GIF89a");
    test::WriteFileBytes(dir.File("one.jpg"), "\xFF");
    for (const auto& [name, message] :
         std::vector<std::pair<std::string, std::string>>{{"missing.jpg", "File open failed."},
                                                          {"fake.jpg", "Not JPEG File"},
                                                          {"one.jpg", "Not JPEG File"}}) {
        try {
            TExif exif(dir.File(name), true);
            ADD_FAILURE() << name;
        } catch (const ExifError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    EXPECT_FALSE(ReadGeoTag(dir.File("fake.jpg")));
    EXPECT_FALSE(WriteGeoTag({}, 0, dir.File("fake.jpg"), dir.File("out.jpg")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.jpg")));
}

// Hostile layouts: each must end parsing cleanly, keep the file writable and
// never allocate more than the block could hold.
TEST(ExifReader, HostileDirectoriesEndParsingCleanly) {
    // Most cases damage IFD0 or its chain, so parsing must report false. The mutual recursion case
    // keeps a valid IFD0 and must report true.
    struct Case {
        const char* name;
        Bytes (*make)();
        bool parsed = false;  // damaged Exif sub-directories do not fail IFD0
    } cases[] = {
        {"IFD0 chains to itself",
         [] {
             test::TiffBlock t(false);
             // The next-IFD offset points back at IFD0 itself, which would loop forever if
             // followed again.
             t.Ifd(8, {t.Short(274, 1)}, 8);
             return t.bytes;
         }},
        {"IFD1 chains back to IFD0",
         [] {
             test::TiffBlock t(true);
             t.Ifd(8, {t.Short(274, 1)}, 40);
             // IFD1's next offset leads back to IFD0, making a two-directory cycle.
             t.Ifd(40, {t.Short(259, 6)}, 8);
             return t.bytes;
         }},
        {"Exif and GPS pointers recurse into each other",
         [] {
             test::TiffBlock t(false);
             t.Ifd(8, {t.Long(34665, 40)}, 0);
             t.Ifd(40, {t.Long(34853, 60)}, 0);
             // The GPS directory at 60 points back to the Exif directory at 40, and its Interop
             // pointer points at IFD0.
             t.Ifd(60, {t.Long(34665, 40), t.Long(40965, 8)}, 0);
             return t.bytes;
         },
         true},
        {"count whose byte size overflows 32 bits",
         [] {
             test::TiffBlock t(false);
             // RATIONAL values are 8 bytes each. 8 × 0x20000001 is 0x100000008, which wraps to 8
             // in 32 bits and would look like a small value.
             t.Ifd(8, {t.At(282, 5, 0x20000001, 26)}, 0);
             return t.bytes;
         }},
        {"count reaching past the end",
         [] {
             test::TiffBlock t(true);
             // An ASCII count of 0xFFFFFFFF asks for far more bytes than the block holds.
             t.Ifd(8, {t.At(271, 2, 0xFFFFFFFF, 26)}, 0);
             return t.bytes;
         }},
        {"offset outside the TIFF block",
         [] {
             test::TiffBlock t(false);
             // An offset near 2^32 would wrap or point past the segment when added to the base.
             t.Ifd(8, {t.At(271, 2, 8, 0xFFFFFFF0)}, 0);
             return t.bytes;
         }},
        {"IFD0 offset outside the block",
         [] {
             test::TiffBlock t(false, 0x7FFFFFFF);
             t.Put32(8, 0);
             return t.bytes;
         }},
        {"thumbnail longer than the block",
         [] {
             test::TiffBlock t(false);
             t.Ifd(8, {t.Short(274, 1)}, 26);
             // The thumbnail claims 0x7FFFFFFF bytes, but only the 2-byte SOI exists at offset 60.
             t.Ifd(26, {t.Long(513, 60), t.Long(514, 0x7FFFFFFF)}, 0);
             t.PutBytes(60, {0xFF, 0xD8});
             return t.bytes;
         }},
        {"many entries sharing one large value",
         [] {
             test::TiffBlock t(false);
             // 4000 entries all point at the same 60000-byte value. Copying each one would hold
             // 240,000,000 bytes, far more than the block, which the `held` check below forbids.
             std::vector<test::RawEntry> entries(4000, t.At(37510, 7, 60000, 8));
             t.Ifd(8, entries, 0);
             t.bytes.resize(62000);
             return t.bytes;
         }},
        {"unknown type",
         [] {
             test::TiffBlock t(false);
             // 99 is not a TIFF field type, so its size is unknown.
             t.Ifd(8, {t.At(271, 99, 1, 0)}, 0);
             return t.bytes;
         }},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes tiff = c.make();
        // The block must fit in an APP1 segment, whose length field is 16 bits.
        ASSERT_LE(tiff.size(), 65000u);
        // Data past the segment: offsets must not reach it even though the file does.
        Bytes jpeg = test::InsertSegment(test::PlainJpeg(16, 16), test::ExifSegment(tiff));
        // The padding follows the image data at the end of the file. An offset that escaped the
        // segment would read these 0x55 bytes instead of failing.
        jpeg.resize(jpeg.size() + 70000, 0x55);
        test::WriteBytes(dir.File("h.jpg"), jpeg);
        TExif exif(dir.File("h.jpg"), false);
        EXPECT_EQ(exif.Parsed(), c.parsed);
        // The thumbnail and every entry's data together must not exceed the block size, whatever
        // the counts claim.
        std::size_t held = exif.Thumbnail().size();
        for (const TIFD& e : exif.Entries())
            held += e.data.size();
        EXPECT_LE(held, tiff.size());
        // None of the blocks has GPS, so the broken ones must not produce a position either.
        EXPECT_FALSE(ReadGeoTag(dir.File("h.jpg")));
        exif.SetGpsInfo(35, 135, 0, 0);
        // Whatever was rejected, writing GPS into the damaged photo must still succeed and produce
        // a parseable Exif segment.
        ASSERT_TRUE(exif.SaveAs(dir.File("out.jpg")));
        TExif back(dir.File("out.jpg"), true);
        EXPECT_TRUE(back.Parsed());
        EXPECT_TRUE(back.HasGps());
    }
}

TEST(ExifReader, TruncatedSegmentsAreHandled) {
    test::TempDir dir;
    const Bytes full = test::RichExifJpeg(false);
    const std::size_t app1 = test::FindMarker(full, 0xE1);
    // The cuts fall inside the marker, inside the length field, inside the "Exif" header, inside
    // the TIFF header and within the directories.
    for (std::size_t cut : {app1 + 1, app1 + 3, app1 + 7, app1 + 12, app1 + 40, app1 + 200}) {
        SCOPED_TRACE(cut);
        test::WriteBytes(dir.File("t.jpg"), Bytes(full.begin(), full.begin() + cut));
        TExif exif(dir.File("t.jpg"), false);
        EXPECT_FALSE(exif.Parsed());
        exif.SetGpsInfo(1, 2, 3, 0);
        EXPECT_TRUE(exif.SaveAs(dir.File("out.jpg")));
    }
}

// Sets both access and modification time to a local wall-clock time.
void SetFileTime(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets `mktime` decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    const timeval times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// The expected order of time sources is Exif original time first. Next comes a date and time in
// the file name, with an underscore or hyphen between the parts and with or without the "IMG_"
// prefix. Last comes the file's modification time. An all-zero or blank Exif date is ignored and
// the next source is used.
TEST(PhotoTime, SourcesInOrder) {
    struct Case {
        const char* name;
        const char* original;  // empty: no Exif at all
        TDateTime expected;
    } cases[] = {
        {"a.jpg", "2015:03:01 09:15:00", EncodeDateTime(2015, 3, 1, 9, 15, 0, 0)},
        {"IMG_20150104_090507.jpg", "0000:00:00 00:00:00", EncodeDateTime(2015, 1, 4, 9, 5, 7, 0)},
        {"IMG_20150104-090507.jpg", "", EncodeDateTime(2015, 1, 4, 9, 5, 7, 0)},
        {"b.jpg", "    :  :     :  :  ", EncodeDateTime(2014, 6, 7, 8, 9, 10, 0)},
        {"20150104_090507.png", "", EncodeDateTime(2015, 1, 4, 9, 5, 7, 0)},
        {"c.png", "", EncodeDateTime(2014, 6, 7, 8, 9, 10, 0)},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        test::WriteBytes(path, *c.original ? test::RichExifJpeg(false, c.original) : test::PlainJpeg(8, 8));
        SetFileTime(path, 2014, 6, 7, 8, 9, 10);
        // 0.5/86400 is half a second in units of days.
        EXPECT_NEAR(ReadPhotoTime(path), c.expected, 0.5 / 86400);
    }
}

// The geotag writer must refuse to write over its source, directly or through a symlink. It must
// replace an existing target and fail on a missing folder.
TEST(GeoTagFile, SourceIsNeverModifiedAndNoTemporaryFilesRemain) {
    test::TempDir dir;
    const Bytes source = test::RichExifJpeg(false);
    test::WriteBytes(dir.File("IMG_1_geotag.jpg"), source);
    std::filesystem::create_symlink(dir.File("IMG_1_geotag.jpg"), dir.File("link.jpg"));
    EXPECT_FALSE(WriteGeoTag({1, 2, 3}, 0, dir.File("IMG_1_geotag.jpg"), dir.File("IMG_1_geotag.jpg")));
    EXPECT_FALSE(WriteGeoTag({1, 2, 3}, 0, dir.File("IMG_1_geotag.jpg"), dir.File("link.jpg")));
    EXPECT_EQ(test::ReadBytes(dir.File("IMG_1_geotag.jpg")), source);

    test::WriteFileBytes(dir.File("old.jpg"), "stale");
    ASSERT_TRUE(WriteGeoTag({1, 2, 3}, 0, dir.File("IMG_1_geotag.jpg"), dir.File("old.jpg")));
    EXPECT_TRUE(ReadGeoTag(dir.File("old.jpg")));
    EXPECT_FALSE(WriteGeoTag({1, 2, 3}, 0, dir.File("IMG_1_geotag.jpg"), dir.File("no/such/folder/x.jpg")));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // Only the source, the link and old.jpg remain, so no temporary file is left behind, even
    // after the failed write.
    EXPECT_EQ(files, 3);
}

// Bytes of the file in extents that the file system marks as shared.
std::uint64_t SharedBytes(const std::string& path) {
    // Returns 0 when the file cannot be opened or the FIEMAP call fails. Only the first 64 extents
    // are counted.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    constexpr unsigned kExtents = 64;
    std::vector<std::uint8_t> buffer(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    // The sync flag flushes the file first, so freshly written data has mapped extents to report.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtents;
    std::uint64_t shared = 0;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) == 0)
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
            if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED) shared += map->fm_extents[i].fe_length;
    ::close(fd);
    return shared;
}

// Needs a folder on XFS, btrfs or bcachefs (a loop mount, made as root), so
// it runs only where TRAILBOOK_COW_FOLDER names one.
TEST(GeoTagFile, CopiesShareTheImageDataWhereTheFileSystemCan) {
    // Runs only on a folder named by this variable, since block sharing needs a file system that
    // supports it.
    const char* folder = std::getenv("TRAILBOOK_COW_FOLDER");
    if (!folder || !*folder) GTEST_SKIP() << "TRAILBOOK_COW_FOLDER not set";
    const std::string source = std::string(folder) + "/tb_cow_source.jpg";
    const std::string target = std::string(folder) + "/tb_cow_target.jpg";
    const Bytes photo = OnLargerPicture(test::RichExifJpeg(true));
    test::WriteBytes(source, photo);
    const bool written = WriteGeoTag({35, 139, 10}, 0, source, target);
    const Bytes out = test::ReadBytes(target);
    const std::uint64_t shared = SharedBytes(target);
    // The files are removed before any assertion so that a failure cannot leave them behind.
    std::remove(source.c_str());
    std::remove(target.c_str());
    ASSERT_TRUE(written);
    struct statfs fs {};
    ASSERT_EQ(::statfs(folder, &fs), 0);
    const std::size_t block = static_cast<std::size_t>(fs.f_bsize);
    // The photo must span more than two blocks, or there would be no whole block of image data to
    // share.
    ASSERT_GT(photo.size(), 2 * block);
    // All blocks after the one where the image data starts are the source's.
    const std::size_t at = test::FindMarker(out, 0xE1);
    const std::size_t dataStart = at + 2 + (out[at + 2] << 8 | out[at + 3]);
    // Only whole blocks after the image data start can be shared. For example, with 4096-byte
    // blocks and data starting at 5000, the first shareable byte is at 8192, so `shared` must be
    // at least the size minus 8192.
    EXPECT_GE(shared, out.size() - (dataStart + block - 1) / block * block);
    EXPECT_EQ(DecodeJpeg(out.data(), out.size(), 0), DecodeJpeg(photo.data(), photo.size(), 0));
}

// exiftool reads back what we meant and finds nothing to warn about.
TEST(ExifPeer, ExifToolReadsOurGpsTagsWithoutWarnings) {
    // exiftool must read back the intended values and report no warnings. Skipped when exiftool is
    // missing.
    if (test::RunCommand("exiftool -ver > /dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool missing";
    // The expected values follow the writer's rounding. 35.6586 becomes 35° 39' 30.959" because
    // seconds are cut to thousandths. -7.5 m rounds half to even to -8, which gives reference "1"
    // and a stored magnitude of 8.
    struct Case {
        const char* name;
        Bytes source;
        GeoPosition position;
        const char *latRef, *lonRef, *altRef;
        double latitude, longitude, altitude;
    } cases[] = {
        {"MM with thumbnail",
         test::RichExifJpeg(true),
         {-33.5, 139.7, 12.4},
         "S",
         "E",
         "0",
         33.5,
         139 + 41 / 60.0 + 59.999 / 3600,
         12},
        {"plain",
         test::PlainJpeg(32, 24),
         {35.6586, -0.25, -7.5},
         "N",
         "W",
         "1",
         35 + 39 / 60.0 + 30.959 / 3600,
         0.25,
         -8},
        {"XMP first",
         test::InsertSegment(test::PlainJpeg(32, 24), test::XmpSegment()),
         {1, 2, 3},
         "N",
         "E",
         "0",
         1,
         2,
         3},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteBytes(dir.File("a.jpg"), c.source);
        ASSERT_TRUE(WriteGeoTag(c.position, 0, dir.File("a.jpg"), dir.File("b.jpg")));
        const auto tags = test::ExifToolTags(dir.File("b.jpg"));
        auto value = [&](const std::string& key) {
            auto it = tags.find(key);
            return it == tags.end() ? std::string("(none)") : it->second;
        };
        EXPECT_EQ(tags.count("ExifTool:Warning"), 0u) << value("ExifTool:Warning");
        EXPECT_EQ(tags.count("ExifTool:Error"), 0u) << value("ExifTool:Error");
        EXPECT_EQ(value("GPS:GPSLatitudeRef"), c.latRef);
        EXPECT_EQ(value("GPS:GPSLongitudeRef"), c.lonRef);
        EXPECT_NEAR(std::stod(value("GPS:GPSLatitude")), c.latitude, 1e-9);
        EXPECT_NEAR(std::stod(value("GPS:GPSLongitude")), c.longitude, 1e-9);
        EXPECT_EQ(value("GPS:GPSAltitudeRef"), c.altRef);
        // exiftool prints the altitude as a magnitude, with the sign carried by the separate
        // reference tag.
        EXPECT_EQ(std::stod(value("GPS:GPSAltitude")), std::fabs(c.altitude));
        EXPECT_EQ(value("GPS:GPSMapDatum"), "WGS-84");
        // exiftool prints the version bytes separated by spaces.
        EXPECT_EQ(value("GPS:GPSVersionID"), "2 0 0 0");
        EXPECT_EQ(value("IFD0:Software"), "Pathkeep Gold");
        EXPECT_EQ(DecodeJpegFile(dir.File("b.jpg"), 0), DecodeJpegFile(dir.File("a.jpg"), 0));
    }
}

}  // namespace
}  // namespace tb
