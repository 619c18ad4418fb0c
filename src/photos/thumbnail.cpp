#include "photos/thumbnail.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <new>

#include "model/waypoint.h"
#include "photos/exif.h"
#include "photos/image.h"
#include "platform/ordered_work.h"
#include "platform/text_encoding.h"
#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {

namespace {

// The Exif thumbnail, resampled to the size the decoded photo would give. It
// is taken only when its proportions give exactly that size and it does not
// have to grow: a letterboxed, cropped, rotated or tiny one is passed over.
std::optional<Bitmap24> EmbeddedThumbnail(const std::string& path, int width, int height, int reduction) {
    std::vector<std::uint8_t> data;
    try {
        data = TExif(path, true).Thumbnail();
    } catch (const ExifError&) {
        return std::nullopt;
    }
    if (data.empty()) return std::nullopt;
    // Its header is checked before decoding: one that claims 30000 x 65500
    // pixels would take gigabytes to find out.
    int claimedWidth = 0, claimedHeight = 0;
    if (!JpegDataSize(data.data(), data.size(), claimedWidth, claimedHeight) || claimedWidth >= width ||
        claimedHeight >= height)
        return std::nullopt;
    const std::optional<Bitmap24> small = DecodeJpeg(data.data(), data.size(), 0, true);
    // A thumbnail as big as the photo itself tells of an edited photo; and
    // decoding such a small photo costs little anyway.
    if (!small || small->Width >= width || small->Height >= height) return std::nullopt;
    int targetWidth, targetHeight, ownWidth, ownHeight;
    ScaledSize(ReducedSide(width, reduction), ReducedSide(height, reduction), kThumbnailSize, targetWidth,
               targetHeight);
    ScaledSize(small->Width, small->Height, kThumbnailSize, ownWidth, ownHeight);
    if (ownWidth != targetWidth || ownHeight != targetHeight || small->Width < targetWidth ||
        small->Height < targetHeight)
        return std::nullopt;
    return ResizeBitmap(*small, targetWidth, targetHeight);
}

// Decoded bitmaps above this are made smaller by the decoder first.
constexpr long long kLargeDecodedPixels = 4'000'000;
// Frames above this are decoded one at a time.
constexpr long long kLargeFramePixels = 24'000'000;

std::mutex& LargeDecodeMutex() {
    static std::mutex mutex;
    return mutex;
}

// The thumbnail as the file stores it, before the Exif orientation.
std::optional<Bitmap24> LoadStoredThumbnail(const std::string& path, int reduction, UserInterface& ui) {
    int width = 0, height = 0;
    if (!JpegFrameSize(path, width, height)) return LoadScaledJpeg(path, kThumbnailSize, reduction, ui);
    const long long pixels = static_cast<long long>(width) * height;
    if (pixels > kMaxDecodePixels) {
        ui.ShowErrorBox(Format(Tr("写真「{1}」は大きすぎるため、縮小画像を作成しませんでした。"),
                               {SanitizeUtf8(std::filesystem::path(path).filename().string())}));
        return std::nullopt;
    }
    // Decoding megapixels takes tens of milliseconds even at eighth size; the
    // camera's thumbnail is ready in well under one.
    if (reduction >= 2)
        if (std::optional<Bitmap24> embedded = EmbeddedThumbnail(path, width, height, reduction))
            return embedded;
    // A 120-pixel picture needs no bitmap of many megapixels on the way.
    while (reduction < 3 &&
           static_cast<long long>(ReducedSide(width, reduction)) * ReducedSide(height, reduction) >
               kLargeDecodedPixels)
        ++reduction;
    // Decoding a large frame takes memory in proportion to the whole frame,
    // whatever the reduction: of those, one at a time on all threads.
    std::unique_lock<std::mutex> oneLarge(LargeDecodeMutex(), std::defer_lock);
    if (pixels > kLargeFramePixels) oneLarge.lock();
    return LoadScaledJpeg(path, kThumbnailSize, reduction, ui);
}

}  // namespace

std::optional<Bitmap24> LoadThumbnail(const std::string& path, int reduction, UserInterface& ui) {
    std::optional<Bitmap24> bitmap = LoadStoredThumbnail(path, reduction, ui);
    // A phone's portrait photo is stored sideways with an Orientation tag.
    if (bitmap)
        if (const int orientation = ReadOrientation(path); orientation != 1)
            *bitmap = OrientedBitmap(*bitmap, orientation);
    return bitmap;
}

int ThumbnailReduction(int jpegScale) {
    return std::min(jpegScale + 1, 3);
}

namespace {

// Keeps the error boxes of work done away from the UI thread.
class DeferredMessages : public SilentUserInterface {
  public:
    void ShowMessage(MessageKind kind, const std::string& text) override {
        if (kind == MessageKind::Error) errors.push_back(text);
    }
    std::vector<std::string> errors;
};

}  // namespace

PreparedThumbnail PrepareThumbnail(const std::string& imageSrc, int reduction,
                                   const ThumbnailLoader& loader) {
    PreparedThumbnail prepared;
    std::error_code ec;
    if (imageSrc.empty() || !std::filesystem::exists(imageSrc, ec) || !IsJpegFile(imageSrc)) return prepared;
    DeferredMessages messages;
    try {
        prepared.bitmap = loader(imageSrc, reduction, messages);
        prepared.replace = true;
    } catch (const std::bad_alloc&) {
        prepared.bitmap.reset();
        prepared.outOfMemory = true;
    }
    prepared.errors = std::move(messages.errors);
    return prepared;
}

void ApplyThumbnail(TWaypoint& waypoint, PreparedThumbnail& prepared, UserInterface& ui,
                    const char* memoryMessage) {
    for (const std::string& text : prepared.errors)
        ui.ShowErrorBox(text);
    if (prepared.outOfMemory) ui.ShowErrorBox(Tr(memoryMessage));
    if (!prepared.replace) return;
    if (prepared.bitmap)
        waypoint.Thumbnail = std::move(*prepared.bitmap);
    else
        waypoint.Thumbnail.reset();
}

void MakeThumbnail(TWaypoint& waypoint, int reduction, UserInterface& ui, const char* memoryMessage) {
    PreparedThumbnail prepared = PrepareThumbnail(waypoint.ImageSrc, reduction);
    ApplyThumbnail(waypoint, prepared, ui, memoryMessage);
}

void MakeThumbnails(const std::vector<TWaypoint*>& waypoints, int reduction, UserInterface& ui,
                    const char* memoryMessage, const ThumbnailLoader& loader) {
    // The workers see copies: only this thread touches the waypoints.
    std::vector<std::string> sources;
    sources.reserve(waypoints.size());
    for (const TWaypoint* waypoint : waypoints)
        sources.push_back(waypoint->ImageSrc);
    RunOrdered<PreparedThumbnail>(
        waypoints.size(), [&](std::size_t i) { return PrepareThumbnail(sources[i], reduction, loader); },
        [&](std::size_t i, PreparedThumbnail& prepared) {
            ApplyThumbnail(*waypoints[i], prepared, ui, memoryMessage);
            ui.ProcessEvents();
        });
}

void SetThumbnail(TWaypoint& waypoint, const std::optional<Bitmap24>& bitmap) {
    if (bitmap)
        waypoint.Thumbnail = *bitmap;
    else
        waypoint.Thumbnail.reset();
}

}  // namespace tb
