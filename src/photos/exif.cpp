/*
 * Reads and rewrites the Exif block of JPEG files. The TExif constructor walks the JPEG markers to
 * the Exif APP1 segment and records where it lies. Parser then turns every TIFF directory it
 * reaches into a flat list of TIFD entries, with values kept in host byte order. Callers read
 * entries through FindEntry and GetTagText or change the list, as SetGpsInfo does.
 * BuildExifSegment lays the entries out again as a little-endian TIFF block with fresh pointers.
 * SaveAs writes the bytes before the old segment, the new segment and the bytes after it into a
 * new file.
 */
#include "photos/exif.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <set>

#include "model/conversions.h"
#include "model/geodesy.h"
#include "photos/file_io.h"
#include "photos/image.h"

namespace tb {

namespace {

// Tag numbers of the directory pointers and thumbnail fields, which Parser follows and
// BuildExifSegment rebuilds.
constexpr std::uint16_t kTagExifPointer = 34665;
constexpr std::uint16_t kTagGpsPointer = 34853;
constexpr std::uint16_t kTagInteropPointer = 40965;
constexpr std::uint16_t kTagThumbnailOffset = 513;
constexpr std::uint16_t kTagThumbnailLength = 514;
constexpr std::uint16_t kTagSoftware = 305;

// Limits against hostile files: the nesting of directories; and the bytes all
// entries may copy are at most the block's size, since entries may point at
// the same bytes over and over.
constexpr int kMaxDirectoryDepth = 16;
// The most markers and fill bytes examined before the search for the Exif segment gives up.
constexpr int kMaxMarkerSteps = 4096;

bool HostIsLittleEndian() {
    // Reads the lowest-addressed byte of the value 1, which is 1 only on a little-endian host.
    const std::uint16_t probe = 1;
    std::uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// Bytes of one byte-order unit of the type (rationals swap per 32-bit half).
unsigned SwapUnit(std::uint16_t type) {
    // Types not listed here (bytes, text, undefined) are single bytes with no order to reverse.
    switch (type) {
        case kTypeShort:
        case kTypeSShort:
            return 2;
        case kTypeLong:
        case kTypeSLong:
        // A rational is two 32-bit numbers, so each half is reversed on its own rather than all
        // eight bytes together.
        case kTypeRational:
        case kTypeSRational:
        case kTypeFloat:
            return 4;
        case kTypeDouble:
            return 8;
        default:
            return 1;
    }
}

// Copies values between byte orders: reverses each unit when the orders differ.
void CopySwapped(const std::uint8_t* src, std::size_t n, unsigned unit, bool swap, std::uint8_t* dst) {
    if (n == 0) return;  // an entry of count 0 has no bytes (and maybe no buffer)
    if (!swap || unit == 1) {
        std::memcpy(dst, src, n);
        return;
    }
    // Example: SHORT bytes 12 34 from a big-endian block become 34 12 on a little-endian host. A
    // tail shorter than one unit is not copied.
    for (std::size_t i = 0; i + unit <= n; i += unit)
        for (unsigned k = 0; k < unit; ++k)
            dst[i + k] = src[i + unit - 1 - k];
}

bool InlineValue(const TIFD& e, std::uint64_t bytes) {
    // Values of up to four bytes sit in the entry's own value field, except rationals, which
    // always go to the data area.
    return bytes <= 4 && e.type != kTypeRational && e.type != kTypeSRational;
}

void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Overwrites four bytes already in out, once an offset becomes known.
void PatchLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <typename T>
T HostValue(const std::uint8_t* p) {
    // memcpy avoids reading a possibly misaligned value through a cast pointer.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool IsPointerTag(std::uint16_t tag) {
    return tag == kTagExifPointer || tag == kTagGpsPointer || tag == kTagInteropPointer;
}

}  // namespace

// Bytes per value of each TIFF type. 0 marks an unknown type, which Parser treats as a broken
// directory.
unsigned ExifTypeSize(std::uint16_t type) {
    switch (type) {
        case kTypeByte:
        case kTypeAscii:
        case kTypeSByte:
        case kTypeUndefined:
            return 1;
        case kTypeShort:
        case kTypeSShort:
            return 2;
        case kTypeLong:
        case kTypeSLong:
        case kTypeFloat:
            return 4;
        case kTypeRational:
        case kTypeSRational:
        case kTypeDouble:
            return 8;
        default:
            return 0;
    }
}

TIFD TIFD::Bytes(std::uint8_t directory, std::uint16_t tag, const std::vector<std::uint8_t>& bytes) {
    // The count of a BYTE entry is its number of bytes.
    return TIFD{directory, tag, kTypeByte, static_cast<std::uint32_t>(bytes.size()), bytes};
}

TIFD TIFD::Short(std::uint8_t directory, std::uint16_t tag, std::uint16_t value) {
    TIFD e{directory, tag, kTypeShort, 1, std::vector<std::uint8_t>(2)};
    // Values are stored in host order; BuildExifSegment converts them when writing.
    std::memcpy(e.data.data(), &value, 2);
    return e;
}

TIFD TIFD::Long(std::uint8_t directory, std::uint16_t tag, std::uint32_t value) {
    TIFD e{directory, tag, kTypeLong, 1, std::vector<std::uint8_t>(4)};
    std::memcpy(e.data.data(), &value, 4);
    return e;
}

TIFD TIFD::Rational(std::uint8_t directory, std::uint16_t tag, std::uint32_t numerator,
                    std::uint32_t denominator) {
    TIFD e{directory, tag, kTypeRational, 1, std::vector<std::uint8_t>(8)};
    std::memcpy(e.data.data(), &numerator, 4);
    // Numerator, then denominator: the layout of one rational.
    std::memcpy(e.data.data() + 4, &denominator, 4);
    return e;
}

// values holds three numerator/denominator pairs, 24 bytes in all.
TIFD TIFD::Rationals3(std::uint8_t directory, std::uint16_t tag, const std::uint32_t (&values)[6]) {
    TIFD e{directory, tag, kTypeRational, 3, std::vector<std::uint8_t>(24)};
    std::memcpy(e.data.data(), values, 24);
    return e;
}

TIFD TIFD::Ascii(std::uint8_t directory, std::uint16_t tag, const std::string& text) {
    // The count includes the terminating NUL pushed after the text.
    TIFD e{directory, tag, kTypeAscii, static_cast<std::uint32_t>(text.size() + 1), {}};
    e.data.assign(text.begin(), text.end());
    e.data.push_back(0);
    return e;
}

// Walks the directories of one TIFF block held in memory. Every offset is
// checked against the block, every directory is visited at most once.
class TExif::Parser {
  public:
    // swap_ is true when the block's order differs from the host's, for example an 'MM' block on a
    // little-endian host.
    Parser(TExif& exif, const std::vector<std::uint8_t>& block, bool bigEndian)
        : exif_(exif), block_(block), bigEndian_(bigEndian), swap_(bigEndian == HostIsLittleEndian()) {}

    bool U16(std::uint64_t at, std::uint16_t& v) const {
        // at is 64-bit, so at + 2 cannot wrap for any 32-bit offset taken from the file.
        if (at + 2 > block_.size()) return false;
        const std::uint8_t* p = block_.data() + at;
        // Assembled byte by byte in the block's order, whatever the host order.
        v = bigEndian_ ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                       : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
        return true;
    }

    bool U32(std::uint64_t at, std::uint32_t& v) const {
        if (at + 4 > block_.size()) return false;
        const std::uint8_t* p = block_.data() + at;
        v = bigEndian_
                ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        return true;
    }

    bool Directory(std::uint32_t offset, std::uint8_t number, int depth) {
        if (depth > kMaxDirectoryDepth) return false;
        // An offset seen before is refused, which ends the walk there.
        if (!visited_.insert(offset).second) return false;  // a loop in the chain
        std::uint16_t count;
        if (!U16(offset, count)) return false;
        std::uint64_t p = std::uint64_t(offset) + 2;
        std::optional<std::uint32_t> thumbOffset;
        std::uint32_t thumbLength = 0;
        // Each entry is 12 bytes: tag, type, count, then the value or an offset to it.
        for (unsigned i = 0; i < count; ++i, p += 12) {
            std::uint16_t tag, type;
            std::uint32_t n, field;
            if (!U16(p, tag) || !U16(p + 2, type) || !U32(p + 4, n) || !U32(p + 8, field)) return false;
            const unsigned size = ExifTypeSize(type);
            if (size == 0) return false;
            TIFD e{number, tag, type, n, {}};
            // Computed in 64 bits so that a huge count cannot wrap to a small size.
            const std::uint64_t bytes = std::uint64_t(n) * size;
            // Inline values are read from the entry's own field at p + 8; other values are read
            // from the offset held in that field.
            const std::uint64_t at = InlineValue(e, bytes) ? p + 8 : field;
            if (at + bytes > block_.size()) return false;
            copied_ += bytes;
            // copied_ adds up across all directories of the block.
            if (copied_ > block_.size()) return false;
            e.data.resize(bytes);
            CopySwapped(block_.data() + at, bytes, SwapUnit(type), swap_, e.data.data());
            // Every entry is kept, pointer entries included; BuildExifSegment drops and remakes
            // those.
            exif_.entries_.push_back(std::move(e));

            std::uint32_t value = 0;
            // Pointers and the thumbnail fields hold exactly one number.
            const bool isLong = (type == kTypeLong || type == kTypeSLong) && n == 1;
            // The raw field is the child directory's offset or the thumbnail value.
            if (isLong) value = field;
            if (isLong && tag == kTagExifPointer) {
                // The results for the Exif and Interop directories are ignored, keeping whatever
                // entries they added before failing; only the GPS result is kept, in hasGps_.
                Directory(value, kExifIfd, depth + 1);
            } else if (isLong && tag == kTagGpsPointer) {
                exif_.hasGps_ = Directory(value, kGpsIfd, depth + 1);
            } else if (isLong && tag == kTagInteropPointer) {
                Directory(value, kInteropIfd, depth + 1);
            } else if (number == kIfd1 && (tag == kTagThumbnailOffset || tag == kTagThumbnailLength) &&
                       (isLong || (type == kTypeShort && n == 1))) {
                // In IFD1 the thumbnail offset and length may be SHORT or LONG. A SHORT's value is
                // the first two bytes of the field, read in the block's order.
                std::uint16_t s = 0;
                if (type == kTypeShort) U16(p + 8, s);
                const std::uint32_t v = type == kTypeShort ? s : value;
                if (tag == kTagThumbnailOffset)
                    thumbOffset = v;
                else
                    thumbLength = v;
            }
        }
        // Both fields must be present, with a non-zero length. The offset counts from the TIFF
        // header, so tiffBase_ is added to get the file position.
        if (thumbOffset && thumbLength != 0) {
            if (std::uint64_t(*thumbOffset) + thumbLength > block_.size()) return false;
            exif_.thumbnailOffset_ = exif_.tiffBase_ + *thumbOffset;
            exif_.thumbnail_.assign(block_.begin() + *thumbOffset,
                                    block_.begin() + *thumbOffset + thumbLength);
        }
        std::uint32_t next;
        if (!U32(p, next)) return false;
        if (next >= 65536) return false;
        if (next == 0) return true;
        // The directory after IFD0 in the chain is IFD1; later links keep their number.
        return Directory(next, number == kIfd0 ? std::uint8_t(kIfd1) : number, depth + 1);
    }

  private:
    TExif& exif_;
    const std::vector<std::uint8_t>& block_;
    bool bigEndian_;
    bool swap_;
    std::set<std::uint32_t> visited_;
    std::uint64_t copied_ = 0;
};

TExif::TExif(const std::string& fileName, bool headerOnly) : headerOnly_(headerOnly) {
    InputFile in(fileName, false);
    if (!in.IsOpen()) throw ExifError("File open failed.");
    fileSize_ = in.Size();
    // These helpers read at absolute file offsets. JPEG marker lengths are big-endian whatever the
    // Exif block's order is.
    auto byteAt = [&](std::uint64_t at, std::uint8_t& b) { return in.Read(at, &b, 1); };
    auto be16At = [&](std::uint64_t at, std::uint16_t& v) {
        std::uint8_t b[2];
        if (!in.Read(at, b, 2)) return false;
        v = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
        return true;
    };
    std::uint16_t soi;
    // Every JPEG starts with FFD8; anything else throws.
    if (!be16At(0, soi) || soi != 0xFFD8) throw ExifError("Not JPEG File");

    // Marker walk up to the Exif segment. A first APP1 of another kind (XMP)
    // is passed over; when no Exif segment follows, the new one goes before it.
    std::uint64_t pos = 2;
    std::optional<std::uint64_t> foreignApp1;
    bool found = false;
    std::vector<std::uint8_t> block;
    // Real photos have a handful of segments before the image data; the
    // limit keeps a file made of tiny segments or fill bytes from stalling us.
    for (int steps = 0; steps < kMaxMarkerSteps; ++steps) {
        std::uint8_t b, marker;
        // A byte other than FF where a marker should be ends the walk, as does the end of the
        // file.
        if (!byteAt(pos, b) || b != 0xFF) break;
        if (!byteAt(pos + 1, marker)) break;
        if (marker == 0xFF) {  // fill byte before a marker
            ++pos;
            continue;
        }
        // Segments after FFDA are never looked at, so an Exif segment there is not found.
        if (marker == 0xD9 || marker == 0xDA) break;  // end of image, or the image data begins
        std::uint16_t length;
        if (marker == 0xE1) {
            // An APP1 whose length cannot be read, at the very end of the file, is taken as the
            // Exif segment's place, two bytes long.
            if (!be16At(pos + 2, length)) {
                exifPosition_ = pos;
                exifLength_ = 2;
                found = true;
                break;
            }
            std::array<std::uint8_t, 6> id{};
            // An Exif APP1 carries its six-byte identifier right after the length.
            const bool isExif = in.Read(pos + 4, id.data(), 6) && std::memcmp(id.data(), "Exif\0\0", 6) == 0;
            if (isExif) {
                exifPosition_ = pos;
                // The segment length counts its own two bytes but not the marker, hence + 2.
                exifLength_ = std::uint64_t(length) + 2;
                // Marker 2, length 2 and identifier 6 bytes: the TIFF header starts 10 bytes in.
                tiffBase_ = pos + 10;
                // A length that runs past the end of the file is cut at the end.
                const std::uint64_t end = std::min<std::uint64_t>(exifPosition_ + exifLength_, fileSize_);
                if (end > tiffBase_) {
                    block.resize(end - tiffBase_);
                    // A short read leaves an empty block, which is not parsed.
                    if (!in.Read(tiffBase_, block.data(), block.size())) block.clear();
                }
                found = true;
                break;
            }
            // Only the first non-Exif APP1 is remembered as the insertion point.
            if (!foreignApp1) foreignApp1 = pos;
            pos += std::uint64_t(length) + 2;
            continue;
        }
        if (!be16At(pos + 2, length)) break;
        if (marker == 0xE0) {
            // Each APP0 seen overwrites these, so the last one decides where a new segment goes
            // when there is no APP1.
            app0Position_ = pos;
            app0Length_ = std::uint64_t(length) + 2;
        }
        pos += std::uint64_t(length) + 2;
    }
    if (!found) {
        // With no Exif segment, the new one goes before the first other APP1, or else right after
        // APP0. Length 0 means no source bytes are skipped.
        exifPosition_ = foreignApp1 ? *foreignApp1 : app0Position_ + app0Length_;
        exifLength_ = 0;
    }
    // Keeps the insertion point inside the file.
    exifPosition_ = std::min(exifPosition_, fileSize_);

    // 'II' is little-endian and 'MM' big-endian. The 8-byte header holds the order, the magic
    // number 42 and IFD0's offset.
    if (block.size() >= 8 && (block[0] == 'I' || block[0] == 'M') && block[1] == block[0]) {
        bigEndian_ = block[0] == 'M';
        Parser parser(*this, block, bigEndian_);
        std::uint16_t magic;
        std::uint32_t ifd0;
        // parsed_ follows IFD0 and its chain; a failing Exif or Interop directory does not clear
        // it.
        if (parser.U16(2, magic) && magic == 42 && parser.U32(4, ifd0))
            parsed_ = parser.Directory(ifd0, kIfd0, 0);
    }

    // Only a full read keeps the bytes SaveAs needs; a header-only object refuses to save.
    if (!headerOnly) {
        source_ = fileName;
        // head_ holds every byte before the Exif segment or before the insertion point.
        head_.resize(exifPosition_);
        if (!in.Read(0, head_.data(), head_.size())) throw ExifError("File open failed.");
        // The copy resumes after the old segment, or at the insertion point when there was none.
        tailOffset_ = std::min(exifPosition_ + exifLength_, fileSize_);
    }
}

// Returns the first matching entry; later duplicates are never found here.
const TIFD* TExif::FindEntry(int directory, int tag) const {
    for (const TIFD& e : entries_)
        if (e.directory == directory && e.tag == tag) return &e;
    return nullptr;
}

std::string TExif::GetTagText(int directory, int tag) const {
    const TIFD* e = FindEntry(directory, tag);
    if (!e) return "";
    std::string text;
    char buf[64];
    const std::uint8_t* d = e->data.data();
    const std::size_t n = e->data.size();
    auto item = [&](const char* s) {
        if (!text.empty()) text += ',';
        text += s;
    };
    // Missing entries and entries of count 0 both give an empty text.
    if (n == 0) return "";
    switch (e->type) {
        case kTypeAscii:
            // Text stops at the first NUL or at the end of the data, whichever comes first.
            return std::string(reinterpret_cast<const char*>(d),
                               strnlen(reinterpret_cast<const char*>(d), n));
        case kTypeByte:
            for (std::size_t i = 0; i < n; ++i)
                item(std::to_string(d[i]).c_str());
            break;
        case kTypeSByte:
            for (std::size_t i = 0; i < n; ++i)
                item(std::to_string(static_cast<std::int8_t>(d[i])).c_str());
            break;
        case kTypeUndefined:
            for (std::size_t i = 0; i < n; ++i) {
                // Each undefined byte becomes two hex digits: bytes 0x30 and 0x0A give "30,0A".
                std::snprintf(buf, sizeof buf, "%02X", d[i]);
                item(buf);
            }
            break;
        case kTypeShort:
            // Stored values are in host order, so HostValue reads them directly; a trailing
            // partial value is skipped.
            for (std::size_t i = 0; i + 2 <= n; i += 2)
                item(std::to_string(HostValue<std::uint16_t>(d + i)).c_str());
            break;
        case kTypeSShort:
            for (std::size_t i = 0; i + 2 <= n; i += 2)
                item(std::to_string(HostValue<std::int16_t>(d + i)).c_str());
            break;
        case kTypeLong:
            for (std::size_t i = 0; i + 4 <= n; i += 4)
                item(std::to_string(HostValue<std::uint32_t>(d + i)).c_str());
            break;
        case kTypeSLong:
            for (std::size_t i = 0; i + 4 <= n; i += 4)
                item(std::to_string(HostValue<std::int32_t>(d + i)).c_str());
            break;
        case kTypeRational:
            for (std::size_t i = 0; i + 8 <= n; i += 8) {
                // Each rational is shown as numerator/denominator, so a GPS angle may read
                // "35/1,40/1,12345/1000".
                std::snprintf(buf, sizeof buf, "%u/%u", HostValue<std::uint32_t>(d + i),
                              HostValue<std::uint32_t>(d + i + 4));
                item(buf);
            }
            break;
        case kTypeSRational:
            for (std::size_t i = 0; i + 8 <= n; i += 8) {
                std::snprintf(buf, sizeof buf, "%d/%d", HostValue<std::int32_t>(d + i),
                              HostValue<std::int32_t>(d + i + 4));
                item(buf);
            }
            break;
        case kTypeFloat:
            for (std::size_t i = 0; i + 4 <= n; i += 4) {
                std::snprintf(buf, sizeof buf, "%g", HostValue<float>(d + i));
                item(buf);
            }
            break;
        case kTypeDouble:
            for (std::size_t i = 0; i + 8 <= n; i += 8) {
                std::snprintf(buf, sizeof buf, "%g", HostValue<double>(d + i));
                item(buf);
            }
            break;
        default:
            break;
    }
    return text;
}

std::vector<std::uint8_t> TExif::BuildExifSegment() const {
    // One group per directory number below 5; entries with other numbers stay out of the block.
    std::array<std::vector<const TIFD*>, 5> groups;
    for (const TIFD& e : entries_)
        if (e.directory < groups.size()) groups[e.directory].push_back(&e);
    // stable_sort keeps duplicates of a tag in list order, and each directory is written in
    // ascending tag order.
    for (auto& g : groups)
        std::stable_sort(g.begin(), g.end(), [](const TIFD* a, const TIFD* b) { return a->tag < b->tag; });
    // Without IFD0 there is nothing to anchor the block, so no segment is built.
    if (groups[kIfd0].empty()) return {};

    // Pointers and the thumbnail fields are made afresh, one LONG each and
    // only where their directory or thumbnail is written: an old one could
    // point into the void or carry a count other than one.
    for (auto& g : groups)
        std::erase_if(g, [](const TIFD* e) {
            return IsPointerTag(e->tag) || (e->directory == kIfd1 &&
                                            (e->tag == kTagThumbnailOffset || e->tag == kTagThumbnailLength));
        });
    std::vector<TIFD> made;
    // add creates at most five entries: the Exif, Interop and GPS pointers, and the thumbnail
    // offset and length. Reserving five keeps the &made.back() pointers held in groups valid.
    made.reserve(5);
    auto add = [&](int group, TIFD e) {
        made.push_back(std::move(e));
        auto& g = groups[group];
        // upper_bound inserts after equal tags, so the group stays sorted.
        g.insert(std::upper_bound(g.begin(), g.end(), &made.back(),
                                  [](const TIFD* a, const TIFD* b) { return a->tag < b->tag; }),
                 &made.back());
    };
    const bool hasExif = !groups[kExifIfd].empty();
    if (hasExif) add(kIfd0, TIFD::Long(kIfd0, kTagExifPointer, 0));
    // The Interop directory is reached only through the Exif directory, so it is written only when
    // that exists.
    if (hasExif && !groups[kInteropIfd].empty()) add(kExifIfd, TIFD::Long(kExifIfd, kTagInteropPointer, 0));
    if (!groups[kGpsIfd].empty()) add(kIfd0, TIFD::Long(kIfd0, kTagGpsPointer, 0));
    if (!thumbnail_.empty()) {
        add(kIfd1, TIFD::Long(kIfd1, kTagThumbnailOffset, 0));
        // The length is known now; the offset waits until the thumbnail's place is known.
        add(kIfd1, TIFD::Long(kIfd1, kTagThumbnailLength, static_cast<std::uint32_t>(thumbnail_.size())));
    }

    // The marker, two length bytes patched at the end, then the identifier. The TIFF block starts
    // at base, index 10.
    std::vector<std::uint8_t> out = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    const std::size_t base = out.size();
    out.reserve(4096 + thumbnail_.size());
    out.push_back('I');
    out.push_back('I');
    PutLe16(out, 42);
    // IFD0 follows the 8-byte header directly, at offset 8.
    PutLe32(out, 8);
    // Entries hold host-order values, so they are reversed on big-endian hosts to come out
    // little-endian.
    const bool swap = !HostIsLittleEndian();

    // Writes one directory and its data area; returns where each entry's
    // value field and the next-directory offset lie in `out`.
    struct Written {
        std::size_t start = 0;
        std::vector<std::size_t> valueFields;
        std::size_t next = 0;
    };
    auto writeDirectory = [&](const std::vector<const TIFD*>& group) {
        Written w;
        // Offsets inside the TIFF block are relative to base, where 'II' starts.
        w.start = out.size() - base;
        PutLe16(out, static_cast<std::uint16_t>(group.size()));
        // The data area follows the entries and the 4-byte next offset. For IFD0 with 3 entries,
        // the count lies at 8, the entries at 10 to 45, next at 46, and data from 50.
        std::size_t dataAt = out.size() + group.size() * 12 + 4;
        std::vector<std::uint8_t> area;
        for (const TIFD* e : group) {
            PutLe16(out, e->tag);
            PutLe16(out, e->type);
            PutLe32(out, e->count);
            w.valueFields.push_back(out.size());
            std::vector<std::uint8_t> le(e->data.size());
            CopySwapped(e->data.data(), e->data.size(), SwapUnit(e->type), swap, le.data());
            // Inline values are padded with zeros to the field's four bytes.
            if (InlineValue(*e, le.size())) {
                le.resize(4, 0);
                out.insert(out.end(), le.begin(), le.end());
            } else {
                // Out-of-line values are appended in entry order, so each offset is the area start
                // plus the bytes already in the area.
                PutLe32(out, static_cast<std::uint32_t>(dataAt + area.size() - base));
                area.insert(area.end(), le.begin(), le.end());
            }
        }
        w.next = out.size();
        // Zero ends the chain; for IFD0 it is patched later if IFD1 is written.
        PutLe32(out, 0);
        out.insert(out.end(), area.begin(), area.end());
        return w;
    };
    // Finds the value field of a tag; valueFields runs parallel to the group's order.
    auto fieldOf = [](const Written& w, const std::vector<const TIFD*>& group, std::uint16_t tag) {
        for (std::size_t i = 0; i < group.size(); ++i)
            if (group[i]->tag == tag) return std::optional<std::size_t>(w.valueFields[i]);
        return std::optional<std::size_t>();
    };

    // Directories are written in a fixed order: IFD0, Exif, Interop, GPS, IFD1, then the
    // thumbnail. Each pointer is patched once its target's start is known.
    const Written ifd0 = writeDirectory(groups[kIfd0]);
    if (hasExif) {
        const Written exif = writeDirectory(groups[kExifIfd]);
        if (auto f = fieldOf(ifd0, groups[kIfd0], kTagExifPointer))
            PatchLe32(out, *f, std::uint32_t(exif.start));
        if (!groups[kInteropIfd].empty()) {
            const Written interop = writeDirectory(groups[kInteropIfd]);
            if (auto f = fieldOf(exif, groups[kExifIfd], kTagInteropPointer))
                PatchLe32(out, *f, std::uint32_t(interop.start));
        }
    }
    if (!groups[kGpsIfd].empty()) {
        const Written gps = writeDirectory(groups[kGpsIfd]);
        if (auto f = fieldOf(ifd0, groups[kIfd0], kTagGpsPointer))
            PatchLe32(out, *f, std::uint32_t(gps.start));
    }
    if (!groups[kIfd1].empty()) {
        const Written ifd1 = writeDirectory(groups[kIfd1]);
        if (!thumbnail_.empty()) {
            // The thumbnail bytes start exactly where this offset points, at the current end of
            // the block.
            if (auto f = fieldOf(ifd1, groups[kIfd1], kTagThumbnailOffset))
                PatchLe32(out, *f, std::uint32_t(out.size() - base));
            out.insert(out.end(), thumbnail_.begin(), thumbnail_.end());
        }
        // Chains IFD1 after IFD0.
        PatchLe32(out, ifd0.next, std::uint32_t(ifd1.start));
    }
    // The segment length counts everything but the two marker bytes.
    const std::size_t length = out.size() - 2;
    if (length > 0xFFFF) return {};  // does not fit in one JPEG segment
    out[2] = static_cast<std::uint8_t>(length >> 8);
    out[3] = static_cast<std::uint8_t>(length);
    return out;
}

namespace {

// Pads the segment with zero bytes after its TIFF block (the segment length
// covers them) so that the rest of the source, read from tailOffset, lands at
// an offset congruent to it modulo the alignment. Returns where in the source
// the first block boundary after tailOffset lies, or tailOffset without padding.
std::uint64_t PadForAlignment(std::vector<std::uint8_t>& segment, std::uint64_t headSize,
                              std::uint64_t tailOffset, std::uint64_t fileSize, std::uint32_t alignment) {
    if (alignment == 0 || segment.empty()) return tailOffset;
    // Rounds up to a multiple: tailOffset 10000 with 4096 gives 12288.
    const std::uint64_t boundary = (tailOffset + alignment - 1) / alignment * alignment;
    if (boundary >= fileSize) return tailOffset;  // no whole block to share
    const std::uint64_t target = headSize + segment.size();
    // Example: tailOffset 10000, a 2000-byte head and a 500-byte segment with alignment 4096 give
    // target 2500 and padding 3404. The tail then starts at 5904, which like 10000 is 1808 past a
    // multiple of 4096.
    const std::uint64_t padding = (tailOffset % alignment + alignment - target % alignment) % alignment;
    const std::size_t length = segment.size() - 2 + padding;
    // Padding that would push the segment length past 16 bits is dropped, and the tail is copied
    // unaligned.
    if (length > 0xFFFF) return tailOffset;
    segment.resize(segment.size() + padding, 0);
    segment[2] = static_cast<std::uint8_t>(length >> 8);
    segment[3] = static_cast<std::uint8_t>(length);
    return boundary;
}

}  // namespace

bool TExif::SaveAs(const std::string& fileName, std::optional<std::uint32_t> alignment) const {
    if (headerOnly_) return false;
    try {
        const bool anyIfd0 =
            std::any_of(entries_.begin(), entries_.end(), [](const TIFD& e) { return e.directory == kIfd0; });
        std::vector<std::uint8_t> segment = BuildExifSegment();
        // An empty segment is accepted only when there were no IFD0 entries; the photo is then
        // written without an Exif segment.
        if (anyIfd0 && segment.empty()) return false;
        // The image data is copied straight from the source file; the source
        // stays untouched until the finished copy is renamed into place.
        return WriteFileAtomically(fileName, [&](int fd) {
            // An explicit alignment wins; otherwise CopyAlignment picks one from the target
            // descriptor and the source path.
            const std::uint32_t blockSize = alignment ? *alignment : CopyAlignment(fd, source_);
            // Up to the source's next block boundary the bytes are copied; from
            // there on source and target offsets are both whole blocks, so the
            // kernel shares the rest of the file, or copies it page by page.
            const std::uint64_t aligned =
                PadForAlignment(segment, head_.size(), tailOffset_, fileSize_, blockSize);
            // Writes the head and the new segment, then the tail in two ranges: up to the boundary
            // and from it to the end. Without padding, aligned equals tailOffset_ and the first
            // range is empty.
            return WriteAll(fd, head_.data(), head_.size()) && WriteAll(fd, segment.data(), segment.size()) &&
                   CopyFileRange(source_, fileSize_,
                                 {{tailOffset_, aligned - tailOffset_}, {aligned, fileSize_ - aligned}}, fd);
        });
    } catch (const std::exception&) {
        // Any exception thrown while building or writing becomes a plain false.
        return false;
    }
}

namespace {

// Degrees, minutes and seconds as three rationals, seconds in thousandths
// truncated (never rounded up into a 60).
void DmsRationals(double value, std::uint32_t (&out)[6]) {
    const DmsAngle dms = DegreesToDms(value);
    // The sign is dropped, since the N/S or E/W entry carries it: 35.5 gives 35/1, 30/1, 0/1000.
    const double millis = std::floor(std::fabs(dms.Seconds) * 1000.0);
    out[0] = static_cast<std::uint32_t>(std::abs(dms.Degrees));
    out[1] = 1;
    out[2] = static_cast<std::uint32_t>(std::abs(dms.Minutes));
    out[3] = 1;
    out[4] = static_cast<std::uint32_t>(std::min(millis, 4294967295.0));
    out[5] = 1000;
}

}  // namespace

void TExif::SetGpsInfo(double latitude, double longitude, double altitude, TDateTime time) {
    // Without a parsed block there may be no IFD0 for the GPS pointer to hang on, so a minimal set
    // of IFD0 entries is supplied.
    if (!parsed_) {
        // Only what is missing: a second XResolution would make the block invalid.
        std::vector<TIFD> minimal = {
            TIFD::Rational(kIfd0, 282, 72, 1), TIFD::Rational(kIfd0, 283, 72, 1), TIFD::Short(kIfd0, 296, 2),
            TIFD::Ascii(kIfd0, 306, FormatExifTime(time)), TIFD::Short(kIfd0, 531, 2)};
        for (TIFD& e : minimal)
            if (!FindEntry(kIfd0, e.tag)) entries_.push_back(std::move(e));
    }
    // Every earlier Software entry, in any directory, gives way to this one.
    std::erase_if(entries_, [](const TIFD& e) { return e.tag == kTagSoftware; });
    entries_.push_back(TIFD::Ascii(kIfd0, kTagSoftware, "Pathkeep Gold"));
    // Old GPS entries go also when their directory was damaged, so that the
    // new ones are never mixed with them.
    std::erase_if(entries_, [](const TIFD& e) { return e.directory == kGpsIfd || e.tag == kTagGpsPointer; });
    // A placeholder: BuildExifSegment drops pointer entries and makes its own.
    entries_.push_back(TIFD::Long(kIfd0, kTagGpsPointer, 0));

    std::uint32_t lat[6], lon[6];
    DmsRationals(latitude, lat);
    DmsRationals(longitude, lon);
    // Rounded to whole metres; NaN or infinity becomes 0.
    double metres = std::isfinite(altitude) ? std::nearbyint(altitude) : 0.0;
    const bool below = metres < 0;
    // The rational holds only the magnitude, capped at the largest 32-bit value; the sign goes
    // into the reference byte below.
    metres = std::min(std::fabs(metres), 4294967295.0);
    entries_.push_back(TIFD::Bytes(kGpsIfd, 0, {2, 0, 0, 0}));
    // Zero counts as north, and below as east.
    entries_.push_back(TIFD::Ascii(kGpsIfd, 1, latitude >= 0 ? "N" : "S"));
    entries_.push_back(TIFD::Rationals3(kGpsIfd, 2, lat));
    entries_.push_back(TIFD::Ascii(kGpsIfd, 3, longitude >= 0 ? "E" : "W"));
    entries_.push_back(TIFD::Rationals3(kGpsIfd, 4, lon));
    entries_.push_back(TIFD::Bytes(kGpsIfd, 5, {static_cast<std::uint8_t>(below ? 1 : 0)}));
    entries_.push_back(TIFD::Rational(kGpsIfd, 6, static_cast<std::uint32_t>(metres), 1));
    entries_.push_back(TIFD::Ascii(kGpsIfd, 18, "WGS-84"));
    hasGps_ = true;
}

namespace {

double Quotient(const std::string& item) {
    const auto slash = item.find('/');
    // Only numerator/denominator text is accepted, the form in which GetTagText writes rationals.
    if (slash == std::string::npos) throw ConversionError("not a rational");
    std::size_t used = 0;
    // stod throws on text without a number, and the callers catch it.
    const double n = std::stod(item.substr(0, slash), &used);
    const double d = std::stod(item.substr(slash + 1));
    // "12345/1000" gives 12.345.
    if (d == 0) throw ConversionError("zero denominator");
    return n / d;
}

double DmsFromText(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        // Splits on every comma and keeps empty pieces, so "a,,b" has three parts.
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (parts.size() != 3) throw ConversionError("not three rationals");
    // "35/1,30/1,0/1" gives 35.5 degrees.
    return Quotient(parts[0]) + Quotient(parts[1]) / 60.0 + Quotient(parts[2]) / 3600.0;
}

std::string Upper(std::string s) {
    // The cast to unsigned char keeps negative char values out of toupper.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int ReadOrientation(const std::string& fileName) {
    try {
        // headerOnly skips reading the bytes before the segment, which only saving needs.
        TExif exif(fileName, true);
        const TIFD* entry = exif.FindEntry(kIfd0, 274);
        if (!entry || entry->type != kTypeShort || entry->data.size() < 2) return 1;
        std::uint16_t value = 0;
        std::memcpy(&value, entry->data.data(), 2);
        // A value outside 1 to 8, a wrong type or any read error gives 1.
        return value >= 1 && value <= 8 ? value : 1;
    } catch (const std::exception&) {
        return 1;
    }
}

std::optional<GeoPosition> ReadGeoTag(const std::string& fileName) {
    try {
        TExif exif(fileName, true);
        // Without a parsed IFD0 chain the GPS entries are not used.
        if (!exif.Parsed()) return std::nullopt;
        const std::string latText = exif.GetTagText(kGpsIfd, 2);
        const std::string lonText = exif.GetTagText(kGpsIfd, 4);
        if (latText.empty() || lonText.empty()) return std::nullopt;
        GeoPosition p;
        p.latitude = DmsFromText(latText);
        p.longitude = DmsFromText(lonText);
        // Reference entries are ASCII read up to their NUL, so "S" matches exactly.
        if (exif.GetTagText(kGpsIfd, 1) == "S") p.latitude = -p.latitude;
        if (exif.GetTagText(kGpsIfd, 3) == "W") p.longitude = -p.longitude;
        const std::string altText = exif.GetTagText(kGpsIfd, 6);
        if (!altText.empty()) p.altitude = Quotient(altText);
        // Reference byte 1 marks a height below sea level; a BYTE entry's text for it is "1".
        if (exif.GetTagText(kGpsIfd, 5) == "1") p.altitude = -std::fabs(p.altitude);
        if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude) || !std::isfinite(p.altitude))
            return std::nullopt;
        // A datum named TOKYO, in any letter case, is converted to WGS-84 before returning.
        if (Upper(exif.GetTagText(kGpsIfd, 18)) == "TOKYO") {
            TSpherical s{p.latitude, p.longitude, p.altitude};
            ConvertTokyoToWgs84(s);
            p.latitude = s.Latitude;
            p.longitude = s.Longitude;
            p.altitude = s.Height;
        }
        return p;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TDateTime ReadPhotoTime(const std::string& fileName) {
    // Sources are tried in turn: the Exif original time, a time in the file name, the modification
    // time, and finally the current time.
    if (IsJpegFile(fileName)) {
        try {
            TExif exif(fileName, true);
            if (exif.Parsed()) {
                const std::string text = exif.GetTagText(kExifIfd, 36867);
                if (!text.empty()) return ParseExifTime(text);
            }
        } catch (const std::exception&) {
            // no usable shooting time: the next source decides
        }
    }
    try {
        if (auto t = ParseFileNameTime(fileName)) return *t;
    } catch (const std::exception&) {
    }
    try {
        struct stat st {};
        std::tm local{};
        // tm_sec may be 60 for a leap second; it is capped at 59.
        if (::stat(fileName.c_str(), &st) == 0 && localtime_r(&st.st_mtime, &local))
            return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                  local.tm_min, std::min(local.tm_sec, 59), 0);
    } catch (const std::exception&) {
    }
    return Now();
}

std::optional<int> ReadPhotoTimeOffset(const std::string& fileName) {
    if (!IsJpegFile(fileName)) return std::nullopt;
    try {
        TExif exif(fileName, true);
        if (!exif.Parsed()) return std::nullopt;
        const std::string original = exif.GetTagText(kExifIfd, 36867);
        if (original.empty()) return std::nullopt;
        // Throws when the original time is malformed, so no offset is returned then.
        ParseExifTime(original);  // the offset belongs to this time only
        const std::string text = exif.GetTagText(kExifIfd, 36881);
        auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
        // The text must start with a sign, two digits, a colon and two digits: "+09:00" gives 540
        // and "-05:30" gives -330.
        if (text.size() < 6 || (text[0] != '+' && text[0] != '-') || !digit(1) || !digit(2) ||
            text[3] != ':' || !digit(4) || !digit(5))
            return std::nullopt;
        const int hours = (text[1] - '0') * 10 + (text[2] - '0');
        const int minutes = (text[4] - '0') * 10 + (text[5] - '0');
        if (hours > 23 || minutes > 59) return std::nullopt;
        return (text[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool WriteGeoTag(const GeoPosition& position, TDateTime time, const std::string& sourceFile,
                 const std::string& targetFile) {
    // When the target does not exist yet, equivalent reports an error and false, and writing goes
    // ahead.
    std::error_code ec;
    // The source photo is never replaced, even when the target names it.
    if (std::filesystem::equivalent(sourceFile, targetFile, ec)) return false;
    try {
        // A full read, so that SaveAs has the source's bytes before the segment.
        TExif exif(sourceFile, false);
        exif.SetGpsInfo(position.latitude, position.longitude, position.altitude, time);
        return exif.SaveAs(targetFile);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace tb
