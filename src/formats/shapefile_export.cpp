/*
 * Locates the gpx2shp converter, writes the chosen waypoints, routes and tracks into a plain-text
 * GPX work file in the temp folder, and runs the converter on it with the chosen name minus its
 * extension as the output prefix. The work file is removed afterwards in every path where it
 * exists. ExportShapefile checks for the converter, asks for a name, and moves ExportDir to the
 * chosen file's folder only when WriteShapefiles succeeds. Failures are reported in error boxes,
 * and status panel text appears only when statusPanel is set.
 */
#include "formats/shapefile_export.h"

#include <unistd.h>

#include <filesystem>

#include "formats/export_support.h"
#include "formats/gpx.h"
#include "model/tour_document.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "storage/settings.h"
#include "platform/i18n.h"

namespace fs = std::filesystem;

namespace tb {

std::string ShapefileConverterPath() {
    // Beside the data in the build tree and a copied folder; an installed
    // prefix keeps programs out of share/, in libexec/trailbook.
    const std::string beside = ProgramFolder() + "gpx2shp";
    std::error_code ec;
    if (fs::exists(beside, ec)) return beside;
    const fs::path installed =
        fs::path(ExecutableFolder()).parent_path().parent_path() / "libexec" / "trailbook" / "gpx2shp";
    // If neither path exists, the beside path is returned, so the presence check fails and the
    // missing-converter message is shown.
    return fs::exists(installed, ec) ? installed.string() : beside;
}

std::string ShapefilePrefix(const std::string& chosenName) {
    fs::path p(chosenName);
    // Example: "/data/tour.shp" gives "/data/tour"; a name with no extension is returned
    // unchanged.
    return p.has_extension() ? p.replace_extension().string() : chosenName;
}

namespace {

bool ConverterPresent(const std::string& converter) {
    std::error_code ec;
    // The converter must be a regular file that this process is allowed to execute.
    return fs::is_regular_file(converter, ec) && access(converter.c_str(), X_OK) == 0;
}

constexpr const char* kMissingConverter = TrNoop("gpx2shp.exeが見つかりません。");

}  // namespace

bool WriteShapefiles(const TourDocument& document, const std::string& chosenName, UserInterface& ui,
                     const TWaypointList& waypoints, const std::vector<TWaypointList*>& routes,
                     const std::vector<TTrack*>& tracks, bool progress, bool statusPanel, bool reduce) {
    const std::string converter = ShapefileConverterPath();
    // Checked here too, because the header offers WriteShapefiles on its own, apart from the
    // export command.
    if (!ConverterPresent(converter)) {
        ui.ShowErrorBox(Tr(kMissingConverter));
        return false;
    }
    auto status = [&](const std::string& text) {
        if (statusPanel) ui.SetStatusText(kStatusPanel, text);
    };
    status(Tr("シェープファイルへの変換処理中です。しばらくお待ち下さい。"));
    const std::string workFile = TempFolder() + "__workfile.gpx";
    std::error_code ec;
    ProcessResult result;
    bool workFileMade = false;
    {
        BusyCursor busy(ui);
        fs::remove(workFile, ec);  // a stale work file must not pass for a new one
        const TrackSelection trackSelection(tracks.begin(), tracks.end());
        const RouteSelection routeSelection(routes.begin(), routes.end());
        // A writer exception is caught and the partial file removed, so the failure shows up below
        // as a missing work file.
        try {
            WriteGpxFile(document, workFile, &waypoints, ui, progress, reduce, GpxWriteMode::gmPlainText,
                         &trackSelection, &routeSelection);
        } catch (const std::exception&) {
            fs::remove(workFile, ec);
        }
        // Whether the work file exists decides between the work-file error and running the
        // converter.
        workFileMade = fs::exists(workFile, ec);
        if (workFileMade) {
            ProcessRequest run;
            run.program = converter;
            run.args = {workFile, "-o", ShapefilePrefix(chosenName)};
            // The callback lets the interface process events while the converter runs.
            result = RunProcess(run, 10, [&] {
                ui.ProcessEvents();
                return true;
            });
            fs::remove(workFile, ec);
        }
    }
    // Error boxes come after the busy block has ended, so the busy cursor is released first.
    if (!workFileMade) {
        status("");
        ui.ShowErrorBox(Tr("ワークファイルの作成に失敗しました。"));
        return false;
    }
    if (!result.Succeeded()) {
        status("");
        ui.ShowErrorBox(Tr("シェープファイルへの変換に失敗しました。"));
        return false;
    }
    status(Tr(kDoneStatus));
    return true;
}

void ExportShapefile(const TourDocument& document, AppSettings& settings, UserInterface& ui,
                     const TWaypointList& waypoints, const std::vector<TWaypointList*>& routes,
                     const std::vector<TTrack*>& tracks, bool progress, bool statusPanel, bool reduce) {
    if (!ConverterPresent(ShapefileConverterPath())) {
        ui.ShowErrorBox(Tr(kMissingConverter));
        return;
    }
    FileDialogRequest request;
    request.title = Tr("シェープファイルの出力先とファイル名の先頭部分を指定してください。");
    request.filter = Tr("シェープファイル|*.shp");
    request.defaultExt = "shp";
    request.initialDir = settings.ExportDir;
    std::optional<std::string> chosen = ui.AskSaveFile(request);
    if (!chosen) return;
    if (WriteShapefiles(document, *chosen, ui, waypoints, routes, tracks, progress, statusPanel, reduce)) {
        // The export folder is remembered only after a successful conversion.
        settings.ExportDir = ExportFolderOf(*chosen);
    }
}

}  // namespace tb
