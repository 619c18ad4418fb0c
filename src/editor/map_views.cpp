/*
 * Connects the editor's waypoints, routes and tracks to a map web page run by MapPageHost.
 * WaitForPage opens the page and polls until it has loaded; FillEditOnMap then sends the objects
 * in as one generated script that calls the page's add functions. After the user has worked on the
 * map, ConfirmEditOnMap or ImportCourse run ReadListsScript, which returns every list as one flat
 * array of texts (a count, then that many items), split by SplitListTexts and parsed field by
 * field. Positions and EditOnMapFillScript list the objects in the same order, which is how page
 * items are matched back to them.
 */
#include "editor/map_views.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "model/conversions.h"
#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {

namespace {

// Waits while still(); false after more than the limit.
template <class Condition>
bool WaitWhile(MapPageHost& host, UserInterface& ui, Condition still) {
    // The clock restarts for each call; while waiting, UI events keep being processed so the
    // window stays responsive.
    const std::int64_t start = host.NowMs();
    while (still()) {
        if (host.NowMs() - start > kPageWaitLimitMs) return false;
        host.Sleep(kPageWaitStepMs);
        ui.ProcessEvents();
    }
    return true;
}

std::string ScriptNumber(double v) {
    // Shortest round-trip digits from to_chars; a non-finite value becomes 0 because to_chars
    // would write inf or nan, which a script does not read as a number.
    if (!std::isfinite(v)) v = 0.0;
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return std::string(text, result.ptr);
}

std::string ScriptString(const std::string& s) {
    return "\"" + EscapeJsString(s) + "\"";
}

bool IsBlank(char c) {
    // Bytes 1 to 32 count as blank; NUL does not, and bytes of 0x80 and above are text whichever
    // way char is signed, so UTF-8 stays inside fields.
    return c >= 1 && c <= ' ';
}

// Each page list is a pair of page functions: the count, and the item at an index.
PageList ListOf(EditMode mode) {
    switch (mode) {
        case EditMode::Waypoints:
            return {"getNumWaypoint", "getWaypoint"};
        case EditMode::Route:
            return {"getNumRoutepoint", "getRoutepoint"};
        case EditMode::Track:
            return {"getNumTrackpoint", "getTrackpoint"};
    }
    return {"", ""};
}

// The lists read back from the page in one call; none (after the error box)
// when the page gave nothing usable, so no edit is taken as "nothing moved".
std::optional<std::vector<std::vector<std::string>>> ReadLists(MapPageHost& host,
                                                               const std::vector<PageList>& lists,
                                                               UserInterface& ui) {
    std::optional<std::vector<std::vector<std::string>>> out;
    if (const auto texts = host.RunForTexts(ReadListsScript(lists))) out = SplitListTexts(*texts, lists.size());
    if (!out) ui.ShowErrorBox(Tr(kMapDataBrokenMessage));
    return out;
}

// The positions of the objects of a mode, in page order.
std::vector<TSpherical*> Positions(EditMode mode, const EditTargets& targets) {
    std::vector<TSpherical*> out;
    switch (mode) {
        case EditMode::Waypoints:
            for (TWaypoint* w : targets.Waypoints)
                if (w) out.push_back(w);
            break;
        case EditMode::Route:
            if (targets.Route)
                for (TWaypoint& w : *targets.Route)
                    out.push_back(&w);
            break;
        case EditMode::Track:
            if (targets.Track)
                for (TTrackPoint& p : targets.Track->Points)
                    out.push_back(&p);
            break;
    }
    return out;
}

bool ReadLatitude(const std::string& field, double& value) {
    // A number that reads but lies outside ±90 (±180 for longitude) is rejected like an unreadable
    // one.
    return ReadCommaNumber(field, value) && value >= -90.0 && value <= 90.0;
}
bool ReadLongitude(const std::string& field, double& value) {
    return ReadCommaNumber(field, value) && value >= -180.0 && value <= 180.0;
}

}  // namespace

std::string MapPageTextsScript(Language language, const std::string& programFolder) {
    // For Japanese the script is empty; otherwise the translations found in the three page files
    // are written as an object literal, e.g. window.TB_TEXTS = {"id": "text"}; window.TB_LANGUAGE
    // = "code";.
    if (language == Language::Japanese) return {};
    std::string pages;
    for (const char* file : {kCreateCoursePageFile, kEditOnMapPageFile, kMapPagesScriptFile}) {
        std::ifstream in(std::filesystem::path(programFolder) / file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        pages += text.str();
        pages += '\n';
    }
    std::string script = "window.TB_TEXTS = {";
    const char* comma = "";
    for (const auto& [id, text] : TranslationsWithin(language, pages)) {
        script += comma + ScriptString(id) + ": " + ScriptString(text);
        comma = ", ";
    }
    script += std::string("}; window.TB_LANGUAGE = \"") + LanguageCode(language) + "\";";
    return script;
}

bool WaitForPage(MapPageHost& host, const std::filesystem::path& page, UserInterface& ui) {
    std::error_code error;
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    if (!std::filesystem::is_regular_file(page, error)) {
        ui.ShowErrorBox(Format(Tr("{1}が見つかりません。"), {page.filename().string()}));
        return false;
    }
    host.Open(page);
    // Two waits in turn, each with its own time limit, so the whole wait may take up to about
    // twice kPageWaitLimitMs.
    if (!WaitWhile(host, ui, [&] { return host.Busy(); }) ||
        !WaitWhile(host, ui, [&] { return host.ReadyState() != 4; })) {
        ui.ShowErrorBox(Tr(kPageTimeoutMessage));
        return false;
    }
    return true;
}

std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    while (i < n) {
        std::string field;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            // Text glued to the closing quote belongs to no field of its own.
            while (i < n && !IsBlank(text[i]) && text[i] != ',')
                ++i;
        } else {
            const std::size_t start = i;
            while (i < n && !IsBlank(text[i]) && text[i] != ',')
                ++i;
            field.assign(text.substr(start, i - start));
        }
        fields.push_back(std::move(field));
        while (i < n && IsBlank(text[i]))
            ++i;
        if (i < n && text[i] == ',') {
            // A comma at the very end stands for one more, empty field: "a," gives a and an empty
            // field.
            if (i + 1 == n) fields.emplace_back();
            ++i;
            while (i < n && IsBlank(text[i]))
                ++i;
        }
    }
    return fields;
}

bool ReadCommaNumber(const std::string& field, double& value) {
    if (field.empty()) return false;
    const char* begin = field.data();
    const char* end = begin + field.size();
    // from_chars takes no leading plus sign, so it is skipped here: "+35.5" reads 35.5. The whole
    // field must be consumed ("35.5x" fails), and value is left untouched on failure.
    if (*begin == '+') ++begin;
    double v = 0.0;
    const auto result = std::from_chars(begin, end, v);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(v)) return false;
    value = v;
    return true;
}

TBoundingBox InitialBounds(EditMode mode, const EditTargets& targets) {
    TBoundingBox box;
    for (const TSpherical* p : Positions(mode, targets))
        box.Widen(*p);
    if (IsEmptyBoundingBox(box)) return kDefaultInitialBounds;
    // One spot (one waypoint, or a route or track standing still): the map
    // opens on the area around it rather than at its closest zoom.
    if (box.MinLatitude == box.MaxLatitude && box.MinLongitude == box.MaxLongitude) {
        const double lat = box.MinLatitude, lon = box.MinLongitude;
        // E.g. a single waypoint at 35, 139 opens on latitudes 34.9916667 to 35.0083333 and
        // longitudes 138.9875 to 139.0125.
        return {lat - 0.0083333, lon - 0.0125, lat + 0.0083333, lon + 0.0125};
    }
    return box;
}

std::string EditOnMapFillScript(EditMode mode, const EditTargets& targets, const TBoundingBox& bounds) {
    // The objects go in as one flat array of (latitude, longitude, label)
    // and one loop over the page's add function: one call for any count.
    std::string data, add, draw;
    auto item = [&data](double lat, double lon, const std::string& label) {
        // Items go in as lat,lon,"label" triples, e.g. 35.1,139.2,"A",35.2,139.3,"B".
        if (!data.empty()) data += ',';
        data += ScriptNumber(lat);
        data += ',';
        data += ScriptNumber(lon);
        data += ',';
        data += ScriptString(label);
    };
    switch (mode) {
        case EditMode::Waypoints:
            // An empty target gives an empty script, which FillEditOnMap does not run.
            if (targets.Waypoints.empty()) return {};
            for (const TWaypoint* w : targets.Waypoints)
                if (w) item(w->Latitude, w->Longitude, w->Name);
            add = "addWaypoint";
            break;
        case EditMode::Route:
            if (!targets.Route) return {};
            for (const TWaypoint& w : *targets.Route)
                item(w.Latitude, w.Longitude, w.Name);
            add = "addRoutepoint";
            draw = "drawRoute();\n";
            break;
        case EditMode::Track:
            if (!targets.Track) return {};
            for (const TTrackPoint& p : targets.Track->Points)
                item(p.Latitude, p.Longitude, FormatDateTimeText(p.Time));
            add = "addTrackpoint";
            draw = "drawTrack();\n";
            break;
    }
    // The map takes its area first: the points are then placed once.
    return "(function () {\nfitBounds(" + ScriptNumber(bounds.MinLatitude) + ", " + ScriptNumber(bounds.MinLongitude) +
           ", " + ScriptNumber(bounds.MaxLatitude) + ", " + ScriptNumber(bounds.MaxLongitude) + ");\nvar d = [" +
           data + "];\nfor (var i = 0; i < d.length; i += 3) " + add + "(d[i], d[i + 1], d[i + 2]);\n" + draw +
           "})();";
}

void FillEditOnMap(MapPageHost& host, EditMode mode, const EditTargets& targets, const TBoundingBox& bounds) {
    const std::string script = EditOnMapFillScript(mode, targets, bounds);
    if (!script.empty()) host.Run(script);
}

std::string ReadListsScript(const std::vector<PageList>& lists) {
    std::string script = "(function () {\nvar out = [], n, i, v;\n";
    for (const PageList& list : lists) {
        // Number(...) || 0 turns a missing or non-numeric count into 0, and undefined or null
        // items become empty texts. Two lists of 2 and 1 items return ["2","a","b","1","c"].
        script += "n = Number(" + std::string(list.Count) + "()) || 0;\nout.push(String(n));\n";
        script += "for (i = 0; i < n; i++) { v = " + std::string(list.Item) +
                  "(i); out.push(v === undefined || v === null ? '' : String(v)); }\n";
    }
    return script + "return out;\n})();";
}

std::optional<std::vector<std::vector<std::string>>> SplitListTexts(const std::vector<std::string>& texts,
                                                                    std::size_t lists) {
    std::vector<std::vector<std::string>> out;
    std::size_t at = 0;
    for (std::size_t k = 0; k < lists; ++k) {
        double count = 0;
        // Each list starts with its count, which must be a whole, non-negative number no larger
        // than the texts left; ["2","a","b","1","c"] split into 2 lists gives [a, b] and [c].
        // Checking the count before the cast keeps the slice inside texts.
        if (at >= texts.size() || !ReadCommaNumber(texts[at], count) || count < 0 ||
            count != std::floor(count) || count > static_cast<double>(texts.size() - at - 1))
            return std::nullopt;
        ++at;
        const std::size_t n = static_cast<std::size_t>(count);
        out.emplace_back(texts.begin() + static_cast<std::ptrdiff_t>(at),
                         texts.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    // Texts left over after the last list mean the page answered in another shape, so the whole
    // result is rejected.
    if (at != texts.size()) return std::nullopt;
    return out;
}

ViewResult ConfirmEditOnMap(bool pageReady, EditMode mode, MapPageHost& host, EditTargets& targets,
                            const TPreference& preference, UserInterface& ui) {
    if (!pageReady) {
        ui.ShowInfoBox(Tr(kMapLoadFailedMessage));
        return ViewResult::Cancel;
    }
    const auto lists = ReadLists(host, {ListOf(mode)}, ui);
    if (!lists) return ViewResult::Cancel;
    const std::vector<std::string>& items = lists->front();
    // An empty list from the page changes nothing and counts as confirmed.
    if (items.empty()) return ViewResult::Ok;
    const std::vector<TSpherical*> positions = Positions(mode, targets);
    // Items are matched to positions by index, so the counts must agree.
    if (items.size() != positions.size()) {
        ui.ShowErrorBox(Tr(kMapDataBrokenMessage));
        return ViewResult::Cancel;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::vector<std::string> fields = SplitCommaText(items[i]);
        TSpherical& p = *positions[i];
        double value;
        // Fields are label, latitude, longitude; each coordinate is taken on its own, and one that
        // is missing, unreadable or out of range keeps its old value.
        if (fields.size() < 2 || !ReadLatitude(fields[1], value)) continue;
        p.Latitude = value;
        if (fields.size() < 3 || !ReadLongitude(fields[2], value)) continue;
        p.Longitude = value;
    }
    // Moved track points change the track's statistics, so they are worked out again.
    if (mode == EditMode::Track && targets.Track) ComputeTrackStatistics(*targets.Track, preference);
    return ViewResult::Ok;
}

ViewResult ImportCourse(bool pageReady, MapPageHost& host, TourDocument& document, TDateTime now,
                        UserInterface& ui) {
    if (!pageReady) {
        ui.ShowInfoBox(Tr(kMapLoadFailedMessage));
        return ViewResult::Cancel;
    }
    const auto lists = ReadLists(host, {ListOf(EditMode::Waypoints), ListOf(EditMode::Route), ListOf(EditMode::Track)}, ui);
    if (!lists) return ViewResult::Cancel;
    const std::vector<std::string>& waypoints = (*lists)[0];
    const std::vector<std::string>& routePoints = (*lists)[1];
    const std::vector<std::string>& trackPoints = (*lists)[2];
    char name[32];
    for (const std::string& text : waypoints) {
        const std::vector<std::string> f = SplitCommaText(text);
        double lat, lon;
        if (f.size() < 3 || !ReadLatitude(f[1], lat) || !ReadLongitude(f[2], lon)) continue;
        auto w = std::make_unique<TWaypoint>();
        w->Name = f[0];
        w->Latitude = lat;
        w->Longitude = lon;
        w->Height = 0.0;
        w->Time = now;
        document.Waypoints.Add(std::move(w));
    }

    if (!routePoints.empty()) {
        std::unique_ptr<TWaypointList> route = document.NewRoute();
        // The name is numbered one past the current route count: with 2 routes the new one is
        // NEWROUTE003.
        std::snprintf(name, sizeof name, "NEWROUTE%03d", document.Routes.Count() + 1);
        route->Name = name;
        for (const std::string& text : routePoints) {
            const std::vector<std::string> f = SplitCommaText(text);
            double lat, lon;
            if (f.size() < 3 || !ReadLatitude(f[1], lat) || !ReadLongitude(f[2], lon)) continue;
            auto w = std::make_unique<TWaypoint>();
            w->Name = f[0];
            w->Latitude = lat;
            w->Longitude = lon;
            w->Height = 0.0;
            w->Time = now;
            route->Add(std::move(w));
        }
        // A route whose every item failed to parse is discarded; the track below is treated the
        // same way.
        if (!route->Empty()) document.Routes.Add(std::move(route));
    }

    if (!trackPoints.empty()) {
        std::unique_ptr<TTrack> track = document.NewTrack();
        std::snprintf(name, sizeof name, "NEWTRACK%03d", static_cast<int>(document.Tracks.Count()) + 1);
        track->Name = name;
        for (std::size_t i = 0; i < trackPoints.size(); ++i) {
            const std::vector<std::string> f = SplitCommaText(trackPoints[i]);
            double lat, lon;
            // Track items have no label: latitude and longitude are fields 0 and 1.
            if (f.size() < 2 || !ReadLatitude(f[0], lat) || !ReadLongitude(f[1], lon)) continue;
            // Point i is stamped 10 × i seconds after now, as a fraction of a day: i = 6 gives 60
            // / 86400 days. i counts skipped items too, so a skipped item leaves a 10-second gap.
            track->Add(TTrackPoint(lat, lon, 0.0, IncDays(now, 10.0 * i / kSecondsPerDay)));
        }
        if (!track->Empty()) {
            document.ComputeStatistics(*track);
            document.Tracks.Add(std::move(track));
        }
    }
    return ViewResult::Ok;
}

}  // namespace tb
