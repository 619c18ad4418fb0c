// Elevation-profile image settings of a track (and the tour's defaults).
#pragma once

#include <cstdint>

namespace tb {

struct ProfileMapStyle {
    std::int32_t Width = 960;
    std::int32_t Height = 384;
    std::int32_t MarginLeft = 50;
    std::int32_t MarginTop = 20;
    std::int32_t MarginRight = 40;
    std::int32_t MarginBottom = 30;
    double RangeLeft = 0.0;     // km
    double RangeBottom = 0.0;   // m
    double RangeRight = 100.0;  // km
    double RangeTop = 1000.0;   // m
    double DivX = 10.0;         // km
    double DivY = 100.0;        // m
    std::int32_t LineColor = 0xFF0000;
    std::int32_t LineWidth = 1;
    std::int32_t AxisColor = 0;
    std::int32_t ScaleColor = 0xC0C0C0;
    std::int32_t LabelColor = 0;
    bool AutoFit = true;
    bool AutoDivision = true;
    bool AutoSetting = true;
    double Interval = 100.0;  // sampling interval along the track, m

    friend bool operator==(const ProfileMapStyle&, const ProfileMapStyle&) = default;
};

}  // namespace tb
