// trailbook-cli info: reads files as the import command does and prints the tour.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/cli_command.h"
#include "cli/cli_tour.h"
#include "model/conversions.h"

namespace tb::cli {
namespace {

// Builds one track's entry. The keys come out in insertion order: name, points, start and end,
// then the statistics. `update` merges the statistics object, so a statistics key with the same
// name as an earlier key would replace it.
nlohmann::ordered_json TrackJson(const TTrack& t) {
    const TrackStatistics& s = t.TrackStatistics;
    nlohmann::ordered_json j;
    j["name"] = t.Name;
    j["points"] = t.Count();
    j["start"] = FormatDateTimeText(t.StartTime());
    j["end"] = FormatDateTimeText(t.EndTime());
    j.update(StatisticsJson(s));
    return j;
}

// All three arrays are always present, so a document with no items gives empty arrays rather than
// missing keys. Each waypoint reports the constant 1 as its point count, beside the real counts of
// routes and tracks.
nlohmann::ordered_json TourJson(const TourDocument& d) {
    nlohmann::ordered_json j;
    // The array is created before the loop, so the key reads [] rather than null when there are no
    // waypoints.
    j["waypoints"] = nlohmann::ordered_json::array();
    for (const TWaypoint& w : d.Waypoints) {
        nlohmann::ordered_json o;
        o["name"] = w.Name;
        o["points"] = 1;
        o["latitude"] = w.Latitude;
        o["longitude"] = w.Longitude;
        o["height"] = w.Height;
        o["time"] = FormatDateTimeText(w.Time);
        j["waypoints"].push_back(o);
    }
    j["routes"] = nlohmann::ordered_json::array();
    for (const auto& r : d.Routes) {
        nlohmann::ordered_json o;
        o["name"] = r->Name;
        o["points"] = r->Count();
        j["routes"].push_back(o);
    }
    j["tracks"] = nlohmann::ordered_json::array();
    for (const auto& t : d.Tracks)
        j["tracks"].push_back(TrackJson(*t));
    return j;
}

// Prints the three counts, then numbered lines for the routes and then for the tracks. Waypoints
// appear only in the count.
void PrintText(const TourDocument& d) {
    std::printf("waypoints: %d\nroutes: %d\ntracks: %zu\n", d.Waypoints.Count(), d.Routes.Count(),
                d.Tracks.Count());
    int n = 0;
    for (const auto& r : d.Routes)
        std::printf("route %d: %s (%d points)\n", ++n, r->Name.c_str(), r->Count());
    // Numbering restarts, so the first track is "track 1" whatever the number of routes.
    n = 0;
    for (const auto& t : d.Tracks) {
        const TrackStatistics& s = t->TrackStatistics;
        std::printf("track %d: %s\n", ++n, t->Name.c_str());
        std::printf("  points: %zu\n", t->Count());
        std::printf("  start: %s\n  end: %s\n", FormatDateTimeText(t->StartTime()).c_str(),
                    FormatDateTimeText(t->EndTime()).c_str());
        PrintStatistics(s);
    }
}

// Prints what could be read even when some files failed. Only a run in which every file failed
// prints nothing.
int RunInfo(const TourOptions& options, TerminalUserInterface& ui) {
    TourDocument document;
    AppSettings settings;
    LoadSettings(options, document, settings);
    FormatContext context{document, settings, ui, false};
    // ImportPaths returns how many of the files failed. With three files of which one fails, the
    // tour is still printed and the run ends in kFailed.
    const int failures = ImportPaths(context, options.files);
    // When nothing could be read, the errors are the whole answer.
    if (failures == static_cast<int>(options.files.size())) return kFailed;
    if (options.json)
        // Names can come from file names, which are bytes: what is not UTF-8 shows as U+FFFD.
        std::printf(
            "%s\n",
            TourJson(document).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    else
        PrintText(document);
    // A partial failure still prints the tour but gives the failing exit status.
    return failures > 0 ? kFailed : kOk;
}

const CliRegistration kInfo{
    {"info", "read files as the import command does and print the tour", [](CLI::App& command) -> CliRun {
         // The options live in a shared object because the flags are bound to its fields now,
         // while the returned callable reads them after parsing. Both hold the same pointer.
         auto options = std::make_shared<TourOptions>();
         command.add_flag("--json", options->json, "print the tour as JSON");
         AddTourOptions(command, *options);
         return [options](TerminalUserInterface& ui) { return RunInfo(*options, ui); };
     }}};

}  // namespace
}  // namespace tb::cli
