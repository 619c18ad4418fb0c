// Thumbnails of photo waypoints: the longer side 120 pixels, from the
// waypoint's source photo.
#pragma once

#include <optional>
#include <string>

#include "model/bitmap.h"

namespace tb {

class TWaypoint;
class UserInterface;

inline constexpr int kThumbnailSize = 120;

// Decoder reduction for thumbnails: one step more than JpegScale, at most 3.
int ThumbnailReduction(int jpegScale);

// The thumbnail picture of a JPEG photo, the longer side kThumbnailSize: the
// camera's own embedded thumbnail where it shows the whole photo and is big
// enough, else the photo decoded at the reduction. Reduction 1 (the slowest,
// best setting) always decodes the photo. Decoding problems give none; a
// failed resample shows an error box. Throws std::bad_alloc.
std::optional<Bitmap24> LoadThumbnail(const std::string& path, int reduction, UserInterface& ui);

// Builds the thumbnail from ImageSrc when that is an existing JPEG; otherwise
// nothing changes. Out of memory: an error box, the old thumbnail stays.
void MakeThumbnail(TWaypoint& waypoint, int reduction, UserInterface& ui);
// Replaces the thumbnail with a copy of the bitmap, or removes it.
void SetThumbnail(TWaypoint& waypoint, const std::optional<Bitmap24>& bitmap);

}  // namespace tb
