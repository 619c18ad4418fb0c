// TMainForm: the one window the user works in. It holds no tour data: its
// rows refer to the hub's objects, and every command stores the check marks
// and controls, calls one core operation and rebuilds what changed.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main/qt_user_interface.h"
#include "formats/import_dispatch.h"
#include "publish/preview_snapshot.h"
#include "shell/list_commands.h"
#include "storage/core_form.h"
#include "storage/recovery.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTimer;
class QTreeView;
class QWidget;

namespace tb::app {

class ListModel;
class MapBrowser;
class QtPropertyDialogs;
class TGuiEditorForm;
class TNoiseFilterDialog;
class TPreferenceDialog;
class TAutoComposeDialog;
class TCreateCourseDialog;
class TEditOnMapDialog;
class TCyberJapanTermsDialog;
class TFtpAccountDialog;
class TGeoTagResultForm;
class TGPSDetectDialog;
class TMatchingResultForm;
class TFtpFileUploadDialog;
class TFtpUploadConfirmDialog;
class TTemplateDialog;
class TUploadWaitingDialog;

struct MainFormOptions {
    bool webViews = true;           // the map preview and the header page
    bool scanDrives = true;         // the removable-drive timer
    HubFolders* folders = nullptr;  // tests: the hub's folders (default: this user's)
};

class TMainForm : public QMainWindow, private DropTarget {
    Q_OBJECT
  public:
    explicit TMainForm(const MainFormOptions& options = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    QtUserInterface& ui() { return *ui_; }
    TCoreForm& hub() { return *hub_; }

    // Opens a tour document named on the command line (no question);
    // progress: where the reading shows its progress (default: the status bar).
    bool OpenDocument(const std::string& path, UserInterface* progress = nullptr);
    // A document handed over by a second start: asks before a non-empty tour
    // is replaced, then opens it as "開く" does.
    void OpenHandedOver(const std::string& path);
    // Files dropped on the window (also what a drop event calls).
    void DropFiles(const std::vector<std::string>& paths);
    // Closes after the exit steps without asking (timed runs of the program).
    void CloseWithoutAsking();

    // The tour's history: every command that changes the tour runs in a
    // TourChange on it (see model/tour_history.h).
    TourHistory& History() { return hub_->History(); }
    // "元に戻す" and "やり直し": the step, then its list and rows shown again.
    void UndoMenuClick();
    void RedoMenuClick();
    // Offers the tour of a run that ended without saving it (after the first show).
    void OfferRecovery();
    // This run's recovery file (none when the folder is unusable).
    const RecoveryFile* Recovery() const { return recovery_.get(); }

    // The routines commands combine.
    // Rebuilds a list from the tour; row becomes current (-1: none).
    void RefreshList(ListKind kind, int row = -1);
    void RefreshWaypointList(int row = -1) { RefreshList(ListKind::Waypoints, row); }
    void RefreshRouteList(int row = -1) { RefreshList(ListKind::Routes, row); }
    void RefreshTrackList(int row = -1) { RefreshList(ListKind::Tracks, row); }
    void RefreshPhotoList();
    void StoreCheckMarks();
    void ShowDocumentCounts();
    void UpdateCaption();
    void ShowProgressText(const std::string& text);
    void ShowSaveStamp(const std::string& text);
    void StoreStyleControls() override;
    void LoadStyleControls() override;
    void StoreAttributeControls() override;
    void LoadAttributeControls() override;
    int PhotoTimeCorrection() const;

    // For tests and the window's own wiring.
    QTreeView* WaypointView() const { return listViews_[0]; }
    QTreeView* RouteView() const { return listViews_[1]; }
    QTreeView* TrackView() const { return listViews_[2]; }
    QTreeView* PhotoView() const { return photoView_; }
    ListModel* WaypointModel() const { return listModels_[0]; }
    ListModel* RouteModel() const { return listModels_[1]; }
    ListModel* TrackModel() const { return listModels_[2]; }
    QTabWidget* LowerTabs() const { return lowerTabs_; }
    QTabWidget* UpperTabs() const { return upperTabs_; }
    const std::vector<std::string>& Photos() const { return photos_; }
    // The dialogs, each made on first use and kept.
    QtPropertyDialogs& PropertyDialogs();
    TPreferenceDialog& PreferenceDialog();
    TNoiseFilterDialog& NoiseFilterDialog();
    TGuiEditorForm& EditorForm();
    QString StatusText(int panel) const;
    bool DeviceScanRunning() const;
    // Selected rows, ascending.
    static std::vector<int> SelectedRows(const QTreeView* view);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // DropTarget
    void TourOpened() override;
    void AddPhoto(const std::string& path) override;

    FormatContext Context();
    void BuildLayout();
    QWidget* BuildHeader();
    QWidget* BuildSettingsTab();
    QWidget* BuildGpsTab();
    QWidget* BuildConvertTab();
    QWidget* BuildListTab(ListKind kind);
    QWidget* BuildPhotoTab();
    void BuildMenus();
    void BuildPopupMenus();
    void CreateToolDialogs();
    QAction* Action(const char* name, const QString& text, void (TMainForm::*slot)(),
                    const QKeySequence& shortcut = {});
    QAction* Waiting(const char* name, const QString& text);
    void FirstShow();
    void ExitSteps();
    void SetLowerHeight(int height);
    void DeviceChanged();
    void ScanRemovableDrives();
    void SetActivity(QLabel* icon, bool active);
    void RebuildAllLists();
    // The history changed: caption, the edit menu items, the recovery file.
    void HistoryChanged();
    // "元に戻す(&U)" and "やり直し(&R)" at the top of the edit menu; the
    // history's listener and the recovery timers.
    void BuildHistoryItems(QMenu* edit);
    void ShowChangePlace(const ChangePlace& place);
    // The settings tab's edits become steps of the history.
    void SettingsEdited();
    void WatchSettingsEdits();
    // The settings tab's values as one text, to tell an edit from a reload.
    QString AttributeSignature() const;
    QString StyleSignature() const;
    // Writes the recovery file now when the tour has unsaved changes.
    void WriteRecovery();
    // A fresh tour (new, opened): no history, nothing to recover.
    void TourReplaced();
    // The map preview: the page is written on a thread of its own from a copy
    // of the items, then shown.
    void PreviewWholeTour();
    void StartPreview(const ExportItems& items);
    void RunPreview(std::shared_ptr<PreviewSnapshot> snapshot);
    void PreviewWritten(const PreviewSnapshot& snapshot, const std::string& page);
    void ShowPreviewPage(const std::string& path);

    // Commands of the file menu.
    void NewMenuClick();
    void OpenMenuClick();
    void OpenTourMenuClick();
    // After an open command: a read tour fills the window; a failed one left
    // the tour as it was.
    void ShowOpenResult(bool opened);
    // "上書き保存" (askName false) and "名前を付けて保存".
    void SaveTour(bool askName);
    void SaveMenuClick();
    void SaveAsMenuClick();
    void PreviewMenuClick();
    void ImportMenuClick();
    void ExportHtmlMenuClick();
    void ExportKmlMenuClick();
    void ExportKmzMenuClick();
    void ExportGPXMenuClick();
    // A PCX5 (csv false) or CSV file of one list (kExportWaypoints, ...).
    void ExportListFileMenuClick(bool csv, ExportKind kind);
    void ExportPCX5ButtonClick();
    void ExportCSVButtonClick();
    void ExportShapeMenuClick();
    void PrintMenuClick();
    void PrintPreviewMenuClick();
    // Options and help.
    void ThumbnailMenuClick();
    void AssociateMenuClick();
    void ResetTemplatesMenuClick();
    void SetFtpMenuClick();
    void FtpFileUploadMenuClick();
    void SetTemplateMenuClick();
    void AboutMenuClick();
    void PreferenceMenuClick();
    void GuiEditorMenuClick();
    // The dialogs' values for the tour's own lists.
    void HandDialogValues();
    void MapTermsMenuClick();
    // GPS tab.
    void DownloadButtonClick();
    void UploadButtonClick();
    void DetectPortMenuClick();
    // The activity icon and both transfer buttons while an exchange runs.
    void ShowTransferActivity(QLabel* icon, bool active);
    // The waypoint, route and track lists: their commands come from one table.
    QTreeView* ListView(ListKind kind) const;
    void ListMenuCommand(ListKind kind, ListCommand command);
    void EditListItems(ListKind kind);
    void EditOnMap(ListKind kind);
    void WaypointNew();
    void TrackNoiseFilter();
    void TrackAutoCompose();
    void CreateCourseMenuClick();
    // Heights from the terrain (terrain_commands.cpp).
    void AddTerrainMenu(QMenu* menu);
    void TerrainHeights(bool fillOnly);
    void ChooseElevationData();
    void AddOfflineMapMenu(QMenu* menu);
    // Photo list.
    void PhotoAdd();
    void PhotoDelete();
    void CreateWaypointMenuClick();
    void AddGeoTagMenuClick();
    void AddGeoTagFromWaypointMenuClick();

    // The elevation data the height commands read: a raster or .hgt file; empty: the national map service's tiles.
    std::string elevationData_;
    std::thread previewThread_;
    std::shared_ptr<PreviewSnapshot> pendingPreview_;
    std::unique_ptr<TCoreForm> hub_;
    std::unique_ptr<QtUserInterface> ui_;
    MainFormOptions options_;
    bool shown_ = false;
    bool exitConfirmed_ = false;
    bool closeWithoutAsking_ = false;
    int normalLayoutHeight_ = 236;
    std::vector<std::string> photos_;

    QWidget* body_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QTabWidget* upperTabs_ = nullptr;
    QTabWidget* lowerTabs_ = nullptr;
    MapBrowser* mapBrowser_ = nullptr;
    // The waypoint, route and track lists, by ListKind.
    QTreeView* listViews_[kListKinds] = {};
    QTreeView* photoView_ = nullptr;
    ListModel* listModels_[kListKinds] = {};
    ListModel* photoModel_ = nullptr;
    QWidget* listButtons_[3] = {};
    QCheckBox* allBoxes_[kListKinds] = {};
    QCheckBox* saveReducedBox_ = nullptr;
    QButtonGroup* exportSelectBox_ = nullptr;
    // GPS tab
    QComboBox* deviceBox_ = nullptr;
    QComboBox* portBox_ = nullptr;
    QComboBox* driveBox_ = nullptr;
    QLabel* downloadPicture_ = nullptr;
    QLabel* uploadPicture_ = nullptr;
    QLabel* downloadActivity_ = nullptr;
    QLabel* uploadActivity_ = nullptr;
    QCheckBox* gpsWaypoints_ = nullptr;
    QCheckBox* gpsRoutes_ = nullptr;
    QCheckBox* gpsTracks_ = nullptr;
    QTimer* deviceScanTimer_ = nullptr;
    // Photo tab
    QComboBox* photoSign_ = nullptr;
    QSpinBox* photoHours_ = nullptr;
    QSpinBox* photoMinutes_ = nullptr;
    QSpinBox* photoSeconds_ = nullptr;
    // Settings tab: "ツアーの属性"
    QLineEdit* titleEdit_ = nullptr;
    QPlainTextEdit* descriptionEdit_ = nullptr;
    QLineEdit* authorEdit_ = nullptr;
    QLineEdit* keywordsEdit_ = nullptr;
    QComboBox* zoneHourBox_ = nullptr;
    QComboBox* zoneMinuteBox_ = nullptr;
    // Settings tab: "表示スタイル"
    QLineEdit* subjectEdit_ = nullptr;
    QSpinBox* mapWidthSpin_ = nullptr;
    QSpinBox* mapHeightSpin_ = nullptr;
    QSpinBox* imageSizeSpin_ = nullptr;
    std::vector<QCheckBox*> styleChecks_;
    // Menus
    QString attributesShown_, styleShown_;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    // Crash recovery: the file, the 30 s timer and the throttle of writes after commands.
    std::unique_ptr<RecoveryFile> recovery_;
    QTimer* recoveryTimer_ = nullptr;
    QTimer* recoveryThrottle_ = nullptr;
    QAction* thumbnailAction_ = nullptr;
    QAction* associateAction_ = nullptr;
    // Dialogs
    std::unique_ptr<QtPropertyDialogs> propertyDialogs_;
    QPointer<TPreferenceDialog> preferenceDialog_;
    QPointer<TNoiseFilterDialog> noiseFilterDialog_;
    QPointer<TGuiEditorForm> editorForm_;
    // Dialogs, made once and reused.
    TFtpAccountDialog* ftpAccountDialog_ = nullptr;
    TFtpFileUploadDialog* ftpFileUploadDialog_ = nullptr;
    TFtpUploadConfirmDialog* ftpUploadConfirmDialog_ = nullptr;
    TUploadWaitingDialog* uploadWaitingDialog_ = nullptr;
    TTemplateDialog* templateDialog_ = nullptr;
    TMatchingResultForm* matchingResultForm_ = nullptr;
    TGeoTagResultForm* geoTagResultForm_ = nullptr;
    TGPSDetectDialog* gpsDetectDialog_ = nullptr;
    TAutoComposeDialog* autoComposeDialog_ = nullptr;
    TCyberJapanTermsDialog* termsDialog_ = nullptr;
    TCreateCourseDialog* createCourseDialog_ = nullptr;
    TEditOnMapDialog* editOnMapDialog_ = nullptr;
    // The camera clock correction the last matching or geotagging read; adding
    // photos uses it (0 until then).
    int storedPhotoCorrection_ = 0;
};

}  // namespace tb::app
