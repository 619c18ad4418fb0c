// The commands of the waypoint, route, track and photo lists, and the tools
// that work on their items.
#include "app/main/main_window.h"

#include <QComboBox>
#include <QSpinBox>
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

// Combines the sign choice and the three spin values into one correction. Only index 1 of the sign
// box counts as negative.
int TMainForm::PhotoTimeCorrection() const {
    return tb::PhotoTimeCorrection(photoSign_->currentIndex() == 1, photoHours_->value(),
                                   photoMinutes_->value(), photoSeconds_->value());
}

// Check marks are stored into the document first, so the change's snapshot includes them. The
// dialog works on the live document, and its result decides whether the change is committed or
// cancelled.
void TMainForm::CreateCourseMenuClick() {
    StoreCheckMarks();
    TourChange change(History(), hub_->Document(), Tr("コース作成"));
    if (!createCourseDialog_->Run(hub_->Folders().ProgramFolder, hub_->Document())) return change.Cancel();
    change.Commit();
    RebuildAllLists();
    ShowDocumentCounts();
}

// Exactly one selected row within the track count is required; anything else only shows a message.
// The music folder is copied back to the settings whatever the dialog's outcome.
void TMainForm::TrackAutoCompose() {
    const std::vector<int> rows = SelectedRows(listViews_[2]);
    if (rows.size() != 1 || static_cast<std::size_t>(rows[0]) >= hub_->Document().Tracks.Count()) {
        ui_->ShowInfoBox(Tr("トラックを１つだけ選択して下さい。"));
        return;
    }
    autoComposeDialog_->Prepare(hub_->Document().Tracks[static_cast<std::size_t>(rows[0])]);
    autoComposeDialog_->SetMusicFolder(hub_->Settings().SmfDir);
    autoComposeDialog_->Run();
    hub_->Settings().SmfDir = autoComposeDialog_->MusicFolder();
    listViews_[2]->setFocus();
}

QTreeView* TMainForm::ListView(ListKind kind) const {
    return listViews_[static_cast<int>(kind)];
}

// RunListCommand reports which lists need rebuilding. Only the commanded list is given the new
// current row; the others get -1. Counts are refreshed only when the command says so.
void TMainForm::ListMenuCommand(ListKind kind, ListCommand command) {
    QTreeView* view = ListView(kind);
    StoreCheckMarks();
    const ListChange change =
        RunListCommand(History(), hub_->Document(), kind, command, SelectedRows(view), CurrentRow(view));
    for (int k = 0; k < kListKinds; ++k) {
        if (change.rebuild[k]) RefreshList(static_cast<ListKind>(k), k == static_cast<int>(kind) ? change.currentRow : -1);
    }
    if (change.counts) ShowDocumentCounts();
    view->setFocus();
}

// Only waypoint and track edits with a selection refresh the dialogs' values; routes skip this.
// The list is rebuilt only when the edit reports a change.
void TMainForm::EditListItems(ListKind kind) {
    QTreeView* view = ListView(kind);
    const std::vector<int> rows = SelectedRows(view);
    StoreCheckMarks();
    // The waypoint and track dialogs show photos and profiles with the
    // settings of the moment.
    if (kind == ListKind::Waypoints) StoreStyleControls();
    if (kind != ListKind::Routes && !rows.empty()) HandDialogValues();
    if (tb::EditListItems(History(), hub_->Document(), kind, rows, PropertyDialogs())) RefreshList(kind);
    view->setFocus();
}

// Without a request nothing happens and no change is opened. Each target is touched before the
// dialog runs so the change records its state, and null waypoint pointers are skipped. On commit,
// the list is rebuilt at the request's row.
void TMainForm::EditOnMap(ListKind kind) {
    StoreCheckMarks();
    const std::optional<EditOnMapRequest> request =
        EditOnMapTargets(hub_->Document(), kind, SelectedRows(ListView(kind)), *ui_);
    if (!request) return;
    EditTargets targets = request->targets;
    TourChange change(History(), hub_->Document(), Tr("地図上で修正"),
                      ChangePlace{static_cast<int>(kind), SelectedRows(ListView(kind))});
    for (TWaypoint* w : targets.Waypoints)
        if (w) change.Touch(*w);
    if (targets.Route) change.Touch(*targets.Route);
    if (targets.Track) change.Touch(*targets.Track);
    if (editOnMapDialog_->Run(hub_->Folders().ProgramFolder, request->mode, targets, request->bounds,
                              hub_->Document().Preference)) {
        change.Commit();
        RefreshList(kind, request->row);
    } else {
        change.Cancel();
    }
}

// Uses storedPhotoCorrection_, the value saved by the last match or geotag command, not the
// current spin boxes. The inner block closes the change before any list is rebuilt. The photo list
// is refreshed in every case; waypoints and counts only when something was made.
void TMainForm::PhotoAdd() {
    StoreCheckMarks();
    const PhotoSettings settings{hub_->Settings().CreateThumbnail, storedPhotoCorrection_};
    bool made = false;
    {
        TourChange change(History(), hub_->Document(), Tr("写真追加"), ChangePlace{0, {}});
        made = AddImageCommand(hub_->Document(), photos_, hub_->Settings().ImageDir, settings, *ui_);
    }
    RefreshPhotoList();
    if (made) {
        RefreshWaypointList();
        ShowDocumentCounts();
    }
}

// Walking the selection from its end keeps the lower indices valid as entries are erased. With
// rows 1 and 3, entry 3 goes first, then entry 1. Rows past the end are skipped. Only photos_
// changes, so no history step is recorded.
void TMainForm::PhotoDelete() {
    const std::vector<int> rows = SelectedRows(photoView_);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (static_cast<std::size_t>(*it) < photos_.size()) photos_.erase(photos_.begin() + *it);
    }
    RefreshPhotoList();
    photoView_->setFocus();
}

void TMainForm::WaypointNew() {
    // The rebuild after it would drop check marks not yet stored.
    StoreCheckMarks();
    // The place is the row after the last existing waypoint: with 5 waypoints, row 5.
    TourChange change(History(), hub_->Document(), Tr("地点の新規作成"),
                      ChangePlace{0, {hub_->Document().Waypoints.Count()}});
    if (NewWaypoint(hub_->Document(), PropertyDialogs())) {
        change.Commit();
        RefreshWaypointList();
        ShowDocumentCounts();
    }
    listViews_[0]->setFocus();
}

// Saves the spin-box correction so that a later PhotoAdd uses the same value. If matching fails,
// the function returns from inside the block, so neither the lists nor the result form are
// touched.
void TMainForm::CreateWaypointMenuClick() {
    StoreCheckMarks();
    storedPhotoCorrection_ = PhotoTimeCorrection();
    const PhotoSettings settings{hub_->Settings().CreateThumbnail, storedPhotoCorrection_};
    PhotoResultList results;
    {
        TourChange change(History(), hub_->Document(), Tr("軌跡と照合＆ポイント作成"), ChangePlace{0, {}});
        if (!MatchPhotos(hub_->Document(), photos_, settings, *ui_, results)) return;
    }
    RefreshWaypointList();
    ShowDocumentCounts();
    matchingResultForm_->ShowResults(results);
}

void TMainForm::AddGeoTagMenuClick() {
    storedPhotoCorrection_ = PhotoTimeCorrection();
    PhotoResultList results;
    // The result form opens only when tagging succeeds; the photo list takes the focus back either
    // way.
    if (AddGeoTagCommand(hub_->Document(), photos_, storedPhotoCorrection_, *ui_, results))
        geoTagResultForm_->ShowResults(results);
    photoView_->setFocus();
}

void TMainForm::AddGeoTagFromWaypointMenuClick() {
    StoreCheckMarks();
    PhotoResultList results;
    // The waypoints' photo links may be replaced by the written copies.
    TourChange change(History(), hub_->Document(), Tr("ジオタグ付加"), ChangePlace{0, {}});
    // Only checked waypoints are touched, since only they are recorded by the change. The refresh
    // keeps the waypoint list's current row.
    for (TWaypoint& w : hub_->Document().Waypoints)
        if (w.Checked) change.Touch(w);
    if (AddGeoTagFromWaypointsCommand(hub_->Document(), *ui_, results)) {
        change.Commit();
        RefreshWaypointList(listViews_[0]->currentIndex().row());
        geoTagResultForm_->ShowResults(results);
    }
    listViews_[0]->setFocus();
}

void TMainForm::TrackNoiseFilter() {
    const std::vector<int> rows = SelectedRows(listViews_[2]);
    // An empty selection returns before anything is stored or recorded.
    if (rows.empty()) return;
    StoreCheckMarks();
    TourDocument& doc = hub_->Document();
    TourChange change(History(), doc, Tr("ノイズフィルタ"), ChangePlace{2, rows});
    const TrackSelection tracks = SelectedTracks(doc, rows);
    // Null entries in the selection are skipped when touching, but the list is still passed whole
    // to the dialog.
    for (TTrack* track : tracks)
        if (track) change.Touch(*track);
    if (NoiseFilterDialog().Execute(tracks, doc.Preference)) {
        change.Commit();
        RefreshTrackList();
    } else {
        change.Cancel();
    }
    listViews_[2]->setFocus();
}

// The dialogs are pointed at the editor's own tracks and waypoints for the session.
// HandDialogValues runs again after the edit, whatever its outcome. The lists and counts are
// rebuilt only when the edit is committed.
void TMainForm::GuiEditorMenuClick() {
    StoreCheckMarks();
    TourDocument& doc = hub_->Document();
    TGuiEditorForm& editor = EditorForm();
    // The editor's dialogs work on its copies: a photo is placed on the
    // edited tracks, a profile previews with the edited waypoints.
    HandDialogValues();
    QtPropertyDialogs::Values values = PropertyDialogs().GetValues();
    values.Photo.Tracks = &editor.Editor().EditorTracks;
    values.Waypoints = &editor.Editor().EditorWaypoints;
    PropertyDialogs().SetValues(values);
    TourChange change(History(), doc, Tr("軌跡エディタでの編集"), ChangePlace{2, {}});
    const bool committed = editor.Edit(doc);
    if (committed)
        change.Commit();
    else
        change.Cancel();
    HandDialogValues();
    if (committed) {
        RefreshWaypointList();
        RefreshTrackList();
        ShowDocumentCounts();
    }
}

}  // namespace tb::app
