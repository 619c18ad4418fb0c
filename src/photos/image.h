// Image operations on photos: the JPEG test, decoding with the decoder's own
// reduction, resampling, rotation, and JPEG and PNG encoding. Bitmaps hold
// blue, green, red bytes (model/bitmap.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "photos/bitmap.h"

namespace tb {

class UserInterface;

// True for a ".jpg", ".jpeg" or ".jpe" file (any letter case) that starts
// with FF D8.
bool IsJpegFile(const std::string& path);

// Frames larger than this are not decoded: a few kilobytes of file can claim
// 30000 x 30000 pixels, and the decoder would ask for gigabytes.
inline constexpr long long kMaxDecodePixels = 100'000'000;

// Decodes a JPEG reduced by 2^reduction (0 full size to 3 eighth size; values
// outside are clamped). None when the data cannot be decoded or its frame is over
// kMaxDecodePixels, and with strict
// also when it is damaged anywhere. Throws std::bad_alloc when memory runs out.
std::optional<Bitmap24> DecodeJpeg(const std::uint8_t* data, std::size_t size, int reduction,
                                   bool strict = false);
std::optional<Bitmap24> DecodeJpegFile(const std::string& path, int reduction);

// Width and height of a JPEG file's frame, read from its header without
// decoding; false when the file has no readable frame header.
bool JpegFrameSize(const std::string& path, int& width, int& height);
// The same for JPEG data in memory.
bool JpegDataSize(const std::uint8_t* data, std::size_t size, int& width, int& height);
// A side of width or height as the decoder gives it at 2^reduction.
int ReducedSide(int side, int reduction);

// The size a bitmap of width x height gets when its longer side becomes
// longSide (the other side rounded, ties to even, at least 1).
void ScaledSize(int width, int height, int longSide, int& targetWidth, int& targetHeight);

// Area-averaging resample (linear interpolation along sides that grow). None
// for an empty source or target.
std::optional<Bitmap24> ResizeBitmap(const Bitmap24& source, int width, int height);

// Decodes at jpegScale's reduction and resamples so the longer side becomes
// longSide. A failed resample shows an error box; decoding problems give
// none. Throws std::bad_alloc when memory runs out.
std::optional<Bitmap24> LoadScaledJpeg(const std::string& path, int longSide, int jpegScale,
                                       UserInterface& ui);

// rotation 1: 90 degrees to the left, 2: 90 degrees to the right, 3: 180
// degrees, 0: unchanged. On failure an error box, and the bitmap stays as it was.
bool RotateBitmap(Bitmap24& bitmap, int rotation, UserInterface& ui);
Bitmap24 RotatedBitmap(const Bitmap24& bitmap, int rotation);

// The bitmap as it is meant to be seen, for an Exif Orientation (1 to 8:
// mirrored and turned as the tag describes; other values leave it as it is).
Bitmap24 OrientedBitmap(const Bitmap24& bitmap, int orientation);

// Width and height of a JPEG, PNG or GIF file from its header; false for
// anything else.
bool PictureFileSize(const std::string& path, int& width, int& height);

// Encoders; empty on failure. quality 1 to 100 (clamped).
std::vector<std::uint8_t> EncodeJpeg(const Bitmap24& bitmap, int quality);
std::vector<std::uint8_t> EncodePng(const Bitmap24& bitmap);
// Atomic writes of the encoded image.
bool SaveJpeg(const Bitmap24& bitmap, const std::string& path, int quality);
bool SavePng(const Bitmap24& bitmap, const std::string& path);

}  // namespace tb
