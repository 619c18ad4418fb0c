/*
 * Makes a KMZ archive by writing the KML document through WriteKmlFile into the temporary folder
 * as TrailBook.kml. It then zips that file with the files of TrailBook_files and deletes the
 * temporary files. PackKmz reads the temporary folder, so WriteKmzFile must run it before
 * RemoveTemporaryFiles.
 */
#include "formats/kmz.h"

#include <algorithm>
#include <filesystem>

#include "formats/export_support.h"
#include "formats/kml.h"
#include "formats/zip_writer.h"
#include "model/tour_document.h"
#include "platform/folders.h"
#include "platform/ui.h"
#include "storage/settings.h"
#include "platform/i18n.h"

namespace fs = std::filesystem;

namespace tb {
namespace {

constexpr const char* kKmlName = "TrailBook.kml";
constexpr const char* kFolderName = "TrailBook_files";

// Plain, visible files of the folder, by name.
std::vector<fs::path> CompanionFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return files;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Dot files, anything not a regular file and symbolic links are left out; errors go to ec
        // instead of throwing.
        if (name.starts_with(".") || !entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        files.push_back(entry.path());
    }
    // Sorted by path so the entry order in the archive does not depend on the directory listing.
    std::sort(files.begin(), files.end());
    return files;
}

void RemoveTemporaryFiles(const fs::path& temp) {
    std::error_code ec;
    const fs::path folder = temp / kFolderName;
    if (fs::is_directory(folder, ec)) {
        for (const auto& entry : fs::directory_iterator(folder, ec))
            fs::remove(entry.path(), ec);
        fs::remove(folder, ec);
    }
    fs::remove(temp / kKmlName, ec);
}

}  // namespace

bool PackKmz(const std::string& archive, const std::string& tempFolder) {
    const fs::path temp(tempFolder);
    ZipWriter zip;
    if (zip.Create(archive) != ZipResult::Ok) return false;
    // The KML document is the archive's first entry, at the top level.
    if (zip.Add(kKmlName, (temp / kKmlName).string()) != ZipResult::Ok) return false;
    for (const fs::path& file : CompanionFiles(temp / kFolderName)) {
        // Photo entries keep the folder name joined with a forward slash, whatever the platform's
        // path separator.
        if (zip.Add(std::string(kFolderName) + "/" + file.filename().string(), file.string()) !=
            ZipResult::Ok) {
            return false;
        }
    }
    return zip.Close() == ZipResult::Ok;
}

bool WriteKmzFile(TourDocument& document, const std::string& archive, TWaypointList& waypoints,
                  const std::vector<TWaypointList*>& routes, const std::vector<TTrack*>& tracks,
                  UserInterface& ui, bool statusPanel, bool progress) {
    const fs::path temp(TempFolder());
    WriteKmlFile(document, (temp / kKmlName).string(), waypoints, routes, tracks, ui, statusPanel, progress);
    const bool packed = PackKmz(archive, temp.string());
    // The temporary files are removed whether or not packing succeeded.
    RemoveTemporaryFiles(temp);
    if (!packed) ui.ShowErrorBox(Tr(kKmzFailedMessage));
    return packed;
}

void ExportKmz(TourDocument& document, AppSettings& settings, UserInterface& ui, TWaypointList& waypoints,
               const std::vector<TWaypointList*>& routes, const std::vector<TTrack*>& tracks,
               bool statusPanel, bool progress) {
    // The first argument is true when no waypoint, route or track was passed.
    RunTextExport(waypoints.Empty() && routes.empty() && tracks.empty(),
                  {TrNoop("KMZファイル(*.kmz)|*.kmz"), "kmz", nullptr}, settings.ExportKMLDir, ui, statusPanel,
                  [&](const std::string& chosen) {
                      WriteKmzFile(document, chosen, waypoints, routes, tracks, ui, statusPanel, progress);
                  });
}

}  // namespace tb
