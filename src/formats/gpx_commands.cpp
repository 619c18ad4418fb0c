// The tour-file and GPX export commands around the reader and the writer.
#include "formats/format_common.h"
#include "formats/gpx.h"
#include "platform/ui.h"
#include "storage/settings.h"
#include "platform/i18n.h"

namespace tb {

// Takes only the first file the dialog returns. The keep mask of 0 sets none of the waypoint,
// route or track bits, so no list is marked to stay. The status text is set only when statusPanel
// is true.
bool OpenTourFile(TourDocument& document, AppSettings& settings, UserInterface& ui, bool progress,
                  bool statusPanel) {
    FileDialogRequest request;
    request.filter = Tr("ツアーファイル(*.tour)|*.tour");
    request.defaultExt = "tour";
    request.initialDir = settings.DataDir;
    std::vector<std::string> files = ui.AskOpenFiles(request);
    // A cancelled dialog returns false with the document and settings untouched.
    if (files.empty()) return false;
    const std::string& file = files.front();
    try {
        if (statusPanel) ui.SetStatusText(1, Tr("データを読み込んでいます。しばらくお待ち下さい。"));
        {
            BusyCursor busy(ui);
            GpxReadOptions options;
            options.keepMask = 0;
            options.progress = progress ? &ui : nullptr;
            options.createThumbnail = settings.CreateThumbnail;
            ReadGpxFile(document, file, options);
        }
        if (statusPanel) ui.SetStatusText(1, Tr("読み込み完了"));
        // The document is then named after the tour file but with the ".tbk" extension, and
        // DataDir follows its folder for the next dialog.
        document.FileName = ChangeExtension(file, ".tbk");
        settings.DataDir = FolderOf(document.FileName);
        // A tour file never brings a map key into the tour.
        document.ExportStyle.APIKey.clear();
        return true;
    } catch (const std::exception& e) {
        ui.ShowErrorBox(e.what());
        return false;
    }
}

void ExportGpx(const TourDocument& document, AppSettings& settings, UserInterface& ui,
               const TWaypointList* waypoints, const RouteSelection* routes, bool statusPanel, bool progress,
               bool reduce, const TrackSelection* tracks) {
    FileDialogRequest request;
    request.filter = Tr("GPXファイル(*.gpx)|*.gpx");
    request.defaultExt = "gpx";
    request.initialDir = settings.ExportDir;
    std::optional<std::string> file = ui.AskSaveFile(request);
    if (!file) return;
    if (statusPanel) ui.SetStatusText(1, Tr("GPXファイルを作成しています。しばらくお待ち下さい。"));
    {
        BusyCursor busy(ui);
        // The boolean result is dropped because WriteGpxFile shows its own error boxes. Errors it
        // raises while writing a route or a track leave this function uncaught, and ExportDir is
        // then not updated.
        WriteGpxFile(document, *file, waypoints, ui, progress, reduce, GpxWriteMode::gmExport, tracks,
                     routes);
    }
    if (statusPanel) ui.SetStatusText(1, Tr("処理は終了しました。"));
    settings.ExportDir = FolderOf(*file);
}

}  // namespace tb
