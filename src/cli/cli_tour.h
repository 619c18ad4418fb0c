// What the tour commands of trailbook-cli share: their options, the settings
// file, and importing the files named on the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "formats/import_dispatch.h"
#include "storage/settings.h"

namespace tb::cli {

struct TourOptions {
    std::vector<std::string> files;  // "-": standard input
    std::string output;              // -o; "-": standard output, in the format of --format
    std::string outputFormat;        // --format
    bool json = false;
    bool reduce = false;
    std::optional<double> timeZone;
    std::optional<double> lowLimitSpeed;
    std::optional<int> minStopTime;
    std::optional<double> averagingInterval;
};

// The input files and the settings overrides every tour command takes.
void AddTourOptions(CLI::App& command, TourOptions& options);
// FILE (exactly one) and --track N of the commands that work on one track.
void AddTrackOptions(CLI::App& command, TourOptions& options, std::optional<int>& track);
// -o OUT (required) and --reduce of the commands that write a file.
void AddOutputOptions(CLI::App& command, TourOptions& options, const std::string& outputDescription);

// The settings file's values (or the defaults), then the options over them.
void LoadSettings(const TourOptions& options, TourDocument& document, AppSettings& settings);

// Reads each file as the import command or a drop does (".tbk" and ".tour"
// replace the tour); "-" is standard input, whose format is found by its
// content. Returns the number of files that failed; every failure has been
// reported.
int ImportPaths(FormatContext& context, const std::vector<std::string>& files);

// A folder of its own under the temporary folder, removed with everything in
// it when the object goes.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // A path in the folder; empty when the folder could not be made.
    std::string File(const std::string& name) const { return path_.empty() ? path_ : path_ + "/" + name; }

  private:
    std::string path_;
};

// Copies a file to standard output; false when it could not be read or written.
bool CopyToStandardOutput(const std::string& path);

// A track's statistics under their record names, as info and stats print them.
nlohmann::ordered_json StatisticsJson(const TrackStatistics& s);
// The same as text lines under their record names ("  TotalClimb: 812 m").
void PrintStatistics(const TrackStatistics& s);

}  // namespace tb::cli
