// The conversions and checks behind the preferences dialog ("詳細設定"), as
// pure functions; the window itself only moves these values to and from its
// controls.
#pragma once

#include <optional>
#include <string>

#include "model/preference.h"

namespace tb {

class TourDocument;

// The time-zone boxes: hour items "-13" ... "+13" (index 0 ... 26) and
// quarter-hour items "00", "15", "30", "45" (index 0 ... 3).
inline constexpr int kTimeZoneHourItems = 27;
inline constexpr int kTimeZoneMinuteItems = 4;
std::string TimeZoneHourItem(int index);
std::string TimeZoneMinuteItem(int index);

struct TimeZoneIndexes {
    int Hour = 13;    // index into the hour items
    int Quarter = 0;  // index into the quarter-hour items
    friend bool operator==(const TimeZoneIndexes&, const TimeZoneIndexes&) = default;
};
// The items whose hour + quarter × 0.25 equals the zone (+5.75 → "+5", "45";
// -3.5 → "-4", "30"). Zones outside -13 ... +13.75 are clamped.
TimeZoneIndexes TimeZoneToIndexes(double timeZone);
double TimeZoneFromIndexes(TimeZoneIndexes indexes);

// What the dialog's controls hold.
struct PreferenceDialogValues {
    TimeZoneIndexes TimeZone;
    std::string LowLimitSpeed;  // edit texts
    std::string AveragingInterval;
    std::string ProfileMapAspect;
    int MinStopTime = 30;      // spin 0 ... 86400
    int TimeLineHeight = 320;  // spin 200 ... 1000
    bool UseCameraTime = false;
    bool EnableGeoTag = false;
    int JpegScale = 1;  // track bar 0 ... 3
    friend bool operator==(const PreferenceDialogValues&, const PreferenceDialogValues&) = default;
};

// The controls for showing the dialog; numbers in their shortest form.
PreferenceDialogValues PreferenceToDialog(const TPreference& preference);
// What "デフォルト" puts into the controls: both check boxes cleared.
PreferenceDialogValues DefaultPreferenceDialogValues();

// The record OK would store, or the message of the first check that fails.
struct PreferenceCheck {
    std::optional<TPreference> Preference;
    std::string Error;
};
PreferenceCheck PreferenceFromDialog(const PreferenceDialogValues& values);

// Stores the new preferences and recomputes the statistics of every track.
void ApplyPreference(TourDocument& document, const TPreference& preference);

}  // namespace tb
