#include "photos/page_images.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <set>

#include "model/conversions.h"
#include "model/records.h"
#include "model/waypoint.h"
#include "photos/exif.h"
#include "photos/file_io.h"
#include "photos/image.h"
#include "platform/folders.h"
#include "platform/ordered_work.h"
#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {

namespace {

namespace fs = std::filesystem;

std::string Sprintf8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "_%08x", value);
    return text;
}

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
    std::string name;  // of the page image in the companion folder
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
    const std::string target = JoinPath(folder, job.name);
    DeferredErrors ui;
    if (IsJpegFile(job.source)) {
        try {
            std::optional<Bitmap24> bitmap = LoadScaledJpeg(job.source, style.ImageSize, jpegScale, ui);
            if (bitmap) {
                // The copy carries no Exif, so the camera's orientation goes into the pixels.
                if (const int orientation = ReadOrientation(job.source); orientation != 1)
                    *bitmap = OrientedBitmap(*bitmap, orientation);
                if (job.rotation != 0) RotateBitmap(*bitmap, job.rotation, ui);
                result.sized = true;
                result.width = bitmap->Width;
                result.height = bitmap->Height;
                // A photo kept in the companion folder itself is never replaced by its small copy.
                if (!SameFile(job.source, target)) SaveJpeg(*bitmap, target, style.JPEGQuality);
            }
        } catch (const std::bad_alloc&) {
            ui.ShowErrorBox(Tr("メモリが足りないため画像を生成できませんでした。"));
        }
    } else {
        CopyPhoto(job.source, target);
        result.sized = PictureFileSize(job.source, result.width, result.height);
    }
    // The page links the large copy whatever the format.
    if (job.imageLink) CopyPhoto(job.source, JoinPath(folder, LargeImageName(job.name)));
    result.errors = std::move(ui.errors);
    return result;
}

void ApplyPageImage(TWaypoint& waypoint, const std::string& name, const PreparedPageImage& prepared,
                    UserInterface& ui) {
    if (!prepared.found) return;
    if (prepared.folderFailed) {
        ui.ShowErrorBox(Tr("画像保存用ディレクトリを作成できませんでした。"));
        return;
    }
    waypoint.Image = name;
    if (prepared.sized) {
        waypoint.ImageWidth = prepared.width;
        waypoint.ImageHeight = prepared.height;
    }
    for (const std::string& text : prepared.errors)
        ui.ShowErrorBox(text);
}

PageImageJob JobOf(const TWaypoint& waypoint) {
    return {waypoint.ImageSrc, PageImageName(waypoint.ImageSrc), waypoint.Rotation, waypoint.ImageLink};
}

std::uint32_t Fnv1a(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// Photos of one name from different folders (DCIM/100/IMG_0001.JPG and
// DCIM/101/IMG_0001.JPG) get different page images: the first keeps its
// name, the others a suffix worked out from their path, so the names stay
// the same from one export to the next. One photo used twice keeps one name.
void GiveUniqueNames(std::vector<PageImageJob>& jobs) {
    std::map<std::string, std::string> nameOfSource;
    std::set<std::string> taken;  // letter case does not tell files apart everywhere
    std::error_code ec;
    for (PageImageJob& job : jobs) {
        if (job.source.empty()) continue;
        const std::string key = fs::weakly_canonical(job.source, ec).string();
        if (auto known = nameOfSource.find(key); known != nameOfSource.end()) {
            job.name = known->second;
            continue;
        }
        const fs::path plain(job.name);
        std::string name = job.name;
        for (std::uint32_t salt = 0; taken.count(Lower(name)) || taken.count(Lower(LargeImageName(name)));
             ++salt)
            name = plain.stem().string() + Sprintf8(Fnv1a(key) + salt) + plain.extension().string();
        taken.insert(Lower(name));
        taken.insert(Lower(LargeImageName(name)));
        nameOfSource.emplace(key, name);
        job.name = name;
    }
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
        if (!targets.insert(Lower(job.name)).second) return 1;
        if (job.imageLink && !targets.insert(Lower(LargeImageName(job.name))).second) return 1;
    }
    return WorkThreads();
}

}  // namespace

void PreparePageImage(TWaypoint& waypoint, const std::string& pageFile, const TExportStyle& style,
                      int jpegScale, UserInterface& ui) {
    const PageImageJob job = JobOf(waypoint);
    ApplyPageImage(waypoint, job.name,
                   PreparePageImageFiles(job, CompanionFolder(pageFile), style, jpegScale), ui);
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
    GiveUniqueNames(jobs);
    const std::string folder = CompanionFolder(pageFile);
    RunOrdered<PreparedPageImage>(
        jobs.size(), [&](std::size_t i) { return PreparePageImageFiles(jobs[i], folder, style, jpegScale); },
        [&](std::size_t i, PreparedPageImage& prepared) {
            ApplyPageImage(waypoints[static_cast<int>(i)], jobs[i].name, prepared, ui);
            if (showProgress) ui.SetProgressPosition(static_cast<int>(i) + 1);
            ui.ProcessEvents();
        },
        PageImageThreads(jobs, folder));
    if (showProgress) ui.FinishProgress();
}

}  // namespace tb
