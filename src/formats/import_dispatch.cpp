/*
 * Connects file extensions to the readers and writers of each format, and routes imports, drops
 * and export commands through them. FileFormats holds one entry per extension: an import function
 * that adds to the tour, an open function that replaces it, the kinds of data it changes, and a
 * writer. FindFileFormatFor looks up the extension and, when it is unknown, sniffs up to the first
 * 8192 bytes of the file. ImportFiles and HandleDroppedFiles feed chosen or dropped paths through
 * that lookup and catch exceptions per file; HandleDroppedFiles treats a path with no format as a
 * photo. The export commands collect the ticked items with CheckedItems and pass them to the
 * format's exporter.
 */
#include "formats/import_dispatch.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "formats/csv.h"
#include "formats/export_support.h"
#include "formats/fit_reader.h"
#include "formats/format_common.h"
#include "formats/geojson.h"
#include "formats/gpx.h"
#include "formats/interchange_writers.h"
#include "formats/kml_reader.h"
#include "formats/nmea_reader.h"
#include "formats/pcx5.h"
#include "formats/shapefile_export.h"
#include "formats/tcx_reader.h"
#include "photos/geotag.h"
#include "platform/ui.h"
#include "storage/data_file.h"
#include "storage/document_commands.h"
#include "storage/settings.h"
#include "platform/i18n.h"

namespace tb {

namespace {

// Returns null when progress is off, and the readers receive that null as their progress target.
UserInterface* Bar(FormatContext& c) {
    return c.progress ? &c.ui : nullptr;
}

void ImportGpx(FormatContext& c, const std::string& path) {
    GpxReadOptions options;
    options.progress = Bar(c);
    options.createThumbnail = c.settings.CreateThumbnail;
    ReadGpxFile(c.document, path, options);
}

void ImportTcx(FormatContext& c, const std::string& path) {
    ReadTcxFile(c.document, path, kKeepAll, Bar(c));
}

void ImportFit(FormatContext& c, const std::string& path) {
    FitReadOptions options;
    options.progress = Bar(c);
    ReadFitFile(c.document, path, options);
}

void ImportKml(FormatContext& c, const std::string& path) {
    KmlReadOptions options;
    options.progress = Bar(c);
    ReadKmlFile(c.document, path, options);
}

void ImportKmz(FormatContext& c, const std::string& path) {
    KmlReadOptions options;
    options.progress = Bar(c);
    ReadKmzFile(c.document, path, options);
}

void ImportNmea(FormatContext& c, const std::string& path) {
    ImportNmeaFile(c.document, path, true);
}

bool OpenTbk(FormatContext& c, const std::string& path) {
    return OpenTourDocumentFile(c.document, c.settings, c.ui, path);
}

// A ".tour" file replaces the tour; unlike the menu command the page key
// read from it stays.
bool OpenTour(FormatContext& c, const std::string& path) {
    GpxReadOptions options;
    // keepMask is set to 0 here, whereas ImportGpx keeps the default from GpxReadOptions.
    options.keepMask = 0;
    options.progress = Bar(c);
    options.createThumbnail = c.settings.CreateThumbnail;
    ReadGpxFile(c.document, path, options);
    // "walk.tour" becomes "walk.tbk", and DataDir follows that folder. The function always returns
    // true, so a failed read can reach the caller only as an exception.
    c.document.FileName = ChangeExtension(path, ".tbk");
    c.settings.DataDir = FolderOf(c.document.FileName);
    return true;
}

bool WriteGpx(FormatContext& c, const std::string& path, const ExportItems& items, bool reduce) {
    // Uses gmExport, so metadata is written and the hidden-radius rule applies to track points.
    return WriteGpxFile(c.document, path, &items.waypoints, c.ui, c.progress, reduce, GpxWriteMode::gmExport,
                        &items.tracks, &items.routes);
}

// The tour document holds the whole tour, whatever is ticked.
bool WriteTbk(FormatContext& c, const std::string& path, const ExportItems&, bool) {
    // Ignores the items and the reduce flag and writes every list of the document, with the
    // version set before Write. On failure it shows the locked-file message with the file's error
    // text.
    TourDocument& d = c.document;
    TDataFile file(d.Preference);
    file.SetVersion();
    if (file.Write(path, d.Waypoints, d.Routes, d.Tracks, d.DocumentProperty, d.ExportStyle, d.KmlOptions,
                   d.StaticMapOptions))
        return true;
    c.ui.ShowErrorBox(SaveFailureText(
        TrNoop("ファイルが他のアプリケーションで開かれています。閉じてから保存してください。"), file.Error()));
    return false;
}

// The change flags of formats that can touch all three lists.
constexpr int kAll = kChangesWaypoints | kChangesRoutes | kChangesTracks;

}  // namespace

const std::vector<FileFormat>& FileFormats() {
    // The static table is built once on first use. Its order is the search order, and pointers
    // returned into it stay valid for the life of the program. A null import or open means the
    // format cannot be read that way; .shp has neither and changes nothing, so it serves export
    // only.
    static const std::vector<FileFormat> table = {
        {".gpx", ImportGpx, nullptr, kAll, WriteGpx},
        {".tcx", ImportTcx, nullptr, kAll, nullptr},
        {".wpt", ImportWptFile, nullptr, kChangesWaypoints, WriteWptFile},
        {".rte", ImportRteFile, nullptr, kChangesRoutes, WriteRteFile},
        {".trk", ImportTrkFile, nullptr, kChangesTracks, WriteTrkFile},
        {".log", ImportNmea, nullptr, kChangesTracks, nullptr},
        {".rmc", ImportNmea, nullptr, kChangesTracks, nullptr},
        {".gps", ImportNmea, nullptr, kChangesTracks, nullptr},
        {".nme", ImportNmea, nullptr, kChangesTracks, nullptr},
        {".nmea", ImportNmea, nullptr, kChangesTracks, nullptr},
        {".csv", ImportCsvTourFile, nullptr, kAll, WriteCsvTourFile},
        {".fit", ImportFit, nullptr, kChangesWaypoints | kChangesTracks, nullptr},
        {".geojson", ImportGeoJsonFile, nullptr, kAll, WriteGeoJsonTourFile},
        {".tbk", nullptr, OpenTbk, kAll, WriteTbk},
        {".tour", nullptr, OpenTour, kAll, nullptr},
        {".kml", ImportKml, nullptr, kAll, WriteKmlTourFile},
        {".kmz", ImportKmz, nullptr, kAll, WriteKmzTourFile},
        {".shp", nullptr, nullptr, 0, WriteShapefileSet},
    };
    return table;
}

const FileFormat* FindFileFormat(std::string_view extension) {
    // Each byte goes through unsigned char before tolower, so bytes above 127 are accepted. ".KML"
    // finds ".kml". The extension must include its dot.
    std::string lower(extension);
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const FileFormat& f : FileFormats())
        if (lower == f.extension) return &f;
    return nullptr;
}

namespace {

// The first element name of an XML text, without its namespace prefix; empty
// when the text does not start like XML.
std::string_view XmlRootName(std::string_view text) {
    // A UTF-8 byte order mark is skipped before looking for markup.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Skips comments, processing instructions and other "<!" declarations until an ordinary tag
    // appears. "<!--" is tested before "<!" so that a comment ends at "-->" and not at the first
    // '>'.
    for (;;) {
        size_t i = text.find_first_not_of(" \t\r\n");
        if (i == std::string_view::npos || text[i] != '<') return {};
        text.remove_prefix(i);
        std::string_view close;
        if (text.substr(0, 4) == "<!--")
            close = "-->";
        else if (text.substr(0, 2) == "<?")
            close = "?>";
        else if (text.substr(0, 2) == "<!")
            close = ">";
        if (close.empty()) break;
        size_t end = text.find(close);
        // Markup left unclosed within the text gives an empty name.
        if (end == std::string_view::npos) return {};
        text.remove_prefix(end + close.size());
    }
    text.remove_prefix(1);
    size_t end = text.find_first_of(" \t\r\n/>");
    std::string_view name = text.substr(0, end == std::string_view::npos ? text.size() : end);
    // "<kml:kml xmlns:kml=...>" yields "kml".
    if (size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return name;
}

// A JSON object that names a GeoJSON feature or geometry type near its start.
bool LooksLikeGeoJson(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const size_t i = text.find_first_not_of(" \t\r\n");
    // The first non-blank character must be '{'. After that, a quoted type name anywhere in the
    // text is enough.
    if (i == std::string_view::npos || text[i] != '{') return false;
    for (const char* type : {"\"FeatureCollection\"", "\"Feature\"", "\"Point\"", "\"MultiPoint\"",
                             "\"LineString\"", "\"MultiLineString\"", "\"GeometryCollection\""})
        if (text.find(type) != std::string_view::npos) return true;
    return false;
}

}  // namespace

std::string SniffFileExtension(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return {};  // a FIFO would block
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // Up to 8192 bytes are read, and gcount trims the string for shorter files.
    std::string head(8192, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    // VRSN chunk header, format version, then the format name.
    if (head.size() >= 21 && head.compare(0, 4, "VRSN") == 0 && head.compare(12, 9, "TRAILBOOK") == 0)
        return ".tbk";
    // The checks run in this order and the first match wins: the data-file signature, the XML root
    // names, any ZIP taken as .kmz, GeoJSON, then NMEA.
    std::string_view root = XmlRootName(head);
    if (root == "gpx") return ".gpx";
    if (root == "TrainingCenterDatabase") return ".tcx";
    if (root == "kml") return ".kml";
    if (LooksLikeZip(head)) return ".kmz";
    if (LooksLikeGeoJson(head)) return ".geojson";
    if (LooksLikeNmea(head)) return ".nmea";
    return {};
}

const FileFormat* FindFileFormatFor(const std::string& path) {
    // A known extension wins whatever the content is. Sniffing is only tried otherwise, so
    // "trip.dat" with a gpx root resolves to the .gpx entry.
    if (const FileFormat* format = FindFileFormat(LowerExtension(path))) return format;
    std::string sniffed = SniffFileExtension(path);
    return sniffed.empty() ? nullptr : FindFileFormat(sniffed);
}

bool ImportFile(FormatContext& context, const std::string& path) {
    const FileFormat* format = FindFileFormatFor(path);
    // Returns false for unknown files and for open-only formats such as .tbk and .tour. Exceptions
    // from the importer reach the caller.
    if (!format || !format->import) return false;
    format->import(context, path);
    return true;
}

int ImportFiles(FormatContext& context, bool statusPanel) {
    UserInterface& ui = context.ui;
    FileDialogRequest request;
    request.filter = Tr(kImportFilter);
    request.initialDir = context.settings.ImportDir;
    request.multiSelect = true;
    std::vector<std::string> files = ui.AskOpenFiles(request);
    int failures = 0;
    if (!files.empty()) {
        BusyCursor busy(ui);
        for (const std::string& file : files) {
            if (statusPanel) ui.SetStatusText(1, Format(Tr("{1} を読み込み中..."), {FileNameOnly(file)}));
            try {
                // Only a thrown exception counts as a failure. ImportDir is updated after each
                // file whose import did not throw.
                ImportFile(context, file);
                context.settings.ImportDir = FolderOf(file);
            } catch (const std::exception& e) {
                ui.ShowErrorBox(e.what());
                ++failures;
            }
        }
    }
    if (statusPanel) ui.SetStatusText(1, Tr(kMessageReadDone));
    return failures;
}

DropResult HandleDroppedFiles(FormatContext& context, const std::vector<std::string>& paths,
                              DropTarget& target) {
    UserInterface& ui = context.ui;
    // Busy: no clicks reach the tour while its files are being read into it.
    BusyCursor busy(ui);
    DropResult result;
    // Turns a format's change flags into the result's per-list flags.
    auto mark = [&](int changes) {
        if (changes & kChangesWaypoints) result.waypointsChanged = true;
        if (changes & kChangesRoutes) result.routesChanged = true;
        if (changes & kChangesTracks) result.tracksChanged = true;
    };
    for (const std::string& path : paths) {
        ui.SetStatusText(1, Format(Tr("{1} を読み込み中..."), {FileNameOnly(path)}));
        // ProcessEvents lets the status text appear before a long read begins.
        ui.ProcessEvents();
        const FileFormat* format = FindFileFormatFor(path);
        try {
            // Open formats are checked before import formats. Style controls are stored before the
            // tour is replaced and reloaded afterwards together with the attributes. All three
            // lists are marked changed even when open returned false.
            if (format && format->open) {
                target.StoreStyleControls();
                bool opened = format->open(context, path);
                if (!opened) ++result.failures;
                target.TourOpened();
                target.LoadStyleControls();
                target.LoadAttributeControls();
                mark(kAll);
                break;  // the tour was replaced: the rest of the drop is ignored
            }
            if (format && format->import) {
                // Attribute controls are stored before every import but reloaded only after a .gpx
                // import.
                target.StoreAttributeControls();
                format->import(context, path);
                context.settings.ImportDir = FolderOf(path);
                if (std::string_view(format->extension) == ".gpx") target.LoadAttributeControls();
                mark(format->changes);
                continue;
            }
            // A path without a format is taken as a photo. ImageDir and photosAdded are set even
            // when the file does not exist.
            if (FileExists(path)) {
                target.AddPhoto(path);
                result.photos.push_back(path);
                PhotoSettings photo;
                photo.createThumbnail = context.settings.CreateThumbnail;
                if (AddPhotoWaypoint(context.document, path, photo, ui)) result.waypointsChanged = true;
            }
            context.settings.ImageDir = FolderOf(path);
            result.photosAdded = true;
        } catch (const std::exception& e) {
            ui.ShowErrorBox(e.what());
            ++result.failures;
        }
    }
    ui.SetStatusText(1, Tr(kMessageReadDone));
    return result;
}

// Appends to items without clearing them. The route and track pointers refer to objects the
// document owns, so items are only valid while those objects stay in the document.
void CheckedItems(TourDocument& document, ExportItems& items) {
    for (TWaypoint& w : document.Waypoints)
        if (w.Checked) items.waypoints.AddReference(w);
    for (auto& route : document.Routes)
        if (route->Checked) items.routes.push_back(route.get());
    for (auto& track : document.Tracks)
        if (track->Checked) items.tracks.push_back(track.get());
}

void ExportGpxCommand(FormatContext& context, bool reduce) {
    ExportItems items;
    CheckedItems(context.document, items);
    // An empty selection shows a message and writes nothing.
    if (items.Empty()) {
        context.ui.ShowInfoBox(Tr(kMessageNothingToExport));
        return;
    }
    ExportGpx(context.document, context.settings, context.ui, &items.waypoints, &items.routes, true,
              context.progress, reduce, &items.tracks);
}

void ExportShapeCommand(FormatContext& context, bool reduce) {
    ExportItems items;
    CheckedItems(context.document, items);
    if (items.Empty()) {
        context.ui.ShowInfoBox(Tr(kMessageNothingToExport));
        return;
    }
    ExportShapefile(context.document, context.settings, context.ui, items.waypoints, items.routes,
                    items.tracks, context.progress, true, reduce);
}

namespace {

// There is no emptiness check here. statusPanel is true from the menu and false from the toolbar
// button.
void ExportKindPcx5(FormatContext& c, ExportKind kind, bool reduce, bool statusPanel) {
    ExportItems items;
    CheckedItems(c.document, items);
    if (kind == kExportWaypoints)
        ExportPcx5Waypoints(c.document, c.settings, c.ui, items.waypoints, statusPanel);
    if (kind == kExportRoutes) ExportPcx5Routes(c.document, c.settings, c.ui, items.routes, statusPanel);
    if (kind == kExportTracks)
        ExportPcx5Tracks(c.document, c.settings, c.ui, items.tracks, reduce, statusPanel);
}

void ExportKindCsv(FormatContext& c, ExportKind kind, bool reduce) {
    ExportItems items;
    CheckedItems(c.document, items);
    if (kind == kExportWaypoints) ExportCsvWaypoints(c.document, c.settings, c.ui, items.waypoints, true);
    if (kind == kExportRoutes) ExportCsvRoutes(c.document, c.settings, c.ui, items.routes, true);
    if (kind == kExportTracks) ExportCsvTracks(c.document, c.settings, c.ui, items.tracks, reduce, true);
}

bool ChosenKind(FormatContext& c, int selectedKind) {
    // Accepts any value from kExportWaypoints to kExportTracks inclusive. Any other value shows a
    // prompt and exports nothing.
    if (selectedKind >= kExportWaypoints && selectedKind <= kExportTracks) return true;
    c.ui.ShowInfoBox(Tr(kMessageChooseExportKind));
    return false;
}

}  // namespace

void ExportPcx5MenuCommand(FormatContext& context, ExportKind kind, bool reduce) {
    ExportKindPcx5(context, kind, reduce, true);
}

void ExportCsvMenuCommand(FormatContext& context, ExportKind kind, bool reduce) {
    ExportKindCsv(context, kind, reduce);
}

void ExportPcx5ButtonCommand(FormatContext& context, int selectedKind, bool reduce) {
    if (ChosenKind(context, selectedKind))
        ExportKindPcx5(context, static_cast<ExportKind>(selectedKind), reduce, false);
}

void ExportCsvButtonCommand(FormatContext& context, int selectedKind, bool reduce) {
    if (ChosenKind(context, selectedKind))
        ExportKindCsv(context, static_cast<ExportKind>(selectedKind), reduce);
}

}  // namespace tb
