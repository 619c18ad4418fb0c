// trailbook-cli profile: draws the elevation profile image of one track the
// way the web page does.
#include <cstdio>

#include "cli/cli_command.h"
#include "cli/cli_tour.h"
#include "formats/format_common.h"
#include "model/waypoint.h"
#include "publish/profile_map.h"

namespace tb::cli {
namespace {

// Accepts a 32-bit integer no smaller than lowest. On failure value keeps its earlier contents, so
// the caller's default survives only when parsing succeeds.
bool Whole(const std::string& text, int lowest, int& value) {
    std::int32_t v = 0;
    if (!TryParseInteger(text, v) || v < lowest) return false;
    value = v;
    return true;
}

// Parses its own arguments from the raw list. Each option that takes a value consumes the next
// argument, and every other argument not starting with "-" is an input file.
int RunProfile(const std::vector<std::string>& args, TerminalUserInterface& ui) {
    const std::string command = "profile";
    TourOptions options;
    int trackNumber = 1;
    int width = 800;
    int height = 320;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // These five options take a value. One given last, with nothing after it, is a usage
        // error.
        if (a == "-o" || a == "--output" || a == "--track" || a == "--width" || a == "--height") {
            if (i + 1 >= args.size()) return UsageError(command, a + " needs a value");
            const std::string& v = args[++i];
            if (a == "-o" || a == "--output") {
                options.output = v;
            } else if (a == "--track") {
                if (!Whole(v, 1, trackNumber))
                    return UsageError(command, "--track: not a track number: " + v);
            } else if (!Whole(v, 0, a == "--width" ? width : height)) {
                return UsageError(command, a + ": not a size in pixels: " + v);
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError(command, "unknown option " + a);
        } else {
            options.files.push_back(a);
        }
    }
    // Exactly one input file is accepted. None or two both give this error.
    if (options.files.size() != 1) return UsageError(command, "name one input file");
    if (options.output.empty()) return UsageError(command, "no output file (-o PROFILE.png)");

    TourDocument document;
    AppSettings settings;
    LoadSettings(options, document, settings);
    FormatContext context{document, settings, ui, false};
    if (ImportPaths(context, options.files) > 0) return kFailed;
    if (static_cast<std::size_t>(trackNumber) > document.Tracks.Count()) {
        ui.ShowErrorBox(options.files[0] + ": no track " + std::to_string(trackNumber) + " (the file has " +
                        std::to_string(document.Tracks.Count()) + ")");
        return kFailed;
    }
    // Taken by non-const reference because the waypoint links and statistics below are written
    // into the track before it is drawn.
    TTrack& track = document.Tracks[static_cast<std::size_t>(trackNumber) - 1];
    if (track.Empty()) {
        ui.ShowErrorBox(options.files[0] + ": track " + std::to_string(trackNumber) + " has no points");
        return kFailed;
    }
    // The waypoints are linked and the statistics computed before drawing, so the image is built
    // from the figures of this tour's preferences.
    LinkSectionWaypoints(document.Waypoints, track);
    ComputeTrackStatistics(track, document.Preference);
    // the page's way: a track under AutoSetting takes the size given here,
    // one with its own settings keeps them
    if (!WriteTrackProfileImage(track, options.output, width, height, ui)) return kFailed;
    // The size printed comes from the track's style after drawing, not from the width and height
    // parsed above.
    const ProfileMapStyle& style = track.ProfileMapStyle;
    std::printf("%s: %d x %d, track %d: %s (%zu points), interval %.1f m\n", options.output.c_str(),
                style.Width, style.Height, trackNumber, track.Name.c_str(), track.Count(),
                track.ProfileMapStyle.Interval);
    return kOk;
}

const CliRegistration kProfile{{"profile",
                                "profile FILE [--track N] -o PROFILE.png [--width W --height H]"
                                "  draw the elevation profile of a track (default: the first, 800 x 320)",
                                RunProfile}};

}  // namespace
}  // namespace tb::cli
