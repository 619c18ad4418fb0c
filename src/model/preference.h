// Application preferences (settings section "Preferences").
#pragma once

#include <cstdint>

namespace tb {

struct TPreference {
    double TimeZone = 9.0;  // hours east of UTC; a new tour starts in it
    bool UseCameraTime = false;
    double ProfileMapAspect = 0.4;
    std::int32_t TimeLineHeight = 320;
    double LowLimitSpeed = 1.0;        // km/h; slower segments count as stopped
    std::int32_t MinStopTime = 30;     // s; shorter slow runs still count as moving
    double AveragingInterval = 200.0;  // m of horizontal travel per averaged height
    std::int32_t JpegScale = 1;
    bool EnableGeoTag = true;

    friend bool operator==(const TPreference&, const TPreference&) = default;
};

}  // namespace tb
