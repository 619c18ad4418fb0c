#include "photos/thumbnail.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "model/waypoint.h"
#include "photos/exif.h"
#include "photos/image.h"
#include "platform/ui.h"

namespace tb {

namespace {

// The Exif thumbnail, resampled to the size the decoded photo would give. It
// is taken only when its proportions give exactly that size and it does not
// have to grow: a letterboxed, cropped, rotated or tiny one is passed over.
std::optional<Bitmap24> EmbeddedThumbnail(const std::string& path, int reduction) {
    int width = 0, height = 0;
    if (!JpegFrameSize(path, width, height)) return std::nullopt;
    std::vector<std::uint8_t> data;
    try {
        data = TExif(path, true).Thumbnail();
    } catch (const ExifError&) {
        return std::nullopt;
    }
    if (data.empty()) return std::nullopt;
    const std::optional<Bitmap24> small = DecodeJpeg(data.data(), data.size(), 0, true);
    if (!small) return std::nullopt;
    int targetWidth, targetHeight, ownWidth, ownHeight;
    ScaledSize(ReducedSide(width, reduction), ReducedSide(height, reduction), kThumbnailSize, targetWidth,
               targetHeight);
    ScaledSize(small->Width, small->Height, kThumbnailSize, ownWidth, ownHeight);
    if (ownWidth != targetWidth || ownHeight != targetHeight || small->Width < targetWidth ||
        small->Height < targetHeight)
        return std::nullopt;
    return ResizeBitmap(*small, targetWidth, targetHeight);
}

}  // namespace

std::optional<Bitmap24> LoadThumbnail(const std::string& path, int reduction, UserInterface& ui) {
    // Decoding megapixels takes tens of milliseconds even at eighth size; the
    // camera's thumbnail is ready in well under one.
    if (reduction >= 2)
        if (std::optional<Bitmap24> embedded = EmbeddedThumbnail(path, reduction)) return embedded;
    return LoadScaledJpeg(path, kThumbnailSize, reduction, ui);
}

int ThumbnailReduction(int jpegScale) {
    return std::min(jpegScale + 1, 3);
}

void MakeThumbnail(TWaypoint& waypoint, int reduction, UserInterface& ui) {
    std::error_code ec;
    if (waypoint.ImageSrc.empty() || !std::filesystem::exists(waypoint.ImageSrc, ec) ||
        !IsJpegFile(waypoint.ImageSrc))
        return;
    try {
        const std::optional<Bitmap24> bitmap = LoadThumbnail(waypoint.ImageSrc, reduction, ui);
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
