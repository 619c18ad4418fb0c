// A small ZIP archive writer (deflate through zlib) for KMZ packages.
// The archive is built in a temporary file beside the target and renamed over
// it only by a successful Close, so a failed run never leaves a torn archive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

enum class ZipResult {
    Ok = 0,
    NotOpen,       // Create was not called or failed
    CannotCreate,  // the archive file cannot be created
    BadEntryName,  // empty, absolute or with a ".." segment
    CannotReadSource,
    WriteFailed,
    TooLarge,  // beyond the limits of the classic format (4 GiB, 65535 entries)
    CompressFailed,
};

// The entry name as stored: backslashes turned into "/".
std::string ZipEntryName(std::string_view name);
// False for names that could escape the folder they are unpacked into.
bool IsSafeZipEntryName(std::string_view name);
// Names of already compressed kinds are stored, everything else deflated.
bool IsStoredZipEntry(std::string_view name);

// MS-DOS time and date words of a calendar time in local time.
struct DosDateTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};
DosDateTime ToDosDateTime(std::int64_t unixSeconds);

class ZipWriter {
  public:
    ZipWriter() = default;
    ~ZipWriter();  // discards an archive that was not closed
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    ZipResult Create(const std::string& fileName);
    // Adds the content of sourcePath under entryName. A failed add leaves the
    // archive as it was before the call.
    ZipResult Add(const std::string& entryName, const std::string& sourcePath);
    // Writes the central directory and puts the archive in place.
    ZipResult Close();

  private:
    struct Entry {
        std::string name;
        std::uint16_t method = 0;
        DosDateTime dos;
        std::uint32_t mtime = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
        std::uint32_t externalAttributes = 0;
    };

    void Discard();

    std::FILE* file_ = nullptr;
    std::string target_;
    std::string tempName_;
    std::uint64_t position_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace tb
