/*
 * Shared plumbing for the tour commands: it registers their input, track and output options on a
 * CLI11 command, lays command-line overrides over the settings file, and feeds the named files
 * through the importers. ImportPaths copies standard input into a ScratchFolder first, because
 * readers take only paths. It then sends each path to its format's import or open handler and
 * counts the failures. LoadSettings has to run before ImportPaths so that imported data is read
 * under the final preferences. The two statistics printers give text and JSON views of the same
 * fields in the same order.
 */
#include "cli/cli_tour.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "cli/cli_command.h"
#include "formats/format_common.h"
#include "model/conversions.h"
#include "platform/folders.h"
#include "platform/ini_file.h"
#include "platform/i18n.h"

namespace tb::cli {

void AddTourOptions(CLI::App& command, TourOptions& options) {
    command
        .add_option("FILE", options.files,
                    "input files, read as the import command does: .gpx, .tour, .tbk, .tcx, .wpt, .rte, "
                    ".trk, NMEA logs, .csv, .fit, .geojson, .kml, .kmz; - reads standard input (the format "
                    "found by its content)")
        ->required()
        ->type_name("FILE");
    // The decimal and whole options fill std::optional fields, so an option left off stays empty
    // and LoadSettings keeps the settings file's value for it.
    AddDecimalOption(command, "--time-zone", options.timeZone,
                     "hours east of UTC of the tour's times (default: the settings file's)");
    AddDecimalOption(command, "--low-limit-speed", options.lowLimitSpeed,
                     "speed in km/h below which a track counts as stopped");
    // The range is the whole int32 span, so any integer passes the check, negative ones too; only
    // text that is not a number is refused.
    AddWholeOption(command, "--min-stop-time", options.minStopTime,
                   "seconds below the low limit speed that make a stop", INT32_MIN, INT32_MAX);
    AddDecimalOption(
        command, "--averaging-interval", options.averagingInterval,
        "metres of horizontal travel over which heights are averaged before climb and descent are summed");
}

void AddTrackOptions(CLI::App& command, TourOptions& options, std::optional<int>& track) {
    // expected(1) limits FILE to one path, so the commands built on this read their file from
    // options.files[0].
    command.add_option("FILE", options.files, "the file with the track (read as info does)")
        ->required()
        ->expected(1)
        ->type_name("FILE");
    // The lowest value of 1 keeps the number usable as a 1-based index; a missing --track stays
    // empty so the caller can apply its own default.
    AddWholeOption(command, "--track", track, "the number of the track (default: 1, the first)", 1,
                   INT32_MAX);
}

void AddOutputOptions(CLI::App& command, TourOptions& options, const std::string& outputDescription) {
    command.add_option("-o,--output", options.output, outputDescription)->required()->type_name("OUT");
    command.add_flag("--reduce", options.reduce, "thin the tracks before writing them");
}

void LoadSettings(const TourOptions& options, TourDocument& document, AppSettings& settings) {
    // There are three layers, and later ones win: the built-in defaults, then the settings file,
    // then each option actually given on the command line.
    settings = DefaultAppSettings(DocumentsFolder(), ProgramFolder());
    IniFile ini;
    ini.Load(SettingsFilePath());
    ReadSettings(ini, document, settings);
    TPreference& p = document.Preference;
    if (options.timeZone) p.TimeZone = *options.timeZone;
    if (options.lowLimitSpeed) p.LowLimitSpeed = *options.lowLimitSpeed;
    if (options.minStopTime) p.MinStopTime = *options.minStopTime;
    if (options.averagingInterval) p.AveragingInterval = *options.averagingInterval;
    // This runs after the overrides, so the document takes up the final preference values rather
    // than the file's.
    document.AdoptSettings();
}

ScratchFolder::ScratchFolder() {
    std::string pattern = TempFolder() + "/trailbook-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; when it fails, path_ stays empty, which File and the
    // destructor treat as having no folder.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Copies everything from one stream to the other; false when either fails.
bool CopyStream(std::FILE* in, std::FILE* out) {
    char buffer[1 << 16];
    // fread returning 0 means either end of file or a read error; ferror afterwards tells the two
    // apart, so a failed read reports false.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        if (std::fwrite(buffer, 1, n, out) != n) return false;
    return !std::ferror(in);
}

}  // namespace

bool CopyToStandardOutput(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
    // Flushing checks that buffered output really reached stdout before success is reported; the
    // FileCloser closes the input on every path.
    return in && CopyStream(in.get(), stdout) && std::fflush(stdout) == 0;
}

int ImportPaths(FormatContext& context, const std::vector<std::string>& paths) {
    auto& ui = static_cast<TerminalUserInterface&>(context.ui);
    int failures = 0;
    // Readers take files: standard input is saved first, under a name
    // without extension, so that its content tells the format.
    ScratchFolder scratch;
    std::vector<std::string> files = paths;
    for (std::string& file : files) {
        if (file != "-") continue;
        file = scratch.File("stdin");
        std::unique_ptr<std::FILE, FileCloser> out(file.empty() ? nullptr : std::fopen(file.c_str(), "wb"));
        // The fclose result is checked too, because buffered data is written on close; release
        // hands the pointer over so the closer does not close it a second time.
        if (!out || !CopyStream(stdin, out.get()) || std::fclose(out.release()) != 0) {
            ui.ShowErrorBox(Tr("標準入力を読み込めません。"));
            // When standard input cannot be saved, every named file counts as failed and none is
            // imported.
            return static_cast<int>(files.size());
        }
    }
    for (const std::string& file : files) {
        // Formats with an import handler go through the interactive import path. Formats with only
        // an open handler are opened directly, and any exceptions they throw are reported and
        // counted.
        const FileFormat* format = FindFileFormatFor(file);
        if (format && format->import) {
            // the import command itself, with the path as the dialog's answer
            ui.PresetOpenFiles({file});
            // ImportFiles returns its own failure count, which is added as it is.
            failures += ImportFiles(context, true);
        } else if (format && format->open) {
            try {
                if (!format->open(context, file)) ++failures;
            } catch (const std::exception& e) {
                ui.ShowErrorBox(e.what());
                ++failures;
            }
        } else {
            ui.ShowErrorBox(Format(Tr("{1}: 読み込めない形式のファイルです。"), {FileNameOnly(file)}));
            ++failures;
        }
    }
    return failures;
}

void PrintStatistics(const TrackStatistics& s) {
    std::printf("  MovingSurfaceDistance: %.1f m\n  MovingHorizontalDistance: %.1f m\n",
                s.MovingSurfaceDistance, s.MovingHorizontalDistance);
    std::printf("  MaxSpeed: %.2f km/h\n  AverageSpeed: %.2f km/h\n", s.MaxSpeed, s.AverageSpeed);
    std::printf("  ElapsedTime: %d s (%s)\n  MovingTime: %d s (%s)\n", s.ElapsedTime,
                FormatDuration(s.ElapsedTime, 'S').c_str(), s.MovingTime, FormatDuration(s.MovingTime, 'S').c_str());
    std::printf("  MovingAverageSpeed: %.2f km/h\n", s.MovingAverageSpeed);
    std::printf("  MaxHeight: %d m\n  MinHeight: %d m\n  TotalClimb: %d m\n  TotalDescent: %d m\n",
                s.MaxHeight, s.MinHeight, s.TotalClimb, s.TotalDescent);
}

nlohmann::ordered_json StatisticsJson(const TrackStatistics& s) {
    // ordered_json keeps insertion order, so the keys come out in the same order that
    // PrintStatistics prints them.
    nlohmann::ordered_json j;
    j["MovingSurfaceDistance"] = s.MovingSurfaceDistance;
    j["MovingHorizontalDistance"] = s.MovingHorizontalDistance;
    j["MaxSpeed"] = s.MaxSpeed;
    j["AverageSpeed"] = s.AverageSpeed;
    j["ElapsedTime"] = s.ElapsedTime;
    j["MovingTime"] = s.MovingTime;
    j["MovingAverageSpeed"] = s.MovingAverageSpeed;
    j["MaxHeight"] = s.MaxHeight;
    j["MinHeight"] = s.MinHeight;
    j["TotalClimb"] = s.TotalClimb;
    j["TotalDescent"] = s.TotalDescent;
    return j;
}

}  // namespace tb::cli
