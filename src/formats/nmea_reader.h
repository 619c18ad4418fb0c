// NMEA 0183 logs: $GPRMC sentences give the points, the $GPGGA before each
// gives its altitude. One file becomes one new track.
#pragma once

#include <string>

#include "model/records.h"
#include "model/track.h"

namespace tb {

class TourDocument;

// Appends one track named after the file (the list is emptied first unless
// keep). timeZone converts the sentences' UTC times to local times.
// Raises FileIoError when the file cannot be opened and ConversionError for a
// $GPGGA altitude that is not a number (the new track is then removed).
void ReadNmeaLog(TTrackList& tracks, const std::string& fileName, const TTrackProperty& defaults, bool keep,
                 double timeZone);

// The tour's import: the log becomes a track of the document, with statistics.
void ImportNmeaFile(TourDocument& document, const std::string& fileName, bool keep);

}  // namespace tb
