// Thumbnails of photo waypoints: the longer side 120 pixels, from the
// waypoint's source photo.
#pragma once

#include <optional>

#include "model/bitmap.h"

namespace tb {

class TWaypoint;
class UserInterface;

inline constexpr int kThumbnailSize = 120;

// Decoder reduction for thumbnails: one step more than JpegScale, at most 3.
int ThumbnailReduction(int jpegScale);

// Builds the thumbnail from ImageSrc when that is an existing JPEG; otherwise
// nothing changes. Out of memory: an error box, the old thumbnail stays.
void MakeThumbnail(TWaypoint& waypoint, int reduction, UserInterface& ui);
// Replaces the thumbnail with a copy of the bitmap, or removes it.
void SetThumbnail(TWaypoint& waypoint, const std::optional<Bitmap24>& bitmap);

}  // namespace tb
