// trailbook-cli stats: the statistics of a track or a stretch of it, its
// splits and its climbs, as the graph tab shows them.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "analysis/track_analysis.h"
#include "cli/cli_command.h"
#include "cli/cli_tour.h"
#include "model/conversions.h"

namespace tb::cli {
namespace {

// Empty from, to and splits strings mean those options were not given. climbs turns the climb
// search on, and minGain falls back to the default.
struct StatsOptions {
    TourOptions tour;
    std::optional<int> track;
    std::string from, to, splits;
    bool climbs = false;
    std::optional<double> minGain;
};

// "1km", "500m", "0.5km": metres; nullopt when it is no length of at least 1 m with a unit.
std::optional<double> ParseLength(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, ec] = std::from_chars(text.data(), end, value);
    // `!(value > 0)` rejects zero, negatives and NaN, and isfinite rejects infinity.
    if (ec != std::errc() || !(value > 0) || !std::isfinite(value)) return std::nullopt;
    const std::string unit(rest, end);
    const double metres = unit == "m" ? value : unit == "km" ? value * 1000.0 : 0.0;
    if (metres < 1.0) return std::nullopt;
    return metres;
}

// "yyyy/mm/dd hh:nn:ss" (or with "-" and "T"), or "hh:nn[:ss]" on the day
// the track starts. Local time of the tour, as the track's times are.
std::optional<TDateTime> ParseTime(const std::string& text, TDateTime trackStart) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep1 = 0, sep2 = 0, sep3 = 0;
    TDateTime t = 0;
    int used = 0;
    // %n records how many characters were consumed, and comparing it with the length rejects
    // trailing text. Separators must be the same "/" or "-" on both sides of the month, with a
    // space or "T" before the time.
    if (std::sscanf(text.c_str(), "%d%c%d%c%d%c%d:%d:%d%n", &y, &sep1, &mo, &sep2, &d, &sep3, &h, &mi, &s,
                    &used) == 9 &&
        used == static_cast<int>(text.size()) && sep1 == sep2 && (sep1 == '/' || sep1 == '-') &&
        (sep3 == ' ' || sep3 == 'T') && TryEncodeDateTime(y, mo, d, h, mi, s, 0, t))
        return t;
    // Reset so that "hh:nn" alone gets 0 seconds and a count left over from the first attempt
    // cannot pass.
    s = 0;
    used = 0;
    // n counts only the conversions, not the %n. For "12:30", n is 2 and used is 5. For
    // "12:30:15", n is 3 and the second %n sets used to 8.
    const int n = std::sscanf(text.c_str(), "%d:%d%n:%d%n", &h, &mi, &used, &s, &used);
    if ((n == 2 || n == 3) && used == static_cast<int>(text.size())) {
        // The day always comes from the track's start. A time on a later day of a track that runs
        // past midnight needs the full date form.
        DateParts date = DecodeDate(trackStart);
        if (TryEncodeDateTime(date.Year, date.Month, date.Day, h, mi, s, 0, t)) return t;
    }
    return std::nullopt;
}

std::string Clock(std::int64_t seconds) {
    return FormatDuration(seconds, 'S');
}

// The split length and the pairing of --from and --to are checked before any file is read, so
// these usage errors come without importing.
int RunStats(const StatsOptions& o, TerminalUserInterface& ui) {
    const int trackNumber = o.track.value_or(1);
    std::optional<double> splitLength;
    if (!o.splits.empty()) {
        splitLength = ParseLength(o.splits);
        if (!splitLength)
            return UsageError("stats",
                              "--splits takes a length of at least 1 m such as 1km or 500m: " + o.splits);
    }
    // The two options must be given together or not at all.
    if (o.from.empty() != o.to.empty()) return UsageError("stats", "--from and --to go together");

    TourDocument document;
    AppSettings settings;
    LoadSettings(o.tour, document, settings);
    FormatContext context{document, settings, ui, false};
    if (ImportPaths(context, o.tour.files) > 0) return kFailed;
    if (static_cast<std::size_t>(trackNumber) > document.Tracks.Count()) {
        ui.ShowErrorBox(o.tour.files[0] + ": no track " + std::to_string(trackNumber) + " (the file has " +
                        std::to_string(document.Tracks.Count()) + ")");
        return kFailed;
    }
    const TTrack& whole = document.Tracks[static_cast<std::size_t>(trackNumber) - 1];
    const TPreference& preference = document.Preference;
    // first and last are inclusive point indexes, and by default they span the whole track. An
    // empty track leaves both at 0.
    std::size_t first = 0, last = whole.Count() == 0 ? 0 : whole.Count() - 1;
    if (!o.from.empty()) {
        const std::optional<TDateTime> from = ParseTime(o.from, whole.StartTime());
        const std::optional<TDateTime> to = ParseTime(o.to, whole.StartTime());
        if (!from || !to)
            return UsageError(
                "stats", "--from and --to take yyyy/mm/dd hh:mm:ss or hh:mm[:ss]: " + (from ? o.to : o.from));
        // PointsBetween narrows first and last to the points of the stretch. No point inside it is
        // an error, not an empty result.
        if (!PointsBetween(whole, *from, *to, first, last)) {
            ui.ShowErrorBox(o.tour.files[0] + ": track " + std::to_string(trackNumber) +
                            " has no point between " + FormatDateTimeText(*from) + " and " +
                            FormatDateTimeText(*to));
            return kFailed;
        }
    }
    // Every figure below is computed on the cut track. Only the name comes from the whole track.
    const TTrack track = CutTrack(whole, first, last, preference);
    const TrackStatistics& s = track.TrackStatistics;
    const TTrackProfile profile = ComputeTrackProfile(track, preference);
    std::vector<TSplit> splits;
    if (splitLength) splits = ComputeSplits(track, preference, *splitLength);
    std::vector<TClimb> climbs;
    // The threshold is resolved even without --climbs, but it is used and reported only with it.
    const double minGain = o.minGain.value_or(kDefaultMinClimbGain);
    if (o.climbs) climbs = FindClimbs(track, profile, minGain);

    if (o.tour.json) {
        nlohmann::ordered_json j;
        j["track"] = trackNumber;
        j["name"] = whole.Name;
        j["points"] = track.Count();
        // The JSON reports the point range counting from 1, as the text output does.
        j["firstPoint"] = first + 1;
        j["lastPoint"] = last + 1;
        j["start"] = FormatDateTimeText(track.StartTime());
        j["end"] = FormatDateTimeText(track.EndTime());
        j.update(StatisticsJson(s));
        if (splitLength) {
            j["splitLength"] = *splitLength;
            j["splits"] = nlohmann::ordered_json::array();
            for (const TSplit& p : splits) {
                nlohmann::ordered_json x;
                x["startDistance"] = p.StartDistance;
                x["endDistance"] = p.EndDistance;
                x["start"] = FormatDateTimeText(p.StartTime);
                x["end"] = FormatDateTimeText(p.EndTime);
                x["seconds"] = p.Seconds;
                x["movingSeconds"] = p.MovingSeconds;
                x["climb"] = p.Climb;
                x["descent"] = p.Descent;
                x["averageSpeed"] = p.AverageSpeed;
                x["movingAverageSpeed"] = p.MovingAverageSpeed;
                // A negative average heart rate means no heart data and is written as null.
                x["averageHeartRate"] = p.AverageHeartRate < 0 ? nlohmann::ordered_json()
                                                               : nlohmann::ordered_json(p.AverageHeartRate);
                j["splits"].push_back(x);
            }
        }
        if (o.climbs) {
            j["minClimbGain"] = minGain;
            j["climbs"] = nlohmann::ordered_json::array();
            for (const TClimb& c : climbs) {
                nlohmann::ordered_json x;
                x["startDistance"] = c.StartDistance;
                x["endDistance"] = c.EndDistance;
                // Climb point indexes refer to the cut track, and so do the profile's seconds,
                // which index the same points.
                x["start"] = FormatDateTimeText(track[c.StartPoint].Time);
                x["end"] = FormatDateTimeText(track[c.EndPoint].Time);
                x["startHeight"] = track[c.StartPoint].Height;
                x["endHeight"] = track[c.EndPoint].Height;
                x["gain"] = c.Gain;
                x["length"] = c.Length;
                // The climb's duration is the difference of the profile's elapsed seconds at its
                // end and start, rounded to whole seconds.
                x["seconds"] = std::lround(profile.Seconds[c.EndPoint] - profile.Seconds[c.StartPoint]);
                x["averageGradient"] = c.AverageGradient;
                x["maxGradient"] = c.MaxGradient;
                j["climbs"].push_back(x);
            }
        }
        std::printf("%s\n", j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
        // The JSON output ends the command, so the text below is never printed with it.
        return kOk;
    }

    std::printf("track %d: %s\n", trackNumber, whole.Name.c_str());
    std::printf("  points: %zu", track.Count());
    // The range is shown only for a stretch. Points 10 to 50 of a 100-point track print "(10 to 50
    // of 100)".
    if (first != 0 || last + 1 != whole.Count())
        std::printf(" (%zu to %zu of %zu)", first + 1, last + 1, whole.Count());
    std::printf("\n  start: %s\n  end: %s\n", FormatDateTimeText(track.StartTime()).c_str(),
                FormatDateTimeText(track.EndTime()).c_str());
    PrintStatistics(s);
    if (splitLength) {
        // %g drops needless decimals, so a length of 1km prints as "1000 m".
        std::printf("\nsplits of %g m:\n", *splitLength);
        std::printf("  %4s %10s %10s %10s %7s %7s %8s %6s\n", "#", "to km", "time", "moving", "climb",
                    "descent", "km/h", "heart");
        int k = 0;
        for (const TSplit& p : splits) {
            // The heart column shows "-" unless the split has a heart rate of 0 or more.
            char heart[16] = "-";
            if (p.AverageHeartRate >= 0) std::snprintf(heart, sizeof heart, "%.0f", p.AverageHeartRate);
            // Distances are kept in metres and shown in km, so an EndDistance of 2500 prints
            // 2.500.
            std::printf("  %4d %10.3f %10s %10s %7.0f %7.0f %8.2f %6s\n", ++k, p.EndDistance / 1000.0,
                        Clock(p.Seconds).c_str(), Clock(p.MovingSeconds).c_str(), p.Climb, p.Descent,
                        p.AverageSpeed, heart);
        }
    }
    if (o.climbs) {
        std::printf("\nclimbs of at least %g m:\n", minGain);
        // The header is printed only when there are climbs. Otherwise the section says "none".
        if (climbs.empty())
            std::printf("  none\n");
        else
            std::printf("  %4s %9s %9s %7s %9s %10s %7s %7s\n", "#", "from km", "to km", "gain m", "length m",
                        "time", "avg %", "max %");
        int k = 0;
        for (const TClimb& c : climbs)
            std::printf(
                "  %4d %9.3f %9.3f %7.0f %9.0f %10s %7.1f %7.1f\n", ++k, c.StartDistance / 1000.0,
                c.EndDistance / 1000.0, c.Gain, c.Length,
                Clock(std::lround(profile.Seconds[c.EndPoint] - profile.Seconds[c.StartPoint])).c_str(),
                c.AverageGradient, c.MaxGradient);
    }
    return kOk;
}

const CliRegistration kStats{
    {"stats", "print the statistics of a track or a stretch of it, its splits and its climbs",
     [](CLI::App& command) -> CliRun {
         // The options are shared between the bindings made here and the callable that runs after
         // parsing.
         auto o = std::make_shared<StatsOptions>();
         AddTrackOptions(command, o->tour, o->track);
         command
             .add_option("--from", o->from,
                         "start of the stretch: yyyy/mm/dd hh:mm:ss, or hh:mm[:ss] on the "
                         "track's first day (local time of the tour)")
             ->type_name("TIME");
         command.add_option("--to", o->to, "end of the stretch (as --from)")->type_name("TIME");
         command.add_option("--splits", o->splits, "print splits of this length (1km, 500m)")
             ->type_name("LENGTH");
         command.add_flag("--climbs", o->climbs, "print the climbs");
         AddDecimalOption(command, "--min-gain", o->minGain,
                          "metres a stretch must gain to be a climb (default 50)");
         command.add_flag("--json", o->tour.json, "print JSON for scripts");
         AddDecimalOption(command, "--time-zone", o->tour.timeZone,
                          "hours east of UTC of the tour's times (default: the settings file's)");
         AddDecimalOption(command, "--low-limit-speed", o->tour.lowLimitSpeed,
                          "speed in km/h below which a track counts as stopped");
         AddWholeOption(command, "--min-stop-time", o->tour.minStopTime,
                        "seconds below the low limit speed that make a stop", INT32_MIN, INT32_MAX);
         AddDecimalOption(
             command, "--averaging-interval", o->tour.averagingInterval,
             "metres of horizontal travel over which heights are averaged for climb and descent");
         return [o](TerminalUserInterface& ui) { return RunStats(*o, ui); };
     }}};

}  // namespace
}  // namespace tb::cli
