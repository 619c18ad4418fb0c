// KML 2.2 documents for globe viewers: waypoints as point placemarks with an
// HTML balloon, routes and tracks as styled line strings.
#pragma once

#include <string>
#include <vector>

namespace tb {

class TTrack;
class TWaypointList;
class TourDocument;
class UserInterface;
struct AppSettings;

// The balloon text of one waypoint placemark; imageBase is the folder address
// the photo links start with.
class TWaypoint;
struct TExportStyle;
std::string KmlBalloon(const TWaypoint& waypoint, const TExportStyle& style, const std::string& imageBase);

// Alpha of a line colour: opacity x 255, rounded half to even.
int KmlAlpha(double opacity);

// Builds and saves the document (atomically). Uses the tour's page style and
// KML options; with ShowImage and CreateImage the page-image pass first
// writes the photos beside fileName. Failures are shown to the user; returns
// whether the file was saved.
bool WriteKmlFile(TourDocument& document, const std::string& fileName, TWaypointList& waypoints,
                  const std::vector<TWaypointList*>& routes, const std::vector<TTrack*>& tracks,
                  UserInterface& ui, bool statusPanel, bool progress);

// The command: save dialog in ExportKMLDir, then WriteKmlFile.
void ExportKml(TourDocument& document, AppSettings& settings, UserInterface& ui, TWaypointList& waypoints,
               const std::vector<TWaypointList*>& routes, const std::vector<TTrack*>& tracks,
               bool statusPanel, bool progress);

}  // namespace tb
