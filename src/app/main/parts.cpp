#include "app/main/parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/dialogs/dialog_support.h"
#include "app/main/list_models.h"
#include "app/main/texts.h"

namespace tb::app::form {

// Images of the lower tabs: 2/3 waypoints, 4/5 routes, 6/7 tracks (empty /
// with items); 0 and 1 the GPS and conversion pages.
QIcon TabIcon(int image) {
    static const QColor colours[] = {QColor(70, 110, 160), QColor(90, 140, 70), QColor(200, 120, 40),
                                     QColor(40, 90, 200), QColor(200, 40, 40)};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const int kind = image < 2 ? image : 2 + (image - 2) / 2;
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
    view->header()->setSectionsClickable(false);
    view->header()->setStretchLastSection(false);
    // A style sheet on the items takes their colours from it, not from the
    // style: the selected rows name the palette's highlight pair, focused or
    // not, or the text would stay dark on dark (or white on white).
    view->setStyleSheet(
        QStringLiteral("QTreeView::item { border-right: 1px solid #d8d8d8; "
                       "border-bottom: 1px solid #d8d8d8; }"
                       "QTreeView::item:selected { background: palette(highlight); "
                       "color: palette(highlighted-text); }"));
    const auto columns = model->Columns();
    const QFontMetrics metrics(view->font());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        int width = columns[c].width;
        if (columns[c].sample)
            width = std::max(width, metrics.horizontalAdvance(QString::fromUtf8(columns[c].sample)) + 14);
        view->header()->resizeSection(static_cast<int>(c), width);
    }
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    return view;
}

// Number columns grow to their longest value; the designed widths are minimums.
void FitNumberColumns(QTreeView* view, const ListModel* model) {
    const std::vector<std::string> longest = model->LongestNumberTexts();
    const QFontMetrics metrics(view->font());
    const auto columns = model->Columns();
    for (std::size_t c = 0; c < longest.size(); ++c) {
        if (longest[c].empty()) continue;
        const int needed = metrics.horizontalAdvance(QString::fromUtf8(longest[c])) + 14;
        const int section = static_cast<int>(c);
        if (view->header()->sectionSize(section) < needed)
            view->header()->resizeSection(section, std::max(needed, columns[c].width));
    }
}

std::vector<std::string> LocalPaths(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) paths.push_back(S(url.toLocalFile()));
    }
    return paths;
}

// A list page: the "all" box above the view, optional extra controls beside it.
QWidget* ListPage(QWidget* parent, QCheckBox*& all, QTreeView* view, QWidget* extra) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    if (all) {
        top->addWidget(all);
        all->setToolTip(TrQ("エクスポート／GPSへのアップロード対象にチェックを入れます。"));
    }
    if (extra) top->addWidget(extra);
    top->addStretch(1);
    layout->addLayout(top);
    view->setParent(page);
    layout->addWidget(view, 1);
    return page;
}

int CurrentRow(const QTreeView* view) {
    const QModelIndex i = view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

}  // namespace tb::app::form
