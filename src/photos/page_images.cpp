#include "photos/page_images.h"

#include <filesystem>
#include <new>

#include "model/conversions.h"
#include "model/records.h"
#include "model/waypoint.h"
#include "photos/file_io.h"
#include "photos/image.h"
#include "platform/folders.h"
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

void PreparePageImage(TWaypoint& waypoint, const std::string& pageFile, const TExportStyle& style,
                      int jpegScale, UserInterface& ui) {
    const std::string source = waypoint.ImageSrc;
    std::error_code ec;
    if (source.empty() || !fs::is_regular_file(source, ec)) return;
    const std::string folder = CompanionFolder(pageFile);
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        ui.ShowErrorBox("画像保存用ディレクトリを作成できませんでした。");
        return;
    }
    waypoint.Image = PageImageName(source);
    const std::string target = JoinPath(folder, waypoint.Image);
    if (IsJpegFile(source)) {
        try {
            std::optional<Bitmap24> bitmap = LoadScaledJpeg(source, style.ImageSize, jpegScale, ui);
            if (bitmap) {
                if (waypoint.Rotation != 0) RotateBitmap(*bitmap, waypoint.Rotation, ui);
                waypoint.ImageWidth = bitmap->Width;
                waypoint.ImageHeight = bitmap->Height;
                // A photo kept in the companion folder itself is never replaced by its small copy.
                if (!SameFile(source, target)) SaveJpeg(*bitmap, target, style.JPEGQuality);
            }
        } catch (const std::bad_alloc&) {
            ui.ShowErrorBox("メモリが足りないため画像を生成できませんでした。");
        }
    } else {
        CopyPhoto(source, target);
    }
    const std::string ext = Lower(fs::path(source).extension().string());
    if (waypoint.ImageLink && (ext == ".jpg" || ext == ".gif" || ext == ".png"))
        CopyPhoto(source, JoinPath(folder, LargeImageName(source)));
}

void PreparePageImages(TWaypointList& waypoints, const std::string& pageFile, const TExportStyle& style,
                       int jpegScale, UserInterface& ui, bool showProgress) {
    if (showProgress) {
        ui.SetProgressRange(0, waypoints.Count());
        ui.SetProgressPosition(0);
    }
    int done = 0;
    for (TWaypoint& waypoint : waypoints) {
        PreparePageImage(waypoint, pageFile, style, jpegScale, ui);
        ++done;
        if (showProgress) ui.SetProgressPosition(done);
        ui.ProcessEvents();
    }
    if (showProgress) ui.FinishProgress();
}

}  // namespace tb
