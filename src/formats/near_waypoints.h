// The 1 m rule of the readers (FindWaypointNear) without comparing each new
// waypoint with every earlier one: tens of thousands of waypoints would take
// seconds. Positions sit in a grid of cells about 1 m wide, so a lookup
// looks at a few cells only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/geodesy.h"

namespace tb {

class TWaypointList;

class NearWaypointIndex {
  public:
    void Add(const TSpherical& position);
    void AddAll(const TWaypointList& list);
    // True when an added position is closer than 1 m (FlatDistance) to position.
    bool HasNear(const TSpherical& position) const;

  private:
    std::unordered_map<std::uint64_t, std::vector<TSpherical>> cells_;
    std::vector<TSpherical> unplaced_;  // non-finite positions, compared one by one
};

}  // namespace tb
