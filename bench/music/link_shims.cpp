// Until the waypoint registry is part of the model library, track statistics
// have no section waypoints to update; the registry's own definition, once
// linked, takes precedence over this weak one.
#include "model/track.h"

namespace tb {
__attribute__((weak)) void StoreLinkedPointStatistics(WaypointLink, const TPointStatistics&) {}
}  // namespace tb
