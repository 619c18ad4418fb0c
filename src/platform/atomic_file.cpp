#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tb {
namespace {

constexpr std::size_t kBufferSize = 1 << 19;
constexpr std::uint64_t kWritebackStep = 8 << 20;

// Writes everything; 0 or the errno of the failure.
int WriteFully(int fd, const char* p, std::size_t left) {
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::string Reason(int errnum) {
    return std::strerror(errnum);
}

// The process umask, read without changing it (umask() would race with other threads).
mode_t CurrentUmask() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
        }
    }
    return 022;
}

// A symbolic link stays a link: the file it points to is the one replaced.
std::string ResolveTarget(const std::string& target) {
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(target.c_str(), nullptr)) {
            std::string resolved = real;
            std::free(real);
            return resolved;
        }
    }
    return target;
}

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// rename() needs a name: an unnamed file gets a hidden one beside the target
// for the moment until the rename. 0 or the errno of the failure.
int LinkBeside(int fd, const std::string& target, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const std::string base = FolderOf(target) + "/." + NameOf(target) + "." + std::to_string(getpid()) + ".";
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = base + std::to_string(counter.fetch_add(1) + static_cast<unsigned>(attempt));
        int rc = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT) rc = linkat(fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
        if (rc == 0) {
            name = candidate;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

}  // namespace

int OpenUnnamedFile(const std::string& target) {
#ifdef O_TMPFILE
    return open(FolderOf(ResolveTarget(target)).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
    (void)target;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

bool ReplaceWithUnnamedFile(int fd, const std::string& target, std::string* error) {
    const std::string resolved = ResolveTarget(target);
    std::string name;
    int failure = LinkBeside(fd, resolved, name);
    if (!failure && rename(name.c_str(), resolved.c_str()) != 0) {
        failure = errno;
        unlink(name.c_str());
    }
    if (failure) {
        if (error) *error = Reason(failure);
        return false;
    }
    return true;
}

// The thread that writes full buffers while the caller fills the next one.
struct AtomicFileWriter::Background {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::string pending;  // being written while not empty
    bool stop = false;
    int error = 0;  // errno of the first failed write

    void Run(int fd) {
        std::uint64_t written = 0;
        std::uint64_t lastWriteback = 0;
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stop || !pending.empty(); });
            if (pending.empty()) return;
            lock.unlock();
            int failure = error ? 0 : WriteFully(fd, pending.data(), pending.size());
            written += pending.size();
#ifdef __linux__
            // Let the disk start on what is written, so the final sync has
            // less left to wait for.
            if (!failure && written - lastWriteback >= kWritebackStep) {
                sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                lastWriteback = written;
            }
#endif
            lock.lock();
            if (failure && !error) error = failure;
            pending.clear();
            changed.notify_all();
        }
    }
};

AtomicFileWriter::AtomicFileWriter(std::string target, FilePermissions permissions)
    : target_(std::move(target)), permissions_(permissions) {}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) Abort();
}

bool AtomicFileWriter::HandOff() {
    if (!background_) {
        auto background = std::make_unique<Background>();
        try {
            background->thread = std::thread([b = background.get(), fd = fd_] { b->Run(fd); });
        } catch (const std::system_error&) {
            // No thread to be had: write here.
            if (!FlushBuffer()) return false;
            StartWriteback();
            return true;
        }
        background_ = std::move(background);
    }
    Background& b = *background_;
    std::unique_lock lock(b.mutex);
    b.changed.wait(lock, [&] { return b.pending.empty(); });
    if (b.error) return Fail("", b.error);
    b.pending.swap(buffer_);
    b.changed.notify_all();
    lock.unlock();
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    return true;
}

// Waits for the background writes and ends the thread; false when one failed.
bool AtomicFileWriter::StopBackground() {
    if (!background_) return true;
    {
        std::lock_guard lock(background_->mutex);
        background_->stop = true;
        background_->changed.notify_all();
    }
    background_->thread.join();
    const int error = background_->error;
    background_.reset();
    return error ? Fail("", error) : true;
}

bool AtomicFileWriter::Fail(const std::string& what, int errnum) {
    if (error_.empty()) error_ = what.empty() ? Reason(errnum) : what + ": " + Reason(errnum);
    return false;
}

bool AtomicFileWriter::Open() {
    if (fd_ >= 0 || Failed()) return !Failed();
    target_ = ResolveTarget(target_);
#ifdef O_TMPFILE
    // A file without a name until Commit: a process killed while writing
    // leaves nothing behind in the folder.
    fd_ = open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#endif
    if (fd_ < 0) {
        // File systems without unnamed files (and any other refusal, whose
        // reason mkstemp then gives): a hidden name beside the target.
        std::string pattern = FolderOf(target_) + "/." + NameOf(target_) + ".XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd_ = mkstemp(name.data());
        if (fd_ < 0) return Fail("", errno);
        tempPath_ = name.data();
    }

    mode_t mode = 0600;
    if (permissions_ == FilePermissions::KeepOrDefault) {
        struct stat st {};
        if (stat(target_.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            mode = 0666 & ~CurrentUmask();
        }
    }
    if (fchmod(fd_, mode) != 0) return Fail("", errno);
    buffer_.reserve(kBufferSize);
    return true;
}

bool AtomicFileWriter::WriteAll(const char* p, std::size_t left) {
    const int error = WriteFully(fd_, p, left);
    return error ? Fail("", error) : true;
}

bool AtomicFileWriter::FlushBuffer() {
    bool ok = WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
}

void AtomicFileWriter::StartWriteback() {
#ifdef __linux__
    // Large files: let the disk start on what is written while more is being
    // produced, so the final sync has less left to wait for.
    if (written_ - lastWriteback_ >= kWritebackStep) {
        sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        lastWriteback_ = written_;
    }
#endif
}

bool AtomicFileWriter::Write(const void* data, std::size_t size) {
    if (Failed()) return false;
    if (fd_ < 0) return Fail("", EBADF);
    written_ += size;
    if (buffer_.size() + size > kBufferSize) {
        if (size >= kBufferSize) {
            // Written as it stands, after everything before it.
            if (!StopBackground() || !FlushBuffer()) return false;
            StartWriteback();
            return WriteAll(static_cast<const char*>(data), size);
        }
        if (!HandOff()) return false;
    }
    buffer_.append(static_cast<const char*>(data), size);
    return true;
}

bool AtomicFileWriter::Commit() {
    if (Failed()) return false;
    if (fd_ < 0) return Fail("", EBADF);
    if (!StopBackground() || !FlushBuffer()) return false;
    if (fsync(fd_) != 0) return Fail("", errno);
    if (tempPath_.empty() && !LinkUnnamed()) return false;
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return Fail("", errno);
    if (rename(tempPath_.c_str(), target_.c_str()) != 0) return Fail("", errno);
    committed_ = true;
    tempPath_.clear();
    // The rename itself lives in the folder: sync it so it survives a crash.
    int dir = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool AtomicFileWriter::LinkUnnamed() {
    const int error = LinkBeside(fd_, target_, tempPath_);
    return error ? Fail("", error) : true;
}

void AtomicFileWriter::Abort() {
    StopBackground();
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         FilePermissions permissions) {
    AtomicFileWriter writer(path, permissions);
    bool ok = writer.Open() && writer.Write(bytes) && writer.Commit();
    if (!ok && error) *error = writer.Error();
    return ok;
}

}  // namespace tb
