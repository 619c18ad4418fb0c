// PCX5 waypoint (.wpt), route (.rte) and track (.trk) text files: CP932 text
// with CR LF line ends, fixed columns, any datum on reading, WGS 84 in decimal
// degrees on writing.
#pragma once

#include <string>
#include <vector>

namespace tb {

class TTrack;
class TWaypointList;
class TRouteList;
class TTrackList;
class TourDocument;
class UserInterface;
struct AppSettings;
struct TRouteProperty;
struct TTrackProperty;

// Readers raise FileIoError with the message to show. keep false empties the
// list first (only once the file is known to be PCX5).
void ReadPcx5Waypoints(TWaypointList& list, const std::string& fileName, bool keep, double timeZone);
void ReadPcx5Routes(TRouteList& list, const std::string& fileName, const TRouteProperty& defaults, bool keep,
                    double timeZone);
void ReadPcx5Tracks(TTrackList& list, const std::string& fileName, const TTrackProperty& defaults, bool keep,
                    double timeZone);

// Writers do nothing for an empty list, report their own failure in an error
// box and return whether the file was written. The file is replaced atomically.
bool WritePcx5Waypoints(const TWaypointList& list, const std::string& fileName, double timeZone,
                        UserInterface& ui);
// Routes and tracks are selections: the tour's own items, not owned here.
bool WritePcx5Routes(const std::vector<TWaypointList*>& list, const std::string& fileName, double timeZone,
                     UserInterface& ui);
bool WritePcx5Tracks(const std::vector<TTrack*>& list, const std::string& fileName, bool reduce,
                     double timeZone, UserInterface& ui);

// Imports into the tour in its time zone; tracks get their statistics.
void ImportPcx5Waypoints(TourDocument& document, const std::string& fileName, bool keep);
void ImportPcx5Routes(TourDocument& document, const std::string& fileName, bool keep);
void ImportPcx5Tracks(TourDocument& document, const std::string& fileName, bool keep);

// Export commands on the ticked items: save dialog starting in ExportDir,
// which then becomes the chosen file's folder; statusPanel: use status panel 1.
void ExportPcx5Waypoints(const TourDocument& document, AppSettings& settings, UserInterface& ui,
                         const TWaypointList& waypoints, bool statusPanel);
void ExportPcx5Routes(const TourDocument& document, AppSettings& settings, UserInterface& ui,
                      const std::vector<TWaypointList*>& routes, bool statusPanel);
void ExportPcx5Tracks(const TourDocument& document, AppSettings& settings, UserInterface& ui,
                      const std::vector<TTrack*>& tracks, bool reduce, bool statusPanel);

}  // namespace tb
