// A track point's reference to a section waypoint. Links hold a stable id, not
// a pointer: every TWaypoint registers its id while it lives, so resolving the
// link of a deleted waypoint gives nullptr instead of freed memory.
#pragma once

#include <cstdint>

namespace tb {

class TWaypoint;

struct WaypointLink {
    std::uint32_t id = 0;  // 0: no link

    bool empty() const { return id == 0; }
    void clear() { id = 0; }
    friend bool operator==(WaypointLink a, WaypointLink b) { return a.id == b.id; }
};

// The living waypoint with this link's id, or nullptr (no link, or the
// waypoint no longer exists).
TWaypoint* ResolveWaypointLink(WaypointLink link);

}  // namespace tb
