// The main window's layout: header, the two tab groups and the list pages.
#include "app/main/main_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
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
#include "app/graph/graph_tab.h"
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

// The header sits above a body that takes all spare height (stretch 1). Inside the body, a
// vertical splitter holds the upper tabs (map preview, settings, graph) and the lower tabs (GPS,
// conversion, three item lists, photos). The graph connections at the end read listViews_[2] and
// listModels_[2], so they must come after the lower tabs have been built.
void TMainForm::BuildLayout() {
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(BuildHeader());

    body_ = new QWidget(central);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // Because children cannot collapse, neither pane drops to zero height. The handle width of 5
    // is subtracted again in SetLowerHeight and in the data-maximum button (bodyHeight - 5).
    splitter_ = new QSplitter(Qt::Vertical, body_);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(5);
    bodyLayout->addWidget(splitter_);
    outer->addWidget(body_, 1);

    upperTabs_ = new QTabWidget(splitter_);
    upperTabs_->setObjectName(QStringLiteral("UpperTabs"));
    // A minimum of one pixel lets the map-maximum layout squeeze this pane down to a single pixel
    // instead of hiding it.
    upperTabs_->setMinimumHeight(1);
    mapBrowser_ = new MapBrowser(options_.webViews, upperTabs_);
    mapBrowser_->setObjectName(QStringLiteral("MapBrowser"));
    upperTabs_->addTab(MakeMapPage(mapBrowser_, upperTabs_), TrQ("マッププレビュー"));
    upperTabs_->addTab(BuildSettingsTab(), TrQ("設定と記録"));
    // MakeGraphTab fills this through the out-pointer, and the refreshGraph lambda below captures
    // the filled value by copy.
    GraphPanel* graph = nullptr;
    GraphSources sources;
    // The tracks selected in the track list, else the checked ones.
    sources.tracks = [this] {
        // This runs each time the graph asks for tracks, not now. That is why listViews_[2] may
        // still be null and is checked. Selected rows past the track count are skipped: with 3
        // tracks, row 5 adds nothing.
        std::vector<const TTrack*> chosen;
        const TTrackList& tracks = hub_->Document().Tracks;
        if (listViews_[2])
            for (const QModelIndex& row : listViews_[2]->selectionModel()->selectedRows())
                if (row.row() >= 0 && static_cast<std::size_t>(row.row()) < tracks.Count())
                    chosen.push_back(&tracks[static_cast<std::size_t>(row.row())]);
        // With no usable selection, every checked track is drawn instead.
        if (chosen.empty())
            for (const auto& t : tracks)
                if (t->Checked) chosen.push_back(t.get());
        return chosen;
    };
    sources.preference = [this] { return hub_->Document().Preference; };
    sources.runScript = [this](const QString& script) { mapBrowser_->RunScript(script); };
    upperTabs_->addTab(MakeGraphTab(upperTabs_, mapBrowser_, std::move(sources), &graph), TrQ("グラフ"));

    // The page order matters elsewhere. Pages 2, 3 and 4 are the waypoint, route and track lists,
    // which ShowChangePlace reaches as 2 + list index. Page 5 is the photo list.
    lowerTabs_ = new QTabWidget(splitter_);
    lowerTabs_->setObjectName(QStringLiteral("LowerTabs"));
    lowerTabs_->setMinimumHeight(1);
    lowerTabs_->setIconSize(QSize(16, 16));
    lowerTabs_->addTab(BuildGpsTab(), TabIcon(0), TrQ("GPS通信"));
    lowerTabs_->addTab(BuildConvertTab(), TabIcon(1), TrQ("データ変換"));
    // The list captions start with a count of zero.
    lowerTabs_->addTab(BuildListTab(ListKind::Waypoints), TabIcon(2), WaypointTabCaption(0).c_str());
    lowerTabs_->addTab(BuildListTab(ListKind::Routes), TabIcon(4), RouteTabCaption(0).c_str());
    lowerTabs_->addTab(BuildListTab(ListKind::Tracks), TabIcon(6), TrackTabCaption(0).c_str());
    lowerTabs_->addTab(BuildPhotoTab(), TrQ("写真"));
    // Pages 2 to 5 give the keyboard to their list.
    connect(lowerTabs_, &QTabWidget::currentChanged, this, [this](int page) {
        // page - 2 maps page 2 to the waypoint view and page 5 to the photo view. Pages 0 and 1
        // keep their own focus.
        QTreeView* views[] = {listViews_[0], listViews_[1], listViews_[2], photoView_};
        if (page >= 2 && page <= 5) views[page - 2]->setFocus();
    });
    // The graph follows the track list while it is shown.
    auto refreshGraph = [graph] {
        // Track selection changes and list resets redraw the graph only while it is visible, so a
        // hidden graph does no work. Passing graph as the context object ties each connection to
        // its lifetime.
        if (graph->isVisible()) graph->Refresh();
    };
    connect(listViews_[2]->selectionModel(), &QItemSelectionModel::selectionChanged, graph, refreshGraph);
    connect(listModels_[2], &QAbstractItemModel::modelReset, graph, refreshGraph);
    // Each successful load of the map page calls SendColours again; a failed load sends nothing.
    connect(mapBrowser_, &MapBrowser::pageLoaded, graph, [graph](bool ok) {
        if (ok) graph->SendColours();
    });
    // When the window resizes, the map side takes the change and the lists keep their height. The
    // sizes start at 440 for the upper pane and kLowerDesignHeight for the lower one.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setSizes({440, kLowerDesignHeight});
    setCentralWidget(central);
}

// Builds a fixed-height row: three command buttons, three layout buttons, a stretch, and a small
// browser showing a local header page.
QWidget* TMainForm::BuildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("HeaderPanel"));
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(6, 4, 6, 4);
    auto addButton = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, header);
        b->setObjectName(QString::fromUtf8(name));
        row->addWidget(b);
        return b;
    };
    connect(addButton("MapPreviewButton", TrQ("マップ描画")), &QPushButton::clicked, this,
            &TMainForm::PreviewMenuClick);
    // The track editor and the course view come with their own windows.
    connect(addButton("GuiEditorButton", TrQ("軌跡エディタ")), &QPushButton::clicked, this,
            &TMainForm::GuiEditorMenuClick);
    connect(addButton("CreateCourseButton", TrQ("コース作成")), &QPushButton::clicked, this,
            &TMainForm::CreateCourseMenuClick);
    row->addSpacing(12);
    struct Layout {
        const char* name;
        const char* tip;
        QStyle::StandardPixmap icon;
    };
    // Entry i here must match the branch for i in the click handler: 0 is normal, 1 is
    // map-maximum, 2 is data-maximum.
    const Layout layouts[] = {{"NormalLayoutButton", Tr("標準レイアウト"), QStyle::SP_TitleBarNormalButton},
                              {"MapLayoutButton", Tr("マップ最大レイアウト"), QStyle::SP_ArrowUp},
                              {"DataLayoutButton", Tr("データ最大レイアウト"), QStyle::SP_ArrowDown}};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(header);
        b->setObjectName(QString::fromUtf8(layouts[i].name));
        b->setIcon(style()->standardIcon(layouts[i].icon));
        b->setToolTip(QString::fromUtf8(layouts[i].tip));
        b->setAutoRaise(true);
        row->addWidget(b);
        // i is captured by copy, and the body height is read at click time. For example, with a
        // body 600 high, the data layout asks SetLowerHeight for 595.
        connect(b, &QToolButton::clicked, this, [this, i] {
            const int bodyHeight = body_->contentsRect().height();
            if (i == 0) SetLowerHeight(normalLayoutHeight_);
            if (i == 1) SetLowerHeight(1);
            if (i == 2) SetLowerHeight(bodyHeight - 5);
        });
    }
    row->addStretch(1);
    // A second MapBrowser, with a fixed 485 by 36 size, used only to show the header file.
    auto* news = new MapBrowser(options_.webViews, header);
    news->setObjectName(QStringLiteral("HeaderBrowser"));
    news->setFixedSize(485, 36);
    row->addWidget(news);
    // The English run loads header_en.html, and every other language loads header.html, both from
    // the program folder.
    const std::string page = JoinPath(
        ProgramFolder(), CurrentLanguage() == Language::English ? "header_en.html" : "header.html");
    news->ShowFile(Q(page));
    return header;
}

// Splits the splitter's height, minus its handle, between the two panes and clamps the lower one
// to 1..total-1. For example, a splitter 605 high with a 5 handle gives total 600: a request for
// 595 becomes {5, 595}, and a request for 1000 becomes {1, 599}. std::max keeps the upper bound at
// least 1 when the splitter is tiny.
void TMainForm::SetLowerHeight(int height) {
    const int total = splitter_->height() - splitter_->handleWidth();
    height = std::clamp(height, 1, std::max(1, total - 1));
    splitter_->setSizes({total - height, height});
}

// The six export buttons fill columns 0 to 2 in two rows. Import spans rows 0 and 1 of column 4.
// The output-kind box spans rows 0 to 2 of column 3, and the drag hint fills row 2 under the
// buttons. Column 5 and row 3 stretch, so the controls stay at the top left.
QWidget* TMainForm::BuildConvertTab() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    struct Button {
        const char* name;
        const char* text;
        void (TMainForm::*slot)();
    };
    // Each entry pairs a button with a member-function slot so the loop below can connect it. The
    // plain format names are not passed through Tr.
    const Button buttons[] = {
        {"ExportShapeButton", Tr("ｼｪｰﾌﾟ"), &TMainForm::ExportShapeMenuClick},
        {"ExportGPXButton", "GPX", &TMainForm::ExportGPXMenuClick},
        {"ExportKMLButton", "KML", &TMainForm::ExportKmlMenuClick},
        {"ExportKMZButton", "KMZ", &TMainForm::ExportKmzMenuClick},
        {"ExportPCX5Button", "PCX5", &TMainForm::ExportPCX5ButtonClick},
        {"ExportCSVButton", "CSV", &TMainForm::ExportCSVButtonClick},
    };
    // The count of 6 must match the number of entries in buttons.
    for (int i = 0; i < 6; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(buttons[i].text), page);
        b->setObjectName(QString::fromUtf8(buttons[i].name));
        b->setMinimumHeight(36);
        connect(b, &QPushButton::clicked, this, buttons[i].slot);
        // i / 3 gives the row and i % 3 the column, so PCX5 (i = 4) lands at row 1, column 1.
        grid->addWidget(b, i / 3, i % 3);
    }
    auto* import = new QPushButton(TrQ("インポート"), page);
    import->setObjectName(QStringLiteral("ImportButton"));
    import->setMinimumHeight(36);
    connect(import, &QPushButton::clicked, this, &TMainForm::ImportMenuClick);
    grid->addWidget(import, 0, 4, 2, 1);

    auto* select = new QGroupBox(TrQ("出力選択"), page);
    auto* selectLayout = new QVBoxLayout(select);
    // The group's ids 0, 1 and 2 follow the order of kinds: waypoints, routes, tracks. No radio
    // button is checked here.
    exportSelectBox_ = new QButtonGroup(this);
    const char* kinds[] = {Tr("地点（ウェイポイント）"), Tr("ルート"), Tr("軌跡（トラック）")};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(kinds[i]), select);
        r->setObjectName(QStringLiteral("ExportSelect%1").arg(i));
        exportSelectBox_->addButton(r, i);
        selectLayout->addWidget(r);
    }
    grid->addWidget(select, 0, 3, 3, 1);
    grid->addWidget(new QLabel(TrQ("ファイルをドラッグしてもインポートできます。"), page), 2, 0, 1,
                    3);
    grid->setColumnStretch(5, 1);
    grid->setRowStretch(3, 1);
    return page;
}

// The model's callbacks call hub_->Document() on every access, so they always read the document of
// the moment. The model, view, "all" box and button holder are stored at the kind's index, which
// the rest of the window uses as the list number.
QWidget* TMainForm::BuildListTab(ListKind kind) {
    const int k = static_cast<int>(kind);
    listModels_[k] = new ListModel(
        ListColumnsOf(kind),
        {[this, kind] { return ListCount(hub_->Document(), kind); },
         [this, kind](int r, int c) { return ListCellText(hub_->Document(), kind, r, c); },
         [this, kind](int r) { return ListItemChecked(hub_->Document(), kind, r); },
         [this, kind](int r, bool on) { SetListItemChecked(hub_->Document(), kind, r, on); }},
        this);
    const QString prefix = QString::fromUtf8(ListPrefix(kind));
    listViews_[k] = MakeListView(listModels_[k], this);
    listViews_[k]->setObjectName(prefix + QStringLiteral("View"));
    allBoxes_[k] = new QCheckBox(TrQ("すべて"), this);
    allBoxes_[k]->setObjectName(QStringLiteral("All") + prefix + QStringLiteral("sBox"));
    // The "all" box starts checked. Clicking it sets every item's check mark through the model.
    allBoxes_[k]->setChecked(true);
    connect(allBoxes_[k], &QCheckBox::clicked, this, [this, k](bool on) { listModels_[k]->SetAllChecked(on); });
    listButtons_[k] = new QWidget(this);
    // Waypoints and routes put the button holder directly under the list; tracks wrap it in a row
    // after the reduced-save box.
    if (kind != ListKind::Tracks) return ListPage(this, allBoxes_[k], listViews_[k], listButtons_[k]);
    // Tracks: "間引き保存" beside the buttons.
    saveReducedBox_ = new QCheckBox(TrQ("間引き保存"), this);
    saveReducedBox_->setObjectName(QStringLiteral("SaveReducedBox"));
    auto* extra = new QWidget(this);
    auto* row = new QHBoxLayout(extra);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(saveReducedBox_);
    row->addWidget(listButtons_[k]);
    return ListPage(this, allBoxes_[k], listViews_[k], extra);
}

// Rows come from photos_, one per entry. The cell callback ignores the column and returns the
// stored string, and the empty check callbacks leave the rows without check boxes.
QWidget* TMainForm::BuildPhotoTab() {
    photoModel_ = new ListModel(PhotoColumns(),
                                {[this] { return static_cast<int>(photos_.size()); },
                                 [this](int r, int) { return photos_[static_cast<std::size_t>(r)]; },
                                 {},
                                 {}},
                                this);
    photoView_ = MakeListView(photoModel_, this);
    photoView_->setObjectName(QStringLiteral("PhotoView"));
    auto* extra = new QWidget(this);
    auto* row = new QHBoxLayout(extra);
    row->setContentsMargins(0, 0, 0, 0);
    auto* add = new QPushButton(TrQ("写真追加..."), extra);
    add->setObjectName(QStringLiteral("AddImageButton"));
    connect(add, &QPushButton::clicked, this, &TMainForm::PhotoAdd);
    row->addWidget(add);
    row->addSpacing(16);
    row->addWidget(new QLabel(TrQ("時刻補正"), extra));
    // Index 0 is plus and index 1 is minus, which PhotoTimeCorrection reads as a negative
    // correction.
    photoSign_ = new QComboBox(extra);
    photoSign_->addItems({TrQ("＋"), TrQ("－")});
    row->addWidget(photoSign_);
    auto spin = [&](int maximum, const QString& unit) {
        auto* s = new QSpinBox(extra);
        s->setRange(0, maximum);
        row->addWidget(s);
        row->addWidget(new QLabel(unit, extra));
        return s;
    };
    // The hour box allows 0 to 23, and the minute and second boxes allow 0 to 59.
    photoHours_ = spin(23, TrQ("時間"));
    photoMinutes_ = spin(59, TrQ("分"));
    photoSeconds_ = spin(59, TrQ("秒"));
    // Passing a null box gives the photo page no "all" check box.
    QCheckBox* none = nullptr;
    return ListPage(this, none, photoView_, extra);
}

}  // namespace tb::app
