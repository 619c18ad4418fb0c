// trailbook-cli geotag and match: the photo commands on photos named on the
// command line, against the tracks of the files given with --tracks.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>

#include "cli/cli_command.h"
#include "cli/cli_tour.h"
#include "formats/format_common.h"
#include "formats/gpx.h"
#include "photos/geotag.h"
#include "platform/i18n.h"

namespace tb::cli {
namespace {

struct PhotoOptions {
    std::vector<std::string> tracks;
    std::vector<std::string> photos;
    std::string output;
    // Seconds added to each shooting time, as ParseOffset works them out.
    int correction = 0;
    bool cameraTime = false;
    std::optional<double> timeZone;
};

bool IsTrackFile(const std::string& path) {
    const FileFormat* format = FindFileFormatFor(path);
    // A file counts as a track when its format can be imported or opened; a path of an unknown
    // kind is treated as a photo.
    return format && (format->import || format->open);
}

// "+HH:MM:SS" or "-HH:MM:SS" (the sign may be left out).
bool ParseOffset(const std::string& text, int& seconds) {
    // For example, "-00:05:00" matches with sign "-" and fields 0, 5 and 0; the sign may be left
    // out, and each field has one or two digits.
    static const std::regex form(R"(([+-]?)(\d{1,2}):(\d{1,2}):(\d{1,2}))");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return false;
    const int h = std::stoi(m[2]), min = std::stoi(m[3]), s = std::stoi(m[4]);
    // The pattern allows "24:00:00" or "00:60:00"; these bounds reject them.
    if (h > 23 || min > 59 || s > 59) return false;
    seconds = PhotoTimeCorrection(m[1] == "-", h, min, s);
    return true;
}

// Photos given right after the track files of --tracks, kept in the order of
// the command line among the other photos.
struct Spill {
    // The number of positional photos parsed before this --tracks group.
    std::size_t before;  // photos given before them
    std::vector<std::string> photos;
};

struct ParsedPhotos {
    PhotoOptions options;
    std::vector<Spill> spills;

    // The photos of the command line in their order.
    std::vector<std::string> Photos() const {
        std::vector<std::string> photos = options.photos;
        // Working from the last spill back leaves the earlier positions, which count only
        // positional photos, still valid. For example, "a --tracks t1 x b --tracks t2 y c" gives
        // photos [a,b,c] and spills {1,[x]} and {2,[y]}. Inserting y at 2 and then x at 1 gives
        // [a,x,b,y,c].
        for (auto spill = spills.rbegin(); spill != spills.rend(); ++spill)
            photos.insert(
                photos.begin() + static_cast<std::ptrdiff_t>(std::min(spill->before, photos.size())),
                spill->photos.begin(), spill->photos.end());
        return photos;
    }
};

void AddPhotoOptions(CLI::App& command, ParsedPhotos& parsed, bool photosRequired) {
    auto* photos = command.add_option("PHOTO", parsed.options.photos, "the JPEG photos")->type_name("PHOTO");
    if (photosRequired) photos->required();
    // Track files follow --tracks until an option or a file that is no track
    // (a photo): each group is split as it is read.
    command
        .add_option_function<std::vector<std::string>>(
            "--tracks",
            [&parsed, photos](const std::vector<std::string>& values) {
                std::size_t i = 0;
                // Only the leading track files of this group are taken. From the first non-track
                // on, every value is a photo, so "--tracks a.gpx b.jpg c.gpx" yields the track
                // a.gpx and the photos b.jpg and c.gpx.
                while (i < values.size() && IsTrackFile(values[i]))
                    parsed.options.tracks.push_back(values[i++]);
                if (i < values.size())
                    parsed.spills.push_back(
                        {photos->count(), {values.begin() + static_cast<std::ptrdiff_t>(i), values.end()}});
            },
            "the track files to match the photos against (.gpx, .tour, .tbk, .nmea, .tcx ...)")
        ->required()
        ->type_name("FILE")
        ->trigger_on_parse();
    command
        .add_option_function<std::string>(
            "--offset", [&parsed](const std::string& text) { ParseOffset(text, parsed.options.correction); },
            "the camera clock's error, added to each shooting time")
        ->type_name("±HH:MM:SS")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                int seconds = 0;
                return ParseOffset(text, seconds) ? std::string()
                                                  : "needs a value like +01:00:30 or -00:05:00";
            },
            ""));
    AddDecimalOption(command, "--time-zone", parsed.options.timeZone,
                     "hours east of UTC of the tracks' times");
    command.add_flag("--camera-time", parsed.options.cameraTime, "use the camera's own time for the photos");
}

// Reads the settings and the track files; false when a track file failed.
bool LoadTour(const PhotoOptions& options, TourDocument& document, AppSettings& settings,
              TerminalUserInterface& ui) {
    TourOptions tour;
    tour.timeZone = options.timeZone;
    LoadSettings(tour, document, settings);
    // Set after LoadSettings so that the flag overrides whatever the settings held.
    document.Preference.UseCameraTime = options.cameraTime;
    FormatContext context{document, settings, ui, false};
    // True only when no track file failed to import.
    return ImportPaths(context, options.tracks) == 0;
}

// Tries a file in the folder; false with the system's reason when none can be made.
bool FolderIsWritable(const std::string& folder, std::string& reason) {
    std::string pattern = folder + "/.trailbook-probe.XXXXXX";
    // mkstemp replaces the Xs with a unique name and creates the file, so an existing file is
    // never touched; the probe is then removed.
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

int RunGeotag(const ParsedPhotos& parsed, TerminalUserInterface& ui) {
    PhotoOptions options = parsed.options;
    // Puts the photos that spilled after --tracks back into their command-line places.
    options.photos = parsed.Photos();
    if (options.tracks.empty())
        return UsageError("geotag", "--tracks needs track files (.gpx, .tour, .tbk, .nmea, .tcx ...)");
    TourDocument document;
    AppSettings settings;
    const bool tracksRead = LoadTour(options, document, settings, ui);
    std::error_code ec;
    // Any error here is left to the is_directory check below, which also covers a path that exists
    // as a file.
    std::filesystem::create_directories(options.output, ec);
    if (!std::filesystem::is_directory(options.output, ec)) {
        ui.ShowErrorBox(Format(Tr("{1}: フォルダを作成できませんでした。"), {options.output}));
        return kFailed;
    }
    // Otherwise every photo would just fail, and nobody would learn why.
    std::string reason;
    if (!FolderIsWritable(options.output, reason)) {
        ui.ShowErrorBox(Format(Tr("{1}: フォルダに書き込めません。\n{2}"), {options.output, reason}));
        return kFailed;
    }
    // Presets the output folder on the interface before the geotag command runs.
    ui.PresetFolder(options.output);
    PhotoResultList results;
    if (!AddGeoTagCommand(document, options.photos, options.correction, ui, results)) return kFailed;
    PrintResults(results);
    // Also kOk with no photos at all, since zero successes equal zero results, as long as the
    // tracks were read.
    return tracksRead && results.Successes() == results.Count() ? kOk : kFailed;
}

int RunMatch(const ParsedPhotos& parsed, TerminalUserInterface& ui) {
    PhotoOptions options = parsed.options;
    options.photos = parsed.Photos();
    if (options.tracks.empty())
        return UsageError("match", "--tracks needs track files (.gpx, .tour, .tbk, .nmea, .tcx ...)");
    TourDocument document;
    AppSettings settings;
    const bool tracksRead = LoadTour(options, document, settings, ui);
    // The waypoint count before matching; waypoints from this index on are the ones written to the
    // GPX file.
    const int before = document.Waypoints.Count();
    PhotoResultList results;
    PhotoSettings photo;
    photo.createThumbnail = false;  // nothing here shows them
    photo.timeCorrection = options.correction;
    if (!MatchPhotos(document, options.photos, photo, ui, results)) return kFailed;
    PrintResults(results);
    bool written = true;
    // Without -o, matching only prints its results.
    if (!options.output.empty()) {
        TWaypointList made(false);
        for (int i = before; i < document.Waypoints.Count(); ++i)
            made.AddReference(document.Waypoints[i]);
        written = WriteGpxFile(document, options.output, &made, ui, false, false, GpxWriteMode::gmExport,
                               nullptr, nullptr);
    }
    // A failed track file, a failed GPX write or any photo without a match makes the exit kFailed.
    return tracksRead && written && results.Successes() == results.Count() ? kOk : kFailed;
}

const CliRegistration kGeotag{
    {"geotag", "write geotagged copies of the photos (NAME_geotag.jpg) into a folder",
     [](CLI::App& command) -> CliRun {
         auto parsed = std::make_shared<ParsedPhotos>();
         AddPhotoOptions(command, *parsed, false);
         // Required here, while match may leave -o out.
         command
             .add_option("-o,--output", parsed->options.output, "the folder for the copies (made if missing)")
             ->required()
             ->type_name("FOLDER");
         return [parsed](TerminalUserInterface& ui) { return RunGeotag(*parsed, ui); };
     }}};

const CliRegistration kMatch{
    {"match", "make a waypoint for each photo that matches a track point by its time",
     [](CLI::App& command) -> CliRun {
         auto parsed = std::make_shared<ParsedPhotos>();
         AddPhotoOptions(command, *parsed, false);
         command
             .add_option("-o,--output", parsed->options.output, "write the new waypoints to this GPX file")
             ->type_name("OUT.gpx");
         return [parsed](TerminalUserInterface& ui) { return RunMatch(*parsed, ui); };
     }}};

}  // namespace
}  // namespace tb::cli
