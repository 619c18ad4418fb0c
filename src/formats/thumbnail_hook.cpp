#include "formats/thumbnail_hook.h"

#include "model/waypoint.h"

namespace tb {

void MakeWaypointThumbnail(TWaypoint& waypoint, int scale) {
    (void)waypoint;
    (void)scale;
}

}  // namespace tb
