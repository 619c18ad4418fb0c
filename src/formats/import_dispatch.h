// Which file goes to which reader and writer, the import command, dropped
// files and the export commands that gather the ticked items.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/tour_commands.h"
#include "model/tour_document.h"
#include "platform/i18n.h"

namespace tb {

class UserInterface;
struct AppSettings;

// Lists a reader may change (bits as in the keep mask).
inline constexpr int kChangesWaypoints = 1;
inline constexpr int kChangesRoutes = 2;
inline constexpr int kChangesTracks = 4;

// Everything a reader or writer of the table needs from its caller.
struct FormatContext {
    TourDocument& document;
    AppSettings& settings;
    UserInterface& ui;
    bool progress = true;  // drive the progress bar
};

// The items handed to a writer.
struct ExportItems {
    TWaypointList waypoints{false};
    RouteSelection routes;
    TrackSelection tracks;
    bool Empty() const { return waypoints.Empty() && routes.empty() && tracks.empty(); }
};

using ImportFunction = void (*)(FormatContext& context, const std::string& path);
// Replaces the tour by the file; false when it was not read (the opener has
// reported why).
using OpenFunction = bool (*)(FormatContext& context, const std::string& path);
// Writes the items to path; false when the writer reported a failure.
using ExportFunction = bool (*)(FormatContext& context, const std::string& path, const ExportItems& items,
                                bool reduce);

struct FileFormat {
    const char* extension;  // with its dot, lower case
    // Read by the import command with the lists kept (null: the import
    // command does not take this extension).
    ImportFunction import;
    // Replaces the tour when the file is dropped or named on a command line
    // (".tbk", ".tour"); null for the others.
    OpenFunction open;
    int changes;  // lists marked changed when the file is dropped
    // Writes a file of this extension (null: not written here).
    ExportFunction write;
};

// The table, in the order of the import dialog's filter.
const std::vector<FileFormat>& FileFormats();
// The row of an extension (".GPX" and ".gpx" alike), or null.
const FileFormat* FindFileFormat(std::string_view extension);

inline constexpr const char* kImportFilter =
    TrNoop("GPXファイル(*.gpx)|*.gpx|TCXファイル(*.tcx)|*.tcx|ウェイポイントファイル(*.wpt)|*.wpt|ルートファイル(*."
    "rte)|*.rte|"
    "トラックファイル(*.trk)|*.trk|NMEAファイル(*.log;*.rmc;*.gps;*.nme;*.nmea)|*.log;*.rmc;*.gps;*.nme;*."
    "nmea|"
    "CSVファイル(*.csv)|*.csv|FITファイル(*.fit)|*.fit|GeoJSONファイル(*.geojson)|*.geojson|"
    "KMLファイル(*.kml;*.kmz)|*.kml;*.kmz");
inline constexpr const char* kMessageReadDone = TrNoop("読み込み完了");
inline constexpr const char* kMessageNothingToExport = TrNoop("出力すべきデータがありません。");
inline constexpr const char* kMessageChooseExportKind = TrNoop("出力対象を１つ選択して下さい。");

// What a file's content shows it to be, for a file whose extension the table
// does not know: ".gpx", ".tcx" or ".kml" by the XML root element, ".kmz" by
// the ZIP archive's magic, ".geojson" by a JSON object naming a GeoJSON type,
// ".nmea" by its sentences, ".tbk" by the document's magic; empty when none
// of them.
std::string SniffFileExtension(const std::string& path);
// The row for a file: by its extension, or, when the table does not know the
// extension (or there is none), by its content; null when neither finds one.
const FileFormat* FindFileFormatFor(const std::string& path);

// Reads one file by its extension (or content, see FindFileFormatFor), as the
// import command does. Raises the reader's error. False when no reader takes it.
bool ImportFile(FormatContext& context, const std::string& path);

// The import command: asks for files (several at once) and reads each by its
// extension; a failing file is reported in an error box and the next one is
// read. Returns the number of files that failed.
int ImportFiles(FormatContext& context, bool statusPanel);

// The main window's part of a drop.
class DropTarget {
  public:
    virtual ~DropTarget() = default;
    virtual void StoreStyleControls() {}
    virtual void LoadStyleControls() {}
    virtual void StoreAttributeControls() {}
    virtual void LoadAttributeControls() {}
    // A tour document or tour file replaced the tour: caption, save stamp,
    // empty photo list.
    virtual void TourOpened() {}
    // A file no reader takes goes to the window's photo list.
    virtual void AddPhoto(const std::string& path) { (void)path; }
};

struct DropResult {
    bool waypointsChanged = false;
    bool routesChanged = false;
    bool tracksChanged = false;
    bool photosAdded = false;
    std::vector<std::string> photos;  // the paths that went to the photo list
    int failures = 0;
};

// Files dropped on the main window, in order: readers by extension, ".tbk"
// and ".tour" replace the tour (and end the drop), other files go to the
// photo list (a geotagged photo also becomes a waypoint). Errors are shown
// per file.
DropResult HandleDroppedFiles(FormatContext& context, const std::vector<std::string>& paths,
                              DropTarget& target);

// The ticked items of the tour, added to items.
void CheckedItems(TourDocument& document, ExportItems& items);

// "GPX": the ticked items, or "出力すべきデータがありません。" when there are none.
void ExportGpxCommand(FormatContext& context, bool reduce);
// "シェープファイル": the same check, then the Shapefile export.
void ExportShapeCommand(FormatContext& context, bool reduce);

// The kinds of the "出力選択" box, by index; -1: nothing chosen.
enum ExportKind { kExportWaypoints = 0, kExportRoutes = 1, kExportTracks = 2 };
// The PCX5 and CSV menu items: the ticked items of one kind, status panel 1;
// the exports report an empty selection themselves.
void ExportPcx5MenuCommand(FormatContext& context, ExportKind kind, bool reduce);
void ExportCsvMenuCommand(FormatContext& context, ExportKind kind, bool reduce);
// The "PCX5" and "CSV" buttons: the kind chosen in the box, or
// "出力対象を１つ選択して下さい。" when none is.
void ExportPcx5ButtonCommand(FormatContext& context, int selectedKind, bool reduce);
void ExportCsvButtonCommand(FormatContext& context, int selectedKind, bool reduce);

}  // namespace tb
