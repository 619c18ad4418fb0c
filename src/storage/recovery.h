// Crash recovery. While the tour has unsaved changes the window writes it to
// a file of its own process in the recovery folder; the file is removed when
// the tour is saved or replaced and at a normal exit. A start finds the files
// of runs that are gone (a killed or crashed process leaves its file behind)
// and offers them back.
#pragma once

#include <string>
#include <vector>
#include "platform/i18n.h"

namespace tb {

class TourDocument;
class UserInterface;

inline constexpr const char* kRestoreQuestion = TrNoop("前回の作業を復元しますか？");

// This process's recovery file: "recovery-<pid>.tbk" with the tour's own file
// name beside it in "recovery-<pid>.name". A lock held while the object lives
// tells other processes the file is in use, so two running programs never
// share one and a later start knows this one has ended.
class RecoveryFile {
  public:
    // Claims the file in folder (created when missing). Not usable when the
    // folder cannot be made or the lock cannot be taken.
    explicit RecoveryFile(std::string folder);
    // Releases the lock; a file written and not discarded stays for the next start.
    ~RecoveryFile();
    RecoveryFile(const RecoveryFile&) = delete;
    RecoveryFile& operator=(const RecoveryFile&) = delete;

    bool Usable() const { return lockFd_ >= 0; }
    const std::string& Path() const { return path_; }
    bool Written() const { return written_; }

    // Writes the tour atomically (never to the tour's own file) and the name
    // of its file beside it. False with the reason in error.
    bool Write(TourDocument& document, std::string* error = nullptr);
    // Removes the written files and the lock file; the object stays usable.
    void Discard();

  private:
    std::string folder_;
    std::string path_;
    std::string namePath_;
    std::string lockPath_;
    int lockFd_ = -1;
    bool written_ = false;
};

// A recovery file whose process is gone.
struct AbandonedTour {
    std::string path;          // the ".tbk" written
    std::string originalName;  // the tour's own file when it was written; empty for a new tour
};

// The abandoned files in folder, newest first. Files of running processes
// (their lock is held) are left alone.
std::vector<AbandonedTour> FindAbandonedTours(const std::string& folder);
// Removes an abandoned file with its companions.
void RemoveAbandonedTour(const AbandonedTour& tour);

}  // namespace tb
