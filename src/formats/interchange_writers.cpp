/*
 * Adapts the PCX5, CSV, KML, KMZ and Shapefile readers and writers to the import and write
 * signatures of the format table. Each write function first checks that the items it would write
 * are present. When they are not, it shows the nothing-to-export box and returns false. Otherwise
 * it passes the items, the tour's time zone or the document, and the interface on to the writer,
 * and returns the writer's result.
 */
#include "formats/interchange_writers.h"

#include "formats/csv.h"
#include "formats/kml.h"
#include "formats/kmz.h"
#include "formats/pcx5.h"
#include "formats/shapefile_export.h"
#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {
namespace {

// Shows the shared nothing-to-export box and returns false, so each writer can end with it in one
// statement that reports no file was written.
bool NothingToWrite(FormatContext& c) {
    c.ui.ShowInfoBox(Tr(kMessageNothingToExport));
    return false;
}

// The tour's time zone, handed to each PCX5 and CSV writer along with the items.
double Zone(const FormatContext& c) {
    return c.document.DocumentProperty.TimeZone;
}

// The items refer to the tour's own waypoints, which the page-image pass of
// the KML writer updates with their page image names.
TWaypointList& TourWaypoints(const ExportItems& items) {
    return const_cast<TWaypointList&>(items.waypoints);
}

}  // namespace

void ImportWptFile(FormatContext& c, const std::string& path) {
    ImportPcx5Waypoints(c.document, path, true);
}
void ImportRteFile(FormatContext& c, const std::string& path) {
    ImportPcx5Routes(c.document, path, true);
}
void ImportTrkFile(FormatContext& c, const std::string& path) {
    ImportPcx5Tracks(c.document, path, true);
}
void ImportCsvTourFile(FormatContext& c, const std::string& path) {
    ImportCsvFile(c.document, path, 7);
}

// The reduce flag is ignored here and for routes; only the track, CSV, and Shapefile writers pass
// it on.
bool WriteWptFile(FormatContext& c, const std::string& path, const ExportItems& items, bool) {
    if (items.waypoints.Empty()) return NothingToWrite(c);
    return WritePcx5Waypoints(items.waypoints, path, Zone(c), c.ui);
}

bool WriteRteFile(FormatContext& c, const std::string& path, const ExportItems& items, bool) {
    if (items.routes.empty()) return NothingToWrite(c);
    return WritePcx5Routes(items.routes, path, Zone(c), c.ui);
}

bool WriteTrkFile(FormatContext& c, const std::string& path, const ExportItems& items, bool reduce) {
    if (items.tracks.empty()) return NothingToWrite(c);
    return WritePcx5Tracks(items.tracks, path, reduce, Zone(c), c.ui);
}

// Only one kind goes into a CSV file. With both tracks and waypoints ticked, only the tracks are
// written and the waypoints are left out without a message.
bool WriteCsvTourFile(FormatContext& c, const std::string& path, const ExportItems& items, bool reduce) {
    if (!items.tracks.empty()) return WriteCsvTracks(items.tracks, path, reduce, Zone(c), c.ui);
    if (!items.routes.empty()) return WriteCsvRoutes(items.routes, path, Zone(c), c.ui);
    if (!items.waypoints.Empty()) return WriteCsvWaypoints(items.waypoints, path, Zone(c), c.ui);
    return NothingToWrite(c);
}

// The writer's status panel flag is false here; whether the progress bar runs follows the context.
bool WriteKmlTourFile(FormatContext& c, const std::string& path, const ExportItems& items, bool) {
    if (items.Empty()) return NothingToWrite(c);
    return WriteKmlFile(c.document, path, TourWaypoints(items), items.routes, items.tracks, c.ui, false,
                        c.progress);
}

bool WriteKmzTourFile(FormatContext& c, const std::string& path, const ExportItems& items, bool) {
    if (items.Empty()) return NothingToWrite(c);
    return WriteKmzFile(c.document, path, TourWaypoints(items), items.routes, items.tracks, c.ui, false,
                        c.progress);
}

// The same emptiness check as KML, then the Shapefile writer with the three lists, progress from
// the context, and the reduce flag.
bool WriteShapefileSet(FormatContext& c, const std::string& path, const ExportItems& items, bool reduce) {
    if (items.Empty()) return NothingToWrite(c);
    return WriteShapefiles(c.document, path, c.ui, items.waypoints, items.routes, items.tracks, c.progress,
                           false, reduce);
}

}  // namespace tb
