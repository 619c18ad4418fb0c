/*
 * Writes a ZIP archive without ZIP64, entry by entry, into a file that takes the target's name
 * only when Close succeeds. Create opens an unnamed file or, if that fails, a hidden temporary
 * file beside the target. Each Add streams one source file in as stored or raw-deflated data
 * behind a local header, then rewrites that header with the CRC and sizes. file_, position_ and
 * entries_ are shared state: Add advances them only after a complete entry, and otherwise rewinds
 * to the entry's offset so the next write covers the partial bytes. Close writes the central
 * directory and end record at position_, truncates, syncs and puts the file in place; Discard,
 * also run by the destructor, drops it.
 */
#include "formats/zip_writer.h"

#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace tb {
namespace {

constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kVersionMadeBy = 0x0B17;
// Sizes and offsets go into 32-bit header fields with no ZIP64 extension, so anything beyond this
// is refused as TooLarge.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFull;
// The end record counts entries in 16-bit fields.
constexpr std::size_t kMaxEntries = 0xFFFF;
constexpr std::size_t kChunk = 64 * 1024;

// Little-endian, as ZIP requires: Put16(0x1234) appends 0x34 then 0x12.
void Put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct SourceInfo {
    std::int64_t mtime = 0;
    std::int64_t atime = 0;
    std::int64_t btime = 0;
    std::uint32_t externalAttributes = 0;
};

// Fails for anything but a regular file. externalAttributes holds the Unix mode in the high 16
// bits and the DOS attributes in the low byte.
bool ReadSourceInfo(const std::string& path, SourceInfo& info) {
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    if (!S_ISREG(sx.stx_mode)) return false;
    info.mtime = sx.stx_mtime.tv_sec;
    info.atime = sx.stx_atime.tv_sec;
    // Not every file system records a birth time; the change time is the closest.
    info.btime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;

    const bool readOnly = !(sx.stx_mode & S_IWUSR);
    const bool hidden = fs::path(path).filename().string().starts_with(".");
    std::uint32_t dos = 0x20;  // archive
    if (readOnly) dos |= 0x01;
    if (hidden) dos |= 0x02;
    // Only owner bits are kept, with 0x8000 marking a regular file: a writable, non-hidden,
    // non-executable file gives mode 0x8180 and attributes 0x81800020.
    std::uint32_t mode = 0x8000 | S_IRUSR;
    if (!readOnly) mode |= S_IWUSR;
    if (sx.stx_mode & S_IXUSR) mode |= S_IXUSR;
    info.externalAttributes = (mode << 16) | dos;
    return true;
}

std::string LocalHeader(const std::string& name, std::uint16_t method, DosDateTime dos, std::uint32_t crc,
                        std::uint32_t csize, std::uint32_t size, const SourceInfo& info) {
    std::string h;
    Put32(h, 0x04034b50);
    Put16(h, kVersionNeeded);
    Put16(h, 0);  // flags: sizes are in this header, no data descriptor
    Put16(h, method);
    Put16(h, dos.time);
    Put16(h, dos.date);
    Put32(h, crc);
    Put32(h, csize);
    Put32(h, size);
    Put16(h, static_cast<std::uint16_t>(name.size()));
    // Extended timestamp field: 4 bytes of id and length, then a flag byte and three 32-bit times
    // (1 + 12 = 13). Flag 7 announces modification, access and creation time. The casts truncate
    // times beyond 32 bits.
    Put16(h, 4 + 13);
    h += name;
    Put16(h, 0x5455);  // "UT"
    Put16(h, 13);
    h.push_back(7);
    Put32(h, static_cast<std::uint32_t>(info.mtime));
    Put32(h, static_cast<std::uint32_t>(info.atime));
    Put32(h, static_cast<std::uint32_t>(info.btime));
    return h;
}

}  // namespace

// "tracks\\a.gpx" becomes "tracks/a.gpx", so checks and headers see one separator.
std::string ZipEntryName(std::string_view name) {
    std::string r(name);
    std::replace(r.begin(), r.end(), '\\', '/');
    return r;
}

// Rejects names that are empty, too long for the 16-bit length field, absolute, drive-qualified or
// that contain a ".." component.
bool IsSafeZipEntryName(std::string_view raw) {
    const std::string name = ZipEntryName(raw);
    if (name.empty() || name.size() > 0xFFFF) return false;
    if (name.front() == '/') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // drive letter
    std::size_t start = 0;
    // The `<=` also visits the empty part after a final slash. "a/../b" is rejected and "a/..b"
    // passes.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    // A trailing slash would name a directory, not a file.
    return name.back() != '/';
}

// Compared in lower case, so "TRACK.GZ" is stored (method 0) rather than deflated again.
bool IsStoredZipEntry(std::string_view name) {
    static constexpr std::array<std::string_view, 8> kStored = {".z",   ".zip", ".zoo", ".arc",
                                                                ".lzh", ".arj", ".gz",  ".tgz"};
    const std::string lower = LowerCase(name);
    return std::any_of(kStored.begin(), kStored.end(),
                       [&](std::string_view e) { return EndsWith(lower, e); });
}

// Uses local time. 2024-03-15 14:30:45 gives time (14<<11)|(30<<5)|22 = 29654 and date
// (44<<9)|(3<<5)|15 = 22639.
DosDateTime ToDosDateTime(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    // Date (0<<9)|(1<<5)|1 = 0x21.
    if (year < 1980) return {0, static_cast<std::uint16_t>((1 << 5) | 1)};  // 1980-01-01 00:00
    // The 7-bit year field ends at 1980 + 127. Month, day and time are kept.
    if (year > 2107) year = 2107;
    DosDateTime d;
    // Seconds are halved, because the field has 2-second steps.
    d.time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    d.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    return d;
}

ZipWriter::~ZipWriter() {
    Discard();
}

// Also runs on a closed writer: after Close file_ is null, so only the lists are reset.
void ZipWriter::Discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
        if (!tempName_.empty()) std::remove(tempName_.c_str());
    }
    entries_.clear();
    position_ = 0;
}

ZipResult ZipWriter::Create(const std::string& fileName) {
    Discard();
    target_ = fileName;
    fs::path target(fileName);
    fs::path folder = target.parent_path();
    // Unnamed until it is complete (no name: tempName_ empty), so a process
    // killed while packing leaves nothing behind.
    tempName_.clear();
    int fd = OpenUnnamedFile(fileName);
    if (fd < 0) {
        // The temporary file sits in the target's folder so the final rename stays on one file
        // system. mkstemp rewrites XXXXXX in place, hence the writable copy.
        tempName_ = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
        std::vector<char> pattern(tempName_.begin(), tempName_.end());
        pattern.push_back('\0');
        fd = mkstemp(pattern.data());
        if (fd < 0) return ZipResult::CannotCreate;
        tempName_ = pattern.data();
    }
    // mkstemp makes the file private; give the archive the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        std::remove(tempName_.c_str());
        return ZipResult::CannotCreate;
    }
    return ZipResult::Ok;
}

ZipResult ZipWriter::Add(const std::string& entryName, const std::string& sourcePath) {
    if (!file_) return ZipResult::NotOpen;
    if (!IsSafeZipEntryName(entryName)) return ZipResult::BadEntryName;
    // The end record counts entries in 16 bits.
    if (entries_.size() >= kMaxEntries) return ZipResult::TooLarge;

    SourceInfo info;
    if (!ReadSourceInfo(sourcePath, info)) return ZipResult::CannotReadSource;
    std::FILE* in = std::fopen(sourcePath.c_str(), "rb");
    if (!in) return ZipResult::CannotReadSource;

    Entry e;
    e.name = ZipEntryName(entryName);
    // Method 0 stores the data, method 8 deflates it.
    e.method = IsStoredZipEntry(e.name) ? 0 : 8;
    e.dos = ToDosDateTime(info.mtime);
    e.mtime = static_cast<std::uint32_t>(info.mtime);
    e.offset = position_;
    e.externalAttributes = info.externalAttributes;

    // Header with zero sizes first; patched once the data is written.
    const std::string placeholder = LocalHeader(e.name, e.method, e.dos, 0, 0, 0, info);
    // Closes the source, rewinds to the entry's offset and clears the stream error, so the next
    // Add overwrites the partial entry. position_ and entries_ stay as they were, and Close's
    // truncation drops bytes beyond the directory.
    auto rollback = [&](ZipResult r) {
        std::fclose(in);
        fseeko(file_, static_cast<off_t>(e.offset), SEEK_SET);
        clearerr(file_);
        return r;
    };
    if (fseeko(file_, static_cast<off_t>(e.offset), SEEK_SET) != 0 ||
        std::fwrite(placeholder.data(), 1, placeholder.size(), file_) != placeholder.size()) {
        return rollback(ZipResult::WriteFailed);
    }

    std::vector<unsigned char> inBuf(kChunk), outBuf(kChunk);
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint64_t size = 0, csize = 0;
    z_stream zs{};
    if (e.method == 8 &&
        deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return rollback(ZipResult::CompressFailed);
    }
    ZipResult result = ZipResult::Ok;
    for (;;) {
        std::size_t n = std::fread(inBuf.data(), 1, inBuf.size(), in);
        if (n < inBuf.size() && std::ferror(in)) {
            result = ZipResult::CannotReadSource;
            break;
        }
        // A short read means end of file. When the size is an exact multiple of 64 KiB, one more
        // read returns 0, and that empty chunk finishes the stream.
        const bool last = n < inBuf.size();
        crc = crc32(crc, inBuf.data(), static_cast<uInt>(n));
        size += n;
        // The running total is checked after each chunk, before the data is written.
        if (size > kMax32) {
            result = ZipResult::TooLarge;
            break;
        }
        if (e.method == 0) {
            if (std::fwrite(inBuf.data(), 1, n, file_) != n) {
                result = ZipResult::WriteFailed;
                break;
            }
            csize += n;
        } else {
            zs.next_in = inBuf.data();
            zs.avail_in = static_cast<uInt>(n);
            int rc;
            // A full output buffer means deflate may hold more output, so the loop repeats until
            // space is left over.
            do {
                zs.next_out = outBuf.data();
                zs.avail_out = static_cast<uInt>(outBuf.size());
                rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
                if (rc == Z_STREAM_ERROR) break;
                std::size_t have = outBuf.size() - zs.avail_out;
                if (std::fwrite(outBuf.data(), 1, have, file_) != have) {
                    result = ZipResult::WriteFailed;
                    break;
                }
                csize += have;
            } while (zs.avail_out == 0);
            if (rc == Z_STREAM_ERROR) result = ZipResult::CompressFailed;
            if (result != ZipResult::Ok) break;
        }
        if (last) break;
    }
    if (e.method == 8) deflateEnd(&zs);
    // Deflated data can outgrow its input for incompressible files, so the compressed size is
    // checked separately.
    if (result == ZipResult::Ok && csize > kMax32) result = ZipResult::TooLarge;
    if (result != ZipResult::Ok) return rollback(result);
    std::fclose(in);

    e.crc = static_cast<std::uint32_t>(crc);
    e.size = size;
    e.compressedSize = csize;
    // This offset becomes the next entry's offset or the directory's offset, both of them 32-bit
    // fields.
    const std::uint64_t end = e.offset + placeholder.size() + csize;
    if (end > kMax32) {
        fseeko(file_, static_cast<off_t>(e.offset), SEEK_SET);
        return ZipResult::TooLarge;
    }
    // Same name and fixed fields as the placeholder, so the header has the same length and
    // overwrites exactly the placeholder, not the data.
    const std::string header = LocalHeader(e.name, e.method, e.dos, e.crc, static_cast<std::uint32_t>(csize),
                                           static_cast<std::uint32_t>(size), info);
    if (fseeko(file_, static_cast<off_t>(e.offset), SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
        fseeko(file_, static_cast<off_t>(end), SEEK_SET) != 0) {
        fseeko(file_, static_cast<off_t>(e.offset), SEEK_SET);
        clearerr(file_);
        return ZipResult::WriteFailed;
    }
    // Only a complete entry advances position_ and joins entries_.
    position_ = end;
    entries_.push_back(std::move(e));
    return ZipResult::Ok;
}

ZipResult ZipWriter::Close() {
    if (!file_) return ZipResult::NotOpen;
    std::string dir;
    // One central record per entry repeats the local header fields and adds attributes and offset.
    // Its timestamp field carries only the modification time (flag byte + 4 = 5).
    for (const Entry& e : entries_) {
        Put32(dir, 0x02014b50);
        Put16(dir, kVersionMadeBy);
        Put16(dir, kVersionNeeded);
        Put16(dir, 0);
        Put16(dir, e.method);
        Put16(dir, e.dos.time);
        Put16(dir, e.dos.date);
        Put32(dir, e.crc);
        Put32(dir, static_cast<std::uint32_t>(e.compressedSize));
        Put32(dir, static_cast<std::uint32_t>(e.size));
        Put16(dir, static_cast<std::uint16_t>(e.name.size()));
        Put16(dir, 4 + 5);
        Put16(dir, 0);  // comment
        Put16(dir, 0);  // disk
        Put16(dir, 0);  // internal attributes
        Put32(dir, e.externalAttributes);
        Put32(dir, static_cast<std::uint32_t>(e.offset));
        dir += e.name;
        Put16(dir, 0x5455);
        Put16(dir, 5);
        dir.push_back(7);
        Put32(dir, e.mtime);
    }
    // The whole archive must fit 32-bit offsets. If it doesn't, the file is discarded and removed.
    if (position_ + dir.size() > kMax32) {
        Discard();
        return ZipResult::TooLarge;
    }
    // Disk numbers 0, entries on this disk and in total, directory size and offset, then no
    // comment.
    std::string eocd;
    Put32(eocd, 0x06054b50);
    Put16(eocd, 0);
    Put16(eocd, 0);
    Put16(eocd, static_cast<std::uint16_t>(entries_.size()));
    Put16(eocd, static_cast<std::uint16_t>(entries_.size()));
    Put32(eocd, static_cast<std::uint32_t>(dir.size()));
    Put32(eocd, static_cast<std::uint32_t>(position_));
    Put16(eocd, 0);
    dir += eocd;

    // fflush comes before ftruncate and fsync so stdio's buffered bytes reach the descriptor.
    // Truncation cuts the leftovers of a failed Add beyond the directory, and fsync runs before
    // the file gets its name.
    bool ok = fseeko(file_, static_cast<off_t>(position_), SEEK_SET) == 0 &&
              std::fwrite(dir.data(), 1, dir.size(), file_) == dir.size() && std::fflush(file_) == 0 &&
              ftruncate(fileno(file_), static_cast<off_t>(position_ + dir.size())) == 0 &&
              fsync(fileno(file_)) == 0;
    // This needs the open descriptor, so it runs before fclose.
    if (ok && tempName_.empty()) ok = ReplaceWithUnnamedFile(fileno(file_), target_);
    // fclose is evaluated first so it runs even when ok is already false.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    entries_.clear();
    position_ = 0;
    if (tempName_.empty()) return ok ? ZipResult::Ok : ZipResult::WriteFailed;
    // The temporary file is renamed only after it is closed. On failure it is removed.
    if (!ok || std::rename(tempName_.c_str(), target_.c_str()) != 0) {
        std::remove(tempName_.c_str());
        return ZipResult::WriteFailed;
    }
    return ZipResult::Ok;
}

}  // namespace tb
