/*
 * Converts preferences to and from the values the dialog's controls hold. The time zone becomes
 * two list indexes, an hour from -13 and a quarter hour, and TimeZoneFromIndexes turns them back.
 * PreferenceFromDialog parses the three edits in order, stops at the first failure with its
 * message, and clamps the spin and track-bar values. ApplyPreference stores the result and
 * recomputes every track's statistics.
 */
#include "storage/preferences.h"

#include <algorithm>
#include <cmath>

#include "model/tour_document.h"
#include "platform/ini_file.h"
#include "platform/i18n.h"

namespace tb {

std::string TimeZoneHourItem(int index) {
    // Index 0 gives "-13", 13 gives "0" and 18 gives "+5"; only positive hours get a '+', and an
    // out-of-range index is clamped first.
    int hour = std::clamp(index, 0, kTimeZoneHourItems - 1) - 13;
    std::string item = std::to_string(hour);
    if (hour > 0) item.insert(item.begin(), '+');
    return item;
}

std::string TimeZoneMinuteItem(int index) {
    static const char* const items[kTimeZoneMinuteItems] = {"00", "15", "30", "45"};
    return items[std::clamp(index, 0, kTimeZoneMinuteItems - 1)];
}

TimeZoneIndexes TimeZoneToIndexes(double timeZone) {
    // nan or inf shows as zone 0.
    if (!std::isfinite(timeZone)) timeZone = 0.0;
    // Whole quarter hours; the hour item is the floor so the quarter is always added.
    double quarters = std::round(std::clamp(timeZone, -13.0, 13.75) * 4.0);
    int hour = static_cast<int>(std::floor(quarters / 4.0));
    int quarter = static_cast<int>(quarters) - hour * 4;
    return {hour + 13, quarter};
}

double TimeZoneFromIndexes(TimeZoneIndexes indexes) {
    // Inverse of the above: (9 - 13) + 2 × 0.25 = -3.5.
    return (indexes.Hour - 13) + indexes.Quarter * 0.25;
}

PreferenceDialogValues PreferenceToDialog(const TPreference& p) {
    PreferenceDialogValues v;
    v.TimeZone = TimeZoneToIndexes(p.TimeZone);
    v.LowLimitSpeed = FormatIniFloat(p.LowLimitSpeed);
    v.AveragingInterval = FormatIniFloat(p.AveragingInterval);
    v.ProfileMapAspect = FormatIniFloat(p.ProfileMapAspect);
    v.MinStopTime = p.MinStopTime;
    v.TimeLineHeight = p.TimeLineHeight;
    v.UseCameraTime = p.UseCameraTime;
    v.EnableGeoTag = p.EnableGeoTag;
    v.JpegScale = p.JpegScale;
    return v;
}

PreferenceDialogValues DefaultPreferenceDialogValues() {
    PreferenceDialogValues v = PreferenceToDialog(TPreference{});
    // The defaults show zone +9, indexes (22, 0), whatever zone a default TPreference holds.
    v.TimeZone = TimeZoneToIndexes(9.0);
    v.UseCameraTime = false;
    v.EnableGeoTag = false;
    return v;
}

namespace {

// Parses one edit; the error names the first failed check.
bool ReadNonNegative(const std::string& text, const char* negativeMessage, double& out, std::string& error) {
    auto value = ParseIniFloat(text);
    if (!value) {
        error = Tr("数値の形式が正しくありません。");
        return false;
    }
    // Zero passes; only a value below zero is refused, with the caller's message.
    if (*value < 0) {
        error = negativeMessage;
        return false;
    }
    out = *value;
    return true;
}

}  // namespace

PreferenceCheck PreferenceFromDialog(const PreferenceDialogValues& v) {
    PreferenceCheck result;
    TPreference p;
    // The indexes are clamped, so any pair gives a zone within -13 ... +13.75.
    p.TimeZone = TimeZoneFromIndexes(
        {std::clamp(v.TimeZone.Hour, 0, kTimeZoneHourItems - 1), std::clamp(v.TimeZone.Quarter, 0, 3)});
    // On the first failure Preference stays empty and Error holds only that check's message.
    if (!ReadNonNegative(v.LowLimitSpeed, Tr("速度は正でなければなりません。"), p.LowLimitSpeed, result.Error)) {
        return result;
    }
    // The spin, height and JPEG values are clamped rather than refused, so only the three edits
    // can fail.
    p.MinStopTime = std::clamp(v.MinStopTime, 0, 86400);
    if (!ReadNonNegative(v.AveragingInterval, Tr("高度平均化間隔は正でなければなりません。"), p.AveragingInterval,
                         result.Error)) {
        return result;
    }
    if (!ReadNonNegative(v.ProfileMapAspect, Tr("縦横比は正でなければなりません。"), p.ProfileMapAspect,
                         result.Error)) {
        return result;
    }
    p.TimeLineHeight = std::clamp(v.TimeLineHeight, 200, 1000);
    p.UseCameraTime = v.UseCameraTime;
    p.EnableGeoTag = v.EnableGeoTag;
    p.JpegScale = std::clamp(v.JpegScale, 0, 3);
    result.Preference = p;
    return result;
}

void ApplyPreference(TourDocument& document, const TPreference& preference) {
    document.Preference = preference;
    // Statistics depend on the preferences, so each track is recomputed with the new record.
    for (auto& track : document.Tracks)
        ComputeTrackStatistics(*track, preference);
}

}  // namespace tb
