/*
 * Moves waypoint, route and track properties between the model items and the text and value fields
 * that the property dialogs edit. Each Load function fills a form from an item or from group
 * defaults, and each Store function reads the form back. The Store functions that parse text check
 * every field before writing anything; they return a translated message on the first failure and
 * leave the item untouched. The number parsers and Fixed use "." whatever the process locale is,
 * so forms read back exactly what they wrote.
 */
#include "model/dialogs/property_forms.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "model/conversions.h"
#include "platform/i18n.h"

namespace tb {

namespace {

// Space and control characters count as blank. The c > 0 test leaves out the zero byte and, where
// char is signed, the bytes of multibyte text.
bool IsBlank(char c) {
    return c > 0 && c <= ' ';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// "%.<decimals>f" with "." whatever the process locale is.
std::string Fixed(double value, int decimals) {
    char buffer[400];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return "0";
    std::string text(buffer, end);
    // A small negative value with no decimals prints as "-0" (for example -0.4); it is shown as 0
    // instead.
    if (text == "-0") text = "0";
    return text;
}

// Removes every `letter` (either case) or replaces it by `replacement`.
std::string ReplaceLetter(std::string_view text, char letter, const char* replacement) {
    std::string result;
    for (char c : text) {
        // letter must be upper case; each character is upper-cased before the comparison, so 'n'
        // and 'N' both match.
        if (std::toupper(static_cast<unsigned char>(c)) == letter) {
            result += replacement;
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace

// Items are separated by commas or blanks. A quoted item keeps its commas and blanks and reads ""
// as one quote. For example, 35.1, 139.2 gives two items; 1,,2 gives 1, an empty item and 2; blank
// text gives no items.
std::vector<std::string> SplitDelimitedText(std::string_view text) {
    std::vector<std::string> items;
    std::size_t p = 0;
    const std::size_t n = text.size();
    auto skipBlanks = [&] {
        while (p < n && IsBlank(text[p]))
            ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    // This is the closing quote. Any text after it, up to the next blank or comma,
                    // starts the next item.
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            while (p < n && !IsBlank(text[p]) && text[p] != ',')
                item += text[p++];
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (p < n && text[p] == ',') {
            ++p;
            // A comma at the very end yields a trailing empty item, so "1," gives 1 and an empty
            // item.
            if (p == n) items.emplace_back();
            skipBlanks();
        }
    }
    return items;
}

std::optional<double> ParseDecimalNumber(std::string_view text) {
    text = Trim(text);
    std::size_t p = 0;
    const std::size_t n = text.size();
    // Accepts only a sign, digits with an optional fraction and an optional exponent, with nothing
    // after them. For example, .5 and -1.2e3 pass, while inf, nan, 1,5 and 1e fail.
    if (p < n && (text[p] == '+' || text[p] == '-')) ++p;
    std::size_t digits = 0;
    while (p < n && std::isdigit(static_cast<unsigned char>(text[p])))
        ++p, ++digits;
    if (p < n && text[p] == '.') {
        ++p;
        while (p < n && std::isdigit(static_cast<unsigned char>(text[p])))
            ++p, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (p < n && (text[p] == 'e' || text[p] == 'E')) {
        ++p;
        if (p < n && (text[p] == '+' || text[p] == '-')) ++p;
        std::size_t exponentDigits = 0;
        while (p < n && std::isdigit(static_cast<unsigned char>(text[p])))
            ++p, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    if (p != n) return std::nullopt;
    // from_chars ignores the process locale; a leading "+" it does not take.
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Out-of-range text such as 1e999 fails here, as does any result that is not finite.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> ParseWholeNumber(std::string_view text) {
    text = Trim(text);
    std::size_t p = 0;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    // At most 15 digits are allowed, so the value always fits in long long and from_chars cannot
    // fail.
    if (p == text.size() || text.size() - p > 15) return std::nullopt;
    for (std::size_t i = p; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }
    if (text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

int RoundHalfEven(double value) {
    double r = std::nearbyint(value);  // the default rounding mode is to nearest, ties to even
    // The comparisons are negated so that NaN, which fails both, returns INT32_MIN; values beyond
    // int range saturate. For example, 12.5 gives 12 and 13.5 gives 14.
    if (!(r > -2147483648.0)) return INT32_MIN;
    if (!(r < 2147483647.0)) return INT32_MAX;
    return static_cast<int>(r);
}

// ---- new waypoint

NewWaypointForm LoadNewWaypointForm(const TWaypoint& waypoint) {
    NewWaypointForm form;
    form.Name = waypoint.Name;
    // Six decimals joined by ", " so that ParseLatLonText splits the text back into two items.
    form.LatLon = Fixed(waypoint.Latitude, 6) + ", " + Fixed(waypoint.Longitude, 6);
    form.Height = Fixed(waypoint.Height, 0);
    return form;
}

LatLonResult ParseLatLonText(std::string_view text) {
    LatLonResult result;
    if (text.empty()) {
        result.Error = Tr(kMsgNoLatLon);
        return result;
    }
    std::vector<std::string> items = SplitDelimitedText(text);
    if (items.size() != 2) {
        result.Error = Tr(kMsgBadLatLonForm);
        return result;
    }
    // Hemisphere letters are removed or turned into a minus, so "N35.68, W139.5" gives 35.68 and
    // -139.5. Ranges are not checked here; StoreNewWaypointForm checks them.
    std::string latitudeText = ReplaceLetter(ReplaceLetter(Trim(items[0]), 'N', ""), 'S', "-");
    std::string longitudeText = ReplaceLetter(ReplaceLetter(Trim(items[1]), 'E', ""), 'W', "-");
    std::optional<double> latitude = ParseDecimalNumber(latitudeText);
    std::optional<double> longitude = ParseDecimalNumber(longitudeText);
    if (!latitude || !longitude) {
        result.Error = Tr(kMsgBadNumber);
        return result;
    }
    result.Latitude = *latitude;
    result.Longitude = *longitude;
    return result;
}

std::optional<std::string> StoreNewWaypointForm(const NewWaypointForm& form, TWaypoint& waypoint) {
    // A height that is not a number is reported before the latitude and longitude ranges, and an
    // empty name is reported last.
    LatLonResult position = ParseLatLonText(form.LatLon);
    if (!position.Error.empty()) return position.Error;
    std::optional<double> height = ParseDecimalNumber(form.Height);
    if (!height) return std::string(Tr(kMsgBadNumber));
    if (position.Latitude > 90.0 || position.Latitude < -90.0) return std::string(Tr(kMsgBadLatitude));
    if (position.Longitude > 180.0 || position.Longitude < -180.0) return std::string(Tr(kMsgBadLongitude));
    if (form.Name.empty()) return std::string(Tr(kMsgNoName));
    waypoint.Latitude = position.Latitude;
    waypoint.Longitude = position.Longitude;
    waypoint.Height = *height;
    waypoint.Name = form.Name;
    return std::nullopt;
}

// ---- waypoint

WaypointForm LoadWaypointForm(const TWaypoint& waypoint, bool groupMode) {
    WaypointForm form;
    form.GroupMode = groupMode;
    form.Name = waypoint.Name;
    form.Latitude = Fixed(waypoint.Latitude, 6);
    form.Longitude = Fixed(waypoint.Longitude, 6);
    form.Height = Fixed(waypoint.Height, 0);
    form.Date = FormatDateText(waypoint.Time);
    form.Time = FormatTimeText(waypoint.Time);
    // Out-of-range icon and rotation values load as 0, which keeps the form fields within
    // 0..kWaypointIconCount-1 and 0..3.
    form.Icon = waypoint.Icon < kWaypointIconCount ? waypoint.Icon : 0;
    form.Section = waypoint.Section;
    form.ImageLink = waypoint.ImageLink;
    form.Rotation = waypoint.Rotation >= 0 && waypoint.Rotation <= 3 ? waypoint.Rotation : 0;
    form.Url = waypoint.Url;
    form.Description = waypoint.Description;
    form.Image = waypoint.Image;
    form.ImageSrc = waypoint.ImageSrc;
    form.Keywords = waypoint.Keywords;
    form.Thumbnail = waypoint.Thumbnail;
    return form;
}

std::unique_ptr<TWaypoint> NewGroupTemplateWaypoint() {
    auto waypoint = std::make_unique<TWaypoint>();
    // A template with the translated default name and full opacity; every other field keeps
    // TWaypoint's defaults.
    waypoint->Name = Tr("無題");
    waypoint->Opacity = 1.0;
    return waypoint;
}

std::optional<std::string> StoreWaypointForm(const WaypointForm& form, TWaypoint& waypoint) {
    std::optional<double> latitude = ParseDecimalNumber(form.Latitude);
    if (!latitude) return std::string(Tr(kMsgBadNumber));
    if (*latitude > 90.0 || *latitude < -90.0) return std::string(Tr(kMsgBadLatitude));
    std::optional<double> longitude = ParseDecimalNumber(form.Longitude);
    if (!longitude) return std::string(Tr(kMsgBadNumber));
    if (*longitude > 180.0 || *longitude < -180.0) return std::string(Tr(kMsgBadLongitude));
    std::optional<double> height = ParseDecimalNumber(form.Height);
    if (!height) return std::string(Tr(kMsgBadNumber));
    TDateTime time = 0.0;
    try {
        // ParseDateTimeText throws ConversionError for a bad date or time, and it is reported with
        // the same bad-number message as the numeric fields.
        time = ParseDateTimeText(form.Date, form.Time);
    } catch (const ConversionError&) {
        return std::string(Tr(kMsgBadNumber));
    }
    if (form.Name.empty()) return std::string(Tr(kMsgNoName));

    waypoint.Name = form.Name;
    waypoint.Latitude = *latitude;
    waypoint.Longitude = *longitude;
    waypoint.Height = *height;
    waypoint.Time = time;
    // Icon and rotation are clamped rather than rejected.
    waypoint.Icon = static_cast<std::uint8_t>(std::clamp(form.Icon, 0, kWaypointIconCount - 1));
    waypoint.Section = form.Section;
    waypoint.ImageLink = form.ImageLink;
    waypoint.Rotation = std::clamp(form.Rotation, 0, 3);
    waypoint.Url = form.Url;
    waypoint.Description = form.Description;
    waypoint.Image = form.Image;
    waypoint.ImageSrc = form.ImageSrc;
    waypoint.Keywords = form.Keywords;
    waypoint.Thumbnail = form.Thumbnail;
    return std::nullopt;
}

std::optional<std::string> SetPhotoPathOnWaypointForm(WaypointForm& form, const std::string& path) {
    // ImageSrc takes the path even when the file is missing, but Image keeps its old value in that
    // case.
    form.ImageSrc = path;
    // The error_code overload of is_regular_file reports failures through error instead of
    // throwing, and any failure counts as missing.
    std::error_code error;
    const std::filesystem::path file(path);
    if (path.empty() || !std::filesystem::is_regular_file(file, error)) return std::string(Tr(kMsgFileMissing));
    form.Image = file.filename().string();
    return std::nullopt;
}

bool PlacePhotoOnWaypointForm(WaypointForm& form, std::optional<TDateTime> photoTime,
                              const TTrackList& tracks, bool useCameraTime) {
    // Without a photo time the form is left unchanged.
    if (!photoTime) return false;
    bool found = false;
    // Every track is searched and each match overwrites the fields, so the last track with a point
    // at that time wins.
    for (const auto& track : tracks) {
        int index = FindPointByTime(*track, *photoTime);
        if (index < 0) continue;
        const TTrackPoint& point = (*track)[static_cast<std::size_t>(index)];
        form.Latitude = Fixed(point.Latitude, 6);
        form.Longitude = Fixed(point.Longitude, 6);
        form.Height = Fixed(point.Height, 0);
        // With the camera time the photo's own time is kept; otherwise the matched point's time
        // replaces it.
        TDateTime time = useCameraTime ? *photoTime : point.Time;
        form.Date = FormatDateText(time);
        form.Time = FormatTimeText(time);
        found = true;
    }
    // When no point matches, the position is left as it was, and only the camera time is written
    // when it was asked for.
    if (!found && useCameraTime) {
        form.Date = FormatDateText(*photoTime);
        form.Time = FormatTimeText(*photoTime);
    }
    return found;
}

void ClearPhotoOnWaypointForm(WaypointForm& form) {
    form.ImageSrc.clear();
    form.Image.clear();
    form.ImageLink = false;
    form.Thumbnail.reset();
}

// ---- route

RouteForm LoadRouteForm(const TWaypointList& route) {
    RouteForm form;
    form.Name = route.Name;
    form.Color = route.Color;
    form.Width = std::clamp(route.Width, 1, 100);
    // Opacity becomes a whole percent: 0.125 gives 12.5, which is rounded half to even to 12.
    form.OpacityPercent = std::clamp(RoundHalfEven(route.Opacity * 100.0), 0, 100);
    form.Keywords = route.Keywords;
    return form;
}

RouteForm LoadGroupRouteForm(const TRouteProperty& defaults) {
    // A fresh route with the defaults applied, so the group form shows the default values rather
    // than those of any one route.
    TWaypointList route;
    ApplyRouteProperty(route, defaults);
    RouteForm form = LoadRouteForm(route);
    form.GroupMode = true;
    return form;
}

// No parsing happens here because the fields are already numbers, so the store always succeeds
// after clamping.
void StoreRouteForm(const RouteForm& form, TWaypointList& route) {
    route.Name = form.Name;
    route.Color = form.Color;
    route.Width = std::clamp(form.Width, 1, 100);
    route.Opacity = std::clamp(form.OpacityPercent, 0, 100) / 100.0;
    route.Keywords = form.Keywords;
}

// ---- track

namespace {

// Numbers become text for the track dialog's edit fields; unlike the route form, nothing is
// clamped on load.
TrackForm LoadTrackValues(const TTrack& track) {
    TrackForm form;
    form.Name = track.Name;
    form.Color = track.Color;
    form.Width = std::to_string(track.Width);
    form.OpacityPercent = std::to_string(RoundHalfEven(track.Opacity * 100.0));
    form.DoReduce = track.DoReduce;
    form.PointCount = std::to_string(track.Count());
    form.TargetPoints = std::to_string(track.TargetPoints);
    form.HideInitial = track.HideInitial;
    form.HideFinal = track.HideFinal;
    form.HiddenRadius = std::to_string(RoundHalfEven(track.HiddenRadius));
    form.Profile = track.ProfileMapStyle;
    form.ProfileAuto = track.ProfileMapStyle.AutoSetting;
    form.Keywords = track.Keywords;
    return form;
}

}  // namespace

TrackForm LoadTrackForm(const TTrack& track) {
    return LoadTrackValues(track);
}

TrackForm LoadGroupTrackForm(const TTrackProperty& defaults, const ProfileMapStyle& profileDefaults) {
    TTrack track;
    ApplyTrackProperty(track, defaults);
    track.ProfileMapStyle = profileDefaults;
    TrackForm form = LoadTrackValues(track);
    form.GroupMode = true;
    // No single track is edited in group mode, so the point count shows 0.
    form.PointCount = "0";
    return form;
}

std::optional<std::string> StoreTrackForm(const TrackForm& form, TTrack& track) {
    // All four fields are parsed before anything is written, so one bad field leaves the track
    // unchanged.
    std::optional<long long> width = ParseWholeNumber(form.Width);
    std::optional<long long> opacity = ParseWholeNumber(form.OpacityPercent);
    std::optional<long long> targetPoints = ParseWholeNumber(form.TargetPoints);
    std::optional<long long> hiddenRadius = ParseWholeNumber(form.HiddenRadius);
    if (!width || !opacity || !targetPoints || !hiddenRadius) return std::string(Tr(kMsgBadNumber));

    track.Name = form.Name;
    track.Color = form.Color;
    // Out-of-range numbers are clamped, not rejected: width 0 gives 1, target points 1 gives 2,
    // and radius 60000 gives 50000. PointCount is only shown and never read back.
    track.Width = static_cast<std::int32_t>(std::clamp(*width, 1LL, 100LL));
    track.Opacity = static_cast<double>(std::clamp(*opacity, 0LL, 100LL)) / 100.0;
    track.HiddenRadius = static_cast<double>(std::clamp(*hiddenRadius, 0LL, 50000LL));
    track.HideInitial = form.HideInitial;
    track.HideFinal = form.HideFinal;
    track.DoReduce = form.DoReduce;
    track.TargetPoints = static_cast<std::int32_t>(std::clamp(*targetPoints, 2LL, 20000LL));
    track.Keywords = form.Keywords;
    track.ProfileMapStyle = form.Profile;
    track.ProfileMapStyle.AutoSetting = form.ProfileAuto;
    return std::nullopt;
}

}  // namespace tb
