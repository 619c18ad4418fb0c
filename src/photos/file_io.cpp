/*
 * Positioned reads and atomic writes for the photo code. InputFile opens a regular file once and
 * answers Read either from a copy of the whole file or from a cached head, reaching the disk with
 * pread only for ranges past that head. WriteFileAtomically lets a writer fill a uniquely named
 * temporary file beside the target, and renames it over the target only when every write and the
 * close succeed. CopyFileRange appends ranges of a source file to a descriptor, with
 * copy_file_range first and a buffered copy after it. Beneath all of them, ReadFully and
 * WriteFully retry short transfers and EINTR.
 */
#include "photos/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tb {

namespace {

// Loops because pread may return fewer bytes than asked. A return of 0 means the file ended before
// length bytes, and it counts as failure, so a file that shrank gives false instead of a
// half-filled buffer. pread leaves the descriptor's file position alone, so reads at different
// offsets never disturb each other.
bool ReadFully(int fd, std::uint64_t offset, void* buffer, std::size_t length) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t n = ::pread(fd, p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// The same loop for write at the descriptor's current position. A zero-byte write is taken as
// failure, so the loop cannot spin without progress.
bool WriteFully(int fd, const void* buffer, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Every early return leaves open_ false, even when fd_ is already open; the destructor closes fd_
// in either case. Example: with startBytes 65536 on a 10000-byte file, only 10000 bytes go into
// start_.
InputFile::InputFile(const std::string& path, bool wholeFile, std::size_t startBytes) {
    // Non-blocking: a photo path naming a FIFO fails below instead of waiting for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return;
    struct stat st {};
    // Only a regular file gets through, so st_size is a real length that size_ can hold.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
    size_ = static_cast<std::uint64_t>(st.st_size);
    if (wholeFile) {
        bytes_.resize(size_);
        if (!ReadFully(fd_, 0, bytes_.data(), bytes_.size())) return;
        inMemory_ = true;
    } else {
        start_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size_, startBytes)));
        if (!ReadFully(fd_, 0, start_.data(), start_.size())) return;
    }
    open_ = true;
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool InputFile::Read(std::uint64_t offset, void* buffer, std::size_t length) const {
    // Written as a subtraction so that offset + length cannot wrap. Example: size_ 100, offset 90,
    // length 20: size_ - offset is 10, which is less than 20, so the result is false.
    if (offset > size_ || length > size_ - offset) return false;
    if (inMemory_) {
        std::memcpy(buffer, bytes_.data() + offset, length);
        return true;
    }
    // Only a range lying wholly inside the cached head comes from memory. A range that starts in
    // the head and runs past it is read from the file in full.
    if (offset + length <= start_.size()) {
        std::memcpy(buffer, start_.data() + offset, length);
        return true;
    }
    return ReadFully(fd_, offset, buffer, length);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    return WriteFully(fd, data, size);
}

// Each range goes to copy_file_range first. Whatever the kernel did not copy goes through a 1 MiB
// buffer, starting where the kernel stopped. Once ok turns false, later ranges copy nothing,
// because left starts at 0.
bool CopyFileRange(const std::string& source, std::uint64_t expectedSize,
                   std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> ranges, int fd) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // Closed also when the buffer below cannot be had.
    const std::unique_ptr<const int, void (*)(const int*)> closer(&in, [](const int* f) { ::close(*f); });
    struct stat st {};
    bool ok = ::fstat(in, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == expectedSize;
    std::vector<std::uint8_t> buffer;
    for (auto [offset, length] : ranges) {
        // A range ending past expectedSize fails the whole copy before any of its bytes are
        // written.
        ok = ok && offset + length <= expectedSize;
        loff_t from = static_cast<loff_t>(offset);
        std::uint64_t left = ok ? length : 0;
        while (left > 0) {
            // The kernel moves `from` forward and writes at fd's current position (nullptr
            // offset). The buffered copy below therefore resumes at the same source offset and
            // target position.
            const ssize_t n = ::copy_file_range(in, &from, fd, nullptr, left, 0);
            if (n > 0) {
                left -= static_cast<std::uint64_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;  // not supported here, or an end of file that moved: plain copy
        }
        // Allocated once, only when some range needs the buffered copy, then reused by later
        // ranges. Example: 3 MiB left takes three chunks.
        if (left > 0 && buffer.empty()) buffer.resize(1 << 20);
        while (ok && left > 0) {
            const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            ok = ReadFully(in, static_cast<std::uint64_t>(from), buffer.data(), chunk) &&
                 WriteFully(fd, buffer.data(), chunk);
            from += static_cast<loff_t>(chunk);
            left -= chunk;
        }
    }
    return ok;
}

// The pieces are written in order. The first piece that fails stops the writing, and the whole
// write fails, leaving the target untouched.
bool WriteFileAtomically(const std::string& path, std::initializer_list<ByteSpan> pieces) {
    const std::vector<ByteSpan> list(pieces);
    return WriteFileAtomically(path, [&](int fd) {
        for (const ByteSpan& piece : list)
            if (!WriteFully(fd, piece.data, piece.size)) return false;
        return true;
    });
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd)>& writer) {
    // The name joins the process id with a counter shared by all threads. O_EXCL turns a name
    // already in use into EEXIST, and the loop tries the next counter, up to 100 times. Any other
    // open error ends at once.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".~tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = false;
    try {
        // An exception from the writer counts as failure, so the temporary file is still closed
        // and removed.
        ok = writer(fd);
    } catch (const std::exception&) {
        ok = false;
    }
    // The close result counts too: a write error reported only at close fails the whole write
    // before the rename.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return WriteFileAtomically(path, {{bytes.data(), bytes.size()}});
}

std::uint32_t CopyAlignment(int fd, const std::string& source) {
    // A page size outside 512..65536 falls back to 4096. Every failure below (statfs, a file
    // system type not on the list, a different type for the source, a bad block size) returns this
    // page size.
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::uint32_t pageSize = page >= 512 && page <= 65536 ? static_cast<std::uint32_t>(page) : 4096;
    // Btrfs, XFS (made with reflink, the default for years) and bcachefs.
    constexpr unsigned long kBtrfs = 0x9123683E, kXfs = 0x58465342, kBcachefs = 0xCA451A4E;
    struct statfs target {
    }, from{};
    if (::fstatfs(fd, &target) != 0 || ::statfs(source.c_str(), &from) != 0) return pageSize;
    const auto type = static_cast<unsigned long>(target.f_type);
    if (type != kBtrfs && type != kXfs && type != kBcachefs) return pageSize;
    // Blocks are shared only within one kind of file system.
    if (static_cast<unsigned long>(from.f_type) != type) return pageSize;
    const auto block = static_cast<unsigned long>(target.f_bsize);
    // Accepts only a power of two in 512..65536. Example: 4096 & 4095 is 0, so 4096 is returned;
    // 3000 gives the page size.
    if (block < 512 || block > 65536 || (block & (block - 1)) != 0) return pageSize;
    return static_cast<std::uint32_t>(block);
}

// InputFile's whole-file mode reads the file. Its bytes are copied out because `in` closes at
// return.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    InputFile in(path, true);
    if (!in.IsOpen()) return false;
    bytes = in.Bytes();
    return true;
}

}  // namespace tb
