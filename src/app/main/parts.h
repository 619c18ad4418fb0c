// What the main window's files share: its fixed sizes and texts, the style
// check boxes, the drawn icons and the list views.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <string>
#include <vector>

#include "shell/window_controls.h"
#include "platform/i18n.h"

class QCheckBox;
class QMimeData;
class QTreeView;
class QWidget;

namespace tb::app {

class ListModel;

namespace form {

constexpr int kHeaderHeight = 50;
constexpr int kLowerDesignHeight = 236;
constexpr const char* kHelpManual = "https://trailbook.example.org/manual/";
constexpr const char* kHelpPdf = "https://trailbook.example.org/manual/trailbook.pdf";
constexpr const char* kHelpShop = "https://trailbook.example.org/shop/";
constexpr const char* kHelpSupport = "https://trailbook.example.org/support/";

// The fifteen check boxes of "表示スタイル", in their order on the tab.
struct StyleCheck {
    const char* caption;
    bool StyleControls::*field;
};
constexpr StyleCheck kStyleChecks[] = {
    {TrNoop("ホイールズームを許可"), &StyleControls::WheelZoom},
    {TrNoop("オーバービューマップを表示"), &StyleControls::OverviewMap},
    {TrNoop("軌跡再生パネルを表示"), &StyleControls::RoutePlay},
    {TrNoop("リアルタイム情報を表示"), &StyleControls::ShowMeterPanel},
    {TrNoop("高低図を表示"), &StyleControls::ShowProfileMap},
    {TrNoop("ログ解析を表示"), &StyleControls::ShowAnalysis},
    {TrNoop("区間解析を表示"), &StyleControls::ShowSectionAnalysis},
    {TrNoop("リアルタイム再生を許可"), &StyleControls::RealTimePlay},
    {TrNoop("タイムラインを表示"), &StyleControls::ShowTimeLine},
    {TrNoop("トレーニング情報を表示"), &StyleControls::ShowTraining},
    {TrNoop("GPXファイルへのリンクを表示"), &StyleControls::LinkGPX},
    {TrNoop("日付を表示"), &StyleControls::ShowDate},
    {TrNoop("時刻を表示"), &StyleControls::ShowTime},
    {TrNoop("座標を表示"), &StyleControls::ShowLocation},
    {TrNoop("高度を表示"), &StyleControls::ShowHeight},
};
constexpr int kTimeLineCheck = 8;

// Images of the lower tabs: 2/3 waypoints, 4/5 routes, 6/7 tracks (empty /
// with items); 0 and 1 the GPS and conversion pages.
QIcon TabIcon(int image);

// The activity image list: 0 idle, 1 busy.
QPixmap ActivityImage(int image);

// The device picture (80 x 100) of a catalogue picture index.
QPixmap DevicePicture(int index);

// A list of the main window: whole rows selected, several at once, columns at
// their designed widths (never narrower than their fixed-form texts).
QTreeView* MakeListView(ListModel* model, QWidget* parent);

// Number columns grow to their longest value; the designed widths are minimums.
void FitNumberColumns(QTreeView* view, const ListModel* model);

// The local files among dropped URLs.
std::vector<std::string> LocalPaths(const QMimeData* mime);

// A list page: the "all" box above the view, optional extra controls beside it.
QWidget* ListPage(QWidget* parent, QCheckBox*& all, QTreeView* view, QWidget* extra = nullptr);

// The current row, or -1.
int CurrentRow(const QTreeView* view);

}  // namespace form
}  // namespace tb::app
