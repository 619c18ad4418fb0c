// The main window's menu bar and the pop-up menus of its lists.
#include "app/main/main_window.h"

#include <QAction>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolButton>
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
#include "app/main/texts.h"

namespace tb::app {

using namespace form;

// Action builds a window-owned action tied to one TMainForm slot. The object name is what
// BuildPopupMenus later finds with findChild, so names must stay unique. The shortcut is set only
// when one is given.
QAction* TMainForm::Action(const char* name, const QString& text, void (TMainForm::*slot)(),
                           const QKeySequence& shortcut) {
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromUtf8(name));
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    connect(a, &QAction::triggered, this, slot);
    return a;
}

// This is the counterpart of Action with no slot connected. It still gets its object name, so the
// item can be found by name like any other.
QAction* TMainForm::Waiting(const char* name, const QString& text) {
    // The command's own window is not built yet: shown, but not offered.
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromUtf8(name));
    a->setEnabled(false);
    return a;
}

// BuildMenus fills the menu bar in the order File, Edit, Options, Help. BuildHistoryItems,
// AddTerrainMenu and AddOfflineMapMenu are handed the menu at their point in the build, so moving
// one of those calls moves its place in the menu.
void TMainForm::BuildMenus() {
    QMenu* file = menuBar()->addMenu(TrQ("ファイル(&F)"));
    file->addAction(Action("NewMenu", TrQ("新規作成(&N)"), &TMainForm::NewMenuClick));
    file->addAction(Action("OpenMenu", TrQ("開く...(&O)"), &TMainForm::OpenMenuClick));
    file->addAction(
        Action("OpenTourMenu", TrQ(".tourファイルを開く...(&T)"), &TMainForm::OpenTourMenuClick));
    file->addAction(Action("SaveMenu", TrQ("上書き保存"), &TMainForm::SaveMenuClick,
                           QKeySequence(Qt::CTRL | Qt::Key_S)));
    file->addAction(
        Action("SaveAsMenu", TrQ("名前を付けて保存...(&S)"), &TMainForm::SaveAsMenuClick));
    file->addSeparator();
    file->addAction(Action("PreviewMenu", TrQ("マッププレビュー(&P)"),
                           &TMainForm::PreviewMenuClick, QKeySequence(Qt::Key_F11)));
    file->addSeparator();
    file->addAction(Action("ImportMenu", TrQ("インポート...(&I)"), &TMainForm::ImportMenuClick));
    QMenu* exportMenu = file->addMenu(TrQ("エクスポート(&E)"));
    exportMenu->addAction(
        Action("ExportHtmlMenu", QStringLiteral("Google Maps HTML...(&M)"), &TMainForm::ExportHtmlMenuClick));
    exportMenu->addAction(
        Action("ExportKMLMenu", TrQ("シンプルなKML...(&K)"), &TMainForm::ExportKmlMenuClick));
    exportMenu->addAction(Action("ExportKMZMenu", TrQ("写真付き圧縮版の KMZ...(&Z)"),
                                 &TMainForm::ExportKmzMenuClick));
    exportMenu->addAction(
        Action("ExportGPXMenu", QStringLiteral("GPX...(&G)"), &TMainForm::ExportGPXMenuClick));
    // PCX5 and CSV files of one list each.
    const struct {
        const char* name;
        const char* caption;
        bool csv;
        ExportKind kind;
    } listFiles[] = {
        {"ExportWPTMenu", Tr("ウェイポイント(.wpt)...(&W)"), false, kExportWaypoints},
        {"ExportRTEMenu", Tr("ルート(.rte)...(&R)"), false, kExportRoutes},
        {"ExportTRKMenu", Tr("トラック(.trk)...(&T)"), false, kExportTracks},
        {"ExportCSVWptMenu", Tr("ウェイポイント...(&W)"), true, kExportWaypoints},
        {"ExportCSVRteMenu", Tr("ルート...(&R)"), true, kExportRoutes},
        {"ExportCSVTrkMenu", Tr("トラック...(&T)"), true, kExportTracks},
    };
    // Each row of listFiles gives an object name, a caption, a flag choosing the CSV submenu over
    // PCX5, and the list kind that ExportListFileMenuClick writes.
    QMenu* pcx5 = exportMenu->addMenu(QStringLiteral("PCX5(&P)"));
    QMenu* csv = exportMenu->addMenu(QStringLiteral("CSV(&C)"));
    for (const auto& f : listFiles) {
        // The captions are plain UTF-8 pointers from Tr, so they are converted here instead of
        // going through TrQ.
        auto* a = new QAction(QString::fromUtf8(f.caption), this);
        a->setObjectName(QString::fromUtf8(f.name));
        // csv and kind are copied into the lambda because f refers into listFiles, a local table
        // that is gone once BuildMenus returns; inside the lambda, csv is the flag and not the
        // submenu.
        connect(a, &QAction::triggered, this, [this, csv = f.csv, kind = f.kind] { ExportListFileMenuClick(csv, kind); });
        (f.csv ? csv : pcx5)->addAction(a);
    }
    exportMenu->addAction(Action("ExportShapeMenu", TrQ("シェープファイル...(&S)"),
                                 &TMainForm::ExportShapeMenuClick));
    file->addAction(Action("FtpUploadMenu", TrQ("FTPアップロード...(&F)"),
                           &TMainForm::FtpFileUploadMenuClick));
    file->addSeparator();
    file->addAction(Action("PrintMenu", TrQ("印刷...(&R)"), &TMainForm::PrintMenuClick));
    file->addAction(Action("PrintPreviewMenu", TrQ("印刷プレビュー...(&V)"),
                           &TMainForm::PrintPreviewMenuClick));
    file->addSeparator();
    // Exit is built by hand because Action only takes TMainForm slots, while this item connects to
    // QWidget::close and so goes through the window's usual close handling.
    auto* exitAction = new QAction(TrQ("終了(&X)"), this);
    exitAction->setObjectName(QStringLiteral("ExitMenu"));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    file->addAction(exitAction);

    QMenu* edit = menuBar()->addMenu(TrQ("編集(&E)"));
    BuildHistoryItems(edit);
    edit->addAction(
        Action("GuiEditorMenu", TrQ("軌跡エディタ...(&T)"), &TMainForm::GuiEditorMenuClick));
    edit->addAction(
        Action("CreateCourseMenu", TrQ("コース作成...(&C)"), &TMainForm::CreateCourseMenuClick));
    AddTerrainMenu(edit);

    QMenu* options = menuBar()->addMenu(TrQ("オプション(&O)"));
    AddOfflineMapMenu(options);
    // The thumbnail and association actions are kept in members and made checkable, so their
    // checked state can be set and read later through those members.
    thumbnailAction_ =
        Action("ThumbnailMenu", TrQ("サムネイルを作成する(&S)"), &TMainForm::ThumbnailMenuClick);
    thumbnailAction_->setCheckable(true);
    options->addAction(thumbnailAction_);
    associateAction_ = Action("AssociateMenu", TrQ(".tbkファイルに関連付ける(&A)"),
                              &TMainForm::AssociateMenuClick);
    associateAction_->setCheckable(true);
    options->addAction(associateAction_);
    options->addSeparator();
    options->addAction(Action("DetectPortMenu", TrQ("シリアルポートの検出...(&D)"),
                              &TMainForm::DetectPortMenuClick));
    options->addAction(Waiting("DeviceManagerMenu", TrQ("デバイスマネージャを開く...(&M)")));
    options->addSeparator();
    options->addAction(
        Action("FtpSettingsMenu", TrQ("FTPの設定...(&F)"), &TMainForm::SetFtpMenuClick));
    options->addAction(Action("TemplateMenu", TrQ("テンプレートの設定...(&T)"),
                              &TMainForm::SetTemplateMenuClick));
    options->addAction(Action("ResetTemplateMenu", TrQ("テンプレートを初期化(&I)"),
                              &TMainForm::ResetTemplatesMenuClick));
    options->addSeparator();
    options->addAction(
        Action("PreferenceMenu", TrQ("詳細設定...(&P)"), &TMainForm::PreferenceMenuClick));

    QMenu* help = menuBar()->addMenu(TrQ("ヘルプ(&H)"));
    // link adds a Help item that opens a fixed address through QDesktopServices. The url pointer
    // is captured by value, so it must outlive the action; this holds for the string literals and
    // the constexpr constants passed below.
    auto link = [&](const char* name, const QString& text, const char* url) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromUtf8(name));
        connect(a, &QAction::triggered, this,
                [url] { QDesktopServices::openUrl(QUrl(QString::fromUtf8(url))); });
        help->addAction(a);
    };
    link("ManualMenu", TrQ("オンラインマニュアル(&M)"), kHelpManual);
    link("PdfManualMenu", TrQ("PDF版マニュアル(&D)"), kHelpPdf);
    link("ShopMenu", TrQ("オンラインショップ(&S)"), kHelpShop);
    help->addSeparator();
    link("GoogleMyMapsMenu", TrQ("Googleマイマップ(&G)"), "https://www.google.com/maps/d/");
    link("RouteLabMenu", TrQ("Yahoo!ルートラボ(&Y)"), "https://map.yahoo.co.jp/");
    link("OpenStreetMapMenu", TrQ("オープンストリートマップ(&O)"),
         "https://www.openstreetmap.org/");
    help->addSeparator();
    help->addAction(Action("MapTermsMenu", TrQ("地理院地図データのご利用条件...(&C)"),
                           &TMainForm::MapTermsMenuClick));
    help->addSeparator();
    help->addAction(Action("AboutMenu", TrQ("バージョン情報(&A)..."), &TMainForm::AboutMenuClick));
}

// The list views made by MakeListView use Qt::ActionsContextMenu, so the actions added to a view,
// in order, are its pop-up menu. The per-list menus and buttons come from ListMenu and
// ListButtons, one pass per list kind; the photo list's menu is written out at the end.
void TMainForm::BuildPopupMenus() {
    // Shortcuts of a pop-up menu act on its list only while the list has the focus.
    // An item without work is shown but not offered (its window is not built yet).
    auto popup = [this](QTreeView* view, const std::string& name, const QString& text, std::function<void()> work,
                        const QKeySequence& key = {}) {
        // Each action's object name is the list prefix plus the item suffix, the name the button
        // loop looks up. A default key sequence gives no shortcut.
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromStdString(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetShortcut);
        if (work)
            connect(a, &QAction::triggered, this, std::move(work));
        else
            a->setEnabled(false);
        view->addAction(a);
        return a;
    };
    auto separator = [this](QTreeView* view) {
        auto* s = new QAction(this);
        s->setSeparator(true);
        view->addAction(s);
    };
    // selection adds the select-all, select-none and invert trio with Ctrl+A, Ctrl+D and Ctrl+R.
    // After each one the focus goes back to the view, because the widget-context shortcuts only
    // fire while the view has the focus.
    auto selection = [&](QTreeView* view, const char* prefix) {
        const QString p = QString::fromUtf8(prefix);
        auto add = [&](const QString& suffix, const QString& text, const QKeySequence& key,
                       std::function<void()> work) {
            auto* a = new QAction(text, this);
            a->setObjectName(p + suffix);
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetShortcut);
            // work is moved into the lambda because add's parameter ends when add returns; view is
            // copied as a pointer.
            connect(a, &QAction::triggered, this, [view, work = std::move(work)] {
                work();
                view->setFocus();
            });
            view->addAction(a);
        };
        add("SelectAll", TrQ("すべて選択"), QKeySequence(Qt::CTRL | Qt::Key_A),
            [view] { view->selectAll(); });
        add("SelectNone", TrQ("すべて解除"), QKeySequence(Qt::CTRL | Qt::Key_D),
            [view] { view->clearSelection(); });
        // Toggling one selection that spans every row and column flips each row. For example, with
        // 5 rows and rows 1 and 3 selected, rows 0, 2 and 4 end up selected. An empty model
        // returns early, since index(0, 0) would be invalid.
        add("SelectInvert", TrQ("選択反転"), QKeySequence(Qt::CTRL | Qt::Key_R), [view] {
            QAbstractItemModel* m = view->model();
            const int rows = m->rowCount();
            if (rows == 0) return;
            QItemSelection all(m->index(0, 0), m->index(rows - 1, m->columnCount() - 1));
            view->selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        });
    };

    // The three lists from one table: the core's commands, the window's own
    // commands by their suffix, and the buttons beside each list.
    const std::map<std::string, void (TMainForm::*)()> windowCommands = {
        {"WaypointGeotag", &TMainForm::AddGeoTagFromWaypointMenuClick},
        {"WaypointNew", &TMainForm::WaypointNew},
        {"TrackNoiseFilter", &TMainForm::TrackNoiseFilter},
        {"TrackAutoCompose", &TMainForm::TrackAutoCompose},
    };
    // windowWork turns a Window item into its work. The suffixes Edit and EditOnMap map to
    // per-kind calls for every list; any other item is looked up by its full name in
    // windowCommands. An unknown name yields an empty function, which popup shows disabled. The
    // map is captured by reference, which holds because windowWork is only called inside this
    // function.
    auto windowWork = [this, &windowCommands](ListKind kind, const std::string& suffix,
                                              const std::string& name) -> std::function<void()> {
        if (suffix == "Edit") return [this, kind] { EditListItems(kind); };
        if (suffix == "EditOnMap") return [this, kind] { EditOnMap(kind); };
        const auto found = windowCommands.find(name);
        if (found == windowCommands.end()) return {};
        // The member pointer is copied out of the map, since the map is local to BuildPopupMenus.
        return [this, slot = found->second] { (this->*slot)(); };
    };
    for (int k = 0; k < kListKinds; ++k) {
        const auto kind = static_cast<ListKind>(k);
        QTreeView* view = ListView(kind);
        const std::string prefix = ListPrefix(kind);
        for (const ListMenuItem& item : ListMenu(kind)) {
            const std::string name = prefix + item.suffix;
            const QString text = TrQ(item.caption);
            // An empty shortcut text gives an empty key sequence, so the item has no shortcut.
            const QKeySequence key(QString::fromUtf8(item.shortcut));
            switch (item.kind) {
                case ListMenuItem::Kind::Separator:
                    separator(view);
                    break;
                case ListMenuItem::Kind::Selection:
                    // One Selection entry expands into three actions, each named with this list's
                    // prefix.
                    selection(view, prefix.c_str());
                    break;
                case ListMenuItem::Kind::Command: {
                    const ListCommand command = item.command;
                    // kind and command are copied so the action keeps working after this loop
                    // iteration.
                    popup(view, name, text, [this, kind, command] { ListMenuCommand(kind, command); }, key);
                    break;
                }
                case ListMenuItem::Kind::Window:
                    popup(view, name, text, windowWork(kind, item.suffix, name), key);
                    break;
            }
        }
        // A double-click on a row edits it, as "編集..." does.
        connect(view, &QTreeView::doubleClicked, this, [this, kind] { EditListItems(kind); });

        // Buttons on the list pages for the pop-up menus' main commands; they
        // follow their menu item's enabled state.
        auto* row = new QHBoxLayout(listButtons_[k]);
        // The 12-pixel left margin is the only inset of the button row.
        row->setContentsMargins(12, 0, 0, 0);
        for (const char* suffix : ListButtons(kind)) {
            auto* b = new QToolButton(listButtons_[k]);
            // Every suffix from ListButtons must name an action already made above for the same
            // list, since the button takes that action as its default action.
            QAction* action = findChild<QAction*>(QString::fromStdString(prefix + suffix));
            // The button shows the item's text without its mnemonic, "..." kept.
            QString text = action->text();
            // For example, a text "Delete...(&D)" becomes "Delete..."; an ampersand inside the
            // text, as in "&Delete", is removed by the next line.
            text.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
            // Only iconText changes, so the menu item keeps its mnemonic while the text-only
            // button shows the cleaned text.
            action->setIconText(text.remove(QLatin1Char('&')));
            // setDefaultAction makes the button trigger the action and take on its enabled state.
            b->setDefaultAction(action);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            // The button itself takes no focus: the list keeps it, and with
            // it the current row the command acts on.
            b->setFocusPolicy(Qt::NoFocus);
            row->addWidget(b);
        }
    }

    // The photo list's menu is built by hand, not from ListMenu. Its Delete key, like the other
    // shortcuts, acts only while the photo list has the focus.
    QTreeView* p = photoView_;
    popup(p, "PhotoAdd", TrQ("写真追加..."), [this] { PhotoAdd(); });
    popup(p, "PhotoDelete", TrQ("削除"), [this] { PhotoDelete(); }, QKeySequence(Qt::Key_Delete));
    separator(p);
    selection(p, "Photo");
    separator(p);
    popup(p, "PhotoMatch", TrQ("軌跡と照合＆ポイント作成"), [this] { CreateWaypointMenuClick(); });
    popup(p, "PhotoGeotag", TrQ("ジオタグ付加..."), [this] { AddGeoTagMenuClick(); });
}

void TMainForm::CreateToolDialogs() {
    autoComposeDialog_ = new TAutoComposeDialog(*ui_, hub_->Folders().TempFolder, this);
    termsDialog_ = new TCyberJapanTermsDialog(this);
    createCourseDialog_ = new TCreateCourseDialog(*ui_, this);
    editOnMapDialog_ = new TEditOnMapDialog(*ui_, this);
    ftpAccountDialog_ = new TFtpAccountDialog(*ui_, this);
    ftpFileUploadDialog_ = new TFtpFileUploadDialog(hub_->Settings(), *ui_, this);
    ftpUploadConfirmDialog_ = new TFtpUploadConfirmDialog(this);
    uploadWaitingDialog_ = new TUploadWaitingDialog(this);
    templateDialog_ = new TTemplateDialog(hub_->Settings(), *ui_, this);
    matchingResultForm_ = new TMatchingResultForm(this);
    geoTagResultForm_ = new TGeoTagResultForm(this);
    gpsDetectDialog_ = new TGPSDetectDialog(*ui_, this);
}

}  // namespace tb::app
