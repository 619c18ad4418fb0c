// What a point read from any file may hold. Readers drop an item outside
// these bounds as malformed, so no tour ever carries nan, inf or a number
// with hundreds of digits into a writer or a statistic.
#pragma once

#include <cmath>

namespace tb {

// Metres from sea level; deeper or higher than any receiver reports.
inline constexpr double kMaxPlausibleHeight = 100000.0;
// km/h; a negative speed means "none" and is allowed.
inline constexpr double kMaxPlausibleSpeed = 1.0e6;
// Days either side of 1899-12-30, a little beyond the years 1 and 9999.
inline constexpr double kMaxPlausibleTime = 3.0e6;
// Hours east of UTC.
inline constexpr double kMaxPlausibleTimeZone = 24.0;

inline bool IsPlausiblePosition(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
           std::fabs(longitude) <= 180.0;
}

inline bool IsPlausibleHeight(double height) {
    return std::isfinite(height) && std::fabs(height) <= kMaxPlausibleHeight;
}

inline bool IsPlausibleSpeed(double speed) {
    return std::isfinite(speed) && std::fabs(speed) <= kMaxPlausibleSpeed;
}

inline bool IsPlausibleTime(double time) {
    return std::isfinite(time) && std::fabs(time) <= kMaxPlausibleTime;
}

inline bool IsPlausibleTimeZone(double zone) {
    return std::isfinite(zone) && std::fabs(zone) <= kMaxPlausibleTimeZone;
}

inline bool IsPlausiblePoint(double latitude, double longitude, double height) {
    return IsPlausiblePosition(latitude, longitude) && IsPlausibleHeight(height);
}

}  // namespace tb
