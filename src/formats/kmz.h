// KMZ packages: the KML document and the photos its balloons show, in one ZIP
// archive.
#pragma once

#include <string>
#include <vector>
#include "platform/i18n.h"

namespace tb {

class TTrack;
class TWaypointList;
class TourDocument;
class UserInterface;
struct AppSettings;

inline constexpr const char* kKmzFailedMessage = TrNoop("KMZファイルを作成できませんでした。");

// Packs the temporary document TrailBook.kml and every plain file of the
// companion folder TrailBook_files (both in tempFolder) into the archive.
// True when the archive was written completely.
bool PackKmz(const std::string& archive, const std::string& tempFolder);

// Writes the KML document and its photos in the temporary folder, packs them
// into archive and removes the temporary files. A failed archive is reported
// with kKmzFailedMessage; returns whether the archive was written.
bool WriteKmzFile(TourDocument& document, const std::string& archive, TWaypointList& waypoints,
                  const std::vector<TWaypointList*>& routes, const std::vector<TTrack*>& tracks,
                  UserInterface& ui, bool statusPanel, bool progress);

// The command: save dialog in ExportKMLDir, the KML document and its photos
// in the temporary folder, the archive, then the temporary files removed. A
// failed archive is reported with kKmzFailedMessage and leaves an earlier
// file at the chosen path as it was.
void ExportKmz(TourDocument& document, AppSettings& settings, UserInterface& ui, TWaypointList& waypoints,
               const std::vector<TWaypointList*>& routes, const std::vector<TTrack*>& tracks,
               bool statusPanel, bool progress);

}  // namespace tb
