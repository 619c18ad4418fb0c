// GPX: the reader (also for the program's own ".tour" files, which carry the
// tour's styles in "gtr:" extension elements) and the writer with its five
// output modes.
#pragma once

#include <string>

#include "model/tour_commands.h"
#include "model/tour_document.h"
#include "platform/i18n.h"

namespace tb {

class UserInterface;
struct AppSettings;

// Bits of the keep mask (lists that stay) and of the kind mask (kinds read).
inline constexpr int kKeepWaypoints = 1;
inline constexpr int kKeepRoutes = 2;
inline constexpr int kKeepTracks = 4;
inline constexpr int kKeepAll = 7;

struct GpxReadOptions {
    int keepMask = kKeepAll;
    int kindMask = kKeepAll;
    // Drives the progress bar and lets events run while reading; none when null.
    UserInterface* progress = nullptr;
    // Make thumbnails of photo waypoints (settings "CreateThumbnail").
    bool createThumbnail = false;
};

inline constexpr const char* kMessageNotGpx = TrNoop("GPX形式ではありません。");

// Reads a GPX file into the document. Raises FileIoError (missing file, root
// not "gpx"), XmlParseError (not well-formed; the document is then as before)
// and other errors (a point without lat or lon, a bad number in metadata or in
// the extensions of the root, a route or a track), after which what was read
// before the error stays. A bad number inside one wpt, rtept or trkpt drops
// only that item.
void ReadGpxFile(TourDocument& document, const std::string& fileName, const GpxReadOptions& options);

// The ".tour" command: asks for the file, replaces the tour by it. True when
// a file was read; errors are shown in an error box.
bool OpenTourFile(TourDocument& document, AppSettings& settings, UserInterface& ui, bool progress,
                  bool statusPanel);

enum class GpxWriteMode {
    gmExport = 1,
    gmActiveLog = 2,
    gmDeviceFile = 3,
    gmPlainText = 4,
    gmDeviceKind = 5,
};

// Writes the given items (each list may be null). reduce: tracks whose
// DoReduce is on are written thinned. Shows its own error boxes; true when
// every waypoint was written and the file was saved. Failures while writing
// a route or a track are raised.
bool WriteGpxFile(const TourDocument& document, const std::string& fileName, const TWaypointList* waypoints,
                  UserInterface& ui, bool progress, bool reduce, GpxWriteMode mode,
                  const TrackSelection* tracks, const RouteSelection* routes);

// The export command: asks for the file name and writes it in gmExport.
void ExportGpx(const TourDocument& document, AppSettings& settings, UserInterface& ui,
               const TWaypointList* waypoints, const RouteSelection* routes, bool statusPanel, bool progress,
               bool reduce, const TrackSelection* tracks);

}  // namespace tb
