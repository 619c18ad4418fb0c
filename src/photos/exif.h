// Exif metadata of JPEG photos: a small TIFF/Exif parser that reads the
// shooting time and an existing GPS position, and a writer that rebuilds the
// Exif segment with a new GPS directory while copying the image data as is.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/datetime.h"

namespace tb {

// Directory numbers of TIFD::directory.
enum ExifDirectory : std::uint8_t {
    kIfd0 = 0,
    kIfd1 = 1,  // thumbnail
    kExifIfd = 2,
    kGpsIfd = 3,
    kInteropIfd = 4,
};

// TIFF field types.
enum ExifType : std::uint16_t {
    kTypeByte = 1,
    kTypeAscii = 2,
    kTypeShort = 3,
    kTypeLong = 4,
    kTypeRational = 5,
    kTypeSByte = 6,
    kTypeUndefined = 7,
    kTypeSShort = 8,
    kTypeSLong = 9,
    kTypeSRational = 10,
    kTypeFloat = 11,
    kTypeDouble = 12,
};

// Bytes of one value of the type, 0 for an unknown type.
unsigned ExifTypeSize(std::uint16_t type);

// One directory entry. The values are held in host byte order.
struct TIFD {
    std::uint8_t directory = kIfd0;
    std::uint16_t tag = 271;
    std::uint16_t type = kTypeAscii;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> data;

    static TIFD Bytes(std::uint8_t directory, std::uint16_t tag, const std::vector<std::uint8_t>& bytes);
    static TIFD Short(std::uint8_t directory, std::uint16_t tag, std::uint16_t value);
    static TIFD Long(std::uint8_t directory, std::uint16_t tag, std::uint32_t value);
    static TIFD Rational(std::uint8_t directory, std::uint16_t tag, std::uint32_t numerator,
                         std::uint32_t denominator);
    static TIFD Rationals3(std::uint8_t directory, std::uint16_t tag, const std::uint32_t (&values)[6]);
    static TIFD Ascii(std::uint8_t directory, std::uint16_t tag, const std::string& text);
};

// Raised when a photo cannot be opened: "File open failed." or "Not JPEG File".
class ExifError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TExif {
  public:
    // Opens and parses the photo. headerOnly: for reading only; the photo
    // cannot be written then.
    TExif(const std::string& fileName, bool headerOnly);

    // The first entry with that directory and tag as text, or "".
    std::string GetTagText(int directory, int tag) const;
    const TIFD* FindEntry(int directory, int tag) const;

    // Replaces the GPS data; the time fills DateTime when IFD0 was unreadable.
    void SetGpsInfo(double latitude, double longitude, double altitude, TDateTime time);
    // Writes the rebuilt photo (through a temporary file renamed into place).
    // alignment: when nonzero, the Exif segment is padded so that the image
    // data lands at its source offset modulo that many bytes, which lets file
    // systems that share blocks between files share it instead of copying it,
    // and makes the copy cheaper elsewhere. Without it the target's file
    // system decides (its block size, or the page size).
    bool SaveAs(const std::string& fileName, std::optional<std::uint32_t> alignment = std::nullopt) const;

    std::uint64_t FileSize() const { return fileSize_; }
    std::uint64_t App0Position() const { return app0Position_; }
    std::uint64_t App0Length() const { return app0Length_; }
    std::uint64_t ExifPosition() const { return exifPosition_; }
    std::uint64_t ExifLength() const { return exifLength_; }
    std::uint64_t TiffBase() const { return tiffBase_; }
    bool BigEndian() const { return bigEndian_; }
    bool Parsed() const { return parsed_; }
    bool HasGps() const { return hasGps_; }
    const std::vector<TIFD>& Entries() const { return entries_; }
    const std::vector<std::uint8_t>& Thumbnail() const { return thumbnail_; }
    std::uint64_t ThumbnailOffset() const { return thumbnailOffset_; }

  private:
    class Parser;
    std::vector<std::uint8_t> BuildExifSegment() const;

    std::uint64_t fileSize_ = 0;
    std::uint64_t app0Position_ = 2;
    std::uint64_t app0Length_ = 0;
    std::uint64_t exifPosition_ = 2;
    std::uint64_t exifLength_ = 0;
    std::uint64_t tiffBase_ = 0;
    bool bigEndian_ = false;
    bool parsed_ = false;
    bool hasGps_ = false;
    bool headerOnly_ = true;
    std::vector<TIFD> entries_;
    std::uint64_t thumbnailOffset_ = 0;
    std::vector<std::uint8_t> thumbnail_;
    // For writing: the bytes before the Exif segment, and where the rest of
    // the source lies (copied from the file when saving).
    std::string source_;
    std::vector<std::uint8_t> head_;
    std::uint64_t tailOffset_ = 0;
};

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
};

// The position of a photo's GPS directory, or none without a usable geotag.
std::optional<GeoPosition> ReadGeoTag(const std::string& fileName);
// The Orientation of IFD0 (1 to 8); 1 when the photo has none or it cannot be read.
int ReadOrientation(const std::string& fileName);
// DateTimeOriginal, else a time in the file name, else the file's time, else now.
TDateTime ReadPhotoTime(const std::string& fileName);
// Minutes east of UTC of the shooting time when the photo carries
// OffsetTimeOriginal ("+09:00") beside a usable DateTimeOriginal; none otherwise.
std::optional<int> ReadPhotoTimeOffset(const std::string& fileName);
// Writes a geotagged copy of sourceFile to targetFile; false on any failure.
bool WriteGeoTag(const GeoPosition& position, TDateTime time, const std::string& sourceFile,
                 const std::string& targetFile);

}  // namespace tb
