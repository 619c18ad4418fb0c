/*
 * Builds the main window and runs its commands. The window has a fixed header over a vertical
 * splitter, with the map and settings tabs above and the GPS, conversion, waypoint, route, track
 * and photo tabs below, plus the menus, the lists' pop-up menus and the tool dialogs. Most command
 * slots first copy what is on screen into the document held by hub_ (StoreCheckMarks,
 * StoreStyleControls, StoreAttributeControls), then call a core function with the document, the
 * settings and ui_, then rebuild the lists they touched and the counts. The list models read the
 * document through lambdas, so each change to it must be followed by a Refresh…List.
 */
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/auto_compose_dialog.h"
#include "app/cyber_japan_terms_dialog.h"
#include "app/editor_window.h"
#include "app/ftp_account_dialog.h"
#include "app/ftp_file_upload_dialog.h"
#include "app/ftp_upload_confirm_dialog.h"
#include "app/gps_detect_dialog.h"
#include "app/list_models.h"
#include "app/map_browser.h"
#include "app/map_view_dialogs.h"
#include "app/noise_filter_dialog.h"
#include "app/photo_result_forms.h"
#include "app/preference_dialog.h"
#include "app/qt_property_dialogs.h"
#include "app/template_dialog.h"
#include "app/upload_waiting_dialog.h"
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

namespace tb::app {
namespace {

// Passes the byte count, so the whole std::string is converted, embedded NUL bytes included, with
// no search for a terminator.
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
// The inverse of Q: every QString handed to the core goes out as UTF-8 bytes, so Q(S(x)) gives
// back x.
std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}

// Pixel height of the header panel; setFixedHeight keeps it out of the splitter's share of the
// window.
constexpr int kHeaderHeight = 50;
// Starting height of the lower tabs, and the height the "標準レイアウト" button returns them to through
// normalLayoutHeight_.
constexpr int kLowerDesignHeight = 236;
constexpr const char* kHelpManual = "https://trailbook.example.org/manual/";
constexpr const char* kHelpPdf = "https://trailbook.example.org/manual/trailbook.pdf";
constexpr const char* kHelpShop = "https://trailbook.example.org/shop/";
constexpr const char* kHelpSupport = "https://trailbook.example.org/support/";

// The fifteen check boxes of "表示スタイル", in their order on the tab.
struct StyleCheck {
    // Caption text, shown as the check box's label.
    const char* caption;
    // Pointer to the StyleControls flag this box mirrors, so Load/Store copy every box with one
    // loop using c.*field.
    bool StyleControls::*field;
};
// The array order is the grid order and also the index into styleChecks_; inserting or moving an
// entry shifts kTimeLineCheck.
constexpr StyleCheck kStyleChecks[] = {
    {"ホイールズームを許可", &StyleControls::WheelZoom},
    {"オーバービューマップを表示", &StyleControls::OverviewMap},
    {"軌跡再生パネルを表示", &StyleControls::RoutePlay},
    {"リアルタイム情報を表示", &StyleControls::ShowMeterPanel},
    {"高低図を表示", &StyleControls::ShowProfileMap},
    {"ログ解析を表示", &StyleControls::ShowAnalysis},
    {"区間解析を表示", &StyleControls::ShowSectionAnalysis},
    {"リアルタイム再生を許可", &StyleControls::RealTimePlay},
    {"タイムラインを表示", &StyleControls::ShowTimeLine},
    {"トレーニング情報を表示", &StyleControls::ShowTraining},
    {"GPXファイルへのリンクを表示", &StyleControls::LinkGPX},
    {"日付を表示", &StyleControls::ShowDate},
    {"時刻を表示", &StyleControls::ShowTime},
    {"座標を表示", &StyleControls::ShowLocation},
    {"高度を表示", &StyleControls::ShowHeight},
};
// Index of "タイムラインを表示" in kStyleChecks (entries 0 to 7 come before it); it has to move with any
// change above that entry.
constexpr int kTimeLineCheck = 8;

// Images of the lower tabs: 2/3 waypoints, 4/5 routes, 6/7 tracks (empty /
// with items); 0 and 1 the GPS and conversion pages.
QIcon TabIcon(int image) {
    // One colour per kind: index 0 GPS page, 1 conversion page, 2 waypoints, 3 routes, 4 tracks.
    static const QColor colours[] = {QColor(70, 110, 160), QColor(90, 140, 70), QColor(200, 120, 40),
                                     QColor(40, 90, 200), QColor(200, 40, 40)};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Pairs of images share a colour: 2 and 3 give kind 2, 4 and 5 give kind 3, 6 and 7 give kind
    // 4; images 0 and 1 map to themselves.
    const int kind = image < 2 ? image : 2 + (image - 2) / 2;
    // Odd images and the two page icons are filled; 2, 4 and 6 are a grey ring with no fill, e.g.
    // image 4 is an empty routes icon.
    const bool filled = image < 2 || image % 2 == 1;
    const QColor c = colours[kind];
    p.setPen(QPen(filled ? c : QColor(160, 160, 160), 2));
    p.setBrush(filled ? c.lighter(150) : Qt::NoBrush);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    return QIcon(pixmap);
}

// The activity image list: 0 idle, 1 busy.
QPixmap ActivityImage(int image) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Image 1 is a green dot, any other value a grey one.
    p.setBrush(image == 1 ? QColor(40, 180, 60) : QColor(190, 190, 190));
    p.drawEllipse(QRectF(3, 3, 10, 10));
    return pixmap;
}

// The device picture (80 x 100) of a catalogue picture index.
QPixmap DevicePicture(int index) {
    QPixmap pixmap(80, 100);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The hue steps 47 degrees per index, wrapped at 360: index 3 gives 141, index 8 gives 376 mod
    // 360 = 16, so devices differ only by colour.
    const QColor body = QColor::fromHsv((index * 47) % 360, 90, 110);
    p.setPen(QPen(body.darker(150), 2));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(18, 8, 44, 84), 8, 8);
    p.setBrush(QColor(200, 225, 200));
    p.drawRect(QRectF(24, 16, 32, 36));
    p.setBrush(body.lighter(140));
    p.drawEllipse(QRectF(32, 62, 16, 16));
    return pixmap;
}

QTreeView* MakeListView(ListModel* model, QWidget* parent) {
    auto* view = new QTreeView(parent);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);  // keeps 100,000 rows cheap
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAllColumnsShowFocus(true);
    view->setSortingEnabled(false);
    // Headers cannot be clicked and sorting is off: the row order is the document's own order,
    // which the up/down and sort commands change.
    view->header()->setSectionsClickable(false);
    view->header()->setStretchLastSection(false);
    view->setStyleSheet(
        QStringLiteral("QTreeView::item { border-right: 1px solid #d8d8d8; "
                       "border-bottom: 1px solid #d8d8d8; }"));
    // Each column gets its declared width, widened to fit its sample text plus 14 pixels: a
    // 60-pixel column whose sample measures 80 becomes 94.
    const auto columns = model->Columns();
    const QFontMetrics metrics(view->font());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        int width = columns[c].width;
        if (columns[c].sample)
            width = std::max(width, metrics.horizontalAdvance(QString::fromUtf8(columns[c].sample)) + 14);
        view->header()->resizeSection(static_cast<int>(c), width);
    }
    // The pop-up menu is made of the view's own actions, which BuildPopupMenus adds to each view.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    return view;
}

// Collects the local file paths of a drag; a null MIME object or one without URLs gives an empty
// list, and non-local URLs are skipped, so a drag of web links alone is refused by dragEnterEvent.
std::vector<std::string> LocalPaths(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) paths.push_back(S(url.toLocalFile()));
    }
    return paths;
}

}  // namespace

// Order of construction: layout first, then ui_ (it places its panels in this window's status
// bar), then hub_, then the menus and dialogs, which need both.
TMainForm::TMainForm(const MainFormOptions& options, QWidget* parent)
    : QMainWindow(parent), options_(options) {
    // The window exists before the hub: building the hub reads the settings.
    setObjectName(QStringLiteral("MainForm"));
    setAcceptDrops(true);
    resize(1000, 720);
    BuildLayout();
    ui_ = std::make_unique<QtUserInterface>(this);
    // Folders given in the options take the place of the default ones.
    hub_ = options.folders ? std::make_unique<TCoreForm>(*options.folders) : std::make_unique<TCoreForm>();
    // Menus before pop-up menus: BuildPopupMenus also needs the views and listButtons_ that
    // BuildLayout made.
    BuildMenus();
    BuildPopupMenus();
    // The tool dialogs take *ui_ and folders or settings from hub_, so they come last.
    CreateToolDialogs();
    // Centred in the screen's work area.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centring: a 1920 x 1040 work area at (0, 0) with the 1000 x 720 window gives a position
        // of (460, 160).
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    normalLayoutHeight_ = kLowerDesignHeight;
    // A size and place of an earlier run, when there is one.
    QSettings window(Q(hub_->Folders().UserDataFolder + "window.ini"), QSettings::IniFormat);
    if (window.contains("Geometry")) restoreGeometry(window.value("Geometry").toByteArray());
    if (window.contains("Splitter")) splitter_->restoreState(window.value("Splitter").toByteArray());
    UpdateCaption();
}

TMainForm::~TMainForm() {
    // The views go before the hub whose objects their rows show.
    delete takeCentralWidget();
}

// Made fresh for each command from the current document, settings and ui_.
FormatContext TMainForm::Context() {
    return FormatContext{hub_->Document(), hub_->Settings(), *ui_, true};
}

// ---------------------------------------------------------------- layout

void TMainForm::BuildLayout() {
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The header goes above the body and keeps its fixed height; the body takes all the remaining
    // height (stretch 1).
    outer->addWidget(BuildHeader());

    // body_ is kept so the layout buttons can measure its height at click time.
    body_ = new QWidget(central);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Vertical, body_);
    // Neither pane can be collapsed away; with minimum heights of 1 the "map largest" layout
    // leaves the lower tabs a one-pixel strip.
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(5);
    bodyLayout->addWidget(splitter_);
    outer->addWidget(body_, 1);

    upperTabs_ = new QTabWidget(splitter_);
    upperTabs_->setObjectName(QStringLiteral("UpperTabs"));
    upperTabs_->setMinimumHeight(1);
    mapBrowser_ = new MapBrowser(options_.webViews, upperTabs_);
    mapBrowser_->setObjectName(QStringLiteral("MapBrowser"));
    // Upper page 0 is the map; PreviewMenuClick switches to index 0 after drawing.
    upperTabs_->addTab(mapBrowser_, QStringLiteral("マッププレビュー"));
    upperTabs_->addTab(BuildSettingsTab(), QStringLiteral("設定と記録"));

    lowerTabs_ = new QTabWidget(splitter_);
    lowerTabs_->setObjectName(QStringLiteral("LowerTabs"));
    lowerTabs_->setMinimumHeight(1);
    lowerTabs_->setIconSize(QSize(16, 16));
    // Lower page indexes are fixed: 0 GPS, 1 conversion, 2 waypoints, 3 routes, 4 tracks, 5
    // photos; ShowDocumentCounts writes tabs 2 to 4 and DropFiles selects 5, so the order must not
    // change.
    lowerTabs_->addTab(BuildGpsTab(), TabIcon(0), QStringLiteral("GPS通信"));
    lowerTabs_->addTab(BuildConvertTab(), TabIcon(1), QStringLiteral("データ変換"));
    // The list tabs start with the empty-list icons and zero counts until ShowDocumentCounts runs.
    lowerTabs_->addTab(BuildWaypointTab(), TabIcon(2), WaypointTabCaption(0).c_str());
    lowerTabs_->addTab(BuildRouteTab(), TabIcon(4), RouteTabCaption(0).c_str());
    lowerTabs_->addTab(BuildTrackTab(), TabIcon(6), TrackTabCaption(0).c_str());
    lowerTabs_->addTab(BuildPhotoTab(), QStringLiteral("写真"));
    // Pages 2 to 5 give the keyboard to their list.
    connect(lowerTabs_, &QTabWidget::currentChanged, this, [this](int page) {
        // The array is indexed by page - 2, so it must follow the tab order above.
        QTreeView* views[] = {waypointView_, routeView_, trackView_, photoView_};
        if (page >= 2 && page <= 5) views[page - 2]->setFocus();
    });
    // On resize the upper pane takes all extra height and the lower pane keeps its size.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setSizes({440, kLowerDesignHeight});
    setCentralWidget(central);
}

QWidget* TMainForm::BuildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("HeaderPanel"));
    // Fixed height so the splitter never shares space with the header.
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(6, 4, 6, 4);
    auto addButton = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, header);
        b->setObjectName(QString::fromUtf8(name));
        row->addWidget(b);
        return b;
    };
    connect(addButton("MapPreviewButton", QStringLiteral("マップ描画")), &QPushButton::clicked, this,
            &TMainForm::PreviewMenuClick);
    // The track editor and the course view come with their own windows.
    connect(addButton("GuiEditorButton", QStringLiteral("軌跡エディタ")), &QPushButton::clicked, this,
            &TMainForm::GuiEditorMenuClick);
    connect(addButton("CreateCourseButton", QStringLiteral("コース作成")), &QPushButton::clicked, this,
            &TMainForm::CreateCourseMenuClick);
    row->addSpacing(12);
    struct Layout {
        const char* name;
        const char* tip;
        QStyle::StandardPixmap icon;
    };
    const Layout layouts[] = {{"NormalLayoutButton", "標準レイアウト", QStyle::SP_TitleBarNormalButton},
                              {"MapLayoutButton", "マップ最大レイアウト", QStyle::SP_ArrowUp},
                              {"DataLayoutButton", "データ最大レイアウト", QStyle::SP_ArrowDown}};
    // Button 0 returns to the remembered normal height, 1 shrinks the lower pane to its minimum, 2
    // gives it the body's height less the 5-pixel handle; SetLowerHeight clamps all three.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(header);
        b->setObjectName(QString::fromUtf8(layouts[i].name));
        b->setIcon(style()->standardIcon(layouts[i].icon));
        b->setToolTip(QString::fromUtf8(layouts[i].tip));
        b->setAutoRaise(true);
        row->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, i] {
            // Read when clicked, so a resized window is measured as it is now.
            const int bodyHeight = body_->contentsRect().height();
            if (i == 0) SetLowerHeight(normalLayoutHeight_);
            if (i == 1) SetLowerHeight(1);
            if (i == 2) SetLowerHeight(bodyHeight - 5);
        });
    }
    row->addStretch(1);
    // A second browser showing the program folder's header.html in a fixed 485 x 36 area at the
    // header's right.
    auto* news = new MapBrowser(options_.webViews, header);
    news->setObjectName(QStringLiteral("HeaderBrowser"));
    news->setFixedSize(485, 36);
    row->addWidget(news);
    const std::string page = JoinPath(ProgramFolder(), "header.html");
    news->ShowFile(Q(page));
    return header;
}

// Splits the splitter's height between the panes; e.g. a 600-pixel splitter with a 5-pixel handle
// has 595 to share, a request of 1000 is clamped to 594 and the map gets 1.
void TMainForm::SetLowerHeight(int height) {
    const int total = splitter_->height() - splitter_->handleWidth();
    // max(1, total - 1) keeps the clamp range valid when the splitter is tiny and total is 1 or
    // less.
    height = std::clamp(height, 1, std::max(1, total - 1));
    splitter_->setSizes({total - height, height});
}

// Builds the tour's attribute form and the page style group side by side, each with stretch 1,
// inside a scroll area so both stay reachable when the upper pane is short.
QWidget* TMainForm::BuildSettingsTab() {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    auto* row = new QHBoxLayout(page);

    auto* attributes = new QGroupBox(QStringLiteral("ツアーの属性"), page);
    auto* form = new QFormLayout(attributes);
    titleEdit_ = new QLineEdit(attributes);
    titleEdit_->setObjectName(QStringLiteral("TitleEdit"));
    descriptionEdit_ = new QPlainTextEdit(attributes);
    descriptionEdit_->setObjectName(QStringLiteral("DescriptionEdit"));
    descriptionEdit_->setMaximumHeight(90);
    authorEdit_ = new QLineEdit(attributes);
    authorEdit_->setObjectName(QStringLiteral("AuthorEdit"));
    keywordsEdit_ = new QLineEdit(attributes);
    keywordsEdit_->setObjectName(QStringLiteral("KeywordsEdit"));
    form->addRow(QStringLiteral("ツアーの名称"), titleEdit_);
    form->addRow(QStringLiteral("ツアーの説明"), descriptionEdit_);
    form->addRow(QStringLiteral("作成者"), authorEdit_);
    auto* keywords = new QVBoxLayout;
    keywords->addWidget(keywordsEdit_);
    keywords->addWidget(new QLabel(QStringLiteral("（半角スペースで区切って入力して下さい）"), attributes));
    form->addRow(QStringLiteral("キーワード"), keywords);
    zoneHourBox_ = new QComboBox(attributes);
    zoneHourBox_->setObjectName(QStringLiteral("TimeZoneHourBox"));
    for (int i = 0; i < kTimeZoneHourItems; ++i)
        zoneHourBox_->addItem(Q(TimeZoneHourItem(i)));
    // The hour box starts on index 22 until LoadAttributeControls sets the tour's own value.
    zoneHourBox_->setCurrentIndex(22);  // "+9"
    zoneMinuteBox_ = new QComboBox(attributes);
    zoneMinuteBox_->setObjectName(QStringLiteral("TimeZoneMinuteBox"));
    for (int i = 0; i < kTimeZoneMinuteItems; ++i)
        zoneMinuteBox_->addItem(Q(TimeZoneMinuteItem(i)));
    auto* zone = new QHBoxLayout;
    zone->addWidget(zoneHourBox_);
    zone->addWidget(new QLabel(QStringLiteral("時間"), attributes));
    zone->addWidget(zoneMinuteBox_);
    zone->addWidget(new QLabel(QStringLiteral("分"), attributes));
    zone->addStretch(1);
    form->addRow(QStringLiteral("一時タイムゾーン"), zone);
    row->addWidget(attributes, 1);

    auto* styleGroup = new QGroupBox(QStringLiteral("表示スタイル"), page);
    auto* grid = new QGridLayout(styleGroup);
    subjectEdit_ = new QLineEdit(styleGroup);
    subjectEdit_->setObjectName(QStringLiteral("SubjectEdit"));
    // Spin boxes step by 10 and start on the design defaults, e.g. a 640 x 480 map and a 280-pixel
    // balloon image.
    auto spin = [&](const char* name, int minimum, int maximum, int value) {
        auto* s = new QSpinBox(styleGroup);
        s->setObjectName(QString::fromUtf8(name));
        s->setRange(minimum, maximum);
        s->setSingleStep(10);
        s->setValue(value);
        return s;
    };
    mapWidthSpin_ = spin("MapWidthSpin", 10, 2048, 640);
    mapHeightSpin_ = spin("MapHeightSpin", 10, 2048, 480);
    imageSizeSpin_ = spin("ImageSizeSpin", 10, 1024, 280);
    grid->addWidget(new QLabel(QStringLiteral("ページの表題"), styleGroup), 0, 0);
    grid->addWidget(subjectEdit_, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("マップの幅"), styleGroup), 1, 0);
    grid->addWidget(mapWidthSpin_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("マップの高さ"), styleGroup), 1, 2);
    grid->addWidget(mapHeightSpin_, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("吹き出し画像の長辺"), styleGroup), 2, 0);
    grid->addWidget(imageSizeSpin_, 2, 1);
    // Three boxes per row from grid row 3: with fifteen entries they fill rows 3 to 7, and entry 8
    // (the time line) sits at row 5, column 2.
    for (int i = 0; i < static_cast<int>(std::size(kStyleChecks)); ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(kStyleChecks[i].caption), styleGroup);
        styleChecks_.push_back(box);
        grid->addWidget(box, 3 + i / 3, i % 3);
    }
    // clicked is emitted only by the user, not by setChecked, so LoadStyleControls turning the box
    // on shows no warning.
    connect(styleChecks_[kTimeLineCheck], &QCheckBox::clicked, this, [this](bool checked) {
        if (checked) ui_->ShowWarningBox(kTimeLineWarning);
    });
    row->addWidget(styleGroup, 1);
    scroll->setWidget(page);
    return scroll;
}

// Builds the GPS page: device, port and drive choosers with the data-kind boxes on the left, and
// two picture columns with the download and upload buttons.
QWidget* TMainForm::BuildGpsTab() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    deviceBox_ = new QComboBox(page);
    deviceBox_->setObjectName(QStringLiteral("DeviceBox"));
    portBox_ = new QComboBox(page);
    portBox_->setObjectName(QStringLiteral("PortBox"));
    driveBox_ = new QComboBox(page);
    driveBox_->setObjectName(QStringLiteral("DriveBox"));
    // Room for 18 characters, so drive texts are not cut short when the box is filled later by the
    // scan.
    driveBox_->setMinimumContentsLength(18);
    grid->addWidget(new QLabel(QStringLiteral("機種"), page), 0, 0);
    grid->addWidget(deviceBox_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("ポート"), page), 1, 0);
    grid->addWidget(portBox_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("ドライブ"), page), 2, 0);
    grid->addWidget(driveBox_, 2, 1);
    auto* data = new QHBoxLayout;
    gpsWaypoints_ = new QCheckBox(QStringLiteral("地点（ウェイポイント）"), page);
    gpsRoutes_ = new QCheckBox(QStringLiteral("ルート"), page);
    gpsTracks_ = new QCheckBox(QStringLiteral("軌跡（トラック）"), page);
    // All three data kinds start ticked; the transfer commands read them as a bit mask.
    for (QCheckBox* b : {gpsWaypoints_, gpsRoutes_, gpsTracks_}) {
        b->setChecked(true);
        data->addWidget(b);
    }
    grid->addLayout(data, 3, 0, 1, 2);

    auto* detect = new QPushButton(QStringLiteral("シリアルポートの検出..."), page);
    detect->setObjectName(QStringLiteral("DetectButton"));
    connect(detect, &QPushButton::clicked, this, &TMainForm::DetectPortMenuClick);
    auto* manager = new QPushButton(QStringLiteral("デバイスマネージャ"), page);
    manager->setObjectName(QStringLiteral("DeviceManagerButton"));
    manager->setEnabled(false);  // this system has no device manager to open
    grid->addWidget(detect, 4, 0);
    grid->addWidget(manager, 4, 1);

    // Fills the picture and activity labels through the reference parameters, so the members are
    // set; the column spans grid rows 0 to 4.
    auto transfer = [&](const char* name, const QString& text, QLabel*& picture, QLabel*& activity,
                        int column) {
        picture = new QLabel(page);
        picture->setFixedSize(80, 100);
        activity = new QLabel(page);
        activity->setPixmap(ActivityImage(0));
        auto* button = new QPushButton(text, page);
        button->setObjectName(QString::fromUtf8(name));
        auto* box = new QVBoxLayout;
        box->addWidget(picture, 0, Qt::AlignHCenter);
        auto* line = new QHBoxLayout;
        line->addWidget(activity);
        line->addWidget(button);
        box->addLayout(line);
        grid->addLayout(box, 0, column, 5, 1);
        return button;
    };
    connect(
        transfer("DownloadButton", QStringLiteral("ダウンロード"), downloadPicture_, downloadActivity_, 2),
        &QPushButton::clicked, this, &TMainForm::DownloadButtonClick);
    connect(transfer("UploadButton", QStringLiteral("アップロード"), uploadPicture_, uploadActivity_, 3),
            &QPushButton::clicked, this, &TMainForm::UploadButtonClick);
    // Column 4 takes the spare width, keeping the controls packed to the left.
    grid->setColumnStretch(4, 1);
    // FirstShow fills deviceBox_ with signals blocked and calls DeviceChanged itself once.
    connect(deviceBox_, &QComboBox::currentIndexChanged, this, [this] { DeviceChanged(); });

    // Polls the removable drives every second; started only in FirstShow when options_.scanDrives
    // is set, and stopped in ExitSteps.
    deviceScanTimer_ = new QTimer(this);
    deviceScanTimer_->setInterval(1000);
    connect(deviceScanTimer_, &QTimer::timeout, this, &TMainForm::ScanRemovableDrives);
    return page;
}

// Builds the conversion page: six export buttons, an import button, and the choice of which kind
// the PCX5 and CSV buttons export.
QWidget* TMainForm::BuildConvertTab() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    struct Button {
        const char* name;
        const char* text;
        void (TMainForm::*slot)();
    };
    // Buttons fill columns 0 to 2 in two rows (i / 3, i % 3); the kind group takes column 3 and
    // import column 4.
    const Button buttons[] = {
        {"ExportShapeButton", "ｼｪｰﾌﾟ", &TMainForm::ExportShapeMenuClick},
        {"ExportGPXButton", "GPX", &TMainForm::ExportGPXMenuClick},
        {"ExportKMLButton", "KML", &TMainForm::ExportKmlMenuClick},
        {"ExportKMZButton", "KMZ", &TMainForm::ExportKmzMenuClick},
        {"ExportPCX5Button", "PCX5", &TMainForm::ExportPCX5ButtonClick},
        {"ExportCSVButton", "CSV", &TMainForm::ExportCSVButtonClick},
    };
    for (int i = 0; i < 6; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(buttons[i].text), page);
        b->setObjectName(QString::fromUtf8(buttons[i].name));
        b->setMinimumHeight(36);
        connect(b, &QPushButton::clicked, this, buttons[i].slot);
        grid->addWidget(b, i / 3, i % 3);
    }
    auto* import = new QPushButton(QStringLiteral("インポート"), page);
    import->setObjectName(QStringLiteral("ImportButton"));
    import->setMinimumHeight(36);
    connect(import, &QPushButton::clicked, this, &TMainForm::ImportMenuClick);
    grid->addWidget(import, 0, 4, 2, 1);

    auto* select = new QGroupBox(QStringLiteral("出力選択"), page);
    auto* selectLayout = new QVBoxLayout(select);
    // Button ids 0 waypoints, 1 routes, 2 tracks; no button is checked at first, so checkedId()
    // gives -1 until the user picks one.
    exportSelectBox_ = new QButtonGroup(this);
    const char* kinds[] = {"地点（ウェイポイント）", "ルート", "軌跡（トラック）"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(kinds[i]), select);
        r->setObjectName(QStringLiteral("ExportSelect%1").arg(i));
        exportSelectBox_->addButton(r, i);
        selectLayout->addWidget(r);
    }
    grid->addWidget(select, 0, 3, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("ファイルをドラッグしてもインポートできます。"), page), 2, 0, 1,
                    3);
    grid->setColumnStretch(5, 1);
    grid->setRowStretch(3, 1);
    return page;
}

namespace {

// A list page: the "all" box above the view, optional extra controls beside it.
QWidget* ListPage(QWidget* parent, QCheckBox*& all, QTreeView* view, QWidget* extra = nullptr) {
    // all may be null (the photo page), and then the row has no "all" box; the view is reparented
    // into the page.
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    if (all) {
        top->addWidget(all);
        all->setToolTip(QStringLiteral("エクスポート／GPSへのアップロード対象にチェックを入れます。"));
    }
    if (extra) top->addWidget(extra);
    top->addStretch(1);
    layout->addLayout(top);
    view->setParent(page);
    layout->addWidget(view, 1);
    return page;
}

}  // namespace

QWidget* TMainForm::BuildWaypointTab() {
    // The model asks the current document for each row through these callbacks: count, cell text,
    // and the check mark's read and write.
    waypointModel_ =
        new ListModel(WaypointColumns(),
                      {[this] { return hub_->Document().Waypoints.Count(); },
                       [this](int r, int c) { return WaypointCell(hub_->Document().Waypoints[r], c); },
                       [this](int r) { return hub_->Document().Waypoints[r].Checked; },
                       [this](int r, bool on) { hub_->Document().Waypoints[r].Checked = on; }},
                      this);
    waypointView_ = MakeListView(waypointModel_, this);
    waypointView_->setObjectName(QStringLiteral("WaypointView"));
    // Starts ticked; a click sets every row's check mark in the model, not in the document, until
    // StoreCheckMarks.
    allWaypoints_ = new QCheckBox(QStringLiteral("すべて"), this);
    allWaypoints_->setObjectName(QStringLiteral("AllWaypointsBox"));
    allWaypoints_->setChecked(true);
    connect(allWaypoints_, &QCheckBox::clicked, this, [this](bool on) { waypointModel_->SetAllChecked(on); });
    // An empty placeholder that BuildPopupMenus fills with the list's command buttons, so it must
    // run after BuildLayout.
    listButtons_[0] = new QWidget(this);
    return ListPage(this, allWaypoints_, waypointView_, listButtons_[0]);
}

QWidget* TMainForm::BuildRouteTab() {
    routeModel_ = new ListModel(RouteColumns(),
                                {[this] { return hub_->Document().Routes.Count(); },
                                 [this](int r, int c) { return RouteCell(hub_->Document().Routes[r], c); },
                                 [this](int r) { return hub_->Document().Routes[r].Checked; },
                                 [this](int r, bool on) { hub_->Document().Routes[r].Checked = on; }},
                                this);
    routeView_ = MakeListView(routeModel_, this);
    routeView_->setObjectName(QStringLiteral("RouteView"));
    allRoutes_ = new QCheckBox(QStringLiteral("すべて"), this);
    allRoutes_->setObjectName(QStringLiteral("AllRoutesBox"));
    allRoutes_->setChecked(true);
    connect(allRoutes_, &QCheckBox::clicked, this, [this](bool on) { routeModel_->SetAllChecked(on); });
    listButtons_[1] = new QWidget(this);
    return ListPage(this, allRoutes_, routeView_, listButtons_[1]);
}

QWidget* TMainForm::BuildTrackTab() {
    // Same callbacks as the other lists; the track list is indexed by std::size_t, hence the
    // casts.
    trackModel_ = new ListModel(
        TrackColumns(),
        {[this] { return static_cast<int>(hub_->Document().Tracks.Count()); },
         [this](int r, int c) { return TrackCell(hub_->Document().Tracks[static_cast<std::size_t>(r)], c); },
         [this](int r) { return hub_->Document().Tracks[static_cast<std::size_t>(r)].Checked; },
         [this](int r, bool on) { hub_->Document().Tracks[static_cast<std::size_t>(r)].Checked = on; }},
        this);
    trackView_ = MakeListView(trackModel_, this);
    trackView_->setObjectName(QStringLiteral("TrackView"));
    allTracks_ = new QCheckBox(QStringLiteral("すべて"), this);
    allTracks_->setObjectName(QStringLiteral("AllTracksBox"));
    allTracks_->setChecked(true);
    connect(allTracks_, &QCheckBox::clicked, this, [this](bool on) { trackModel_->SetAllChecked(on); });
    // "間引き保存" is read by the track exports and by the GPS upload.
    saveReducedBox_ = new QCheckBox(QStringLiteral("間引き保存"), this);
    saveReducedBox_->setObjectName(QStringLiteral("SaveReducedBox"));
    listButtons_[2] = new QWidget(this);
    auto* extra = new QWidget(this);
    auto* row = new QHBoxLayout(extra);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(saveReducedBox_);
    row->addWidget(listButtons_[2]);
    return ListPage(this, allTracks_, trackView_, extra);
}

QWidget* TMainForm::BuildPhotoTab() {
    // Photos are paths kept in photos_, not in the document; the cell callback returns the path
    // whatever the column, and the empty check callbacks mean no check marks.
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
    auto* add = new QPushButton(QStringLiteral("写真追加..."), extra);
    add->setObjectName(QStringLiteral("AddImageButton"));
    connect(add, &QPushButton::clicked, this, &TMainForm::PhotoAdd);
    row->addWidget(add);
    row->addSpacing(16);
    row->addWidget(new QLabel(QStringLiteral("時刻補正"), extra));
    // Index 0 is plus, 1 minus; PhotoTimeCorrection treats index 1 as a negative offset.
    photoSign_ = new QComboBox(extra);
    photoSign_->addItems({QStringLiteral("＋"), QStringLiteral("－")});
    row->addWidget(photoSign_);
    auto spin = [&](int maximum, const QString& unit) {
        auto* s = new QSpinBox(extra);
        s->setRange(0, maximum);
        row->addWidget(s);
        row->addWidget(new QLabel(unit, extra));
        return s;
    };
    // Ranges 0 to 23 hours and 0 to 59 minutes and seconds.
    photoHours_ = spin(23, QStringLiteral("時間"));
    photoMinutes_ = spin(59, QStringLiteral("分"));
    photoSeconds_ = spin(59, QStringLiteral("秒"));
    // ListPage takes the box by reference, so a named null pointer is passed for a page without
    // one.
    QCheckBox* none = nullptr;
    return ListPage(this, none, photoView_, extra);
}

// Makes a named, window-owned action connected to a slot; an empty key sequence leaves it with no
// shortcut.
QAction* TMainForm::Action(const char* name, const QString& text, void (TMainForm::*slot)(),
                           const QKeySequence& shortcut) {
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromUtf8(name));
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    connect(a, &QAction::triggered, this, slot);
    return a;
}

// No slot is connected and the action stays disabled.
QAction* TMainForm::Waiting(const char* name, const QString& text) {
    // The command's own window is not built yet: shown, but not offered.
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromUtf8(name));
    a->setEnabled(false);
    return a;
}

void TMainForm::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    file->addAction(Action("NewMenu", QStringLiteral("新規作成(&N)"), &TMainForm::NewMenuClick));
    file->addAction(Action("OpenMenu", QStringLiteral("開く...(&O)"), &TMainForm::OpenMenuClick));
    file->addAction(
        Action("OpenTourMenu", QStringLiteral(".tourファイルを開く...(&T)"), &TMainForm::OpenTourMenuClick));
    // Ctrl+S and F11 are window-wide shortcuts, unlike the list pop-up shortcuts.
    file->addAction(Action("SaveMenu", QStringLiteral("上書き保存"), &TMainForm::SaveMenuClick,
                           QKeySequence(Qt::CTRL | Qt::Key_S)));
    file->addAction(
        Action("SaveAsMenu", QStringLiteral("名前を付けて保存...(&S)"), &TMainForm::SaveAsMenuClick));
    file->addSeparator();
    file->addAction(Action("PreviewMenu", QStringLiteral("マッププレビュー(&P)"),
                           &TMainForm::PreviewMenuClick, QKeySequence(Qt::Key_F11)));
    file->addSeparator();
    file->addAction(Action("ImportMenu", QStringLiteral("インポート...(&I)"), &TMainForm::ImportMenuClick));
    QMenu* exportMenu = file->addMenu(QStringLiteral("エクスポート(&E)"));
    exportMenu->addAction(
        Action("ExportHtmlMenu", QStringLiteral("Google Maps HTML...(&M)"), &TMainForm::ExportHtmlMenuClick));
    exportMenu->addAction(
        Action("ExportKMLMenu", QStringLiteral("シンプルなKML...(&K)"), &TMainForm::ExportKmlMenuClick));
    exportMenu->addAction(Action("ExportKMZMenu", QStringLiteral("写真付き圧縮版の KMZ...(&Z)"),
                                 &TMainForm::ExportKmzMenuClick));
    exportMenu->addAction(
        Action("ExportGPXMenu", QStringLiteral("GPX...(&G)"), &TMainForm::ExportGPXMenuClick));
    QMenu* pcx5 = exportMenu->addMenu(QStringLiteral("PCX5(&P)"));
    pcx5->addAction(Action("ExportWPTMenu", QStringLiteral("ウェイポイント(.wpt)...(&W)"),
                           &TMainForm::ExportWPTMenuClick));
    pcx5->addAction(
        Action("ExportRTEMenu", QStringLiteral("ルート(.rte)...(&R)"), &TMainForm::ExportRTEMenuClick));
    pcx5->addAction(
        Action("ExportTRKMenu", QStringLiteral("トラック(.trk)...(&T)"), &TMainForm::ExportTRKMenuClick));
    QMenu* csv = exportMenu->addMenu(QStringLiteral("CSV(&C)"));
    csv->addAction(Action("ExportCSVWptMenu", QStringLiteral("ウェイポイント...(&W)"),
                          &TMainForm::ExportCSVWptMenuClick));
    csv->addAction(
        Action("ExportCSVRteMenu", QStringLiteral("ルート...(&R)"), &TMainForm::ExportCSVRteMenuClick));
    csv->addAction(
        Action("ExportCSVTrkMenu", QStringLiteral("トラック...(&T)"), &TMainForm::ExportCSVTrkMenuClick));
    exportMenu->addAction(Action("ExportShapeMenu", QStringLiteral("シェープファイル...(&S)"),
                                 &TMainForm::ExportShapeMenuClick));
    file->addAction(Action("FtpUploadMenu", QStringLiteral("FTPアップロード...(&F)"),
                           &TMainForm::FtpFileUploadMenuClick));
    file->addSeparator();
    file->addAction(Action("PrintMenu", QStringLiteral("印刷...(&R)"), &TMainForm::PrintMenuClick));
    file->addAction(Action("PrintPreviewMenu", QStringLiteral("印刷プレビュー...(&V)"),
                           &TMainForm::PrintPreviewMenuClick));
    file->addSeparator();
    // Goes through close(), so closeEvent's busy check and exit question still apply.
    auto* exitAction = new QAction(QStringLiteral("終了(&X)"), this);
    exitAction->setObjectName(QStringLiteral("ExitMenu"));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    file->addAction(exitAction);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    edit->addAction(
        Action("GuiEditorMenu", QStringLiteral("軌跡エディタ...(&T)"), &TMainForm::GuiEditorMenuClick));
    edit->addAction(
        Action("CreateCourseMenu", QStringLiteral("コース作成...(&C)"), &TMainForm::CreateCourseMenuClick));

    QMenu* options = menuBar()->addMenu(QStringLiteral("オプション(&O)"));
    // The check states are loaded in FirstShow and written to the settings both on click and again
    // in ExitSteps.
    thumbnailAction_ =
        Action("ThumbnailMenu", QStringLiteral("サムネイルを作成する(&S)"), &TMainForm::ThumbnailMenuClick);
    thumbnailAction_->setCheckable(true);
    options->addAction(thumbnailAction_);
    associateAction_ = Action("AssociateMenu", QStringLiteral(".tbkファイルに関連付ける(&A)"),
                              &TMainForm::AssociateMenuClick);
    associateAction_->setCheckable(true);
    options->addAction(associateAction_);
    options->addSeparator();
    options->addAction(Action("DetectPortMenu", QStringLiteral("シリアルポートの検出...(&D)"),
                              &TMainForm::DetectPortMenuClick));
    options->addAction(Waiting("DeviceManagerMenu", QStringLiteral("デバイスマネージャを開く...(&M)")));
    options->addSeparator();
    options->addAction(
        Action("FtpSettingsMenu", QStringLiteral("FTPの設定...(&F)"), &TMainForm::SetFtpMenuClick));
    options->addAction(Action("TemplateMenu", QStringLiteral("テンプレートの設定...(&T)"),
                              &TMainForm::SetTemplateMenuClick));
    options->addAction(Action("ResetTemplateMenu", QStringLiteral("テンプレートを初期化(&I)"),
                              &TMainForm::ResetTemplatesMenuClick));
    options->addSeparator();
    options->addAction(
        Action("PreferenceMenu", QStringLiteral("詳細設定...(&P)"), &TMainForm::PreferenceMenuClick));

    QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    // Each help item opens its fixed address in the system's browser.
    auto link = [&](const char* name, const QString& text, const char* url) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromUtf8(name));
        connect(a, &QAction::triggered, this,
                [url] { QDesktopServices::openUrl(QUrl(QString::fromUtf8(url))); });
        help->addAction(a);
    };
    link("ManualMenu", QStringLiteral("オンラインマニュアル(&M)"), kHelpManual);
    link("PdfManualMenu", QStringLiteral("PDF版マニュアル(&D)"), kHelpPdf);
    link("ShopMenu", QStringLiteral("オンラインショップ(&S)"), kHelpShop);
    help->addSeparator();
    link("GoogleMyMapsMenu", QStringLiteral("Googleマイマップ(&G)"), "https://www.google.com/maps/d/");
    link("RouteLabMenu", QStringLiteral("Yahoo!ルートラボ(&Y)"), "https://map.yahoo.co.jp/");
    link("OpenStreetMapMenu", QStringLiteral("オープンストリートマップ(&O)"),
         "https://www.openstreetmap.org/");
    help->addSeparator();
    help->addAction(Action("MapTermsMenu", QStringLiteral("地理院地図データのご利用条件...(&C)"),
                           &TMainForm::MapTermsMenuClick));
    help->addSeparator();
    help->addAction(Action("AboutMenu", QStringLiteral("バージョン情報(&A)..."), &TMainForm::AboutMenuClick));
}

// Fills each list's pop-up menu, then builds the button rows on the list pages from the same
// actions.
void TMainForm::BuildPopupMenus() {
    // Shortcuts of a pop-up menu act on its list only while the list has the focus.
    auto popup = [this](QTreeView* view, const char* name, const QString& text, void (TMainForm::*slot)(),
                        const QKeySequence& key = {}) {
        // A null slot makes a disabled placeholder; its key is set separately, since Waiting takes
        // none.
        QAction* a = slot ? Action(name, text, slot, key) : Waiting(name, text);
        if (!slot && !key.isEmpty()) a->setShortcut(key);
        // Delete, Return and Ctrl+E are bound on several lists; with the widget context only the
        // list that has focus reacts.
        a->setShortcutContext(Qt::WidgetShortcut);
        view->addAction(a);
        return a;
    };
    auto separator = [this](QTreeView* view) {
        auto* s = new QAction(this);
        s->setSeparator(true);
        view->addAction(s);
    };
    // Adds select all, none and invert; their objects are named prefix + suffix, e.g.
    // "WaypointSelectAll".
    auto selection = [&](QTreeView* view, const char* prefix) {
        const QString p = QString::fromUtf8(prefix);
        auto add = [&](const QString& suffix, const QString& text, const QKeySequence& key,
                       std::function<void()> work) {
            auto* a = new QAction(text, this);
            a->setObjectName(p + suffix);
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetShortcut);
            // The focus goes back to the list after each action, so its shortcuts keep working.
            connect(a, &QAction::triggered, this, [view, work = std::move(work)] {
                work();
                view->setFocus();
            });
            view->addAction(a);
        };
        add("SelectAll", QStringLiteral("すべて選択"), QKeySequence(Qt::CTRL | Qt::Key_A),
            [view] { view->selectAll(); });
        add("SelectNone", QStringLiteral("すべて解除"), QKeySequence(Qt::CTRL | Qt::Key_D),
            [view] { view->clearSelection(); });
        // Toggles one range covering every row and column: with rows 0 and 2 of four selected,
        // rows 1 and 3 end up selected.
        add("SelectInvert", QStringLiteral("選択反転"), QKeySequence(Qt::CTRL | Qt::Key_R), [view] {
            QAbstractItemModel* m = view->model();
            const int rows = m->rowCount();
            // An empty model would make index(-1, ...) invalid, so nothing is done.
            if (rows == 0) return;
            QItemSelection all(m->index(0, 0), m->index(rows - 1, m->columnCount() - 1));
            view->selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        });
    };

    QTreeView* w = waypointView_;
    popup(w, "WaypointCopy", QStringLiteral("コピー"), &TMainForm::WaypointCopy,
          QKeySequence(Qt::CTRL | Qt::Key_C));
    popup(w, "WaypointCut", QStringLiteral("切り取り"), &TMainForm::WaypointCut,
          QKeySequence(Qt::CTRL | Qt::Key_X));
    popup(w, "WaypointPaste", QStringLiteral("貼り付け"), &TMainForm::WaypointPaste,
          QKeySequence(Qt::CTRL | Qt::Key_V));
    popup(w, "WaypointDelete", QStringLiteral("削除"), &TMainForm::WaypointDelete,
          QKeySequence(Qt::Key_Delete));
    separator(w);
    popup(w, "WaypointUp", QStringLiteral("上へ"), &TMainForm::WaypointUp);
    popup(w, "WaypointDown", QStringLiteral("下へ"), &TMainForm::WaypointDown);
    separator(w);
    selection(w, "Waypoint");
    separator(w);
    popup(w, "WaypointToRoute", QStringLiteral("ルートに変換"), &TMainForm::WaypointToRoute);
    popup(w, "WaypointToTrack", QStringLiteral("軌跡に変換"), &TMainForm::WaypointToTrack);
    popup(w, "WaypointGeotag", QStringLiteral("ジオタグ付加..."), &TMainForm::AddGeoTagFromWaypointMenuClick);
    separator(w);
    popup(w, "WaypointSortByName", QStringLiteral("名前順にソート"), &TMainForm::WaypointSortByName);
    popup(w, "WaypointSortByTime", QStringLiteral("日時順にソート"), &TMainForm::WaypointSortByTime);
    separator(w);
    popup(w, "WaypointNew", QStringLiteral("新規作成..."), &TMainForm::WaypointNew,
          QKeySequence(Qt::CTRL | Qt::Key_N));
    popup(w, "WaypointEdit", QStringLiteral("編集..."), &TMainForm::WaypointEdit, QKeySequence(Qt::Key_Return));
    popup(w, "WaypointEditOnMap", QStringLiteral("地図上で修正..."), &TMainForm::WaypointEditOnMap,
          QKeySequence(Qt::CTRL | Qt::Key_E));

    QTreeView* r = routeView_;
    popup(r, "RouteDelete", QStringLiteral("削除"), &TMainForm::RouteDelete, QKeySequence(Qt::Key_Delete));
    separator(r);
    popup(r, "RouteUp", QStringLiteral("上へ"), &TMainForm::RouteUp);
    popup(r, "RouteDown", QStringLiteral("下へ"), &TMainForm::RouteDown);
    separator(r);
    selection(r, "Route");
    separator(r);
    popup(r, "RouteToWaypoints", QStringLiteral("地点に変換"), &TMainForm::RouteToWaypoints);
    popup(r, "RouteToTrack", QStringLiteral("軌跡に変換"), &TMainForm::RouteToTrack);
    separator(r);
    popup(r, "RouteSortByName", QStringLiteral("名前順にソート"), &TMainForm::RouteSortByName);
    separator(r);
    popup(r, "RouteEdit", QStringLiteral("編集..."), &TMainForm::RouteEdit, QKeySequence(Qt::Key_Return));
    popup(r, "RouteEditOnMap", QStringLiteral("地図上で修正..."), &TMainForm::RouteEditOnMap,
          QKeySequence(Qt::CTRL | Qt::Key_E));

    QTreeView* t = trackView_;
    popup(t, "TrackDelete", QStringLiteral("削除"), &TMainForm::TrackDelete, QKeySequence(Qt::Key_Delete));
    separator(t);
    popup(t, "TrackUp", QStringLiteral("上へ"), &TMainForm::TrackUp);
    popup(t, "TrackDown", QStringLiteral("下へ"), &TMainForm::TrackDown);
    separator(t);
    selection(t, "Track");
    separator(t);
    popup(t, "TrackMerge", QStringLiteral("連結"), &TMainForm::TrackMerge);
    popup(t, "TrackNoiseFilter", QStringLiteral("ノイズフィルタ..."), &TMainForm::TrackNoiseFilter);
    popup(t, "TrackToWaypoints", QStringLiteral("地点に変換"), &TMainForm::TrackToWaypoints);
    popup(t, "TrackToRoute", QStringLiteral("ルートに変換"), &TMainForm::TrackToRoute);
    separator(t);
    popup(t, "TrackSortByName", QStringLiteral("名前順にソート"), &TMainForm::TrackSortByName);
    popup(t, "TrackSortByStart", QStringLiteral("開始日時順にソート"), &TMainForm::TrackSortByStart);
    popup(t, "TrackSortByEnd", QStringLiteral("終了日時順にソート"), &TMainForm::TrackSortByEnd);
    separator(t);
    popup(t, "TrackEdit", QStringLiteral("編集..."), &TMainForm::TrackEdit, QKeySequence(Qt::Key_Return));
    // A double-click on a row edits it, as "編集..." does.
    connect(w, &QTreeView::doubleClicked, this, &TMainForm::WaypointEdit);
    connect(r, &QTreeView::doubleClicked, this, &TMainForm::RouteEdit);
    connect(t, &QTreeView::doubleClicked, this, &TMainForm::TrackEdit);
    popup(t, "TrackEditOnMap", QStringLiteral("地図上で修正..."), &TMainForm::TrackEditOnMap,
          QKeySequence(Qt::CTRL | Qt::Key_E));
    popup(t, "TrackAutoCompose", QStringLiteral("自動作曲...(&C)"), &TMainForm::TrackAutoCompose);

    // Buttons on the list pages for the pop-up menus' main commands; they
    // follow their menu item's enabled state.
    const std::vector<std::vector<const char*>> bars = {
        {"WaypointUp", "WaypointDown", "WaypointDelete", "WaypointEdit", "WaypointEditOnMap"},
        {"RouteUp", "RouteDown", "RouteDelete", "RouteEdit", "RouteEditOnMap"},
        {"TrackUp", "TrackDown", "TrackDelete", "TrackMerge", "TrackEdit", "TrackEditOnMap",
         "TrackAutoCompose"},
    };
    for (std::size_t i = 0; i < bars.size(); ++i) {
        auto* row = new QHBoxLayout(listButtons_[i]);
        row->setContentsMargins(12, 0, 0, 0);
        for (const char* name : bars[i]) {
            auto* b = new QToolButton(listButtons_[i]);
            QAction* action = findChild<QAction*>(QString::fromUtf8(name));
            // The button shows the item's text without its mnemonic, "..." kept.
            QString text = action->text();
            // Drops a trailing mnemonic such as "(&C)" and then any other '&': "自動作曲...(&C)"
            // becomes "自動作曲...".
            text.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
            // Only the icon text changes; the pop-up menu keeps the full text with its mnemonic.
            action->setIconText(text.remove(QLatin1Char('&')));
            // The button triggers the action and follows its enabled state; widget-context
            // shortcuts do not stop a click.
            b->setDefaultAction(action);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            // The button itself takes no focus: the list keeps it, and with
            // it the current row the command acts on.
            b->setFocusPolicy(Qt::NoFocus);
            row->addWidget(b);
        }
    }

    // The photo list gets only a pop-up menu, no button row.
    QTreeView* p = photoView_;
    popup(p, "PhotoAdd", QStringLiteral("写真追加..."), &TMainForm::PhotoAdd);
    popup(p, "PhotoDelete", QStringLiteral("削除"), &TMainForm::PhotoDelete, QKeySequence(Qt::Key_Delete));
    separator(p);
    selection(p, "Photo");
    separator(p);
    popup(p, "PhotoMatch", QStringLiteral("軌跡と照合＆ポイント作成"), &TMainForm::CreateWaypointMenuClick);
    popup(p, "PhotoGeotag", QStringLiteral("ジオタグ付加..."), &TMainForm::AddGeoTagMenuClick);
}

// These dialogs are made once, up front, and owned by the window; the property, preference, noise
// filter and editor windows are made on first use instead.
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

// ---------------------------------------------------------------- lifecycle

void TMainForm::showEvent(QShowEvent* event) {
    // FirstShow runs once, on the first show only; a document opened before then is picked up
    // there, since OpenDocument leaves the controls alone while shown_ is false.
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FirstShow();
    }
}

// Fills the controls from the settings and the document, starts the drive scan, and draws the
// first preview.
void TMainForm::FirstShow() {
    AppSettings& settings = hub_->Settings();
    LoadStyleControls();
    LoadAttributeControls();
    thumbnailAction_->setChecked(settings.CreateThumbnail);
    associateAction_->setChecked(settings.AssocTourFile);

    // Ports 1 to 20 at indexes 0 to 19; the stored port number is clamped into that range below,
    // so 0 shows port 1 and 25 shows port 20.
    for (int n = 1; n <= 20; ++n)
        portBox_->addItem(Q(SerialPortDisplayName(n)));
    driveBox_->addItem(kDriveBoxFirstItem);
    driveBox_->setCurrentIndex(0);
    // The first scan runs at once instead of after the first second.
    if (options_.scanDrives) {
        deviceScanTimer_->start();
        ScanRemovableDrives();
    }
    portBox_->setCurrentIndex(std::clamp(settings.SerialPortNumber - 1, 0, 19));

    {
        // Blocked so each addItem does not call DeviceChanged; it is called once below instead.
        const QSignalBlocker block(deviceBox_);
        for (const std::string& name : DeviceDisplayNames())
            deviceBox_->addItem(Q(name));
        // An empty device list gives max(0, -1) = 0 as the upper bound, so the clamp stays valid.
        deviceBox_->setCurrentIndex(
            std::clamp(settings.DeviceIndex, 0, std::max(0, deviceBox_->count() - 1)));
    }
    DeviceChanged();

    ShowDocumentCounts();
    // A document that already has a file name counts as saved now and fills the lists; otherwise
    // the stamp shows the unsaved text.
    if (!hub_->Document().FileName.empty()) {
        ShowSaveStamp(SaveStampNow());
        RebuildAllLists();
    } else {
        ShowSaveStamp(kUnsavedStamp);
    }
    UpdateCaption();

    // The preview shows the whole tour, not only the ticked items.
    PublishContext context{hub_->Document(), hub_->Settings(), *ui_, hub_->Folders(), true};
    ExportItems items;
    TourDocument& doc = hub_->Document();
    for (TWaypoint& w : doc.Waypoints)
        items.waypoints.AddReference(w);
    for (auto& route : doc.Routes)
        items.routes.push_back(route.get());
    for (auto& track : doc.Tracks)
        items.tracks.push_back(track.get());
    ShowPreviewPage(MakePreviewPage(context, items));
}

// An empty path leaves the page already shown.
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
    // exitConfirmed_ makes ExitSteps run once even if more close events arrive; CloseWithoutAsking
    // skips both the busy check and the question.
    if (!exitConfirmed_) {
        if (!closeWithoutAsking_ && ui_->AskYesNo(kExitQuestion, false) != Answer::Yes) {
            event->ignore();
            return;
        }
        exitConfirmed_ = true;
        ExitSteps();
    }
    event->accept();
}

void TMainForm::CloseWithoutAsking() {
    closeWithoutAsking_ = true;
    close();
}

// Writes the screen state back: the tab's controls into the document, menu and GPS choices into
// the settings, and the window layout into window.ini.
void TMainForm::ExitSteps() {
    // Stopped first so no scan rewrites the drive box while its state is saved.
    deviceScanTimer_->stop();
    StoreStyleControls();
    StoreAttributeControls();
    AppSettings& settings = hub_->Settings();
    settings.CreateThumbnail = thumbnailAction_->isChecked();
    settings.AssocTourFile = associateAction_->isChecked();
    // The stored number is index + 1, the inverse of FirstShow's - 1; an index of -1 (empty box)
    // keeps the old setting.
    if (portBox_->currentIndex() >= 0) settings.SerialPortNumber = portBox_->currentIndex() + 1;
    if (deviceBox_->currentIndex() >= 0) settings.DeviceIndex = deviceBox_->currentIndex();
    QSettings window(Q(hub_->Folders().UserDataFolder + "window.ini"), QSettings::IniFormat);
    window.setValue("Geometry", saveGeometry());
    window.setValue("Splitter", splitter_->saveState());
    window.sync();
}

bool TMainForm::DeviceScanRunning() const {
    return deviceScanTimer_->isActive();
}

// ---------------------------------------------------------------- routines

void TMainForm::RefreshWaypointList(int row) {
    // Rebuild reads the document again; the current row is set only when row lies in range, so the
    // default of none leaves it unset.
    waypointModel_->Rebuild();
    if (row >= 0 && row < waypointModel_->rowCount())
        waypointView_->setCurrentIndex(waypointModel_->index(row, 0));
}

void TMainForm::RefreshRouteList(int row) {
    routeModel_->Rebuild();
    if (row >= 0 && row < routeModel_->rowCount()) routeView_->setCurrentIndex(routeModel_->index(row, 0));
}

void TMainForm::RefreshTrackList(int row) {
    trackModel_->Rebuild();
    if (row >= 0 && row < trackModel_->rowCount()) trackView_->setCurrentIndex(trackModel_->index(row, 0));
}

void TMainForm::RefreshPhotoList() {
    photoModel_->Rebuild();
}

void TMainForm::RebuildAllLists() {
    RefreshWaypointList();
    RefreshRouteList();
    RefreshTrackList();
}

// Copies each list's tick boxes into the items' Checked flags; it must come before any Rebuild or
// any code that reads Checked, or ticks made since the last rebuild are lost.
void TMainForm::StoreCheckMarks() {
    waypointModel_->StoreCheckMarks();
    routeModel_->StoreCheckMarks();
    trackModel_->StoreCheckMarks();
}

// Writes the counts to status panel 2 and to the captions and icons of tabs 2 to 4; CountTabIcon
// picks the image from the count.
void TMainForm::ShowDocumentCounts() {
    const TourDocument& doc = hub_->Document();
    ui_->SetStatusText(2, DocumentCountsText(doc));
    const int counts[] = {doc.Waypoints.Count(), doc.Routes.Count(), static_cast<int>(doc.Tracks.Count())};
    const std::string captions[] = {WaypointTabCaption(counts[0]), RouteTabCaption(counts[1]),
                                    TrackTabCaption(counts[2])};
    for (int i = 0; i < 3; ++i) {
        lowerTabs_->setTabText(2 + i, Q(captions[i]));
        lowerTabs_->setTabIcon(2 + i, TabIcon(CountTabIcon(2 + i, counts[i])));
    }
}

void TMainForm::UpdateCaption() {
    setWindowTitle(Q(WindowCaption(hub_->Document().FileName)));
}

// Status panels: 1 progress, 2 counts, 3 save stamp.
void TMainForm::ShowProgressText(const std::string& text) {
    ui_->SetStatusText(1, text);
}

void TMainForm::ShowSaveStamp(const std::string& text) {
    ui_->SetStatusText(3, text);
}

QString TMainForm::StatusText(int panel) const {
    return Q(ui_->StatusText(panel));
}

void TMainForm::StoreStyleControls() {
    StyleControls c;
    c.Subject = S(subjectEdit_->text());
    c.MapWidth = mapWidthSpin_->value();
    c.MapHeight = mapHeightSpin_->value();
    c.ImageSize = imageSizeSpin_->value();
    for (std::size_t i = 0; i < styleChecks_.size(); ++i)
        c.*kStyleChecks[i].field = styleChecks_[i]->isChecked();
    tb::StoreStyleControls(c, hub_->Document().ExportStyle);
}

void TMainForm::LoadStyleControls() {
    const StyleControls c = tb::LoadStyleControls(hub_->Document().ExportStyle);
    subjectEdit_->setText(Q(c.Subject));
    mapWidthSpin_->setValue(c.MapWidth);
    mapHeightSpin_->setValue(c.MapHeight);
    imageSizeSpin_->setValue(c.ImageSize);
    for (std::size_t i = 0; i < styleChecks_.size(); ++i)
        styleChecks_[i]->setChecked(c.*kStyleChecks[i].field);
}

void TMainForm::StoreAttributeControls() {
    AttributeControls c;
    c.Title = S(titleEdit_->text());
    c.Description = S(descriptionEdit_->toPlainText());
    c.Author = S(authorEdit_->text());
    c.Keywords = S(keywordsEdit_->text());
    c.TimeZone = TimeZoneIndexes{zoneHourBox_->currentIndex(), zoneMinuteBox_->currentIndex()};
    tb::StoreAttributeControls(c, hub_->Document().DocumentProperty);
}

void TMainForm::LoadAttributeControls() {
    const AttributeControls c = tb::LoadAttributeControls(hub_->Document().DocumentProperty);
    titleEdit_->setText(Q(c.Title));
    descriptionEdit_->setPlainText(Q(c.Description));
    authorEdit_->setText(Q(c.Author));
    keywordsEdit_->setText(Q(c.Keywords));
    zoneHourBox_->setCurrentIndex(c.TimeZone.Hour);
    zoneMinuteBox_->setCurrentIndex(c.TimeZone.Quarter);
}

int TMainForm::PhotoTimeCorrection() const {
    return tb::PhotoTimeCorrection(photoSign_->currentIndex() == 1, photoHours_->value(),
                                   photoMinutes_->value(), photoSeconds_->value());
}

// selectedRows() follows the order of clicking; sorting makes front() the topmost row and lets
// PhotoDelete erase from the back.
std::vector<int> TMainForm::SelectedRows(const QTreeView* view) {
    std::vector<int> rows;
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// ---------------------------------------------------------------- GPS tab

void TMainForm::DeviceChanged() {
    // An index with no catalogue entry, such as -1, leaves everything as it is.
    const TGpsModel* model = FindGpsModel(deviceBox_->currentIndex());
    if (!model) return;
    const QPixmap picture = DevicePicture(model->PictureIndex);
    downloadPicture_->setPixmap(picture);
    uploadPicture_->setPixmap(picture);
    // The port, the detect button and menu item, and the drive box are enabled by the model's
    // connection kind.
    const DeviceControlsEnabled enabled = DeviceControlsFor(model->ConnectionKind);
    portBox_->setEnabled(enabled.serialPort);
    driveBox_->setEnabled(enabled.drive);
    if (auto* b = findChild<QPushButton*>(QStringLiteral("DetectButton"))) b->setEnabled(enabled.serialPort);
    if (auto* a = findChild<QAction*>(QStringLiteral("DetectPortMenu"))) a->setEnabled(enabled.serialPort);
    // This system has no device manager to open.
    if (auto* b = findChild<QPushButton*>(QStringLiteral("DeviceManagerButton"))) b->setEnabled(false);
}

// RescanDriveBox gives no update when the box can stay as it is, so a scan every second does not
// rebuild the list or move the selection under the user.
void TMainForm::ScanRemovableDrives() {
    std::vector<std::string> names;
    for (const RemovableDrive& d : FindRemovableDrives())
        names.push_back(d.DisplayText());
    const TGpsModel* model = FindGpsModel(deviceBox_->currentIndex());
    const auto update = RescanDriveBox(driveBox_->count(), driveBox_->currentIndex(), names,
                                       model ? model->ConnectionKind : 0);
    if (!update) return;
    // Blocked so clearing and refilling the box raises no signals.
    const QSignalBlocker block(driveBox_);
    driveBox_->clear();
    for (const std::string& item : update->items)
        driveBox_->addItem(Q(item));
    driveBox_->setCurrentIndex(update->selected);
}

void TMainForm::SetActivity(QLabel* icon, bool active) {
    icon->setPixmap(ActivityImage(active ? 1 : 0));
    // repaint() draws now, since the transfer may keep the event loop busy.
    icon->repaint();
}

void TMainForm::DownloadButtonClick() {
    const TGpsModel* model = FindGpsModel(deviceBox_->currentIndex());
    if (!model) return;
    StoreCheckMarks();
    // One bit per kind: waypoints and tracks ticked, routes not, gives 1 | 4 = 5.
    const int mask = (gpsWaypoints_->isChecked() ? 1 : 0) | (gpsRoutes_->isChecked() ? 2 : 0) |
                     (gpsTracks_->isChecked() ? 4 : 0);
    DocumentTransferFiles files(hub_->Document(), *ui_, hub_->Settings().CreateThumbnail);
    GpsTransfer transfer{*ui_, files, hub_->Folders().TempFolder};
    // The port box index + 1 is the port number, as in FirstShow.
    const std::string port = ConverterPortArgument(model->ConnectionKind, portBox_->currentIndex() + 1);
    const std::string drive = SelectedDriveText(driveBox_->currentIndex(), S(driveBox_->currentText()));
    transfer.activity = [this](bool on) { ShowTransferActivity(downloadActivity_, on); };
    // Runs when the download has changed the document, to show the new items.
    DownloadCommand(transfer, *model, port, drive, mask, [this] {
        RebuildAllLists();
        ShowDocumentCounts();
    });
}

void TMainForm::UploadButtonClick() {
    const TGpsModel* model = FindGpsModel(deviceBox_->currentIndex());
    if (!model) return;
    StoreCheckMarks();
    const int mask = (gpsWaypoints_->isChecked() ? 1 : 0) | (gpsRoutes_->isChecked() ? 2 : 0) |
                     (gpsTracks_->isChecked() ? 4 : 0);
    // Built from the Checked flags just stored; it is declared before files, which keeps a pointer
    // to it, so it lives longer.
    const UploadLists lists = CheckedUploadLists(hub_->Document(), mask);
    DocumentTransferFiles files(hub_->Document(), *ui_);
    files.SetUpload(&lists);
    GpsTransfer transfer{*ui_, files, hub_->Folders().TempFolder};
    const std::string port = ConverterPortArgument(model->ConnectionKind, portBox_->currentIndex() + 1);
    const std::string drive = SelectedDriveText(driveBox_->currentIndex(), S(driveBox_->currentText()));
    transfer.activity = [this](bool on) { ShowTransferActivity(uploadActivity_, on); };
    UploadCommand(transfer, *model, port, drive, saveReducedBox_->isChecked());
}

void TMainForm::CreateCourseMenuClick() {
    StoreCheckMarks();
    if (!createCourseDialog_->Run(hub_->Folders().ProgramFolder, hub_->Document())) return;
    RebuildAllLists();
    ShowDocumentCounts();
}

// Every selected waypoint is edited together; the first of them becomes the current row
// afterwards.
void TMainForm::WaypointEditOnMap() {
    StoreCheckMarks();
    const std::vector<int> rows = SelectedRows(waypointView_);
    // No selection: only a message, the map dialog is not opened.
    if (rows.empty()) {
        ui_->ShowInfoBox("地点を１つ以上選択して下さい。");
        return;
    }
    EditTargets targets;
    for (int row : rows)
        targets.Waypoints.push_back(&hub_->Document().Waypoints[row]);
    const TBoundingBox bounds = InitialBounds(EditMode::Waypoints, targets);
    if (editOnMapDialog_->Run(hub_->Folders().ProgramFolder, EditMode::Waypoints, targets, bounds,
                              hub_->Document().Preference))
        RefreshWaypointList(rows.front());
}

void TMainForm::RouteEditOnMap() {
    StoreCheckMarks();
    const std::vector<int> rows = SelectedRows(routeView_);
    // Routes and tracks are edited one at a time: none or several selected only shows a message.
    if (rows.size() != 1) {
        ui_->ShowInfoBox("ルートを１つだけ選択して下さい。");
        return;
    }
    EditTargets targets;
    targets.Route = &hub_->Document().Routes[rows[0]];
    const TBoundingBox bounds = InitialBounds(EditMode::Route, targets);
    if (editOnMapDialog_->Run(hub_->Folders().ProgramFolder, EditMode::Route, targets, bounds,
                              hub_->Document().Preference))
        RefreshRouteList(rows[0]);
}

void TMainForm::TrackEditOnMap() {
    StoreCheckMarks();
    const std::vector<int> rows = SelectedRows(trackView_);
    if (rows.size() != 1) {
        ui_->ShowInfoBox("軌跡を１つだけ選択して下さい。");
        return;
    }
    TTrack& track = hub_->Document().Tracks[static_cast<std::size_t>(rows[0])];
    // Tracks of more than 100 points need OK first, with OK as the default answer.
    if (track.Count() > 100 &&
        ui_->AskOkCancel("【注】ポイント数が多いため、事前に以下をご確認ください。\n(1) "
                         "修正画面が表示されるまで時間がかかります。\n(2) "
                         "修正画面が表示されるまでの間は一切の操作が行えません。\n(3) "
                         "動作が重くなり過ぎ、表示や修正が困難になる場合があります。\n(4) "
                         "ソフトウェアがフリーズする場合があります。",
                         true) != Answer::Ok)
        return;
    EditTargets targets;
    targets.Track = &track;
    const TBoundingBox bounds = InitialBounds(EditMode::Track, targets);
    if (editOnMapDialog_->Run(hub_->Folders().ProgramFolder, EditMode::Track, targets, bounds,
                              hub_->Document().Preference))
        RefreshTrackList(rows[0]);
}

void TMainForm::MapTermsMenuClick() {
    termsDialog_->exec();
}

// The music folder goes to the dialog and is read back afterwards into the settings, so the next
// run starts where this one ended.
void TMainForm::TrackAutoCompose() {
    const std::vector<int> rows = SelectedRows(trackView_);
    // The row is also checked against the track count.
    if (rows.size() != 1 || static_cast<std::size_t>(rows[0]) >= hub_->Document().Tracks.Count()) {
        ui_->ShowInfoBox("トラックを１つだけ選択して下さい。");
        return;
    }
    autoComposeDialog_->Prepare(hub_->Document().Tracks[static_cast<std::size_t>(rows[0])]);
    autoComposeDialog_->SetMusicFolder(hub_->Settings().SmfDir);
    autoComposeDialog_->Run();
    hub_->Settings().SmfDir = autoComposeDialog_->MusicFolder();
    trackView_->setFocus();
}

// Both transfer buttons are disabled while either transfer runs, so a second one cannot start.
void TMainForm::ShowTransferActivity(QLabel* icon, bool active) {
    for (const char* name : {"DownloadButton", "UploadButton"}) {
        if (auto* b = findChild<QPushButton*>(QString::fromUtf8(name))) b->setEnabled(!active);
    }
    SetActivity(icon, active);
}

void TMainForm::DetectPortMenuClick() {
    gpsDetectDialog_->SetDevice(deviceBox_->currentIndex());
    gpsDetectDialog_->SetWorkFolder(hub_->Folders().TempFolder);
    const int port = gpsDetectDialog_->Ask();
    // A result below 1 means no port was found or the dialog was cancelled; otherwise port n is
    // index n - 1, and the box is enabled even if the device kind had disabled it.
    if (port < 1) return;
    portBox_->setEnabled(true);
    portBox_->setCurrentIndex(port - 1);
}

// ---------------------------------------------------------------- publishing

void TMainForm::SetFtpMenuClick() {
    ftpAccountDialog_->Edit(hub_->Settings().FtpAccounts);
}

void TMainForm::FtpFileUploadMenuClick() {
    const auto request = ftpFileUploadDialog_->Ask();
    if (!request) return;
    // request->slot indexes the account list in the settings.
    const TFtpAccount& account = hub_->Settings().FtpAccounts[static_cast<std::size_t>(request->slot)];
    UploadPage(request->pageFile, account, request->targetDir, *ui_, *uploadWaitingDialog_);
}

void TMainForm::SetTemplateMenuClick() {
    templateDialog_->Edit();
}

// ---------------------------------------------------------------- file menu

void TMainForm::NewMenuClick() {
    // The attributes are stored before NewTour and reloaded after it, so the form shows the new
    // tour's values.
    StoreCheckMarks();
    StoreAttributeControls();
    // When NewTour returns false nothing else changes, the lists included.
    if (!hub_->Document().NewTour(*ui_)) return;
    UpdateCaption();
    RebuildAllLists();
    photos_.clear();
    RefreshPhotoList();
    ShowDocumentCounts();
    ShowSaveStamp(kUnsavedStamp);
    LoadAttributeControls();
}

// The photo list is not part of the document, so it is emptied whenever another tour is opened.
void TMainForm::TourOpened() {
    UpdateCaption();
    ShowSaveStamp(SaveStampNow());
    photos_.clear();
    RefreshPhotoList();
}

void TMainForm::OpenMenuClick() {
    StoreCheckMarks();
    // Stored first so the document holds the tab's values while the open command works with it; on
    // success the controls are reloaded from the opened tour.
    StoreStyleControls();
    if (OpenTourDocument(hub_->Document(), hub_->Settings(), *ui_)) {
        TourOpened();
        RebuildAllLists();
        LoadStyleControls();
        LoadAttributeControls();
        ShowDocumentCounts();
    } else {
        // On failure the progress panel is cleared.
        ShowProgressText("");
    }
}

void TMainForm::OpenTourMenuClick() {
    StoreCheckMarks();
    StoreStyleControls();
    if (OpenTourFile(hub_->Document(), hub_->Settings(), *ui_, true, true)) {
        TourOpened();
        RebuildAllLists();
        LoadStyleControls();
        LoadAttributeControls();
        ShowDocumentCounts();
    } else {
        ShowProgressText("");
    }
}

// progress, when given, takes ui_'s place for the open. Before the first show only the document
// changes, and FirstShow fills the controls later; after it, the caption and lists are refreshed
// even when the open fails.
bool TMainForm::OpenDocument(const std::string& path, UserInterface* progress) {
    const bool ok =
        OpenTourDocumentFile(hub_->Document(), hub_->Settings(), progress ? *progress : *ui_, path);
    if (shown_) {
        if (ok) TourOpened();
        UpdateCaption();
        RebuildAllLists();
        LoadStyleControls();
        LoadAttributeControls();
        ShowDocumentCounts();
    }
    return ok;
}

// Raises the window, then retries every 200 ms while a command is busy or a modal box is open; a
// tour with content is replaced only after a yes.
void TMainForm::OpenHandedOver(const std::string& path) {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    // A command that is still running (its loop lets events through, or one
    // of its boxes is open) ends before the tour is replaced under it.
    if (ui_->Busy() || QApplication::activeModalWidget()) {
        QTimer::singleShot(200, this, [this, path] { OpenHandedOver(path); });
        return;
    }
    StoreCheckMarks();
    StoreStyleControls();
    StoreAttributeControls();
    // Another program asked for this file; what the user has here is not
    // dropped without a word.
    if (!hub_->Document().IsEmpty() && ui_->AskYesNo(kNewTourQuestion, false) != Answer::Yes) return;
    OpenDocument(path);
}

// Save and save-as store all three kinds of screen state first; the caption and stamp change only
// when saving succeeds.
void TMainForm::SaveMenuClick() {
    StoreCheckMarks();
    StoreStyleControls();
    StoreAttributeControls();
    if (SaveTourDocument(hub_->Document(), hub_->Settings(), *ui_)) {
        UpdateCaption();
        ShowSaveStamp(SaveStampNow());
    }
}

void TMainForm::SaveAsMenuClick() {
    StoreCheckMarks();
    StoreStyleControls();
    StoreAttributeControls();
    if (SaveTourDocumentAs(hub_->Document(), hub_->Settings(), *ui_)) {
        UpdateCaption();
        ShowSaveStamp(SaveStampNow());
    }
}

// Draws only the ticked items, then shows the map page.
void TMainForm::PreviewMenuClick() {
    StoreCheckMarks();
    StoreStyleControls();
    PublishContext context{hub_->Document(), hub_->Settings(), *ui_, hub_->Folders(), true};
    ExportItems items;
    CheckedItems(hub_->Document(), items);
    ShowPreviewPage(MakePreviewPage(context, items));
    upperTabs_->setCurrentIndex(0);
}

void TMainForm::ImportMenuClick() {
    StoreCheckMarks();
    // Stored first and reloaded after, since the import works on the document's attributes.
    StoreAttributeControls();
    FormatContext context = Context();
    ImportFiles(context, true);
    RebuildAllLists();
    LoadAttributeControls();
    ShowDocumentCounts();
}

void TMainForm::ExportHtmlMenuClick() {
    StoreCheckMarks();
    StoreStyleControls();
    PublishContext context{hub_->Document(), hub_->Settings(), *ui_, hub_->Folders(), true};
    ExportItems items;
    CheckedItems(hub_->Document(), items);
    FtpUploadOffer offer(hub_->Settings(), *ui_, *ftpUploadConfirmDialog_, *uploadWaitingDialog_);
    ExportHtml(context, items, &offer);
}

void TMainForm::ExportKmlMenuClick() {
    StoreCheckMarks();
    StoreStyleControls();
    ExportItems items;
    CheckedItems(hub_->Document(), items);
    ExportKml(hub_->Document(), hub_->Settings(), *ui_, items.waypoints, items.routes, items.tracks, true,
              true);
}

void TMainForm::ExportKmzMenuClick() {
    StoreCheckMarks();
    StoreStyleControls();
    ExportItems items;
    CheckedItems(hub_->Document(), items);
    ExportKmz(hub_->Document(), hub_->Settings(), *ui_, items.waypoints, items.routes, items.tracks, true,
              true);
}

void TMainForm::ExportGPXMenuClick() {
    StoreCheckMarks();
    ExportItems items;
    CheckedItems(hub_->Document(), items);
    // The attributes are stored only when something is ticked for export.
    if (!items.Empty()) StoreAttributeControls();
    FormatContext context = Context();
    ExportGpxCommand(context, saveReducedBox_->isChecked());
}

void TMainForm::ExportShapeMenuClick() {
    StoreCheckMarks();
    ExportItems items;
    CheckedItems(hub_->Document(), items);
    if (!items.Empty()) StoreAttributeControls();
    FormatContext context = Context();
    ExportShapeCommand(context, saveReducedBox_->isChecked());
}

void TMainForm::ExportWPTMenuClick() {
    StoreCheckMarks();
    FormatContext context = Context();
    // Only the track exports pass the "間引き保存" setting; waypoint and route exports pass false.
    ExportPcx5MenuCommand(context, kExportWaypoints, false);
}

void TMainForm::ExportRTEMenuClick() {
    StoreCheckMarks();
    FormatContext context = Context();
    ExportPcx5MenuCommand(context, kExportRoutes, false);
}

void TMainForm::ExportTRKMenuClick() {
    StoreCheckMarks();
    FormatContext context = Context();
    ExportPcx5MenuCommand(context, kExportTracks, saveReducedBox_->isChecked());
}

void TMainForm::ExportCSVWptMenuClick() {
    StoreCheckMarks();
    FormatContext context = Context();
    ExportCsvMenuCommand(context, kExportWaypoints, false);
}

void TMainForm::ExportCSVRteMenuClick() {
    StoreCheckMarks();
    FormatContext context = Context();
    ExportCsvMenuCommand(context, kExportRoutes, false);
}

void TMainForm::ExportCSVTrkMenuClick() {
    StoreCheckMarks();
    FormatContext context = Context();
    ExportCsvMenuCommand(context, kExportTracks, saveReducedBox_->isChecked());
}

void TMainForm::ExportPCX5ButtonClick() {
    StoreCheckMarks();
    FormatContext context = Context();
    // The kind is the conversion page's radio choice, -1 when none is picked.
    ExportPcx5ButtonCommand(context, exportSelectBox_->checkedId(), saveReducedBox_->isChecked());
}

void TMainForm::ExportCSVButtonClick() {
    StoreCheckMarks();
    FormatContext context = Context();
    ExportCsvButtonCommand(context, exportSelectBox_->checkedId(), saveReducedBox_->isChecked());
}

void TMainForm::PrintMenuClick() {
    mapBrowser_->Print();
}

void TMainForm::PrintPreviewMenuClick() {
    mapBrowser_->PrintPreview();
}

// ---------------------------------------------------------------- options, help

void TMainForm::ThumbnailMenuClick() {
    // The setting follows the menu check at once.
    hub_->Settings().CreateThumbnail = thumbnailAction_->isChecked();
}

void TMainForm::AssociateMenuClick() {
    const bool on = associateAction_->isChecked();
    hub_->Settings().AssocTourFile = on;
    // Writes the file association at once, using this program's path and folder.
    SetFileAssociation(
        on, FileAssociationPaths::FromSystem(S(QCoreApplication::applicationFilePath()), ProgramFolder()),
        *ui_);
}

void TMainForm::ResetTemplatesMenuClick() {
    ResetTemplates(hub_->Settings(), hub_->Folders(), *ui_);
}

void TMainForm::AboutMenuClick() {
    QDialog about(this);
    about.setObjectName(QStringLiteral("AboutForm"));
    about.setWindowTitle(QStringLiteral("バージョン情報"));
    auto* layout = new QVBoxLayout(&about);
    auto* name = new QLabel(QStringLiteral("トレイルブック"), &about);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name);
    // The build date as "Feb 21 2015" (the compiler pads a one-digit day).
    const QString built = QString::fromLatin1(__DATE__).simplified();
    layout->addWidget(
        new QLabel(QStringLiteral("Version %1 (%2)").arg(QString::fromUtf8(kProgramVersion), built), &about));
    for (const auto& [text, url] :
         {std::pair{"オンラインショップ", kHelpShop}, std::pair{"サポート", kHelpSupport}}) {
        auto* label = new QLabel(
            QStringLiteral("<a href=\"%1\">%2</a>").arg(QString::fromUtf8(url), QString::fromUtf8(text)),
            &about);
        label->setOpenExternalLinks(true);
        layout->addWidget(label);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    layout->addWidget(buttons);
    about.exec();
}

// ---------------------------------------------------------------- drop

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying at least one local file are accepted.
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

// Lists are refreshed only for kinds the drop changed; the photo list always; new photos bring the
// photo tab (index 5) to the front.
void TMainForm::DropFiles(const std::vector<std::string>& paths) {
    StoreCheckMarks();
    FormatContext context = Context();
    // The window itself is passed, so dropped photos come back through AddPhoto.
    const DropResult result = HandleDroppedFiles(context, paths, *this);
    if (result.waypointsChanged) RefreshWaypointList();
    if (result.routesChanged) RefreshRouteList();
    if (result.tracksChanged) RefreshTrackList();
    if (result.waypointsChanged || result.routesChanged || result.tracksChanged) ShowDocumentCounts();
    RefreshPhotoList();
    if (result.photosAdded) lowerTabs_->setCurrentIndex(5);
}

// ---------------------------------------------------------------- waypoint list

namespace {

// Rows at or past the waypoint count are skipped.
TWaypointList SelectedWaypoints(TourDocument& doc, const std::vector<int>& rows) {
    TWaypointList list(false);
    for (int r : rows) {
        if (r < doc.Waypoints.Count()) list.AddReference(doc.Waypoints[r]);
    }
    return list;
}

// -1 when the view has no current row.
int CurrentRow(const QTreeView* view) {
    const QModelIndex i = view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

}  // namespace

// Copying changes nothing in the document, so no check marks are stored and no list is rebuilt.
void TMainForm::WaypointCopy() {
    TWaypointList selected = SelectedWaypoints(hub_->Document(), SelectedRows(waypointView_));
    CopyWaypoints(hub_->Document(), selected);
    waypointView_->setFocus();
}

void TMainForm::WaypointCut() {
    StoreCheckMarks();
    CutWaypoints(hub_->Document(), SelectedRows(waypointView_));
    RefreshWaypointList();
    ShowDocumentCounts();
    waypointView_->setFocus();
}

void TMainForm::WaypointPaste() {
    StoreCheckMarks();
    const int row = CurrentRow(waypointView_);
    // With no current row the waypoints go to the end; otherwise before the current row.
    const int pasted =
        row < 0 ? PasteWaypointsAtEnd(hub_->Document()) : PasteWaypointsBefore(hub_->Document(), row);
    if (pasted > 0) RefreshWaypointList();
    ShowDocumentCounts();
    waypointView_->setFocus();
}

void TMainForm::WaypointDelete() {
    const std::vector<int> rows = SelectedRows(waypointView_);
    // An empty selection returns before anything is stored.
    if (rows.empty()) return;
    StoreCheckMarks();
    DeleteWaypoints(hub_->Document(), rows);
    RefreshWaypointList();
    ShowDocumentCounts();
    waypointView_->setFocus();
}

void TMainForm::WaypointUp() {
    const int row = CurrentRow(waypointView_);
    StoreCheckMarks();
    // The current row follows the moved waypoint: row 3 moved up gives current row 2.
    if (row >= 0 && MoveWaypointUp(hub_->Document(), row)) RefreshWaypointList(row - 1);
    waypointView_->setFocus();
}

void TMainForm::WaypointDown() {
    const int row = CurrentRow(waypointView_);
    StoreCheckMarks();
    if (row >= 0 && MoveWaypointDown(hub_->Document(), row)) RefreshWaypointList(row + 1);
    waypointView_->setFocus();
}

void TMainForm::WaypointToRoute() {
    StoreCheckMarks();
    TWaypointList selected = SelectedWaypoints(hub_->Document(), SelectedRows(waypointView_));
    if (selected.Empty()) return;
    // The waypoints stay as they are, so only the route list is rebuilt.
    WaypointsToRoute(hub_->Document(), selected);
    RefreshRouteList();
    ShowDocumentCounts();
    waypointView_->setFocus();
}

void TMainForm::WaypointToTrack() {
    StoreCheckMarks();
    TWaypointList selected = SelectedWaypoints(hub_->Document(), SelectedRows(waypointView_));
    if (selected.Empty()) return;
    WaypointsToTrack(hub_->Document(), selected);
    RefreshTrackList();
    ShowDocumentCounts();
    waypointView_->setFocus();
}

void TMainForm::WaypointSortByName() {
    StoreCheckMarks();
    SortWaypointsByName(hub_->Document().Waypoints);
    RefreshWaypointList();
    waypointView_->setFocus();
}

void TMainForm::WaypointSortByTime() {
    StoreCheckMarks();
    SortWaypointsByTime(hub_->Document().Waypoints);
    RefreshWaypointList();
    waypointView_->setFocus();
}

// ---------------------------------------------------------------- route list

namespace {

RouteSelection SelectedRoutes(TourDocument& doc, const std::vector<int>& rows) {
    RouteSelection list;
    for (int r : rows) {
        if (r < doc.Routes.Count()) list.push_back(&doc.Routes[r]);
    }
    return list;
}

TrackSelection SelectedTracks(TourDocument& doc, const std::vector<int>& rows) {
    TrackSelection list;
    for (int r : rows) {
        if (static_cast<std::size_t>(r) < doc.Tracks.Count())
            list.push_back(&doc.Tracks[static_cast<std::size_t>(r)]);
    }
    return list;
}

}  // namespace

void TMainForm::RouteDelete() {
    const std::vector<int> rows = SelectedRows(routeView_);
    if (rows.empty()) return;
    StoreCheckMarks();
    DeleteRoutes(hub_->Document(), rows);
    RefreshRouteList();
    ShowDocumentCounts();
    routeView_->setFocus();
}

void TMainForm::RouteUp() {
    const int row = CurrentRow(routeView_);
    StoreCheckMarks();
    if (row >= 0 && MoveRouteUp(hub_->Document(), row)) RefreshRouteList(row - 1);
    routeView_->setFocus();
}

void TMainForm::RouteDown() {
    const int row = CurrentRow(routeView_);
    StoreCheckMarks();
    if (row >= 0 && MoveRouteDown(hub_->Document(), row)) RefreshRouteList(row + 1);
    routeView_->setFocus();
}

void TMainForm::RouteToWaypoints() {
    StoreCheckMarks();
    const RouteSelection selected = SelectedRoutes(hub_->Document(), SelectedRows(routeView_));
    if (selected.empty()) return;
    RoutesToWaypoints(hub_->Document(), selected);
    RefreshWaypointList();
    ShowDocumentCounts();
    routeView_->setFocus();
}

void TMainForm::RouteToTrack() {
    StoreCheckMarks();
    const RouteSelection selected = SelectedRoutes(hub_->Document(), SelectedRows(routeView_));
    if (selected.empty()) return;
    RoutesToTracks(hub_->Document(), selected);
    RefreshTrackList();
    ShowDocumentCounts();
    routeView_->setFocus();
}

void TMainForm::RouteSortByName() {
    StoreCheckMarks();
    SortRoutesByName(hub_->Document().Routes);
    RefreshRouteList();
    routeView_->setFocus();
}

// ---------------------------------------------------------------- track list

void TMainForm::TrackDelete() {
    const std::vector<int> rows = SelectedRows(trackView_);
    if (rows.empty()) return;
    StoreCheckMarks();
    DeleteTracks(hub_->Document(), rows);
    RefreshTrackList();
    ShowDocumentCounts();
    trackView_->setFocus();
}

void TMainForm::TrackUp() {
    const int row = CurrentRow(trackView_);
    StoreCheckMarks();
    if (row >= 0 && MoveTrackUp(hub_->Document(), row)) RefreshTrackList(row - 1);
    trackView_->setFocus();
}

void TMainForm::TrackDown() {
    const int row = CurrentRow(trackView_);
    StoreCheckMarks();
    if (row >= 0 && MoveTrackDown(hub_->Document(), row)) RefreshTrackList(row + 1);
    trackView_->setFocus();
}

void TMainForm::TrackMerge() {
    const std::vector<int> rows = SelectedRows(trackView_);
    // Merging needs at least two selected tracks.
    if (rows.size() < 2) return;
    StoreCheckMarks();
    std::vector<std::size_t> selected(rows.begin(), rows.end());
    if (MergeTracks(hub_->Document().Tracks, selected, hub_->Document().Preference)) {
        RefreshTrackList();
        ShowDocumentCounts();
    }
    trackView_->setFocus();
}

void TMainForm::TrackToWaypoints() {
    StoreCheckMarks();
    const TrackSelection selected = SelectedTracks(hub_->Document(), SelectedRows(trackView_));
    if (selected.empty()) return;
    TracksToWaypoints(hub_->Document(), selected);
    RefreshWaypointList();
    ShowDocumentCounts();
    trackView_->setFocus();
}

void TMainForm::TrackToRoute() {
    StoreCheckMarks();
    const TrackSelection selected = SelectedTracks(hub_->Document(), SelectedRows(trackView_));
    if (selected.empty()) return;
    TracksToRoutes(hub_->Document(), selected);
    RefreshRouteList();
    ShowDocumentCounts();
    trackView_->setFocus();
}

void TMainForm::TrackSortByName() {
    StoreCheckMarks();
    SortTrackList(hub_->Document().Tracks, TrackSortKey::Name);
    RefreshTrackList();
    trackView_->setFocus();
}

void TMainForm::TrackSortByStart() {
    StoreCheckMarks();
    SortTrackList(hub_->Document().Tracks, TrackSortKey::StartTime);
    RefreshTrackList();
    trackView_->setFocus();
}

void TMainForm::TrackSortByEnd() {
    StoreCheckMarks();
    SortTrackList(hub_->Document().Tracks, TrackSortKey::EndTime);
    RefreshTrackList();
    trackView_->setFocus();
}

// ---------------------------------------------------------------- photo list

void TMainForm::PhotoAdd() {
    StoreCheckMarks();
    // Uses the correction stored by the last match or geotag command, not the current spin values.
    const PhotoSettings settings{hub_->Settings().CreateThumbnail, storedPhotoCorrection_};
    const bool made = AddImageCommand(hub_->Document(), photos_, hub_->Settings().ImageDir, settings, *ui_);
    RefreshPhotoList();
    if (made) {
        RefreshWaypointList();
        ShowDocumentCounts();
    }
}

void TMainForm::PhotoDelete() {
    const std::vector<int> rows = SelectedRows(photoView_);
    // Erased from the highest row down so lower indexes stay valid: rows 1 and 3 erase 3, then 1.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (static_cast<std::size_t>(*it) < photos_.size()) photos_.erase(photos_.begin() + *it);
    }
    RefreshPhotoList();
    photoView_->setFocus();
}

// ---------------------------------------------------------------- dialogs

QtPropertyDialogs& TMainForm::PropertyDialogs() {
    // The property dialogs are made on first use and kept for the window's life.
    if (!propertyDialogs_) propertyDialogs_ = std::make_unique<QtPropertyDialogs>(*ui_, this);
    return *propertyDialogs_;
}

TPreferenceDialog& TMainForm::PreferenceDialog() {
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

// Hands the property dialogs the document's current photo and preference values and pointers to
// its tracks and waypoints.
void TMainForm::HandDialogValues() {
    TourDocument& doc = hub_->Document();
    QtPropertyDialogs::Values values;
    values.Photo.PhotoTimeOffset = PhotoTimeCorrection();
    values.Photo.UseCameraTime = doc.Preference.UseCameraTime;
    values.Photo.JpegScale = doc.Preference.JpegScale;
    values.Photo.CreateImage = doc.ExportStyle.CreateImage;
    values.Photo.CreateThumbnail = hub_->Settings().CreateThumbnail;
    values.Photo.Tracks = &doc.Tracks;
    values.Waypoints = &doc.Waypoints;
    values.Preference = doc.Preference;
    PropertyDialogs().SetValues(values);
}

void TMainForm::WaypointNew() {
    // The rebuild after it would drop check marks not yet stored.
    StoreCheckMarks();
    if (NewWaypoint(hub_->Document(), PropertyDialogs())) {
        RefreshWaypointList();
        ShowDocumentCounts();
    }
    waypointView_->setFocus();
}

void TMainForm::CreateWaypointMenuClick() {
    StoreCheckMarks();
    storedPhotoCorrection_ = PhotoTimeCorrection();
    const PhotoSettings settings{hub_->Settings().CreateThumbnail, storedPhotoCorrection_};
    PhotoResultList results;
    if (!MatchPhotos(hub_->Document(), photos_, settings, *ui_, results)) return;
    RefreshWaypointList();
    ShowDocumentCounts();
    matchingResultForm_->ShowResults(results);
}

void TMainForm::AddGeoTagMenuClick() {
    storedPhotoCorrection_ = PhotoTimeCorrection();
    PhotoResultList results;
    if (AddGeoTagCommand(hub_->Document(), photos_, storedPhotoCorrection_, *ui_, results))
        geoTagResultForm_->ShowResults(results);
    photoView_->setFocus();
}

void TMainForm::AddGeoTagFromWaypointMenuClick() {
    StoreCheckMarks();
    PhotoResultList results;
    if (AddGeoTagFromWaypointsCommand(hub_->Document(), *ui_, results)) {
        RefreshWaypointList(waypointView_->currentIndex().row());
        geoTagResultForm_->ShowResults(results);
    }
    waypointView_->setFocus();
}

void TMainForm::WaypointEdit() {
    const std::vector<int> rows = SelectedRows(waypointView_);
    StoreCheckMarks();
    // HandDialogValues reads doc.ExportStyle, which StoreStyleControls has just updated from the
    // tab.
    StoreStyleControls();
    TourDocument& doc = hub_->Document();
    bool changed = false;
    // One row edits that waypoint; several are edited together; no selection opens nothing.
    if (rows.size() == 1 && rows[0] < doc.Waypoints.Count()) {
        HandDialogValues();
        changed = EditWaypoint(PropertyDialogs(), doc.Waypoints[rows[0]]);
    } else if (rows.size() > 1) {
        HandDialogValues();
        TWaypointList selected = SelectedWaypoints(doc, rows);
        changed = EditWaypointsTogether(PropertyDialogs(), selected);
    }
    if (changed) RefreshWaypointList();
    waypointView_->setFocus();
}

void TMainForm::RouteEdit() {
    const std::vector<int> rows = SelectedRows(routeView_);
    StoreCheckMarks();
    TourDocument& doc = hub_->Document();
    bool changed = false;
    if (rows.size() == 1 && rows[0] < doc.Routes.Count()) {
        changed = EditRoute(PropertyDialogs(), doc.Routes[rows[0]]);
    } else if (rows.size() > 1) {
        changed = EditRoutesTogether(doc, PropertyDialogs(), SelectedRoutes(doc, rows));
    }
    if (changed) RefreshRouteList();
    routeView_->setFocus();
}

void TMainForm::TrackEdit() {
    const std::vector<int> rows = SelectedRows(trackView_);
    StoreCheckMarks();
    TourDocument& doc = hub_->Document();
    bool changed = false;
    // The dialog values are handed over once for either the single or the group edit.
    if (!rows.empty()) HandDialogValues();
    if (rows.size() == 1 && static_cast<std::size_t>(rows[0]) < doc.Tracks.Count()) {
        changed = EditTrack(PropertyDialogs(), doc.Tracks[static_cast<std::size_t>(rows[0])]);
    } else if (rows.size() > 1) {
        changed = EditTracksTogether(doc, PropertyDialogs(), SelectedTracks(doc, rows));
    }
    if (changed) RefreshTrackList();
    trackView_->setFocus();
}

void TMainForm::TrackNoiseFilter() {
    const std::vector<int> rows = SelectedRows(trackView_);
    if (rows.empty()) return;
    StoreCheckMarks();
    TourDocument& doc = hub_->Document();
    // Only the selected tracks are filtered; the list is rebuilt when the dialog reports a change.
    if (NoiseFilterDialog().Execute(SelectedTracks(doc, rows), doc.Preference)) RefreshTrackList();
    trackView_->setFocus();
}

void TMainForm::PreferenceMenuClick() {
    StoreCheckMarks();
    TourDocument& doc = hub_->Document();
    // No value back means the dialog was cancelled and nothing changes.
    if (const auto preference = PreferenceDialog().Execute(doc.Preference)) {
        ApplyPreference(doc, *preference);
        RefreshTrackList();
    }
}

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
    const bool committed = editor.Edit(doc);
    // Points the dialogs back at the document's lists, so later dialogs do not keep the editor's
    // copies.
    HandDialogValues();
    if (committed) {
        RefreshWaypointList();
        RefreshTrackList();
        ShowDocumentCounts();
    }
}

}  // namespace tb::app
