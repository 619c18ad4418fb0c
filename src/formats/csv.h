// The program's own CSV files (CP932, CR LF): waypoints, routes with their
// points, or tracks with their points; times in UTC with the zone recorded.
#pragma once

#include <string>
#include <vector>

namespace tb {

class TTrack;
class TWaypointList;
class TourDocument;
class UserInterface;
struct AppSettings;

// Fields of one line: commas separate, and so does a blank outside quotes; a
// quoted field may hold commas, a doubled quote stands for one; empty fields
// between commas count.
std::vector<std::string> SplitCsvFields(const std::string& line);

// Writers do nothing for an empty list, report their own failure in an error
// box and return whether the file was written (atomically).
bool WriteCsvWaypoints(const TWaypointList& list, const std::string& fileName, double timeZone,
                       UserInterface& ui);
bool WriteCsvRoutes(const std::vector<TWaypointList*>& list, const std::string& fileName, double timeZone,
                    UserInterface& ui);
bool WriteCsvTracks(const std::vector<TTrack*>& list, const std::string& fileName, bool reduce,
                    double timeZone, UserInterface& ui);

// Reads one file into the tour. keepMask bits: 1 waypoints, 2 routes, 4 tracks;
// a list whose bit is clear is emptied first. Raises FileIoError or
// ConversionError with the message to show; what was read before stays.
void ImportCsvFile(TourDocument& document, const std::string& fileName, int keepMask);

void ExportCsvWaypoints(const TourDocument& document, AppSettings& settings, UserInterface& ui,
                        const TWaypointList& waypoints, bool statusPanel);
void ExportCsvRoutes(const TourDocument& document, AppSettings& settings, UserInterface& ui,
                     const std::vector<TWaypointList*>& routes, bool statusPanel);
void ExportCsvTracks(const TourDocument& document, AppSettings& settings, UserInterface& ui,
                     const std::vector<TTrack*>& tracks, bool reduce, bool statusPanel);

}  // namespace tb
