/*
 * Shares one map browser between the plain map page and the graph tab. The tab is a vertical
 * splitter with a map holder above the graph panel. On each tab change, the map is moved into
 * whichever of the two pages is now current. Other tabs leave the map where it is. An event filter
 * refreshes the panel whenever it is shown, so the panel copies the tracks again each time the tab
 * opens.
 */
#include "app/graph/graph_tab.h"

#include <QEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/web/map_browser.h"

namespace tb::app {
namespace {

void MoveInto(QWidget* holder, MapBrowser* map) {
    // Adding the map to a layout reparents it, and a reparented widget is hidden, so show() is
    // called afterwards. If the map is already in this holder, nothing is done.
    if (map->parentWidget() == holder) return;
    holder->layout()->addWidget(map);
    map->show();
}

// Refreshes the panel each time its page comes into view.
class ShowWatcher : public QObject {
  public:
    // The watcher is parented to the panel and is deleted with it.
    ShowWatcher(GraphPanel* panel) : QObject(panel), panel_(panel) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) panel_->Refresh();
        // Returns false so the Show event still reaches the panel.
        return false;
    }

  private:
    GraphPanel* panel_;
};

}  // namespace

QWidget* MakeMapPage(MapBrowser* map, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("MapPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(map);
    return page;
}

QWidget* MakeGraphTab(QTabWidget* tabs, MapBrowser* map, GraphSources sources, GraphPanel** panelOut) {
    auto* page = new QSplitter(Qt::Vertical, tabs);
    page->setObjectName(QStringLiteral("GraphPage"));
    page->setChildrenCollapsible(false);
    auto* holder = new QWidget(page);
    holder->setObjectName(QStringLiteral("GraphMapHolder"));
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holder->setMinimumHeight(80);
    auto* panel = new GraphPanel(std::move(sources), page);
    panel->setObjectName(QStringLiteral("GraphPanel"));
    page->addWidget(holder);
    page->addWidget(panel);
    page->setStretchFactor(0, 1);
    page->setStretchFactor(1, 1);
    // The map must already sit in its own map page, as MakeMapPage leaves it, because this parent
    // is taken as the page to return it to.
    QWidget* mapPage = map->parentWidget();
    // The flag is shared so that the state survives the lambda being copied. The sizes are evened
    // only the first time the tab is shown, and later user resizing is kept.
    auto firstShow = std::make_shared<bool>(true);
    QObject::connect(tabs, &QTabWidget::currentChanged, page, [=](int) {
        if (tabs->currentWidget() == page) {
            MoveInto(holder, map);
            // The map and the graph share the page evenly at first.
            if (*firstShow) page->setSizes({1000, 1000});
            *firstShow = false;
        } else if (tabs->currentWidget() == mapPage) {
            MoveInto(mapPage, map);
        }
    });
    panel->installEventFilter(new ShowWatcher(panel));
    if (panelOut) *panelOut = panel;
    return page;
}

}  // namespace tb::app
