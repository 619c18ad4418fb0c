// NMEA 0183 logs of any talker ($GP, $GN, $GL, $GA, $GB, $BD, ...): every
// fix sentence (RMC, GGA, GLL, GNS) makes a point, and the sentences of one
// UTC instant make one point together (RMC gives speed and date, GGA or GNS
// the altitude). RMC and ZDA date the log, also the fixes before them; the
// day rolls over when the time goes back past midnight. WPL sentences become
// waypoints. One file becomes one new track.
#pragma once

#include <string>
#include <string_view>

#include "model/records.h"
#include "model/track.h"
#include "platform/i18n.h"

namespace tb {

class TourDocument;
class TWaypointList;

inline constexpr const char* kMessageNmeaEmpty = TrNoop("NMEAログに読み込めるデータがありません。");
inline constexpr const char* kMessageNmeaNoDate =
    TrNoop("NMEAログに日付がありません（RMCまたはZDAのセンテンスが必要です）。");

// Appends one track named after the file (the list is emptied first unless
// keep) and, when waypoints is given, the log's WPL waypoints (those within
// 1 m of a waypoint already there are skipped). timeZone converts the
// sentences' UTC times to local times. A sentence whose checksum is wrong is
// skipped. Returns the new track, or null when the log held waypoints only.
// Raises, with the lists unchanged: FileIoError when the file cannot be
// opened, when it yields nothing (kMessageNmeaEmpty) and when its fixes have
// no date anywhere (kMessageNmeaNoDate); ConversionError for a GGA altitude
// that is not a number.
TTrack* ReadNmeaLog(TTrackList& tracks, TWaypointList* waypoints, const std::string& fileName,
                    const TTrackProperty& defaults, bool keep, double timeZone);
inline TTrack* ReadNmeaLog(TTrackList& tracks, const std::string& fileName, const TTrackProperty& defaults,
                           bool keep, double timeZone) {
    return ReadNmeaLog(tracks, nullptr, fileName, defaults, keep, timeZone);
}

// The tour's import: the log becomes a track of the document, with statistics.
void ImportNmeaFile(TourDocument& document, const std::string& fileName, bool keep);

// True when text (the start of a file) looks like an NMEA log: a line that is
// an RMC, GGA, GLL, GNS, ZDA or WPL sentence.
bool LooksLikeNmea(std::string_view text);

}  // namespace tb
