// Saving a file so that readers see either the old contents or the new ones,
// never a half-written file: the data goes to a temporary file in the same
// folder (unnamed where the file system allows, so that a killed process
// leaves none behind), is flushed and synced, and only then renamed over the
// target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tb {

enum class FilePermissions {
    // The mode of the file being replaced, or the usual 0666 less the umask.
    KeepOrDefault,
    // Readable and writable by the owner only (the file holds secrets).
    OwnerOnly,
};

// One atomic save. Write the contents with Write, then Commit. Destroying the
// writer without a successful Commit removes the temporary file and leaves the
// target untouched. After a failure Error() holds the system's reason. Large
// files are handed to the system on a second thread while the caller goes on
// producing the next megabyte.
class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(std::string target,
                              FilePermissions permissions = FilePermissions::KeepOrDefault);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file. False on failure.
    bool Open();
    // Appends bytes (buffered). False once anything has failed.
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Bytes written so far.
    std::uint64_t Size() const { return written_; }
    // Flushes, syncs and renames over the target, then syncs the folder.
    bool Commit();
    // Drops the temporary file; the target stays as it was.
    void Abort();

    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& Target() const { return target_; }

  private:
    bool Fail(const std::string& what, int errnum);
    bool FlushBuffer();
    bool WriteAll(const char* data, std::size_t size);
    void StartWriteback();
    bool LinkUnnamed();
    bool HandOff();
    bool StopBackground();

    struct Background;
    std::unique_ptr<Background> background_;

    std::string target_;
    std::string tempPath_;
    FilePermissions permissions_;
    int fd_ = -1;
    std::string buffer_;
    std::uint64_t written_ = 0;
    std::uint64_t lastWriteback_ = 0;
    std::string error_;
    bool committed_ = false;
};

// For writers that seek (archives): a file without a name, for writing, in
// the folder of target; -1 (errno set) where the file system has none.
int OpenUnnamedFile(const std::string& target);
// Gives such a file (still open) its name: target is replaced atomically. On
// failure returns false and, when error is given, stores the system's reason.
bool ReplaceWithUnnamedFile(int fd, const std::string& target, std::string* error = nullptr);

// Writes the whole file atomically. On failure returns false and, when error
// is given, stores the system's reason there.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         FilePermissions permissions = FilePermissions::KeepOrDefault);

}  // namespace tb
