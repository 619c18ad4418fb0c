// The グラフ tab: the graph panel driven with the mouse, and in the window
// the cursor's marker on the map preview read back from the page.
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cmath>
#include <functional>

#include "analysis/track_analysis.h"
#include "app/graph/graph_panel.h"
#include "app/graph/graph_widget.h"
#include "app/web/map_browser.h"
#include "main_window_fixture.h"
#include "qt_test_main.h"
#include "test_support.h"

using tb::app::GraphPanel;
using tb::app::GraphWidget;

namespace {

// A hill: 50 m steps north every 30 s, up 100 m over 2 km and down again,
// with a heart rate on every point.
tb::TTrack Hill() {
    tb::TTrack t;
    t.Name = "hill";
    for (int i = 0; i <= 80; ++i) {
        tb::TTrackPoint p(35.0 + 50.0 * i / 110940.6, 135.0, i <= 40 ? 2.5 * i : 2.5 * (80 - i),
                          42008.375 + 30.0 * i / 86400.0);
        p.HeartRate = static_cast<std::int16_t>(100 + i);
        t.Add(p);
    }
    tb::ComputeTrackStatistics(t, tb::TPreference{});
    return t;
}

// Runs a script in the page and waits for its result.
QVariant Evaluate(QWebEngineView* view, const QString& script) {
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000)
        QTest::qWait(10);
    return result;
}

// Polls until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QTest::qWait(50);
    }
    return true;
}

}  // namespace

class GraphTabTest : public QObject {
    Q_OBJECT
  private slots:
    void cursorAndDragDriveTheMapAndTheStatistics() {
        tb::TTrack track = Hill();
        QStringList scripts;
        tb::app::GraphSources sources;
        sources.tracks = [&] { return std::vector<const tb::TTrack*>{&track}; };
        sources.preference = [] { return tb::TPreference{}; };
        sources.runScript = [&](const QString& s) { scripts << s; };
        GraphPanel panel(sources);
        panel.resize(1000, 400);
        panel.show();
        panel.Refresh();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        GraphWidget* graph = panel.Graph();
        const tb::TTrackProfile profile = tb::ComputeTrackProfile(track, tb::TPreference{});

        // The cursor over the point 600 m along the track moves the map's marker there.
        const double x = graph->PixelOf(profile.Distance[12]);
        QTest::mouseMove(graph, QPoint(static_cast<int>(std::lround(x)), 60));
        QTRY_VERIFY(!scripts.isEmpty() && scripts.back().startsWith(QStringLiteral("tbGraphCursor(")));
        const long long k = tb::NearestPoint(profile.Distance, graph->ValueAt(std::lround(x)));
        QCOMPARE(k, 12);
        const QString call = scripts.back();
        const QJsonArray args =
            QJsonDocument::fromJson(QStringLiteral("[%1]").arg(call.mid(14, call.size() - 15)).toUtf8())
                .array();
        QCOMPARE(args.size(), 3);
        QCOMPARE(args[0].toDouble(), std::round(track[12].Latitude * 1e7) / 1e7);
        QCOMPARE(args[1].toDouble(), 135.0);
        QVERIFY2(args[2].toString().startsWith(QStringLiteral("距離 0.60 km  時間 00:06:00  高度 30 m")),
                 qPrintable(call));

        // Dragging across the climb shows its statistics: those of the track cut there.
        const int from = static_cast<int>(std::lround(graph->PixelOf(profile.Distance[4])));
        const int to = static_cast<int>(std::lround(graph->PixelOf(profile.Distance[36])));
        QSignalSpy selected(graph, &GraphWidget::StretchSelected);
        QTest::mousePress(graph, Qt::LeftButton, {}, QPoint(from, 60));
        QTest::mouseMove(graph, QPoint((from + to) / 2, 60));
        QTest::mouseMove(graph, QPoint(to, 60));
        QTest::mouseRelease(graph, Qt::LeftButton, {}, QPoint(to, 60));
        QCOMPARE(selected.count(), 1);
        const std::size_t a = selected[0][0].value<std::size_t>(), b = selected[0][1].value<std::size_t>();
        QCOMPARE(a, std::size_t{4});
        QCOMPARE(b, std::size_t{36});
        const tb::TrackStatistics s = tb::StretchStatistics(track, a, b, tb::TPreference{});
        const QString text = panel.StatisticsText();
        QVERIFY2(text.contains(QStringLiteral("選択区間")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("総上昇量 %1 m").arg(s.TotalClimb)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("経過時間 00:16:00")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("平均勾配 5.0 %")), qPrintable(text));
        QVERIFY(scripts.back().startsWith(QStringLiteral("tbGraphStretch([[")));

        // A click clears the stretch: the whole track again.
        QTest::mouseClick(graph, Qt::LeftButton, {}, QPoint(to, 60));
        QVERIFY(panel.StatisticsText().contains(QStringLiteral("<b>hill</b>")));
        QCOMPARE(scripts.back(), QStringLiteral("tbGraphStretch(null)"));

        // Splits and climbs as the command line prints them.
        QCOMPARE(panel.SplitsTable()->rowCount(), 5);
        QCOMPARE(panel.SplitsTable()->item(0, 2)->text(), QStringLiteral("00:09:59"));
        QCOMPARE(panel.ClimbsTable()->rowCount(), 1);
        QCOMPARE(panel.ClimbsTable()->item(0, 3)->text(), QStringLiteral("100"));
    }

    void cursorMovesTheMarkerOnThePreviewPage() {
        tb::test::MainWindowFixture w(true);
        auto* browser = w.Child<tb::app::MapBrowser>("MapBrowser");
        QVERIFY(browser);
        auto* view = browser->findChild<QWebEngineView*>();
        QVERIFY(view);
        w.Import((tb::test::SourceDir() / "data/samples/nikko-hike.gpx").string());
        w.Trigger("PreviewMenu");
        QTRY_VERIFY_WITH_TIMEOUT(
            tb::test::ReadFileBytes(w.folders.PreviewPagePath).find("男体山") != std::string::npos, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(browser->Loaded(), 20000);
        QVariant ready;
        QVERIFY2(WaitFor(
                     [&] {
                         ready =
                             Evaluate(view, QStringLiteral("typeof tbGraphCursor === 'function' && !!map"));
                         return ready.toBool();
                     },
                     30000),
                 qPrintable(ready.toString() + QStringLiteral(" at ") + view->url().toString()));

        // The graph tab takes the map along and draws the track.
        QTabWidget* tabs = w.form->UpperTabs();
        tabs->setCurrentIndex(tabs->count() - 1);
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("グラフ"));
        auto* holder = w.Child<QWidget>("GraphMapHolder");
        QCOMPARE(browser->parentWidget(), holder);
        auto* graph = w.Child<GraphWidget>("GraphView");
        QVERIFY(graph);
        QTRY_COMPARE(graph->Lines().size(), std::size_t{1});

        const tb::TTrack& track = w.doc().Tracks[0];
        const QString at = QStringLiteral(
            "(function () { var p = typeof tbGraph !== 'undefined' && tbGraph.cursor"
            " && tbGraph.cursor.getLatLng(); return p ? [p.lat, p.lng] : null; })()");
        // The cursor goes on moving, as the mouse would, while a preview page
        // the import asked for may still replace the one shown.
        for (std::size_t point : {std::size_t{1000}, std::size_t{5000}}) {
            QVariantList p;
            QVERIFY(WaitFor(
                [&] {
                    graph->MoveCursorTo(point);
                    p = Evaluate(view, at).toList();
                    return p.size() == 2 && p[0].toDouble() == std::round(track[point].Latitude * 1e7) / 1e7;
                },
                20000));
            QCOMPARE(p[1].toDouble(), std::round(track[point].Longitude * 1e7) / 1e7);
        }

        // Colouring by speed adds the coloured line and its legend; "なし" removes them.
        auto* colouring = w.Child<QComboBox>("TrackColouringBox");
        colouring->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(
            Evaluate(view, QStringLiteral("document.querySelectorAll('.tb-graph-legend div').length"))
                    .toInt() == 6,
            10000);
        QVERIFY(Evaluate(view, QStringLiteral("tbGraph.colours.getLayers().length")).toInt() > 1);
        // A new preview page gets the colours again.
        QSignalSpy loaded(browser, &tb::app::MapBrowser::pageLoaded);
        w.Trigger("PreviewMenu");
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() >= 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            Evaluate(view, QStringLiteral("document.querySelectorAll('.tb-graph-legend div').length"))
                    .toInt() == 6,
            10000);
        tabs->setCurrentIndex(tabs->count() - 1);
        colouring->setCurrentIndex(0);
        QTRY_VERIFY_WITH_TIMEOUT(
            Evaluate(view, QStringLiteral("document.querySelectorAll('.tb-graph-legend').length")).toInt() ==
                0,
            10000);

        // Back on the preview's own tab the browser is there again.
        tabs->setCurrentIndex(0);
        QCOMPARE(browser->parentWidget(), tabs->widget(0));
    }
};

int main(int argc, char** argv) {
    return tb::test::RunQtTests(
        argc, argv, {[]() -> std::unique_ptr<QObject> { return std::make_unique<GraphTabTest>(); }});
}

#include "graph_tab_test.moc"
