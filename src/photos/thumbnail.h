// Thumbnails of photo waypoints: the longer side 120 pixels, from the
// waypoint's source photo.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/bitmap.h"
#include "platform/i18n.h"

namespace tb {

class TWaypoint;
class UserInterface;

inline constexpr int kThumbnailSize = 120;

// Decoder reduction for thumbnails: one step more than JpegScale, at most 3.
int ThumbnailReduction(int jpegScale);

// The thumbnail picture of a JPEG photo, the longer side kThumbnailSize: the
// camera's own embedded thumbnail where it shows the whole photo and is big
// enough, else the photo decoded at the reduction. Reduction 1 (the slowest,
// best setting) always decodes the photo. Turned upright as the Exif
// Orientation says. Decoding problems give none; a
// failed resample shows an error box. Throws std::bad_alloc.
std::optional<Bitmap24> LoadThumbnail(const std::string& path, int reduction, UserInterface& ui);

// The two wordings of the lack-of-memory box: the tour readers say
// サムネール, the photo commands サムネイル.
inline constexpr const char* kThumbnailMemoryReaders =
    TrNoop("メモリが足りないためサムネールを作成できませんでした。");
inline constexpr const char* kThumbnailMemoryPhotos =
    TrNoop("メモリが足りないためサムネイルを作成できませんでした。");

// Builds the thumbnail from ImageSrc when that is an existing JPEG; otherwise
// nothing changes. Out of memory: an error box, the old thumbnail stays.
void MakeThumbnail(TWaypoint& waypoint, int reduction, UserInterface& ui,
                   const char* memoryMessage = kThumbnailMemoryReaders);

// A thumbnail made away from the UI thread, with the messages it owes the user.
struct PreparedThumbnail {
    bool replace = false;  // false: the waypoint keeps what it has
    std::optional<Bitmap24> bitmap;
    bool outOfMemory = false;
    std::vector<std::string> errors;  // error boxes, in order
};
using ThumbnailLoader = std::function<std::optional<Bitmap24>(const std::string&, int, UserInterface&)>;
// Safe on any thread: touches no UI and no waypoint.
PreparedThumbnail PrepareThumbnail(const std::string& imageSrc, int reduction,
                                   const ThumbnailLoader& loader = LoadThumbnail);
// Shows the messages and sets the thumbnail, as MakeThumbnail would have.
void ApplyThumbnail(TWaypoint& waypoint, PreparedThumbnail& prepared, UserInterface& ui,
                    const char* memoryMessage);
// MakeThumbnail for many waypoints: the photos are read on all cores, the
// thumbnails set and the messages shown on this thread in list order.
void MakeThumbnails(const std::vector<TWaypoint*>& waypoints, int reduction, UserInterface& ui,
                    const char* memoryMessage = kThumbnailMemoryReaders,
                    const ThumbnailLoader& loader = LoadThumbnail);
// Replaces the thumbnail with a copy of the bitmap, or removes it.
void SetThumbnail(TWaypoint& waypoint, const std::optional<Bitmap24>& bitmap);

}  // namespace tb
