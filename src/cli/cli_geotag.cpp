// trailbook-cli geotag and match: the photo commands on photos named on the
// command line, against the tracks of the files given with --tracks.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include "cli/cli_command.h"
#include "cli/cli_tour.h"
#include "formats/format_common.h"
#include "formats/gpx.h"
#include "photos/geotag.h"

namespace tb::cli {
namespace {

struct PhotoOptions {
    std::vector<std::string> tracks;
    std::vector<std::string> photos;
    std::string output;
    int correction = 0;
    bool cameraTime = false;
    std::optional<double> timeZone;
};

bool IsTrackFile(const std::string& path) {
    const FileFormat* format = FindFileFormatFor(path);
    return format && (format->import || format->open);
}

// "+HH:MM:SS" or "-HH:MM:SS" (the sign may be left out).
bool ParseOffset(const std::string& text, int& seconds) {
    static const std::regex form(R"(([+-]?)(\d{1,2}):(\d{1,2}):(\d{1,2}))");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return false;
    const int h = std::stoi(m[2]), min = std::stoi(m[3]), s = std::stoi(m[4]);
    if (h > 23 || min > 59 || s > 59) return false;
    seconds = PhotoTimeCorrection(m[1] == "-", h, min, s);
    return true;
}

bool ParsePhotoOptions(const std::vector<std::string>& args, const std::string& command,
                       bool cameraTimeAllowed, PhotoOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--tracks") {
            // Track files follow until an option or a file that is no track (a photo).
            std::size_t before = options.tracks.size();
            while (i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0 && IsTrackFile(args[i + 1]))
                options.tracks.push_back(args[++i]);
            if (options.tracks.size() == before) {
                UsageError(command, "--tracks needs track files (.gpx, .tour, .tbk, .nmea, .tcx ...)");
                return false;
            }
        } else if (a == "--offset") {
            if (i + 1 >= args.size() || !ParseOffset(args[i + 1], options.correction)) {
                UsageError(command, "--offset needs a value like +01:00:30 or -00:05:00");
                return false;
            }
            ++i;
        } else if (a == "--time-zone") {
            try {
                if (i + 1 >= args.size()) throw std::invalid_argument("missing");
                options.timeZone = std::stod(args[++i]);
            } catch (const std::exception&) {
                UsageError(command, "--time-zone needs hours east of UTC");
                return false;
            }
        } else if (a == "--camera-time" && cameraTimeAllowed) {
            options.cameraTime = true;
        } else if (a == "-o") {
            if (i + 1 >= args.size()) {
                UsageError(command, "-o needs a name");
                return false;
            }
            options.output = args[++i];
        } else if (a.rfind("-", 0) == 0 && a.size() > 1) {
            UsageError(command, "unknown option " + a);
            return false;
        } else {
            options.photos.push_back(a);
        }
    }
    if (options.tracks.empty()) {
        UsageError(command, "--tracks FILE... is required");
        return false;
    }
    return true;
}

// Reads the settings and the track files; false when a track file failed.
bool LoadTour(const PhotoOptions& options, TourDocument& document, AppSettings& settings,
              TerminalUserInterface& ui) {
    TourOptions tour;
    tour.timeZone = options.timeZone;
    LoadSettings(tour, document, settings);
    document.Preference.UseCameraTime = options.cameraTime;
    FormatContext context{document, settings, ui, false};
    return ImportPaths(context, options.tracks) == 0;
}

// Tries a file in the folder; false with the system's reason when none can be made.
bool FolderIsWritable(const std::string& folder, std::string& reason) {
    std::string pattern = folder + "/.trailbook-probe.XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(pattern.c_str());
    return true;
}

void PrintResults(const PhotoResultList& results) {
    for (const std::string& line : ResultLines(results))
        std::printf("%s\n", line.c_str());
    std::printf("%s\n", ResultSummary(results).c_str());
}

int RunGeotag(const std::vector<std::string>& args, TerminalUserInterface& ui) {
    PhotoOptions options;
    if (!ParsePhotoOptions(args, "geotag", true, options)) return kUsage;
    if (options.output.empty()) return UsageError("geotag", "-o FOLDER is required");
    TourDocument document;
    AppSettings settings;
    const bool tracksRead = LoadTour(options, document, settings, ui);
    std::error_code ec;
    std::filesystem::create_directories(options.output, ec);
    if (!std::filesystem::is_directory(options.output, ec)) {
        ui.ShowErrorBox(options.output + ": フォルダを作成できませんでした。");
        return kFailed;
    }
    // Otherwise every photo would just fail, and nobody would learn why.
    std::string reason;
    if (!FolderIsWritable(options.output, reason)) {
        ui.ShowErrorBox(options.output + ": フォルダに書き込めません。\n" + reason);
        return kFailed;
    }
    ui.PresetFolder(options.output);
    PhotoResultList results;
    if (!AddGeoTagCommand(document, options.photos, options.correction, ui, results)) return kFailed;
    PrintResults(results);
    return tracksRead && results.Successes() == results.Count() ? kOk : kFailed;
}

int RunMatch(const std::vector<std::string>& args, TerminalUserInterface& ui) {
    PhotoOptions options;
    if (!ParsePhotoOptions(args, "match", true, options)) return kUsage;
    TourDocument document;
    AppSettings settings;
    const bool tracksRead = LoadTour(options, document, settings, ui);
    const int before = document.Waypoints.Count();
    PhotoResultList results;
    PhotoSettings photo;
    photo.createThumbnail = false;  // nothing here shows them
    photo.timeCorrection = options.correction;
    if (!MatchPhotos(document, options.photos, photo, ui, results)) return kFailed;
    PrintResults(results);
    bool written = true;
    if (!options.output.empty()) {
        TWaypointList made(false);
        for (int i = before; i < document.Waypoints.Count(); ++i)
            made.AddReference(document.Waypoints[i]);
        written = WriteGpxFile(document, options.output, &made, ui, false, false, GpxWriteMode::gmExport,
                               nullptr, nullptr);
    }
    return tracksRead && written && results.Successes() == results.Count() ? kOk : kFailed;
}

const CliRegistration kGeotag{
    {"geotag",
     "geotag --tracks FILE... [--offset ±HH:MM:SS] [--camera-time] [--time-zone H] -o FOLDER PHOTO...\n"
     "                          write geotagged copies of the photos (NAME_geotag.jpg) into FOLDER",
     RunGeotag}};

const CliRegistration kMatch{
    {"match",
     "match --tracks FILE... [--offset ±HH:MM:SS] [--camera-time] [--time-zone H] PHOTO... [-o OUT.gpx]\n"
     "                          make a waypoint per photo and matching track; -o writes them as GPX",
     RunMatch}};

}  // namespace
}  // namespace tb::cli
