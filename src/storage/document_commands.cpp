#include "storage/document_commands.h"

#include <exception>
#include <filesystem>

#include "model/tour_document.h"
#include "platform/ui.h"
#include "storage/data_file.h"
#include "storage/settings.h"

namespace tb {
namespace {

constexpr int kStatusPanel = 1;

std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

FileDialogRequest TourFileRequest(const AppSettings& settings) {
    FileDialogRequest request;
    request.filter = kTourFileFilter;
    request.defaultExt = kTourFileExtension;
    request.initialDir = settings.DataDir;
    return request;
}

bool OpenPath(TourDocument& document, AppSettings& settings, UserInterface& ui, const std::string& path,
              bool withStatus) {
    // Checked before anything is emptied: a foreign file leaves the tour as it was.
    if (!IsReadableFile(path)) {
        ui.ShowErrorBox("ファイルが開けません。");
        return false;
    }
    if (!IsTourFile(path)) {
        ui.ShowErrorBox("ファイルの形式が異なります。");
        return false;
    }
    document.ClearWaypoints();
    document.ClearRoutes();
    document.ClearTracks();
    // From here the tour no longer is the previous file's: a failed read must not
    // leave that name behind, or the next save would overwrite it with what was read.
    document.FileName.clear();
    if (withStatus) ui.SetStatusText(kStatusPanel, "データを読み込んでいます。しばらくお待ち下さい。");
    bool ok = false;
    try {
        ui.SetProgressMarquee(true);
        BusyCursor busy(ui);
        TDataFile file(document.Preference);
        ok = file.Read(path, document.Waypoints, document.Routes, document.Tracks, document.DocumentProperty,
                       document.ExportStyle, document.KmlOptions, document.StaticMapOptions,
                       settings.CreateThumbnail, ui);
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
        ui.ShowErrorBox("ファイルの読み込みに失敗しました。");
        return false;
    }
    if (withStatus) ui.SetStatusText(kStatusPanel, "読み込み完了");
    document.FileName = path;
    settings.DataDir = FolderOf(path);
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
    if (!ok) ui.ShowErrorBox("ファイルを保存できませんでした。\n" + file.Error());
    return ok;
}

}  // namespace

bool OpenTourDocument(TourDocument& document, AppSettings& settings, UserInterface& ui) {
    std::vector<std::string> files = ui.AskOpenFiles(TourFileRequest(settings));
    if (files.empty()) return false;
    return OpenPath(document, settings, ui, files.front(), true);
}

bool OpenTourDocumentFile(TourDocument& document, AppSettings& settings, UserInterface& ui,
                          const std::string& path) {
    return OpenPath(document, settings, ui, path, false);
}

bool SaveTourDocument(TourDocument& document, AppSettings& settings, UserInterface& ui) {
    if (document.FileName.empty()) return SaveTourDocumentAs(document, settings, ui);
    return WritePath(document, ui, document.FileName);
}

bool SaveTourDocumentAs(TourDocument& document, AppSettings& settings, UserInterface& ui) {
    if (document.IsEmpty()) {
        ui.ShowInfoBox("保存すべきデータがありません。");
        return false;
    }
    std::optional<std::string> path = ui.AskSaveFile(TourFileRequest(settings));
    if (!path) return false;
    if (!WritePath(document, ui, *path)) return false;
    document.FileName = *path;
    settings.DataDir = FolderOf(*path);
    return true;
}

}  // namespace tb
