#include "photos/thumbnail.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "model/waypoint.h"
#include "photos/image.h"
#include "platform/ui.h"

namespace tb {

int ThumbnailReduction(int jpegScale) {
    return std::min(jpegScale + 1, 3);
}

void MakeThumbnail(TWaypoint& waypoint, int reduction, UserInterface& ui) {
    std::error_code ec;
    if (waypoint.ImageSrc.empty() || !std::filesystem::exists(waypoint.ImageSrc, ec) ||
        !IsJpegFile(waypoint.ImageSrc))
        return;
    try {
        const std::optional<Bitmap24> bitmap =
            LoadScaledJpeg(waypoint.ImageSrc, kThumbnailSize, reduction, ui);
        SetThumbnail(waypoint, bitmap);
    } catch (const std::bad_alloc&) {
        ui.ShowErrorBox("メモリが足りないためサムネールを作成できませんでした。");
    }
}

void SetThumbnail(TWaypoint& waypoint, const std::optional<Bitmap24>& bitmap) {
    if (bitmap)
        waypoint.Thumbnail = *bitmap;
    else
        waypoint.Thumbnail.reset();
}

}  // namespace tb
