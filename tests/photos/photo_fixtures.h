// Small JPEG and TIFF/Exif fixtures built in memory by the photo tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "photos/bitmap.h"

namespace tb::test {

using Bytes = std::vector<std::uint8_t>;

// A bitmap with a different colour in every pixel region, so that rotations
// and decodes can be compared.
Bitmap24 PatternBitmap(int width, int height);
// A baseline JPEG (with its JFIF APP0 segment unless withApp0 is false).
Bytes PlainJpeg(int width, int height, bool withApp0 = true);

// One directory entry with its value field already in the block's byte order.
struct RawEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint8_t field[4] = {0, 0, 0, 0};
};

// A TIFF block laid out by hand, in either byte order, so that broken and
// hostile layouts can be made as easily as sound ones.
class TiffBlock {
  public:
    explicit TiffBlock(bool bigEndian, std::uint32_t ifd0 = 8);
    bool bigEndian;
    Bytes bytes;

    void Put16(std::size_t at, std::uint16_t v);
    void Put32(std::size_t at, std::uint32_t v);
    void PutBytes(std::size_t at, const Bytes& data);
    void PutText(std::size_t at, const std::string& text);  // with its zero
    // Writes count, entries and next offset at `at`; returns the end offset.
    std::size_t Ifd(std::size_t at, const std::vector<RawEntry>& entries, std::uint32_t next);

    RawEntry Short(std::uint16_t tag, std::uint16_t v) const;
    RawEntry Long(std::uint16_t tag, std::uint32_t v) const;
    // An entry whose value field is an offset (or any raw 32-bit number).
    RawEntry At(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t offset) const;
    // An entry whose values (at most 4 bytes) lie in the value field.
    RawEntry Inline(std::uint16_t tag, std::uint16_t type, const Bytes& data) const;
};

// "FF E1", length, "Exif\0\0" and the block.
Bytes ExifSegment(const Bytes& tiff);
// An APP1 segment of another kind (an XMP packet).
Bytes XmpSegment();
// Inserts a segment into a JPEG after its APP0 (or after FF D8).
Bytes InsertSegment(const Bytes& jpeg, const Bytes& segment);
// Offset of the first segment with that marker, or npos.
std::size_t FindMarker(const Bytes& jpeg, std::uint8_t marker);

// A sound big-endian photo: IFD0 (Make, Orientation, XResolution, Exif
// pointer), the Exif directory (DateTimeOriginal, ExposureTime, UserComment,
// interoperability pointer), the interoperability directory and IFD1 with a
// thumbnail.
Bytes RichExifJpeg(bool bigEndian, const std::string& dateTimeOriginal = "2015:03:01 09:15:00");

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);

// exiftool's tags of a file (-s -n -a -G1 style "Group:Tag" => value).
std::multimap<std::string, std::string> ExifToolTags(const std::string& path);

}  // namespace tb::test
