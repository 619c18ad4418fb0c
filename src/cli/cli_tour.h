// What the tour commands of trailbook-cli share: their options, the settings
// file, and importing the files named on the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "formats/import_dispatch.h"
#include "storage/settings.h"

namespace tb::cli {

struct TourOptions {
    std::vector<std::string> files;
    std::string output;  // -o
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
// replace the tour). Returns the number of files that failed; every failure
// has been reported.
int ImportPaths(FormatContext& context, const std::vector<std::string>& files);

}  // namespace tb::cli
