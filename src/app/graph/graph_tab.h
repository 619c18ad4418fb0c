// The グラフ tab: the map preview above the graph panel. There is one map
// browser; it moves into this tab while the tab is shown and back into its
// own page when that is shown.
#pragma once

#include <QWidget>

#include "app/graph/graph_panel.h"

class QTabWidget;

namespace tb::app {

class MapBrowser;

// The page of the map preview's own tab, holding the browser.
QWidget* MakeMapPage(MapBrowser* map, QWidget* parent);

// The tab's page; it keeps the browser where the current tab of `tabs` is.
// The panel refreshes whenever the page is shown.
QWidget* MakeGraphTab(QTabWidget* tabs, MapBrowser* map, GraphSources sources, GraphPanel** panel);

}  // namespace tb::app
