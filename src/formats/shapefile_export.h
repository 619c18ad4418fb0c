// Shapefile export through the converter program gpx2shp in the program
// folder: the items go into a GPX work file, the converter writes
// PREFIX_wpt, PREFIX_rte and PREFIX_trk beside the chosen name.
#pragma once

#include <string>
#include <vector>

namespace tb {

class TTrack;
class TWaypointList;
class TourDocument;
class UserInterface;
struct AppSettings;

// The converter's path in the program folder (or beside the executable).
std::string ShapefileConverterPath();
// The output prefix: the chosen name without its extension.
std::string ShapefilePrefix(const std::string& chosenName);

// Writes the work file, runs the converter for the prefix of chosenName and
// removes the work file. Failures are shown in error boxes; returns success.
bool WriteShapefiles(const TourDocument& document, const std::string& chosenName, UserInterface& ui,
                     const TWaypointList& waypoints, const std::vector<TWaypointList*>& routes,
                     const std::vector<TTrack*>& tracks, bool progress, bool statusPanel, bool reduce);

// The command: converter check, save dialog in ExportDir, WriteShapefiles.
void ExportShapefile(const TourDocument& document, AppSettings& settings, UserInterface& ui,
                     const TWaypointList& waypoints, const std::vector<TWaypointList*>& routes,
                     const std::vector<TTrack*>& tracks, bool progress, bool statusPanel, bool reduce);

}  // namespace tb
