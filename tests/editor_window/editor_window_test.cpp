// The track editor window under the offscreen platform: what it paints, the
// mouse and keys reaching the editor, menus, undo and commit.
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/editor/editor_window.h"

namespace tb::app {
namespace {

// Every dialog refuses, so double clicks in these tests change nothing.
class NoDialogs : public PropertyDialogs {
  public:
    bool NewWaypoint(TWaypoint&) override { return false; }
    bool EditWaypoint(TWaypoint&, bool) override { return false; }
    bool EditRoute(TWaypointList&, bool) override { return false; }
    bool EditTrack(TTrack&, bool) override { return false; }
};

// Searches all descendant push buttons for an exact text match and returns the first, or nullptr
// if there is none.
QPushButton* ButtonNamed(QWidget& parent, const QString& text) {
    for (QPushButton* b : parent.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace

class EditorWindowTest : public QObject {
    Q_OBJECT

    NoDialogs dialogs;
    TourDocument document;

    // init calls this before each test slot, so every test starts from the same two tracks and
    // waypoint whatever the one before changed.
    void Fill() {
        document.Tracks.Clear();
        document.Waypoints.Clear();
        for (int t = 0; t < 2; ++t) {
            TTrack& track = document.Tracks.Add();
            track.Name = t == 0 ? "west" : "east";
            // The paint test expects pure red for 0x0000FF, so the low byte holds red.
            track.Color = t == 0 ? 0x0000FF : 0x00FF00;  // red, green
            // Each track runs north in five steps of 0.002 degrees along one longitude, the two
            // 0.01 degrees apart and starting a day apart.
            for (int i = 0; i < 5; ++i)
                track.Points.emplace_back(35.0 + 0.002 * i, 139.0 + 0.01 * t, 0.0,
                                          42008.375 + t + i / 86400.0);
        }
        auto w = std::make_unique<TWaypoint>();
        w->Name = "hut";
        w->Latitude = 35.004;
        w->Longitude = 139.005;
        document.Waypoints.Add(std::move(w));
    }

    // Reads through the editor's current view, so it follows any zoom.
    QPoint PixelOf(TGuiEditorForm& form, std::size_t track, std::size_t point) {
        const TTrackPoint& p = form.Editor().EditorTracks[track][point];
        const EditorPixel px = form.Editor().View.ToPixel(p.Latitude, p.Longitude);
        return {px.X, px.Y};
    }

    // Runs the modal window; `script` acts on it once it is shown. A failed
    // check leaves the script early, so the window is closed here whatever happened.
    template <class Script>
    bool Run(TGuiEditorForm& form, Script script) {
        // A zero timeout fires once Edit's modal loop is running, so the script sees the shown
        // window.
        QTimer::singleShot(0, &form, [&] {
            // QVERIFY returns from the function it sits in, here the inner lambda, so the reject
            // below still runs after a failure.
            [&] {
                QVERIFY(QTest::qWaitForWindowExposed(&form));
                script();
            }();
            if (form.isVisible()) form.reject();
        });
        // Blocks until the window closes and returns whether it was accepted.
        return form.Edit(document);
    }

  private slots:
    void init() { Fill(); }

    void paintsTracksWaypointsAndHighlight() {
        TGuiEditorForm form(dialogs);
        Run(form, [&] {
            QCOMPARE(form.windowTitle(), QStringLiteral("軌跡エディタ"));
            QCOMPARE(form.Canvas()->size(), QSize(650, 650));
            const QPoint a = PixelOf(form, 0, 1), b = PixelOf(form, 0, 3);
            QImage image = form.Canvas()->grab().toImage();
            QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));
            // Points 1 and 3 share a longitude, so halfway between their rows lies on the red
            // segment.
            QCOMPARE(image.pixelColor(a.x(), (a.y() + b.y()) / 2), QColor(255, 0, 0));
            const QPoint e = PixelOf(form, 1, 2);
            // Three pixels above point 2 of "east" lies on its green line.
            QCOMPARE(image.pixelColor(e.x(), e.y() - 3), QColor(0, 255, 0));
            // The waypoint: aqua inside.
            const EditorPixel w = form.Editor().View.ToPixel(35.004, 139.005);
            QCOMPARE(image.pixelColor(w.X, w.Y), QColor(0, 255, 255));

            // A click on the track selects it: black underlay beside the line.
            QTest::mouseClick(form.Canvas(), Qt::LeftButton, {}, a);
            QCOMPARE(form.Editor().SelectedTrack, 0);
            image = form.Canvas()->grab().toImage();
            // Once the track is selected, the pixel beside the line is black, so the underlay is
            // wider than the line.
            QCOMPARE(image.pixelColor(a.x() + 1, (a.y() + b.y()) / 2), QColor(Qt::black));

            QTest::mouseMove(form.Canvas(), QPoint(a.x() + 1, a.y()));
            QVERIFY(form.StatusText().startsWith(QStringLiteral("北緯35度")));
            QVERIFY(form.Editor().Info.has_value());
            // Closing here means Run's own reject is skipped.
            form.reject();
        });
    }

    void keysAndUndoReachTheEditor() {
        TGuiEditorForm form(dialogs);
        const bool accepted = Run(form, [&] {
            QTest::mouseClick(form.Canvas(), Qt::LeftButton, {}, PixelOf(form, 1, 2));
            QCOMPARE(form.Editor().SelectedTrack, 1);
            // Keys act even while a button has the focus.
            QPushButton* zoomIn = ButtonNamed(form, QStringLiteral("拡大"));
            QVERIFY(zoomIn);
            zoomIn->setFocus();
            // The key goes to the focused button, yet Delete still removes the selected "east" and
            // the canvas takes the focus.
            QTest::keyClick(zoomIn, Qt::Key_Delete);
            QCOMPARE(form.Editor().EditorTracks.Count(), std::size_t{1});
            QVERIFY(form.Canvas()->hasFocus());
            QTest::keyClick(form.Canvas(), Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(form.Editor().EditorTracks.Count(), std::size_t{2});
            QTest::keyClick(form.Canvas(), Qt::Key_Y, Qt::ControlModifier);
            QCOMPARE(form.Editor().EditorTracks.Count(), std::size_t{1});
            // Ctrl+Z as fingers type it: Ctrl is let go before Z. It undoes and keeps the scale.
            const int step = form.Editor().View.EditorZoomStep;
            QTest::keyPress(form.Canvas(), Qt::Key_Control);
            QTest::keyPress(form.Canvas(), Qt::Key_Z, Qt::ControlModifier);
            QTest::keyRelease(form.Canvas(), Qt::Key_Control);
            QTest::keyRelease(form.Canvas(), Qt::Key_Z);
            QCOMPARE(form.Editor().EditorTracks.Count(), std::size_t{2});
            QCOMPARE(form.Editor().View.EditorZoomStep, step);
            QTest::keyClick(form.Canvas(), Qt::Key_Y, Qt::ControlModifier);
            // Without Ctrl, Z zooms in, the scale change the Ctrl sequence above had to avoid.
            QTest::keyClick(form.Canvas(), Qt::Key_Z);
            QVERIFY(form.Editor().View.EditorZoomStep > 0);
            // Committing accepts the window, so Edit returns true and the document gets the one
            // remaining track.
            ButtonNamed(form, QStringLiteral("編集を確定"))->click();
        });
        QVERIFY(accepted);
        QCOMPARE(document.Tracks.Count(), std::size_t{1});
        QCOMPARE(QString::fromStdString(document.Tracks[0].Name), QStringLiteral("west"));
        QVERIFY(document.Tracks[0].TrackStatistics.ElapsedTime > 0);
    }

    void trackMenuSplitsAndCancelKeepsTheDocument() {
        TGuiEditorForm form(dialogs);
        const bool accepted = Run(form, [&] {
            const QPoint p = PixelOf(form, 0, 2);
            bool right = false;
            // Called on the editor directly to set the popup target that the menu's actions then
            // use.
            QCOMPARE(form.Editor().ContextMenu(p.x(), p.y(), right), EditorMenu::Track);
            QMenu* menu = form.TrackMenu();
            const QList<QAction*> actions = menu->actions();
            QCOMPARE(actions.size(), 6);
            // The third of six actions splits "west" at point 2.
            QCOMPARE(actions[2]->text(), QStringLiteral("軌跡を分割"));
            actions[2]->trigger();
            QCOMPARE(form.Editor().EditorTracks.Count(), std::size_t{3});
            QCOMPARE(form.WaypointMenu()->actions()[0]->text(), QStringLiteral("削除"));
            // Cancelling makes Edit return false and leaves the document at two tracks of five
            // points.
            ButtonNamed(form, QStringLiteral("編集をキャンセル"))->click();
        });
        QVERIFY(!accepted);
        QCOMPARE(document.Tracks.Count(), std::size_t{2});
        QCOMPARE(document.Tracks[0].Count(), std::size_t{5});
    }
};

}  // namespace tb::app

// QTEST_MAIN supplies main, builds the QApplication and runs the slots, calling init before each.
QTEST_MAIN(tb::app::EditorWindowTest)
#include "editor_window_test.moc"
