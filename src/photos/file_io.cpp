#include "photos/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tb {

namespace {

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

InputFile::InputFile(const std::string& path, bool wholeFile) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
    size_ = static_cast<std::uint64_t>(st.st_size);
    if (wholeFile) {
        bytes_.resize(size_);
        if (!ReadFully(fd_, 0, bytes_.data(), bytes_.size())) return;
        inMemory_ = true;
    }
    open_ = true;
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool InputFile::Read(std::uint64_t offset, void* buffer, std::size_t length) const {
    if (offset > size_ || length > size_ - offset) return false;
    if (inMemory_) {
        std::memcpy(buffer, bytes_.data() + offset, length);
        return true;
    }
    return ReadFully(fd_, offset, buffer, length);
}

bool WriteFileAtomically(const std::string& path, std::initializer_list<ByteSpan> pieces) {
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".~tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = true;
    for (const ByteSpan& piece : pieces)
        ok = ok && WriteFully(fd, piece.data, piece.size);
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return WriteFileAtomically(path, {{bytes.data(), bytes.size()}});
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    InputFile in(path, true);
    if (!in.IsOpen()) return false;
    bytes = in.Bytes();
    return true;
}

}  // namespace tb
