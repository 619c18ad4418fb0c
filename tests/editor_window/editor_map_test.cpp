// The map under the track editor's track: missing tiles come from a tile
// server on 127.0.0.1 in the background, once each, and the canvas paints
// them as they arrive; a second opening takes them from the disk cache, and
// a service out of reach leaves the canvas white without hanging.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <set>

#include "app/editor/editor_map_tiles.h"
#include "app/editor/editor_window.h"
#include "test_support.h"
#include "tile_test_server.h"
#include "tiles/tile_fetch.h"

namespace tb::app {
namespace {

class NoDialogs : public PropertyDialogs {
  public:
    bool NewWaypoint(TWaypoint&) override { return false; }
    bool EditWaypoint(TWaypoint&, bool) override { return false; }
    bool EditRoute(TWaypointList&, bool) override { return false; }
    bool EditTrack(TTrack&, bool) override { return false; }
};

}  // namespace

class EditorMapTest : public QObject {
    Q_OBJECT

    NoDialogs dialogs;
    TourDocument document;
    test::TileTestServer server;

    // Runs the modal window; `script` acts on it once it is shown.
    template <class Script>
    void Run(Script script) {
        TGuiEditorForm form(dialogs);
        QTimer::singleShot(0, &form, [&] {
            [&] {
                QVERIFY(QTest::qWaitForWindowExposed(&form));
                script(form);
            }();
            if (form.isVisible()) form.reject();
        });
        form.Edit(document);
    }

    static QImage Grab(TGuiEditorForm& form) { return form.Canvas()->grab().toImage(); }

    // The corners of the canvas, which the track leaves to the map.
    static bool CornersMapped(TGuiEditorForm& form) {
        const QImage image = Grab(form);
        const int far = image.width() - 5;
        for (const QPoint p : {QPoint(5, 5), QPoint(far, 5), QPoint(5, far), QPoint(far, far)})
            if (image.pixelColor(p) == QColor(Qt::white)) return false;
        return true;
    }

  private slots:
    void initTestCase() {
        QVERIFY(server.Port() > 0);
        TTrack& track = document.Tracks.Add();
        track.Name = "walk";
        for (int i = 0; i < 5; ++i)
            track.Points.emplace_back(35.0 + 0.002 * i, 139.0 + 0.001 * i, 0.0, 42008.375 + i / 86400.0);
        InstallEditorMapTiles();
    }

    void missingTilesAreFetchedOnceThenComeFromTheCache() {
        SetEditorTileTemplates({server.Base() + "/map/{z}/{x}/{y}.png"});
        Run([&](TGuiEditorForm& form) {
            QTRY_VERIFY_WITH_TIMEOUT(CornersMapped(form), 20000);
            // The map tile's green, faded over white.
            const QColor c = Grab(form).pixelColor(5, 5);
            QVERIFY(c.green() > c.red() + 30 && c.red() < 200);
        });
        const std::vector<std::string> requests = server.Requests();
        QVERIFY(!requests.empty());
        std::set<std::string> distinct;
        for (const std::string& r : requests) {
            QVERIFY2(r.starts_with("/map/") && r.ends_with(std::string(".png ") + kTileUserAgent), r.c_str());
            distinct.insert(r);
        }
        QCOMPARE(distinct.size(), requests.size());

        // The decoded tiles forgotten: the disk cache alone paints the map.
        OfflineMapChanged();
        Run([&](TGuiEditorForm& form) { QTRY_VERIFY_WITH_TIMEOUT(CornersMapped(form), 5000); });
        QCOMPARE(server.Requests().size(), requests.size());
    }

    void unreachableServiceLeavesTheCanvasWhite() {
        const std::size_t before = server.Requests().size();
        SetEditorTileTemplates({server.Base() + "/error/{z}/{x}/{y}.png"});
        Run([&](TGuiEditorForm& form) {
            // Three failures in a row (one more may have been under way) and
            // the service is asked no more, however often the canvas paints.
            QTRY_VERIFY_WITH_TIMEOUT(server.Requests().size() >= before + 3, 10000);
            for (int i = 0; i < 10; ++i) {
                form.Canvas()->repaint();
                QTest::qWait(50);
            }
            QVERIFY(server.Requests().size() <= before + 4);
            QCOMPARE(Grab(form).pixelColor(5, 5), QColor(Qt::white));
        });
    }
};

}  // namespace tb::app

int main(int argc, char** argv) {
    tb::test::TempDir home;
    qputenv("XDG_CACHE_HOME", home.path().string().c_str());
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tb::app::EditorMapTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "editor_map_test.moc"
