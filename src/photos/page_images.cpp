#include "photos/page_images.h"

#include <filesystem>
#include <new>
#include <set>

#include "model/conversions.h"
#include "model/records.h"
#include "model/waypoint.h"
#include "photos/file_io.h"
#include "photos/image.h"
#include "platform/folders.h"
#include "platform/ordered_work.h"
#include "platform/ui.h"

namespace tb {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Copies a file unchanged; a target that is the source itself stays as it is.
bool CopyPhoto(const std::string& source, const std::string& target) {
    if (SameFile(source, target)) return true;
    std::vector<std::uint8_t> bytes;
    return ReadWholeFile(source, bytes) && WriteFileAtomically(target, bytes);
}

}  // namespace

std::string PageImageName(const std::string& sourcePath) {
    const fs::path name = fs::path(sourcePath).filename();
    return name.stem().string() + Lower(name.extension().string());
}

std::string LargeImageName(const std::string& sourcePath) {
    const fs::path name = fs::path(sourcePath).filename();
    return name.stem().string() + "_L" + Lower(name.extension().string());
}

std::string PhotoBaseAddress(const TExportStyle& style, const std::string& pageFile) {
    return style.ImagePath.empty() ? ImageFolderName(pageFile) + "/" : style.ImagePath;
}

std::string CompanionFolder(const std::string& pageFile) {
    return (fs::path(pageFile).parent_path() / ImageFolderName(pageFile)).string();
}

namespace {

// What the file work of one waypoint needs, copied on the calling thread.
struct PageImageJob {
    std::string source;
    int rotation = 0;
    bool imageLink = false;
};

// The file work's outcome, applied to the waypoint on the calling thread.
struct PreparedPageImage {
    bool found = false;  // the source exists
    bool folderFailed = false;
    bool sized = false;
    int width = 0;
    int height = 0;
    std::vector<std::string> errors;
};

// Keeps the error boxes of work done away from the UI thread.
class DeferredErrors : public SilentUserInterface {
  public:
    void ShowMessage(MessageKind kind, const std::string& text) override {
        if (kind == MessageKind::Error) errors.push_back(text);
    }
    std::vector<std::string> errors;
};

PreparedPageImage PreparePageImageFiles(const PageImageJob& job, const std::string& folder,
                                        const TExportStyle& style, int jpegScale) {
    PreparedPageImage result;
    std::error_code ec;
    if (job.source.empty() || !fs::is_regular_file(job.source, ec)) return result;
    result.found = true;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        result.folderFailed = true;
        return result;
    }
    const std::string target = JoinPath(folder, PageImageName(job.source));
    DeferredErrors ui;
    if (IsJpegFile(job.source)) {
        try {
            std::optional<Bitmap24> bitmap = LoadScaledJpeg(job.source, style.ImageSize, jpegScale, ui);
            if (bitmap) {
                if (job.rotation != 0) RotateBitmap(*bitmap, job.rotation, ui);
                result.sized = true;
                result.width = bitmap->Width;
                result.height = bitmap->Height;
                // A photo kept in the companion folder itself is never replaced by its small copy.
                if (!SameFile(job.source, target)) SaveJpeg(*bitmap, target, style.JPEGQuality);
            }
        } catch (const std::bad_alloc&) {
            ui.ShowErrorBox("メモリが足りないため画像を生成できませんでした。");
        }
    } else {
        CopyPhoto(job.source, target);
    }
    const std::string ext = Lower(fs::path(job.source).extension().string());
    if (job.imageLink && (ext == ".jpg" || ext == ".gif" || ext == ".png"))
        CopyPhoto(job.source, JoinPath(folder, LargeImageName(job.source)));
    result.errors = std::move(ui.errors);
    return result;
}

void ApplyPageImage(TWaypoint& waypoint, const PreparedPageImage& prepared, UserInterface& ui) {
    if (!prepared.found) return;
    if (prepared.folderFailed) {
        ui.ShowErrorBox("画像保存用ディレクトリを作成できませんでした。");
        return;
    }
    waypoint.Image = PageImageName(waypoint.ImageSrc);
    if (prepared.sized) {
        waypoint.ImageWidth = prepared.width;
        waypoint.ImageHeight = prepared.height;
    }
    for (const std::string& text : prepared.errors)
        ui.ShowErrorBox(text);
}

PageImageJob JobOf(const TWaypoint& waypoint) {
    return {waypoint.ImageSrc, waypoint.Rotation, waypoint.ImageLink};
}

// Files written side by side must be different files, also where letter case
// does not tell names apart; a source inside the folder is read while copies
// are written. Either way the work goes one after another.
unsigned PageImageThreads(const std::vector<PageImageJob>& jobs, const std::string& folder) {
    std::set<std::string> targets;
    std::error_code ec;
    const std::string folderKey = Lower(fs::weakly_canonical(folder, ec).string()) + "/";
    for (const PageImageJob& job : jobs) {
        if (job.source.empty()) continue;
        if (Lower(fs::weakly_canonical(job.source, ec).string()).rfind(folderKey, 0) == 0) return 1;
        if (!targets.insert(Lower(PageImageName(job.source))).second) return 1;
        if (job.imageLink && !targets.insert(Lower(LargeImageName(job.source))).second) return 1;
    }
    return WorkThreads();
}

}  // namespace

void PreparePageImage(TWaypoint& waypoint, const std::string& pageFile, const TExportStyle& style,
                      int jpegScale, UserInterface& ui) {
    ApplyPageImage(waypoint,
                   PreparePageImageFiles(JobOf(waypoint), CompanionFolder(pageFile), style, jpegScale), ui);
}

void PreparePageImages(TWaypointList& waypoints, const std::string& pageFile, const TExportStyle& style,
                       int jpegScale, UserInterface& ui, bool showProgress) {
    if (showProgress) {
        ui.SetProgressRange(0, waypoints.Count());
        ui.SetProgressPosition(0);
    }
    // The workers see copies: only this thread touches the waypoints.
    std::vector<PageImageJob> jobs;
    for (const TWaypoint& waypoint : waypoints)
        jobs.push_back(JobOf(waypoint));
    const std::string folder = CompanionFolder(pageFile);
    RunOrdered<PreparedPageImage>(
        jobs.size(), [&](std::size_t i) { return PreparePageImageFiles(jobs[i], folder, style, jpegScale); },
        [&](std::size_t i, PreparedPageImage& prepared) {
            ApplyPageImage(waypoints[static_cast<int>(i)], prepared, ui);
            if (showProgress) ui.SetProgressPosition(static_cast<int>(i) + 1);
            ui.ProcessEvents();
        },
        PageImageThreads(jobs, folder));
    if (showProgress) ui.FinishProgress();
}

}  // namespace tb
