// KML and KMZ import: point placemarks become waypoints, line strings routes
// (a planned line), gx:Track and gx:MultiTrack tracks with their times.
// Folders are walked; styles and everything else are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/tour_document.h"
#include "platform/i18n.h"

namespace tb {

class UserInterface;

inline constexpr const char* kMessageNotKml = TrNoop("KML形式ではありません。");
inline constexpr const char* kMessageKmlEmpty = TrNoop("KMLファイルに読み込めるデータがありません。");
inline constexpr const char* kMessageKmzNoKml = TrNoop("KMZファイルにKML文書がありません。");
inline constexpr const char* kMessageKmzBroken = TrNoop("KMZファイルが壊れています。");
inline constexpr const char* kMessageKmzTooLarge = TrNoop("KMZファイルのKML文書が大きすぎます（1GBまで）。");
inline constexpr const char* kMessageKmzTooManyEntries = TrNoop("KMZファイルの項目が多すぎます（10000個まで）。");

struct KmlReadOptions {
    int keepMask = 7;  // lists that stay (1 waypoints, 2 routes, 4 tracks)
    // Drives the progress bar and lets events run while reading; none when null.
    UserInterface* progress = nullptr;
    // Bounds of a KMZ archive: the KML document's inflated size and the
    // number of entries looked through.
    std::uint64_t maxKmlBytes = std::uint64_t{1} << 30;
    int maxEntries = 10000;
};

// Reads a KML document into the tour. Raises FileIoError (missing file,
// root not "kml", nothing to read), XmlParseError (not well-formed; the tour
// is then as before) and other errors, after which what was read stays.
void ReadKmlFile(TourDocument& document, const std::string& fileName, const KmlReadOptions& options);
void ReadKmlText(TourDocument& document, std::string_view text, const KmlReadOptions& options);

// A KMZ archive: its "doc.kml", or else the first ".kml" entry, inflated as
// it is parsed (never held whole). Raises FileIoError with the messages above
// for a broken archive, one without KML, a document inflating past the
// bound and an archive of too many entries.
void ReadKmzFile(TourDocument& document, const std::string& fileName, const KmlReadOptions& options);

// True when the start of a file shows a ZIP archive.
bool LooksLikeZip(std::string_view head);

}  // namespace tb
