// GeoJSON (RFC 7946) as web maps and GIS tools exchange it.
//
// Points are waypoints; LineString and MultiLineString features are tracks,
// or routes when their property "_gpxType" is "rte" (the property the common
// GPX-to-GeoJSON converters write; "trk" or none means a track). Properties
// read and written: "name", "desc" ("description" is read too), "time"
// (ISO 8601) and "ele" for points without a third coordinate. A track's
// point times are the ISO 8601 texts of its "coordTimes" array (an array per
// line for a MultiLineString), its heart rates "heartRates" when it has any.
#pragma once

#include <string>

#include "formats/import_dispatch.h"
#include "model/tour_commands.h"
#include "platform/i18n.h"

namespace tb {

class TourDocument;
class TWaypointList;
class UserInterface;
struct AppSettings;

inline constexpr const char* kMessageNotGeoJson = TrNoop("GeoJSON形式ではありません。");

struct GeoJsonReadOptions {
    int keepMask = 7;  // lists that stay (bits as for GPX)
    int kindMask = 7;  // kinds read
    UserInterface* progress = nullptr;
};

// Reads the file into the document. Raises FileIoError (missing file, not
// JSON, no GeoJSON object at its root) with the document unchanged. An item
// whose coordinates or time do not convert is dropped; unknown geometries
// (polygons) are skipped.
void ReadGeoJsonFile(TourDocument& document, const std::string& fileName, const GeoJsonReadOptions& options);

// The FeatureCollection of the items: coordinates at 7 decimals, times in UTC.
// reduce: tracks whose DoReduce is on are written thinned; points hidden by a
// track's privacy radius are left out.
std::string GeoJsonText(const TourDocument& document, const TWaypointList& waypoints,
                        const RouteSelection& routes, const TrackSelection& tracks, bool reduce);

// Saves the text atomically; shows the error box and returns false when it
// cannot be written.
bool WriteGeoJsonFile(const TourDocument& document, const std::string& fileName,
                      const TWaypointList& waypoints, const RouteSelection& routes,
                      const TrackSelection& tracks, UserInterface& ui, bool reduce);

// The export command beside KML: "出力すべきデータがありません。" when nothing
// is ticked, else the save dialog in ExportDir and WriteGeoJsonFile.
void ExportGeoJson(const TourDocument& document, AppSettings& settings, UserInterface& ui,
                   const TWaypointList& waypoints, const RouteSelection& routes, const TrackSelection& tracks,
                   bool statusPanel, bool reduce);

// The rows of the file format table.
void ImportGeoJsonFile(FormatContext& context, const std::string& path);
bool WriteGeoJsonTourFile(FormatContext& context, const std::string& path, const ExportItems& items,
                          bool reduce);

}  // namespace tb
