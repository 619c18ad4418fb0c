// Small builders for track tests.
#pragma once

#include <random>

#include "model/track.h"

namespace tb::test {

inline constexpr double kBaseTime = 42008.375;  // 2015/01/04 09:00:00
// Length of one degree of latitude and of longitude near 35 N.
inline constexpr double kMetresPerDegreeNorth = 110940.6;
inline constexpr double kMetresPerDegreeEast = 91290.0;

// A point `north` metres north and `east` metres east of 35 N 135 E, `seconds` after the base time.
inline TTrackPoint PointAt(double north, double seconds, double height = 0.0, double east = 0.0) {
    return TTrackPoint(35.0 + north / kMetresPerDegreeNorth, 135.0 + east / kMetresPerDegreeEast, height,
                       kBaseTime + seconds / 86400.0);
}

// A wandering track with 1 s fixes, occasional stops and height changes.
inline TTrack RandomTrack(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> turn(0.0, 0.3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    TTrack track;
    track.Points.reserve(n);
    double lat = 35.0, lon = 135.0, h = 500.0, heading = 0.0, t = kBaseTime;
    for (std::size_t i = 0; i < n; ++i) {
        track.Points.emplace_back(lat, lon, h, t);
        heading += turn(rng);
        const double step = unit(rng) < 0.05 ? 0.0 : 1.0 + 4.0 * unit(rng);
        lat += step * std::cos(heading) / 111000.0;
        lon += step * std::sin(heading) / 91000.0;
        h += (unit(rng) - 0.5) * 3.0;
        t += (unit(rng) < 0.02 ? 0.0 : 1.0 + (unit(rng) < 0.05 ? 40.0 : 0.0)) / 86400.0;
    }
    return track;
}

}  // namespace tb::test
