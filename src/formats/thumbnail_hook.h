// Thumbnails of photo waypoints made while reading tour files.
#pragma once

#include <vector>

namespace tb {

class TWaypoint;
class UserInterface;

// Makes the waypoint's thumbnail from its ImageSrc photo (scale: the JPEG
// reduction step). A photo that cannot be read leaves the waypoint without
// one; memory problems are reported through ui when there is one.
void MakeWaypointThumbnail(TWaypoint& waypoint, int scale, UserInterface* ui = nullptr);
// The same for many waypoints, their photos read side by side.
void MakeWaypointThumbnails(const std::vector<TWaypoint*>& waypoints, int scale, UserInterface* ui = nullptr);

}  // namespace tb
