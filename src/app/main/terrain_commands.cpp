// Heights from the terrain: the two height commands of the edit menu and the
// choice of elevation data they read.
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/main/main_window.h"

#include "model/tour_history.h"
#include "app/main/qt_user_interface.h"
#include "app/web/tile_scheme.h"
#include "model/tour_document.h"
#include "storage/core_form.h"
#include "terrain/elevation_data.h"
#include "terrain/terrain_heights.h"
#include "app/main/texts.h"

namespace tb::app {
namespace {

// Reads the terrain on a thread of its own (tiles may come slowly over the
// network): the window repaints meanwhile but takes no input, so the tour
// cannot change under the command.
class RepaintingSource : public ElevationSource {
  public:
    // Holds a reference only; the wrapped source must outlive this object.
    explicit RepaintingSource(ElevationSource& inner) : inner_(inner) {}
    // Runs the lookup on a worker thread and keeps the event loop turning every 20 ms or so until
    // it is done; join() then waits for the thread to end before the caller reads heights.
    void Lookup(const std::vector<GeoPosition>& positions, std::vector<double>& heights) override {
        std::atomic<bool> done{false};
        // The worker writes into the caller's heights through the reference capture, so both
        // vectors stay in place until join().
        std::thread worker([&] {
            inner_.Lookup(positions, heights);
            done = true;
        });
        while (!done) {
            // Input events are left out: clicks and keys wait, so the tour cannot change while the
            // heights are read.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        worker.join();
    }
    // Problems come from the wrapped source unchanged.
    std::vector<std::string> AllProblems() const override { return inner_.AllProblems(); }

  private:
    ElevationSource& inner_;
};

}  // namespace

// Adds the fill and replace commands and the exclusive choice between elevation tiles and a data
// file.
void TMainForm::AddTerrainMenu(QMenu* menu) {
    menu->addSeparator();
    QMenu* terrain = menu->addMenu(TrQ("地形の標高(&H)"));
    terrain->setObjectName(QStringLiteral("TerrainMenu"));
    // The first pass makes the fill command, the second the replace command.
    for (const bool fillOnly : {true, false}) {
        auto* a = new QAction(fillOnly ? TrQ("欠けている標高を地形で補う(&F)")
                                       : TrQ("標高をすべて地形の標高に置き換える(&R)"),
                              this);
        a->setObjectName(fillOnly ? QStringLiteral("FillHeightsMenu") : QStringLiteral("ReplaceHeightsMenu"));
        connect(a, &QAction::triggered, this, [this, fillOnly] { TerrainHeights(fillOnly); });
        terrain->addAction(a);
    }
    terrain->addSeparator();
    // The group is exclusive, so checking one source unchecks the other.
    auto* group = new QActionGroup(terrain);
    auto* tiles = new QAction(TrQ("地理院の標高タイルを使う(&T)"), group);
    tiles->setObjectName(QStringLiteral("ElevationTilesMenu"));
    tiles->setCheckable(true);
    tiles->setChecked(true);
    auto* file = new QAction(TrQ("標高データファイルを使う...(&D)"), group);
    file->setObjectName(QStringLiteral("ElevationFileMenu"));
    file->setCheckable(true);
    terrain->addAction(tiles);
    terrain->addAction(file);
    // Clearing the file path makes TerrainHeights pass an empty path to OpenElevationData.
    connect(tiles, &QAction::triggered, this, [this] { elevationData_.clear(); });
    connect(file, &QAction::triggered, this, [this, tiles, file] {
        ChooseElevationData();
        (elevationData_.empty() ? tiles : file)->setChecked(true);
    });
}

void TMainForm::AddOfflineMapMenu(QMenu* menu) {
    auto* choose = new QAction(TrQ("オフライン地図 (MBTiles) を使う...(&L)"), this);
    choose->setObjectName(QStringLiteral("OfflineMapMenu"));
    choose->setCheckable(true);
    connect(choose, &QAction::triggered, this, [this, choose] {
        std::string error;
        // Unticking removes the offline map; any error text is not shown.
        if (!choose->isChecked()) {
            SetOfflineMap({}, &error);
            return;
        }
        FileDialogRequest request;
        request.title = Tr("オフライン地図を開く");
        request.filter = Tr("MBTiles (*.mbtiles)|*.mbtiles|すべてのファイル (*.*)|*.*");
        const std::vector<std::string> files = ui().AskOpenFiles(request);
        // A cancelled dialog leaves error empty, so no box appears; either way the item is
        // unticked again.
        if (files.empty() || !SetOfflineMap(files.front(), &error)) {
            if (!error.empty()) ui().ShowErrorBox(error);
            choose->setChecked(false);
            return;
        }
        ui().SetStatusText(0, Tr("オフライン地図を地図の種類に加えました。"));
    });
    menu->addAction(choose);
    menu->addSeparator();
}

// Only the first selected file is used, and it is kept only when it opens without error.
void TMainForm::ChooseElevationData() {
    FileDialogRequest request;
    request.title = Tr("標高データを開く");
    request.filter = Tr("標高データ (*.hgt;*.tif;*.tiff)|*.hgt;*.tif;*.tiff|すべてのファイル (*.*)|*.*");
    const std::vector<std::string> files = ui().AskOpenFiles(request);
    if (files.empty()) return;
    std::string error;
    // The source is opened here only to test the file; TerrainHeights opens it again for each
    // command.
    if (!OpenElevationData(files.front(), &error)) {
        ui().ShowErrorBox(error);
        return;
    }
    elevationData_ = files.front();
}

void TMainForm::TerrainHeights(bool fillOnly) {
    // Check marks are stored first: the Checked flags choose which items the command may change.
    StoreCheckMarks();
    std::string error;
    std::unique_ptr<ElevationSource> source = OpenElevationData(elevationData_, &error);
    if (!source) {
        ui().ShowErrorBox(error);
        return;
    }
    TourDocument& doc = hub_->Document();
    // One undo step; the checked items are the ones the command may change.
    TourChange change(History(), doc, fillOnly ? Tr("標高の補完") : Tr("標高の置き換え"));
    for (TWaypoint& w : doc.Waypoints)
        if (w.Checked) change.Touch(w);
    for (auto& route : doc.Routes)
        if (route->Checked) change.Touch(*route);
    for (auto& track : doc.Tracks)
        if (track->Checked) change.Touch(*track);
    RepaintingSource reading(*source);
    const TerrainHeightResult result =
        fillOnly ? FillMissingHeights(doc, reading, ui()) : ReplaceHeightsFromTerrain(doc, reading, ui());
    // With nothing changed the undo step is dropped and no list is rebuilt.
    if (result.changed == 0) {
        change.Cancel();
        return;
    }
    RefreshWaypointList();
    RefreshRouteList();
    RefreshTrackList();
    ShowDocumentCounts();
}

}  // namespace tb::app
