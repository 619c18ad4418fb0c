// FIT files as sport watches and bike computers write them: activities and
// courses become tracks, course points and saved locations waypoints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include "platform/i18n.h"

namespace tb {

class TourDocument;
class UserInterface;

inline constexpr const char* kMessageNotFit = TrNoop("FIT形式ではありません。");
inline constexpr const char* kMessageFitTruncated = TrNoop("FITファイルが途中で切れています。");
inline constexpr const char* kMessageFitBadCrc = TrNoop("FITファイルのCRCが一致しません。ファイルが壊れています。");
inline constexpr const char* kMessageFitDamaged = TrNoop("FITファイルが壊れています。");

// A damaged file: raised after what was read before the damage has been
// added to the tour.
class FitFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct FitReadOptions {
    int keepMask = 7;  // lists that stay (bits as for GPX)
    int kindMask = 7;  // 1: course points and locations, 4: records
    // Drives the progress bar and lets events run while reading; none when null.
    UserInterface* progress = nullptr;
};

// Reads a FIT file (or several chained in one) into the document. Each
// session becomes a track (the whole file when it has none), named after the
// course or after the file and its start time; records without a position
// are skipped. Raises FileIoError (missing file, not FIT) with the document
// unchanged, and FitFormatError for a damaged file, keeping what was read.
void ReadFitFile(TourDocument& document, const std::string& fileName, const FitReadOptions& options);

// The CRC-16 of the FIT protocol, continued from crc over n bytes.
std::uint16_t FitCrc16(std::uint16_t crc, const void* data, std::size_t n);

}  // namespace tb
