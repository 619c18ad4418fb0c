// Thumbnails of photo waypoints made while reading tour files.
#pragma once

namespace tb {

class TWaypoint;

// Makes the waypoint's thumbnail from its ImageSrc photo (scale: the JPEG
// reduction step). A photo that cannot be read leaves the waypoint without one.
void MakeWaypointThumbnail(TWaypoint& waypoint, int scale);

}  // namespace tb
