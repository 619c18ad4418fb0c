#include "editor/map_views.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "model/conversions.h"
#include "platform/ui.h"

namespace tb {

namespace {

// Waits while still(); false after more than the limit.
template <class Condition>
bool WaitWhile(MapPageHost& host, UserInterface& ui, Condition still) {
    const std::int64_t start = host.NowMs();
    while (still()) {
        if (host.NowMs() - start > kPageWaitLimitMs) return false;
        host.Sleep(kPageWaitStepMs);
        ui.ProcessEvents();
    }
    return true;
}

std::string ScriptNumber(double v) {
    if (!std::isfinite(v)) v = 0.0;
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return std::string(text, result.ptr);
}

std::string ScriptString(const std::string& s) {
    return "\"" + EscapeJsString(s) + "\"";
}

bool IsBlank(char c) {
    return c >= 1 && c <= ' ';
}

const char* CountFunction(EditMode mode) {
    switch (mode) {
        case EditMode::Waypoints:
            return "getNumWaypoint";
        case EditMode::Route:
            return "getNumRoutepoint";
        case EditMode::Track:
            return "getNumTrackpoint";
    }
    return "";
}

const char* ItemFunction(EditMode mode) {
    switch (mode) {
        case EditMode::Waypoints:
            return "getWaypoint";
        case EditMode::Route:
            return "getRoutepoint";
        case EditMode::Track:
            return "getTrackpoint";
    }
    return "";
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
    return ReadCommaNumber(field, value) && value >= -90.0 && value <= 90.0;
}
bool ReadLongitude(const std::string& field, double& value) {
    return ReadCommaNumber(field, value) && value >= -180.0 && value <= 180.0;
}

}  // namespace

bool WaitForPage(MapPageHost& host, const std::filesystem::path& page, UserInterface& ui) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(page, error)) {
        ui.ShowErrorBox(page.filename().string() + "が見つかりません。");
        return false;
    }
    host.Open(page);
    if (!WaitWhile(host, ui, [&] { return host.Busy(); }) ||
        !WaitWhile(host, ui, [&] { return host.ReadyState() != 4; })) {
        ui.ShowErrorBox(kPageTimeoutMessage);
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
        return {lat - 0.0083333, lon - 0.0125, lat + 0.0083333, lon + 0.0125};
    }
    return box;
}

std::vector<std::string> EditOnMapFillStatements(EditMode mode, const EditTargets& targets,
                                                 const TBoundingBox& bounds) {
    std::vector<std::string> out;
    switch (mode) {
        case EditMode::Waypoints:
            if (targets.Waypoints.empty()) return out;
            for (const TWaypoint* w : targets.Waypoints) {
                if (!w) continue;
                out.push_back("addWaypoint(" + ScriptNumber(w->Latitude) + ", " + ScriptNumber(w->Longitude) +
                              ", " + ScriptString(w->Name) + ")");
            }
            break;
        case EditMode::Route:
            if (!targets.Route) return out;
            for (const TWaypoint& w : *targets.Route)
                out.push_back("addRoutepoint(" + ScriptNumber(w.Latitude) + ", " + ScriptNumber(w.Longitude) +
                              ", " + ScriptString(w.Name) + ")");
            out.push_back("drawRoute()");
            break;
        case EditMode::Track:
            if (!targets.Track) return out;
            for (const TTrackPoint& p : targets.Track->Points)
                out.push_back("addTrackpoint(" + ScriptNumber(p.Latitude) + ", " + ScriptNumber(p.Longitude) +
                              ", " + ScriptString(FormatDateTimeText(p.Time)) + ")");
            out.push_back("drawTrack()");
            break;
    }
    out.push_back("fitBounds(" + ScriptNumber(bounds.MinLatitude) + ", " + ScriptNumber(bounds.MinLongitude) +
                  ", " + ScriptNumber(bounds.MaxLatitude) + ", " + ScriptNumber(bounds.MaxLongitude) + ")");
    return out;
}

void FillEditOnMap(MapPageHost& host, EditMode mode, const EditTargets& targets, const TBoundingBox& bounds) {
    for (const std::string& statement : EditOnMapFillStatements(mode, targets, bounds))
        host.Run(statement);
}

ViewResult ConfirmEditOnMap(bool pageReady, EditMode mode, MapPageHost& host, EditTargets& targets,
                            const TPreference& preference, UserInterface& ui) {
    if (!pageReady) {
        ui.ShowInfoBox(kMapLoadFailedMessage);
        return ViewResult::Cancel;
    }
    const int count = host.CallCount(CountFunction(mode));
    if (count <= 0) return ViewResult::Ok;
    const std::vector<TSpherical*> positions = Positions(mode, targets);
    if (static_cast<std::size_t>(count) != positions.size()) {
        ui.ShowErrorBox(kMapDataBrokenMessage);
        return ViewResult::Cancel;
    }
    for (int i = 0; i < count; ++i) {
        const std::vector<std::string> fields = SplitCommaText(host.CallItem(ItemFunction(mode), i));
        TSpherical& p = *positions[static_cast<std::size_t>(i)];
        double value;
        if (fields.size() < 2 || !ReadLatitude(fields[1], value)) continue;
        p.Latitude = value;
        if (fields.size() < 3 || !ReadLongitude(fields[2], value)) continue;
        p.Longitude = value;
    }
    if (mode == EditMode::Track && targets.Track) ComputeTrackStatistics(*targets.Track, preference);
    return ViewResult::Ok;
}

ViewResult ImportCourse(bool pageReady, MapPageHost& host, TourDocument& document, TDateTime now,
                        UserInterface& ui) {
    if (!pageReady) {
        ui.ShowInfoBox(kMapLoadFailedMessage);
        return ViewResult::Cancel;
    }
    char name[32];
    const int waypoints = host.CallCount("getNumWaypoint");
    for (int i = 0; i < waypoints; ++i) {
        const std::vector<std::string> f = SplitCommaText(host.CallItem("getWaypoint", i));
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

    const int routePoints = host.CallCount("getNumRoutepoint");
    if (routePoints > 0) {
        std::unique_ptr<TWaypointList> route = document.NewRoute();
        std::snprintf(name, sizeof name, "NEWROUTE%03d", document.Routes.Count() + 1);
        route->Name = name;
        for (int i = 0; i < routePoints; ++i) {
            const std::vector<std::string> f = SplitCommaText(host.CallItem("getRoutepoint", i));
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
        if (!route->Empty()) document.Routes.Add(std::move(route));
    }

    const int trackPoints = host.CallCount("getNumTrackpoint");
    if (trackPoints > 0) {
        std::unique_ptr<TTrack> track = document.NewTrack();
        std::snprintf(name, sizeof name, "NEWTRACK%03d", static_cast<int>(document.Tracks.Count()) + 1);
        track->Name = name;
        for (int i = 0; i < trackPoints; ++i) {
            const std::vector<std::string> f = SplitCommaText(host.CallItem("getTrackpoint", i));
            double lat, lon;
            if (f.size() < 2 || !ReadLatitude(f[0], lat) || !ReadLongitude(f[1], lon)) continue;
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
