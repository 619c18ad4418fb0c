/*
 * Builds JPEG and TIFF/Exif byte images in memory for the photo tests, and reads back the tags
 * exiftool reports for a file. PlainJpeg encodes PatternBitmap and can strip the APP0 segment.
 * FindMarker walks the segment chain, and both PlainJpeg and InsertSegment depend on it. A
 * TiffBlock writes at absolute offsets in the byte order chosen at construction, and its Short,
 * Long, At and Inline entries use that same order. ExifSegment wraps the finished bytes as an APP1
 * segment. RichExifJpeg shows the whole sequence: lay out the directories and their data, wrap
 * them, then insert the result after APP0.
 */
#include "photo_fixtures.h"

#include <cstdio>
#include <stdexcept>

#include "photos/image.h"
#include "test_support.h"

namespace tb::test {

Bitmap24 PatternBitmap(int width, int height) {
    Bitmap24 b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = PixelRow(b, y) + x * 3;
            // Channel 0 ramps from 0 at the left edge to 255 at the right, and channel 1 does the
            // same from top to bottom. Channel 2 alternates 40 and 200 in 8-by-8 squares. The
            // max(1, …) keeps a side of 1 from dividing by zero; with width 64, x = 63 gives
            // 63*255/63 = 255.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = static_cast<std::uint8_t>((x / 8 + y / 8) % 2 ? 200 : 40);
        }
    return b;
}

std::size_t FindMarker(const Bytes& jpeg, std::uint8_t marker) {
    // Starts after the two-byte FF D8 and hops from segment to segment by each big-endian length,
    // which counts its own two bytes but not the marker. It stops at start of scan (FF DA), at a
    // byte that is not FF, or when fewer than four bytes remain. Markers inside scan data or
    // inside another segment's payload are therefore never found.
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        if (jpeg[pos + 1] == marker) return pos;
        if (jpeg[pos + 1] == 0xDA) break;
        pos += 2 + (std::size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3]);
    }
    return std::string::npos;
}

Bytes PlainJpeg(int width, int height, bool withApp0) {
    Bytes jpeg = EncodeJpeg(PatternBitmap(width, height), 90);
    if (jpeg.size() < 4) throw std::runtime_error("encoder failed");
    const std::size_t app0 = FindMarker(jpeg, 0xE0);
    if (!withApp0 && app0 != std::string::npos) {
        // The stored length plus the two marker bytes, so the whole segment from FF E0 onward is
        // erased.
        const std::size_t len = 2 + (std::size_t(jpeg[app0 + 2]) << 8 | jpeg[app0 + 3]);
        jpeg.erase(jpeg.begin() + app0, jpeg.begin() + app0 + len);
    }
    // An APP0 that does not sit directly after FF D8 fails the request just as a missing one does.
    if (withApp0 && app0 != 2) throw std::runtime_error("encoder wrote no APP0");
    return jpeg;
}

TiffBlock::TiffBlock(bool be, std::uint32_t ifd0) : bigEndian(be) {
    // The header is the two-letter byte-order mark, the magic 42 and the IFD0 offset, eight bytes
    // in all.
    bytes = {static_cast<std::uint8_t>(be ? 'M' : 'I'), static_cast<std::uint8_t>(be ? 'M' : 'I')};
    Put16(2, 42);
    Put32(4, ifd0);
}

void TiffBlock::Put16(std::size_t at, std::uint16_t v) {
    // A write past the end grows the vector and zero-fills any gap, so regions can be written in
    // any order. For example, 0x1234 is stored as 12 34 big-endian and as 34 12 little-endian.
    if (bytes.size() < at + 2) bytes.resize(at + 2);
    bytes[at + (bigEndian ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
    bytes[at + (bigEndian ? 1 : 0)] = static_cast<std::uint8_t>(v);
}

void TiffBlock::Put32(std::size_t at, std::uint32_t v) {
    if (bytes.size() < at + 4) bytes.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        bytes[at + (bigEndian ? 3 - i : i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

void TiffBlock::PutBytes(std::size_t at, const Bytes& data) {
    if (bytes.size() < at + data.size()) bytes.resize(at + data.size());
    std::copy(data.begin(), data.end(), bytes.begin() + at);
}

void TiffBlock::PutText(std::size_t at, const std::string& text) {
    Bytes data(text.begin(), text.end());
    data.push_back(0);
    PutBytes(at, data);
}

std::size_t TiffBlock::Ifd(std::size_t at, const std::vector<RawEntry>& entries, std::uint32_t next) {
    // The layout is a 2-byte count, then 12 bytes per entry, then the 4-byte next offset, so n
    // entries end at at + 6 + 12n. The field bytes are copied as given.
    Put16(at, static_cast<std::uint16_t>(entries.size()));
    std::size_t p = at + 2;
    for (const RawEntry& e : entries) {
        Put16(p, e.tag);
        Put16(p + 2, e.type);
        Put32(p + 4, e.count);
        PutBytes(p + 8, Bytes(e.field, e.field + 4));
        p += 12;
    }
    Put32(p, next);
    return p + 4;
}

RawEntry TiffBlock::Short(std::uint16_t tag, std::uint16_t v) const {
    // The SHORT value sits left-justified in the first two field bytes, in block order; the other
    // two bytes stay zero.
    RawEntry e{tag, 3, 1, {}};
    e.field[bigEndian ? 0 : 1] = static_cast<std::uint8_t>(v >> 8);
    e.field[bigEndian ? 1 : 0] = static_cast<std::uint8_t>(v);
    return e;
}

RawEntry TiffBlock::Long(std::uint16_t tag, std::uint32_t v) const {
    return At(tag, 4, 1, v);
}

RawEntry TiffBlock::At(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                       std::uint32_t offset) const {
    RawEntry e{tag, type, count, {}};
    for (int i = 0; i < 4; ++i)
        e.field[bigEndian ? 3 - i : i] = static_cast<std::uint8_t>(offset >> (8 * i));
    return e;
}

RawEntry TiffBlock::Inline(std::uint16_t tag, std::uint16_t type, const Bytes& data) const {
    // Type 3 values take two bytes each, so the count is half the byte size; every other type is
    // counted in bytes.
    RawEntry e{tag, type, static_cast<std::uint32_t>(type == 3 ? data.size() / 2 : data.size()), {}};
    std::copy(data.begin(), data.end(), e.field);
    return e;
}

Bytes ExifSegment(const Bytes& tiff) {
    // The length counts its own two bytes, the six-byte Exif header and the block, so a 400-byte
    // block gives 408.
    const std::size_t length = tiff.size() + 8;
    Bytes seg = {0xFF,
                 0xE1,
                 static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(length),
                 'E',
                 'x',
                 'i',
                 'f',
                 0,
                 0};
    seg.insert(seg.end(), tiff.begin(), tiff.end());
    return seg;
}

Bytes XmpSegment() {
    const std::string body = std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
                             "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF/></x:xmpmeta>";
    const std::size_t length = body.size() + 2;
    const std::string seg =
        std::string("\xFF\xE1") + static_cast<char>(length >> 8) + static_cast<char>(length) + body;
    return Bytes(seg.begin(), seg.end());
}

Bytes InsertSegment(const Bytes& jpeg, const Bytes& segment) {
    std::size_t at = 2;
    const std::size_t app0 = FindMarker(jpeg, 0xE0);
    if (app0 != std::string::npos) at = app0 + 2 + (std::size_t(jpeg[app0 + 2]) << 8 | jpeg[app0 + 3]);
    Bytes out(jpeg.begin(), jpeg.begin() + at);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + at, jpeg.end());
    return out;
}

Bytes RichExifJpeg(bool bigEndian, const std::string& dateTimeOriginal) {
    TiffBlock t(bigEndian);
    const Bytes thumb = PlainJpeg(16, 12);
    // IFD0 at 8 with 5 entries ends at 8 + 2 + 60 + 4 = 74.
    t.Ifd(8,
          {t.At(271, 2, 12, 74), t.Short(274, 6), t.At(282, 5, 1, 86), t.Inline(305, 2, {'a', 'b', 'c', 0}),
           t.Long(34665, 100)},
          300);
    t.PutText(74, "TestCamera!");  // 12 bytes
    // XResolution is the rational 300/1 at 86..93, just after Make's 12 bytes at 74..85.
    t.Put32(86, 300);
    t.Put32(90, 1);
    // Exif directory at 100, 4 entries, ends at 100 + 2 + 48 + 4 = 154.
    t.Ifd(100, {t.At(33434, 5, 1, 154), t.At(36867, 2, 20, 162), t.At(37510, 7, 9, 182), t.Long(40965, 200)},
          0);
    t.Put32(154, 1);
    t.Put32(158, 250);
    // At most 19 characters plus the NUL that PutText adds fill the 20 bytes the entry declares,
    // 162..181.
    t.PutText(162, dateTimeOriginal.substr(0, 19));
    t.PutBytes(182, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'x'});
    // Interoperability directory at 200.
    t.Ifd(200, {t.Inline(1, 2, {'R', '9', '8', 0}), t.Inline(2, 7, {'0', '1', '0', '0'})}, 0);
    // IFD1 at 300 with the thumbnail after it.
    t.Ifd(300, {t.Short(259, 6), t.Long(513, 342), t.Long(514, static_cast<std::uint32_t>(thumb.size()))}, 0);
    // IFD1's three entries end at 300 + 2 + 36 + 4 = 342, which is the offset its tag 513 gives
    // the thumbnail.
    t.PutBytes(342, thumb);
    return InsertSegment(PlainJpeg(64, 48), ExifSegment(t.bytes));
}

Bytes ReadBytes(const std::string& path) {
    const std::string s = ReadFileBytes(path);
    return Bytes(s.begin(), s.end());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

std::multimap<std::string, std::string> ExifToolTags(const std::string& path) {
    std::string output;
    RunCommand("exiftool -s -n -a -G1 '" + path + "' 2>&1", &output);
    std::multimap<std::string, std::string> tags;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        // Lines read "[Group] Name : value" and become the key "Group:Name" with the name's
        // padding trimmed. Lines without the bracket, such as merged stderr text, are skipped.
        const auto close = line.find(']');
        const auto colon = line.find(" : ");
        if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos)
            continue;
        std::string name = line.substr(close + 1, colon - close - 1);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        tags.emplace(line.substr(1, close - 1) + ":" + name, line.substr(colon + 3));
    }
    return tags;
}

}  // namespace tb::test
