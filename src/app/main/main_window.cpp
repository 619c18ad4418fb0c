// The main window: its life from start to exit, the routines the commands
// share (lists, counts, caption, status panels), drops and the dialogs it keeps.
#include "app/main/main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <map>
#include <optional>

#include "app/dialogs/dialog_support.h"
#include "app/main/parts.h"
#include "app/dialogs/auto_compose_dialog.h"
#include "app/dialogs/cyber_japan_terms_dialog.h"
#include "app/editor/editor_window.h"
#include "app/dialogs/ftp_account_dialog.h"
#include "app/dialogs/ftp_file_upload_dialog.h"
#include "app/dialogs/ftp_upload_confirm_dialog.h"
#include "app/dialogs/gps_detect_dialog.h"
#include "app/main/list_models.h"
#include "app/web/map_browser.h"
#include "app/web/map_view_dialogs.h"
#include "app/dialogs/noise_filter_dialog.h"
#include "app/dialogs/photo_result_forms.h"
#include "app/dialogs/preference_dialog.h"
#include "app/dialogs/qt_property_dialogs.h"
#include "app/dialogs/template_dialog.h"
#include "app/dialogs/upload_waiting_dialog.h"
#include "formats/csv.h"
#include "formats/gpx.h"
#include "formats/kml.h"
#include "formats/kmz.h"
#include "gps/device_catalogue.h"
#include "gps/document_files.h"
#include "model/track_filters.h"
#include "photos/geotag.h"
#include "platform/folders.h"
#include "platform/removable_drives.h"
#include "platform/serial_ports.h"
#include "publish/web_page.h"
#include "shell/file_association.h"
#include "shell/list_rows.h"
#include "shell/window_controls.h"
#include "storage/document_commands.h"
#include "storage/preferences.h"
#include "platform/i18n.h"

namespace tb::app {

using namespace form;

// Builds the layout, user interface, hub, menus and dialogs in that order, then places the window.
// It is centred first, and an earlier run's saved geometry replaces that when window.ini has one.
TMainForm::TMainForm(const MainFormOptions& options, QWidget* parent)
    : QMainWindow(parent), options_(options) {
    // The window exists before the hub: building the hub reads the settings.
    setObjectName(QStringLiteral("MainForm"));
    setAcceptDrops(true);
    resize(1000, 720);
    BuildLayout();
    ui_ = std::make_unique<QtUserInterface>(this);
    // With options.folders set, the hub uses those folders; otherwise its default constructor
    // chooses them.
    hub_ = options.folders ? std::make_unique<TCoreForm>(*options.folders) : std::make_unique<TCoreForm>();
    BuildMenus();
    BuildPopupMenus();
    CreateToolDialogs();
    // Centred in the screen's work area.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For example, a 1920x1040 work area at (0,0) and a 1000x720 window give move(460, 160).
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    normalLayoutHeight_ = kLowerDesignHeight;
    // A size and place of an earlier run, when there is one.
    QSettings window(Q(hub_->Folders().UserDataFolder + "window.ini"), QSettings::IniFormat);
    // These keys are the ones ExitSteps writes; restoring after the move lets the saved place win.
    if (window.contains("Geometry")) restoreGeometry(window.value("Geometry").toByteArray());
    if (window.contains("Splitter")) splitter_->restoreState(window.value("Splitter").toByteArray());
    UpdateCaption();
}

TMainForm::~TMainForm() {
    // The preview thread captures this, so it is joined before any member is destroyed. A
    // std::thread still joinable at destruction would end the program.
    if (previewThread_.joinable()) previewThread_.join();
    // The views go before the hub whose objects their rows show.
    delete takeCentralWidget();
}

// Built anew on each call from the hub's current document, settings and user interface.
FormatContext TMainForm::Context() {
    return FormatContext{hub_->Document(), hub_->Settings(), *ui_, true};
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // shown_ limits FirstShow to the first show event; later show events only reach the base
    // class.
    if (!shown_) {
        shown_ = true;
        FirstShow();
    }
}

// Fills the controls from the settings once the window is visible, then the lists, counts, caption
// and preview.
void TMainForm::FirstShow() {
    AppSettings& settings = hub_->Settings();
    LoadStyleControls();
    LoadAttributeControls();
    thumbnailAction_->setChecked(settings.CreateThumbnail);
    associateAction_->setChecked(settings.AssocTourFile);

    for (int n = 1; n <= 20; ++n)
        portBox_->addItem(Q(SerialPortDisplayName(n)));
    driveBox_->addItem(Tr(kDriveBoxFirstItem));
    driveBox_->setCurrentIndex(0);
    if (options_.scanDrives) {
        // Drives are scanned only when options.scanDrives is set; otherwise the box keeps just its
        // first item.
        deviceScanTimer_->start();
        ScanRemovableDrives();
    }
    // A stored port outside 1..20 is clamped: 0 selects entry 0 (port 1), and 25 selects entry 19
    // (port 20).
    portBox_->setCurrentIndex(std::clamp(settings.SerialPortNumber - 1, 0, 19));

    {
        // No change signal fires while the box is filled; DeviceChanged is then called once,
        // directly.
        const QSignalBlocker block(deviceBox_);
        for (const std::string& name : DeviceDisplayNames())
            deviceBox_->addItem(Q(name));
        deviceBox_->setCurrentIndex(
            std::clamp(settings.DeviceIndex, 0, std::max(0, deviceBox_->count() - 1)));
    }
    DeviceChanged();

    // The lists, counts and caption always show what is in memory, whether a
    // document named on the command line was read or not.
    ShowDocumentCounts();
    RebuildAllLists();
    // A document with no file name shows the unsaved stamp instead of the current time.
    ShowSaveStamp(hub_->Document().FileName.empty() ? Tr(kUnsavedStamp) : SaveStampNow());
    UpdateCaption();

    PreviewWholeTour();
    // A 0 ms single shot runs OfferRecovery from the event loop, after this show event has
    // returned.
    QTimer::singleShot(0, this, &TMainForm::OfferRecovery);
}

void TMainForm::StartPreview(const ExportItems& items) {
    ApplyTemplateFallbacks(hub_->Settings(), hub_->Folders());
    std::shared_ptr<PreviewSnapshot> snapshot =
        TakePreviewSnapshot(hub_->Document(), items, hub_->Settings(), hub_->Folders());
    // One page at a time: the newest request waits for the running one.
    if (previewThread_.joinable()) {
        pendingPreview_ = std::move(snapshot);
        return;
    }
    RunPreview(std::move(snapshot));
}

void TMainForm::RunPreview(std::shared_ptr<PreviewSnapshot> snapshot) {
    // The page is written from a copy of the items on a thread of its own, so
    // that the window answers while a long track is written.
    previewThread_ = std::thread([this, snapshot] {
        // The context is built from the snapshot alone, so the thread reads nothing of the hub
        // while the window goes on.
        PublishContext context{snapshot->document, snapshot->settings, snapshot->ui, snapshot->folders, false};
        const std::string page = MakePreviewPage(context, snapshot->items);
        // Queued to the window's thread, so PreviewWritten and the widgets it touches run in the
        // GUI event loop. The lambda's copy of the shared_ptr keeps the snapshot alive until then.
        QMetaObject::invokeMethod(
            this, [this, snapshot, page] { PreviewWritten(*snapshot, page); }, Qt::QueuedConnection);
    });
}

void TMainForm::PreviewWritten(const PreviewSnapshot& snapshot, const std::string& page) {
    // The thread has already posted its result, so the join waits at most for it to return. It
    // must finish before RunPreview assigns a new std::thread, because assigning over a joinable
    // one ends the program.
    if (previewThread_.joinable()) previewThread_.join();
    // Status texts and messages the preview collected are replayed here, on the GUI thread.
    for (const auto& [panel, text] : snapshot.ui.statusTexts)
        ui_->SetStatusText(panel, text);
    for (const CollectingUserInterface::Message& m : snapshot.ui.messages)
        ui_->ShowMessage(m.kind, m.text);
    ShowPreviewPage(page);
    // A request made while this page was written starts now; the move leaves pendingPreview_
    // empty.
    if (pendingPreview_) RunPreview(std::move(pendingPreview_));
}

void TMainForm::ShowPreviewPage(const std::string& path) {
    if (!path.empty()) mapBrowser_->ShowFile(Q(path));
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A running command (its loop lets the window manager's close through)
    // ends first; the user can stop it with Escape and close then.
    if (ui_->Busy() && !closeWithoutAsking_) {
        event->ignore();
        return;
    }
    if (!exitConfirmed_) {
        // The question depends on whether the history holds unsaved changes.
        const char* question = History().Modified() ? kExitQuestionUnsaved : kExitQuestion;
        if (!closeWithoutAsking_ && ui_->AskYesNo(Tr(question), false) != Answer::Yes) {
            event->ignore();
            return;
        }
        // This is set before ExitSteps, so a later close event skips both the question and the
        // exit steps.
        exitConfirmed_ = true;
        ExitSteps();
    }
    event->accept();
}

void TMainForm::CloseWithoutAsking() {
    closeWithoutAsking_ = true;
    close();
}

void TMainForm::ExitSteps() {
    deviceScanTimer_->stop();
    StoreStyleControls();
    StoreAttributeControls();
    AppSettings& settings = hub_->Settings();
    settings.CreateThumbnail = thumbnailAction_->isChecked();
    settings.AssocTourFile = associateAction_->isChecked();
    // An index of -1 (no selection) leaves the stored value. The port is stored as index + 1, the
    // inverse of the - 1 in FirstShow.
    if (portBox_->currentIndex() >= 0) settings.SerialPortNumber = portBox_->currentIndex() + 1;
    if (deviceBox_->currentIndex() >= 0) settings.DeviceIndex = deviceBox_->currentIndex();
    QSettings window(Q(hub_->Folders().UserDataFolder + "window.ini"), QSettings::IniFormat);
    window.setValue("Geometry", saveGeometry());
    window.setValue("Splitter", splitter_->saveState());
    window.sync();
    // A normal end: nothing to offer the next start.
    recoveryTimer_->stop();
    recoveryThrottle_->stop();
    if (recovery_) recovery_->Discard();
}

void TMainForm::RefreshList(ListKind kind, int row) {
    const int k = static_cast<int>(kind);
    // Rebuild runs before the columns are fitted, since fitting reads the new rows. A row of -1,
    // or one past the rebuilt end, leaves the view's current index as it is.
    listModels_[k]->Rebuild();
    FitNumberColumns(listViews_[k], listModels_[k]);
    if (row >= 0 && row < listModels_[k]->rowCount()) listViews_[k]->setCurrentIndex(listModels_[k]->index(row, 0));
}

void TMainForm::RefreshPhotoList() {
    photoModel_->Rebuild();
}

void TMainForm::RebuildAllLists() {
    RefreshWaypointList();
    RefreshRouteList();
    RefreshTrackList();
}

void TMainForm::StoreCheckMarks() {
    // Only the three tour lists are stored, indices 0 to 2 by ListKind; the photo model is not.
    listModels_[0]->StoreCheckMarks();
    listModels_[1]->StoreCheckMarks();
    listModels_[2]->StoreCheckMarks();
}

void TMainForm::ShowDocumentCounts() {
    const TourDocument& doc = hub_->Document();
    ui_->SetStatusText(2, DocumentCountsText(doc));
    // The track count is cast to int to share the array with the other two counts.
    const int counts[] = {doc.Waypoints.Count(), doc.Routes.Count(), static_cast<int>(doc.Tracks.Count())};
    const std::string captions[] = {WaypointTabCaption(counts[0]), RouteTabCaption(counts[1]),
                                    TrackTabCaption(counts[2])};
    for (int i = 0; i < 3; ++i) {
        // Lower tabs 2, 3 and 4 are the waypoint, route and track lists; i maps to tab 2 + i.
        lowerTabs_->setTabText(2 + i, Q(captions[i]));
        lowerTabs_->setTabIcon(2 + i, TabIcon(CountTabIcon(2 + i, counts[i])));
    }
}

void TMainForm::UpdateCaption() {
    setWindowTitle(Q(WindowCaption(hub_->Document().FileName, hub_->History().Modified())));
}

void TMainForm::ShowProgressText(const std::string& text) {
    ui_->SetStatusText(1, text);
}

void TMainForm::ShowSaveStamp(const std::string& text) {
    ui_->SetStatusText(3, text);
}

QString TMainForm::StatusText(int panel) const {
    return Q(ui_->StatusText(panel));
}

std::vector<int> TMainForm::SelectedRows(const QTreeView* view) {
    std::vector<int> rows;
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        rows.push_back(i.row());
    // selectedRows follows the selection's own order, so the rows are sorted to make them
    // ascending.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    // A drag is accepted only when it carries at least one local path.
    if (!LocalPaths(event->mimeData()).empty()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths = LocalPaths(event->mimeData());
    if (paths.empty()) return;
    event->acceptProposedAction();
    // The file manager waits for the drop to return; the reading starts after.
    QTimer::singleShot(0, this, [this, paths = std::move(paths)] { DropFiles(paths); });
}

void TMainForm::AddPhoto(const std::string& path) {
    photos_.push_back(path);
}

void TMainForm::DropFiles(const std::vector<std::string>& paths) {
    // Marks set in the lists reach the objects before the rebuilds below discard the models'
    // copies.
    StoreCheckMarks();
    FormatContext context = Context();
    DropResult result;
    {
        // The scope ends the TourChange before the lists are refreshed, so everything one drop
        // changes forms a single history step.
        TourChange change(History(), hub_->Document(), Tr("ファイルのドロップ"));
        result = HandleDroppedFiles(context, paths, *this);
    }
    if (result.waypointsChanged) RefreshWaypointList();
    if (result.routesChanged) RefreshRouteList();
    if (result.tracksChanged) RefreshTrackList();
    // Counts are redrawn only when a tour list changed; the photo list is always rebuilt.
    if (result.waypointsChanged || result.routesChanged || result.tracksChanged) ShowDocumentCounts();
    RefreshPhotoList();
    // Lower tab 5 is shown when the drop added photos.
    if (result.photosAdded) lowerTabs_->setCurrentIndex(5);
}

QtPropertyDialogs& TMainForm::PropertyDialogs() {
    // Made on first use and owned by the window through unique_ptr.
    if (!propertyDialogs_) propertyDialogs_ = std::make_unique<QtPropertyDialogs>(*ui_, this);
    return *propertyDialogs_;
}

TPreferenceDialog& TMainForm::PreferenceDialog() {
    // preferenceDialog_ is a QPointer, so it becomes null if the dialog is deleted, and a new one
    // is made on the next call.
    if (!preferenceDialog_) preferenceDialog_ = new TPreferenceDialog(*ui_, this);
    return *preferenceDialog_;
}

TNoiseFilterDialog& TMainForm::NoiseFilterDialog() {
    if (!noiseFilterDialog_) noiseFilterDialog_ = new TNoiseFilterDialog(*ui_, this);
    return *noiseFilterDialog_;
}

TGuiEditorForm& TMainForm::EditorForm() {
    if (!editorForm_) editorForm_ = new TGuiEditorForm(PropertyDialogs(), this);
    return *editorForm_;
}

void TMainForm::HandDialogValues() {
    TourDocument& doc = hub_->Document();
    QtPropertyDialogs::Values values;
    values.Photo.PhotoTimeOffset = PhotoTimeCorrection();
    values.Photo.UseCameraTime = doc.Preference.UseCameraTime;
    values.Photo.JpegScale = doc.Preference.JpegScale;
    values.Photo.CreateImage = doc.ExportStyle.CreateImage;
    values.Photo.CreateThumbnail = hub_->Settings().CreateThumbnail;
    // The dialogs get pointers to the hub's own tracks and waypoints, while Preference is assigned
    // by value.
    values.Photo.Tracks = &doc.Tracks;
    values.Waypoints = &doc.Waypoints;
    values.Preference = doc.Preference;
    PropertyDialogs().SetValues(values);
}

// The preview shows the whole tour, not only the ticked items.
void TMainForm::PreviewWholeTour() {
    // Every waypoint, route and track is added, whatever its check mark.
    ExportItems items;
    TourDocument& doc = hub_->Document();
    for (TWaypoint& w : doc.Waypoints)
        items.waypoints.AddReference(w);
    for (auto& route : doc.Routes)
        items.routes.push_back(route.get());
    for (auto& track : doc.Tracks)
        items.tracks.push_back(track.get());
    StartPreview(items);
}

}  // namespace tb::app
