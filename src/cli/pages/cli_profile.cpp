// trailbook-cli profile: draws the elevation profile image of one track the
// way the web page does.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "cli/cli_command.h"
#include "cli/cli_pages.h"
#include "cli/cli_tour.h"
#include "formats/format_common.h"
#include "model/waypoint.h"
#include "publish/profile_map.h"

namespace tb::cli {
namespace {

// All three values stay empty when not given, and RunProfile then uses track 1 and a size of 800
// by 320 pixels.
struct ProfileOptions {
    TourOptions tour;
    std::optional<int> track, width, height;
};

int RunProfile(const ProfileOptions& profile, TerminalUserInterface& ui) {
    const TourOptions& options = profile.tour;
    const int trackNumber = profile.track.value_or(1);
    const int width = profile.width.value_or(800);
    const int height = profile.height.value_or(320);
    TourDocument document;
    AppSettings settings;
    LoadSettings(options, document, settings);
    FormatContext context{document, settings, ui, false};
    // Unlike elevation and publish, any import failure stops the run here, before a track is
    // chosen.
    if (ImportPaths(context, options.files) > 0) return kFailed;
    // The --track check ensures the number is at least 1, so only the upper end is tested here; a
    // file with 2 tracks and --track 3 gives "no track 3 (the file has 2)".
    if (static_cast<std::size_t>(trackNumber) > document.Tracks.Count()) {
        ui.ShowErrorBox(options.files[0] + ": no track " + std::to_string(trackNumber) + " (the file has " +
                        std::to_string(document.Tracks.Count()) + ")");
        return kFailed;
    }
    TTrack& track = document.Tracks[static_cast<std::size_t>(trackNumber) - 1];
    if (track.Empty()) {
        ui.ShowErrorBox(options.files[0] + ": track " + std::to_string(trackNumber) + " has no points");
        return kFailed;
    }
    // The waypoints are linked and the statistics computed on the chosen track before its image is
    // written.
    LinkSectionWaypoints(document.Waypoints, track);
    ComputeTrackStatistics(track, document.Preference);
    // the page's way: a track under AutoSetting takes the size given here,
    // one with its own settings keeps them
    if (!WriteTrackProfileImage(track, options.output, width, height, ui)) return kFailed;
    // The printed size is read from the track's style after writing, so it is the size actually
    // used, which a track with its own settings may keep.
    const ProfileMapStyle& style = track.ProfileMapStyle;
    std::printf("%s: %d x %d, track %d: %s (%zu points), interval %.1f m\n", options.output.c_str(),
                style.Width, style.Height, trackNumber, track.Name.c_str(), track.Count(),
                track.ProfileMapStyle.Interval);
    return kOk;
}

const CliRegistration kProfile{
    {kProfileName, kProfileDescription,
     [](CLI::App& command) -> CliRun {
         auto options = std::make_shared<ProfileOptions>();
         // FILE and --track come from the shared helper; -o is declared here with its own text
         // instead of through AddOutputOptions, so this command takes no --reduce.
         AddTrackOptions(command, options->tour, options->track);
         command.add_option("-o,--output", options->tour.output, "the PNG image to write")
             ->required()
             ->type_name("PROFILE.png");
         // The lowest value is 0, so a zero width or height passes the check.
         AddWholeOption(command, "--width", options->width, "width of the image in pixels (default: 800)", 0,
                        INT32_MAX);
         AddWholeOption(command, "--height", options->height, "height of the image in pixels (default: 320)",
                        0, INT32_MAX);
         return [options](TerminalUserInterface& ui) { return RunProfile(*options, ui); };
     }}};

}  // namespace
}  // namespace tb::cli
