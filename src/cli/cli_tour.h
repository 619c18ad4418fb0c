// What the tour commands of trailbook-cli share: their options, the settings
// file, and importing the files named on the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// Parses the arguments; on wrong usage prints the reason and returns false.
// allowOutput: -o and --reduce are accepted; allowJson: --json is.
bool ParseTourOptions(const std::vector<std::string>& args, const std::string& command, bool allowOutput,
                      bool allowJson, TourOptions& options);

// The settings file's values (or the defaults), then the options over them.
void LoadSettings(const TourOptions& options, TourDocument& document, AppSettings& settings);

// Reads each file as the import command or a drop does (".tbk" and ".tour"
// replace the tour). Returns the number of files that failed; every failure
// has been reported.
int ImportPaths(FormatContext& context, const std::vector<std::string>& files);

}  // namespace tb::cli
