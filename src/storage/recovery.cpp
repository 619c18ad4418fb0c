/*
 * Keeps one recovery file per process, named from its pid, with a ".name" file for the tour's own
 * path and a ".lock" file beside it. While the object lives it holds an exclusive flock on the
 * ".lock"; a later start that can take that lock knows the writer has ended. FindAbandonedTours
 * lists ".tbk" files whose lock can be taken, newest first, and RemoveAbandonedTour deletes all
 * three companions. The constructor also deletes lock files left without a ".tbk".
 */
#include "storage/recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "model/tour_document.h"
#include "platform/atomic_file.h"
#include "storage/data_file.h"

namespace tb {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "recovery-";

// Swaps the extension: "recovery-42.tbk" with ".lock" gives "recovery-42.lock".
std::string Companion(const std::string& tbk, const char* extension) {
    return fs::path(tbk).replace_extension(extension).string();
}

// Takes the lock of a recovery file; -1 when another process holds it.
int TakeLock(const std::string& lockPath) {
    // The file is created when missing; the lock is non-blocking and is released when the
    // descriptor closes or the process ends, which is what lets a later start take it.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

RecoveryFile::RecoveryFile(std::string folder) : folder_(std::move(folder)) {
    // An empty folder leaves lockFd_ at -1, so the object is not usable; a folder that cannot be
    // made makes the open fail with the same result.
    if (folder_.empty()) return;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const std::string base = (fs::path(folder_) / (kPrefix + std::to_string(::getpid()))).string();
    path_ = base + ".tbk";
    namePath_ = base + ".name";
    lockPath_ = base + ".lock";
    lockFd_ = TakeLock(lockPath_);
    // Locks of killed runs that never wrote a tour: nothing to offer, so they go.
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        const fs::path p = entry.path();
        if (p.extension() != ".lock" || p.filename().string().rfind(kPrefix, 0) != 0) continue;
        if (fs::exists(Companion(p.string(), ".tbk"), ec)) continue;
        const int fd = TakeLock(p.string());
        if (fd < 0) continue;
        fs::remove(p, ec);
        ::close(fd);
    }
}

RecoveryFile::~RecoveryFile() {
    if (lockFd_ < 0) return;
    std::error_code ec;
    // Once written, the lock file stays so the next start can take it and find the tour.
    if (!written_) fs::remove(lockPath_, ec);
    ::close(lockFd_);
}

bool RecoveryFile::Write(TourDocument& document, std::string* error) {
    if (!Usable()) {
        if (error) *error = "no recovery folder";
        return false;
    }
    // The name first: a tour file without it would be restored as a new tour.
    AtomicFileWriter name(namePath_, FilePermissions::OwnerOnly);
    if (!name.Open() || !name.Write(document.FileName) || !name.Commit()) {
        if (error) *error = name.Error();
        return false;
    }
    TDataFile file(document.Preference);
    file.SetVersion();
    if (!file.Write(path_, document.Waypoints, document.Routes, document.Tracks, document.DocumentProperty,
                    document.ExportStyle, document.KmlOptions, document.StaticMapOptions)) {
        if (error) *error = file.Error();
        return false;
    }
    // Set only when both files were written; it keeps the lock file in the destructor.
    written_ = true;
    return true;
}

void RecoveryFile::Discard() {
    if (!Usable()) return;
    std::error_code ec;
    fs::remove(path_, ec);
    fs::remove(namePath_, ec);
    // With written_ false, the destructor now removes the lock file as well.
    written_ = false;
}

std::vector<AbandonedTour> FindAbandonedTours(const std::string& folder) {
    std::vector<std::pair<fs::file_time_type, AbandonedTour>> found;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return {};
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const fs::path p = entry.path();
        if (p.extension() != ".tbk" || p.filename().string().rfind(kPrefix, 0) != 0) continue;
        if (!entry.is_regular_file(ec)) continue;
        // A lock that can be taken means no running process owns the file; it is released at once,
        // so the file is listed, not claimed.
        const int fd = TakeLock(Companion(p.string(), ".lock"));
        if (fd < 0) continue;  // its process still runs
        ::close(fd);
        AbandonedTour tour;
        tour.path = p.string();
        std::ifstream name(Companion(tour.path, ".name"), std::ios::binary);
        // Reads up to a NUL or the end; a missing ".name" file leaves originalName empty, the case
        // of a new tour.
        std::getline(name, tour.originalName, '\0');
        found.emplace_back(entry.last_write_time(ec), std::move(tour));
    }
    // Descending write time puts the newest file first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<AbandonedTour> tours;
    for (auto& f : found)
        tours.push_back(std::move(f.second));
    return tours;
}

void RemoveAbandonedTour(const AbandonedTour& tour) {
    std::error_code ec;
    fs::remove(tour.path, ec);
    fs::remove(Companion(tour.path, ".name"), ec);
    fs::remove(Companion(tour.path, ".lock"), ec);
}

}  // namespace tb
