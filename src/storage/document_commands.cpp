/*
 * Opens and saves the tour document file through the user's dialogs and the data file reader and
 * writer. Opening checks the path first, reads into lists and records of its own, and moves them
 * into the document only when the whole read succeeds. Any failure leaves the open tour as it was
 * and shows an error box. Saving writes through a fresh data file object stamped with the current
 * version and reports the system's reason on failure. Save falls back to save as when the tour has
 * no file name, and save as changes the tour's file and DataDir only after the write succeeds.
 */
#include "storage/document_commands.h"

#include <exception>
#include <filesystem>

#include "model/tour_document.h"
#include "platform/file_names.h"
#include "platform/ui.h"
#include "storage/data_file.h"
#include "storage/settings.h"
#include "platform/i18n.h"

namespace tb {
namespace {

// Index of the status-bar panel for the reading messages; OpenPath clears it on every failure when
// withStatus is set.
constexpr int kStatusPanel = 1;

// Open and save share one request, so both dialogs use the tour filter and extension and start in
// DataDir, which a successful open or save as moves to the file's folder.
FileDialogRequest TourFileRequest(const AppSettings& settings) {
    FileDialogRequest request;
    request.filter = Tr(kTourFileFilter);
    request.defaultExt = kTourFileExtension;
    request.initialDir = settings.DataDir;
    return request;
}

bool OpenPath(TourDocument& document, AppSettings& settings, UserInterface& ui, const std::string& path,
              bool withStatus) {
    // Checked before anything is emptied: a foreign file leaves the tour as it was.
    if (!IsReadableFile(path)) {
        ui.ShowErrorBox(Tr("ファイルが開けません。"));
        return false;
    }
    if (!IsTourFile(path)) {
        ui.ShowErrorBox(Tr("ファイルの形式が異なります。"));
        return false;
    }
    // Read into a tour of its own: the open tour is replaced only by a whole,
    // successful read, so a damaged file never costs what the user has.
    TWaypointList waypoints(true);
    TRouteList routes;
    TTrackList tracks;
    // The four records start as copies of the current ones, so Read fills onto the document's
    // values; they replace the document's records only after a successful read.
    TDocumentProperty property = document.DocumentProperty;
    TExportStyle style = document.ExportStyle;
    KmlOptions kml = document.KmlOptions;
    StaticMapOptions staticMap = document.StaticMapOptions;
    if (withStatus) ui.SetStatusText(kStatusPanel, Tr("データを読み込んでいます。しばらくお待ち下さい。"));
    bool ok = false;
    // An exception from the read is caught here so the marquee and progress are reset and the
    // status text is cleared before the message; the local lists are then dropped and the document
    // keeps its tour.
    try {
        ui.SetProgressMarquee(true);
        BusyCursor busy(ui);
        TDataFile file(document.Preference);
        ok = file.Read(path, waypoints, routes, tracks, property, style, kml, staticMap, settings.CreateThumbnail,
                       ui);
    } catch (const std::exception& e) {
        ui.SetProgressMarquee(false);
        ui.FinishProgress();
        if (withStatus) ui.SetStatusText(kStatusPanel, "");
        ui.ShowErrorBox(e.what());
        return false;
    }
    ui.SetProgressMarquee(false);
    ui.FinishProgress();
    if (!ok) {
        if (withStatus) ui.SetStatusText(kStatusPanel, "");
        ui.ShowErrorBox(Tr("ファイルの読み込みに失敗しました。"));
        return false;
    }
    // This is the first point where the document changes, and it is reached only when ok is true.
    document.Waypoints = std::move(waypoints);
    document.Routes = std::move(routes);
    document.Tracks = std::move(tracks);
    document.DocumentProperty = std::move(property);
    document.ExportStyle = std::move(style);
    document.KmlOptions = std::move(kml);
    document.StaticMapOptions = std::move(staticMap);
    if (withStatus) ui.SetStatusText(kStatusPanel, Tr("読み込み完了"));
    document.FileName = path;
    settings.DataDir = FolderOf(path);
    // The API key is cleared after every open, so a key stored in the read file is not kept in the
    // open tour.
    document.ExportStyle.APIKey.clear();
    return true;
}

bool WritePath(TourDocument& document, UserInterface& ui, const std::string& path) {
    TDataFile file(document.Preference);
    file.SetVersion();
    bool ok;
    {
        BusyCursor busy(ui);
        ok = file.Write(path, document.Waypoints, document.Routes, document.Tracks, document.DocumentProperty,
                        document.ExportStyle, document.KmlOptions, document.StaticMapOptions);
    }
    if (!ok) ui.ShowErrorBox(Tr("ファイルを保存できませんでした。\n") + file.Error());
    return ok;
}

}  // namespace

bool OpenTourDocument(TourDocument& document, AppSettings& settings, UserInterface& ui) {
    std::vector<std::string> files = ui.AskOpenFiles(TourFileRequest(settings));
    // Cancelling gives an empty list; only the first chosen file is opened.
    if (files.empty()) return false;
    return OpenPath(document, settings, ui, files.front(), true);
}

bool OpenTourDocumentFile(TourDocument& document, AppSettings& settings, UserInterface& ui,
                          const std::string& path) {
    return OpenPath(document, settings, ui, path, false);
}

bool SaveTourDocument(TourDocument& document, AppSettings& settings, UserInterface& ui) {
    // A tour that has never been saved has no FileName and takes the save as path with its dialog.
    if (document.FileName.empty()) return SaveTourDocumentAs(document, settings, ui);
    return WritePath(document, ui, document.FileName);
}

bool SaveTourDocumentAs(TourDocument& document, AppSettings& settings, UserInterface& ui) {
    if (document.IsEmpty()) {
        ui.ShowInfoBox(Tr("保存すべきデータがありません。"));
        return false;
    }
    std::optional<std::string> path = ui.AskSaveFile(TourFileRequest(settings));
    if (!path) return false;
    // FileName and DataDir change only after a successful write, so a failed save as leaves the
    // tour tied to its previous file.
    if (!WritePath(document, ui, *path)) return false;
    document.FileName = *path;
    settings.DataDir = FolderOf(*path);
    return true;
}

}  // namespace tb
