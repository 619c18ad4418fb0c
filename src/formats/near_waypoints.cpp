#include "formats/near_waypoints.h"

#include <cmath>

#include "model/waypoint.h"

namespace tb {

namespace {

// Cell size in degrees of latitude, and in degrees of longitude times the
// cosine of the latitude; 1 m is 8.98e-6 degrees of latitude.
constexpr double kCell = 1.0e-5;
// A neighbour's cosine differs from the query's by up to 180 x 1.6e-7 rad
// x 1 m: four cells of longitude each way cover it with room to spare.
constexpr std::int64_t kColumnReach = 5;

std::int64_t Row(double latitude) {
    return static_cast<std::int64_t>(std::floor(latitude / kCell));
}

std::int64_t Column(double longitude, double latitude) {
    return static_cast<std::int64_t>(std::floor(longitude * std::cos(rad * latitude) / kCell));
}

std::uint64_t Key(std::int64_t row, std::int64_t column) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32 |
           static_cast<std::uint32_t>(column);
}

bool Placeable(const TSpherical& p) {
    return std::isfinite(p.Latitude) && std::isfinite(p.Longitude) && std::fabs(p.Latitude) <= 90.0 &&
           std::fabs(p.Longitude) <= 180.0;
}

}  // namespace

void NearWaypointIndex::Add(const TSpherical& position) {
    if (!Placeable(position)) {
        unplaced_.push_back(position);
        return;
    }
    cells_[Key(Row(position.Latitude), Column(position.Longitude, position.Latitude))].push_back(position);
}

void NearWaypointIndex::AddAll(const TWaypointList& list) {
    for (const TWaypoint& w : list)
        Add(w);
}

bool NearWaypointIndex::HasNear(const TSpherical& position) const {
    for (const TSpherical& p : unplaced_)
        if (FlatDistance(p, position) < 1.0) return true;
    if (!Placeable(position)) return false;
    const std::int64_t row = Row(position.Latitude);
    const std::int64_t column = Column(position.Longitude, position.Latitude);
    for (std::int64_t r = row - 1; r <= row + 1; ++r) {
        for (std::int64_t c = column - kColumnReach; c <= column + kColumnReach; ++c) {
            auto it = cells_.find(Key(r, c));
            if (it == cells_.end()) continue;
            for (const TSpherical& p : it->second)
                if (FlatDistance(p, position) < 1.0) return true;
        }
    }
    return false;
}

}  // namespace tb
