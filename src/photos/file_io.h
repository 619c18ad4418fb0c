// File access of the photo code: positioned reads of a file (or of its bytes
// held in memory) and atomic writes through a temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tb {

class InputFile {
  public:
    // wholeFile: read everything at once; otherwise read on demand, the
    // first startBytes at once.
    InputFile(const std::string& path, bool wholeFile, std::size_t startBytes = 64 * 1024);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsOpen() const { return open_; }
    std::uint64_t Size() const { return size_; }
    // False when the range reaches past the end of the file.
    bool Read(std::uint64_t offset, void* buffer, std::size_t length) const;
    // The whole file; only with wholeFile.
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  private:
    int fd_ = -1;
    bool open_ = false;
    std::uint64_t size_ = 0;
    std::vector<std::uint8_t> bytes_;
    bool inMemory_ = false;
    // On demand: the file's first bytes, where the markers and Exif lie, read
    // at once instead of one small read per field.
    std::vector<std::uint8_t> start_;
};

struct ByteSpan {
    const void* data;
    std::size_t size;
};

// Writes the pieces to a temporary file in the target's folder and renames it
// over the target, so a failed write never leaves a half-written target.
bool WriteFileAtomically(const std::string& path, std::initializer_list<ByteSpan> pieces);
// The same with a writer that fills the open temporary file descriptor.
bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd)>& writer);

bool WriteAll(int fd, const void* data, std::size_t size);
// Appends the (offset, length) ranges of the file to fd, in the kernel where
// it can. False when the file no longer has expectedSize bytes or a read fails.
bool CopyFileRange(const std::string& source, std::uint64_t expectedSize,
                   std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> ranges, int fd);
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The alignment for copying the source's bytes into the file of fd: where both
// lie on a file system that can share blocks between files, its block size
// (copy_file_range of ranges whose offsets are multiples of it then shares the
// blocks instead of copying); elsewhere the page size, since the page cache
// copies a page at a time and a target offset out of step with the source
// makes every page two partial writes.
std::uint32_t CopyAlignment(int fd, const std::string& source);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes);

}  // namespace tb
