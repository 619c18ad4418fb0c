#include "app/main_window.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>

#include "model/conversions.h"
#include "storage/document_commands.h"

namespace tb::app {
namespace {

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}

QTreeWidget* MakeList(const QStringList& headers) {
    auto* list = new QTreeWidget;
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setAlternatingRowColors(true);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return list;
}

QTreeWidgetItem* CheckedRow(QTreeWidget* list, const QStringList& cells, bool checked) {
    auto* row = new QTreeWidgetItem(list, cells);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return row;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), hub_(std::make_unique<TCoreForm>()) {
    resize(1024, 720);
    tabs_ = new QTabWidget(this);
    waypointList_ = MakeList({"名前", "緯度", "経度", "高度", "日時"});
    routeList_ = MakeList({"ルート名", "地点数"});
    trackList_ = MakeList({"トラック名", "点数", "開始", "終了", "移動距離(km)", "経過時間", "累積標高(+)"});
    tabs_->addTab(waypointList_, {});
    tabs_->addTab(routeList_, {});
    tabs_->addTab(trackList_, {});
    setCentralWidget(tabs_);
    ui_ = std::make_unique<QtUserInterface>(this);
    ui_->SetStatusText(3, "未保存");
    UpdateCaption();
    RefreshLists();
    // Centre in the screen's work area.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

MainWindow::~MainWindow() = default;

bool MainWindow::OpenDocument(const std::string& path) {
    const bool ok = OpenTourDocumentFile(hub_->Document(), hub_->Settings(), *ui_, path);
    if (ok) {
        ui_->SetStatusText(3, S(QDateTime::currentDateTime().toString("yyyy/MM/dd hh:mm:ss")));
    }
    UpdateCaption();
    RefreshLists();
    return ok;
}

void MainWindow::UpdateCaption() {
    const std::string& path = hub_->Document().FileName;
    const std::string name = path.empty() ? "新規ツアー" : std::filesystem::path(path).filename().string();
    setWindowTitle(Q("トレイルブック - " + name));
}

void MainWindow::RefreshLists() {
    const TourDocument& doc = hub_->Document();
    waypointList_->clear();
    for (int i = 0; i < doc.Waypoints.Count(); ++i) {
        const TWaypoint& w = doc.Waypoints[i];
        CheckedRow(waypointList_,
                   {Q(w.Name), QString::number(w.Latitude, 'f', 6), QString::number(w.Longitude, 'f', 6),
                    QString::number(w.Height, 'f', 0), Q(FormatDateTimeText(w.Time))},
                   w.Checked);
    }
    routeList_->clear();
    for (int i = 0; i < doc.Routes.Count(); ++i) {
        const TWaypointList& r = doc.Routes[i];
        CheckedRow(routeList_, {Q(r.Name), QString::number(r.Count())}, r.Checked);
    }
    trackList_->clear();
    for (std::size_t i = 0; i < doc.Tracks.Count(); ++i) {
        const TTrack& t = doc.Tracks[i];
        const TrackStatistics& s = t.TrackStatistics;
        CheckedRow(
            trackList_,
            {Q(t.Name), QString::number(t.Count()), Q(FormatDateTimeText(t.StartTime())),
             Q(FormatDateTimeText(t.EndTime())), QString::number(s.MovingSurfaceDistance / 1000.0, 'f', 2),
             Q(FormatDuration(s.ElapsedTime, 'S')), QString::number(s.TotalClimb)},
            t.Checked);
    }
    tabs_->setTabText(0, Q("地点(" + std::to_string(doc.Waypoints.Count()) + ")"));
    tabs_->setTabText(1, Q("ルート(" + std::to_string(doc.Routes.Count()) + ")"));
    tabs_->setTabText(2, Q("軌跡(" + std::to_string(doc.Tracks.Count()) + ")"));
}

}  // namespace tb::app
