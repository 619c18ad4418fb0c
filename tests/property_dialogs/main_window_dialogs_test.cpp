// The dialogs opened from the main window's commands, and the lists rebuilt
// after them.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "app/editor/editor_window.h"
#include "app/main/main_window.h"
#include "app/dialogs/new_waypoint_dialog.h"
#include "app/dialogs/noise_filter_dialog.h"
#include "app/dialogs/preference_dialog.h"
#include "app/dialogs/route_property_dialog.h"
#include "app/dialogs/track_property_dialog.h"
#include "app/dialogs/waypoint_dialog.h"
#include "dialog_test_support.h"
#include "main_window_fixture.h"
#include "recording_ui.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tb::app;
using tb::test::Click;
using tb::test::WhenModal;

namespace {

// The window with the sample imported.
struct Window : tb::test::MainWindowFixture {
    // Each test builds its own Window, so edits made in one test never reach another. The sample's
    // counts give the "before" values.
    Window() { Import((tb::test::SourceDir() / "data" / "samples" / "nikko-hike.gpx").string()); }
};

}  // namespace

// Each private slot is one QtTest case that builds and changes its own Window.
class MainWindowDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void commandsAreOffered() {
        Window w;
        // The actions are looked up by object name and must exist and be enabled once a tour is
        // loaded.
        for (const char* name : {"WaypointNew", "WaypointEdit", "RouteEdit", "TrackEdit", "TrackNoiseFilter",
                                 "PreferenceMenu", "GuiEditorMenu"}) {
            auto* a = w.form->findChild<QAction*>(QString::fromUtf8(name));
            QVERIFY2(a && a->isEnabled(), name);
        }
        QVERIFY(w.form->findChild<QPushButton*>(QStringLiteral("GuiEditorButton"))->isEnabled());
    }

    void newAndEditedWaypointsShowInTheList() {
        Window w;
        const int before = w.doc().Waypoints.Count();
        // WhenModal has to be set up before Trigger. The command opens a modal dialog whose loop
        // blocks Trigger until the dialog closes, and the timer acts from inside that loop.
        WhenModal<TNewWaypointDialogSimple>([](TNewWaypointDialogSimple& d) {
            d.LatLonBox->setText(QStringLiteral("N36.5, E139.25"));
            Click(d.OkButton);
        });
        w.Trigger("WaypointNew");
        QCOMPARE(w.doc().Waypoints.Count(), before + 1);
        QCOMPARE(w.form->WaypointView()->model()->rowCount(), before + 1);
        // The new row is appended at index before. Column 1 shows the latitude with six decimals,
        // so 36.5 shows as "36.500000".
        QCOMPARE(w.Cell(w.form->WaypointView(), before, 1), QStringLiteral("36.500000"));

        w.Select(w.form->WaypointView(), {0});
        WhenModal<TWaypointDialog>([](TWaypointDialog& d) {
            d.NameBox->setText(QStringLiteral("改名"));
            Click(d.OKButton);
        });
        w.Trigger("WaypointEdit");
        QCOMPARE(w.Cell(w.form->WaypointView(), 0, 0), QStringLiteral("改名"));

        // Several rows: the group dialog; its switches go to each of them.
        w.Select(w.form->WaypointView(), {1, 2});
        WhenModal<TWaypointDialog>([](TWaypointDialog& d) {
            // With several rows selected, the name box is disabled and shows "無題" instead of any
            // one name.
            QVERIFY(!d.NameBox->isEnabled());
            QCOMPARE(d.NameBox->text(), QStringLiteral("無題"));
            d.SectionButton->setChecked(true);
            Click(d.OKButton);
        });
        w.Trigger("WaypointEdit");
        // Only the selected rows 1 and 2 take the section switch; row 3 is left as it was.
        QVERIFY(w.doc().Waypoints[1].Section);
        QVERIFY(w.doc().Waypoints[2].Section);
        QVERIFY(!w.doc().Waypoints[3].Section);
        // None of the edits raised an error box.
        QVERIFY(w.script.TextsTitled("エラー").empty());
    }

    void routeAndTrackEditsShowInTheLists() {
        Window w;
        w.Select(w.form->RouteView(), {0});
        WhenModal<TRoutePropertyDialog>([](TRoutePropertyDialog& d) {
            d.NameBox->setText(QStringLiteral("新ルート"));
            Click(d.OKButton);
        });
        w.Trigger("RouteEdit");
        QCOMPARE(w.Cell(w.form->RouteView(), 0, 0), QStringLiteral("新ルート"));

        w.Select(w.form->TrackView(), {0});
        WhenModal<TTrackPropertyDialog>([](TTrackPropertyDialog& d) {
            // The dialog shows the opacity as a percentage. 70 corresponds to the stored opacity,
            // and setting 40 stores 0.4 in the track.
            QCOMPARE(d.OpacityBox->value(), 70);
            d.NameBox->setText(QStringLiteral("新トラック"));
            d.OpacityBox->setValue(40);
            Click(d.OKButton);
        });
        w.Trigger("TrackEdit");
        QCOMPARE(w.Cell(w.form->TrackView(), 0, 0), QStringLiteral("新トラック"));
        QCOMPARE(w.doc().Tracks[0].Opacity, 0.4);
    }

    // A new stop speed changes the moving distance of the track at once.
    void preferencesRecomputeTheTrackList() {
        Window w;
        // Column 4 holds the moving distance. It is saved so the test can check that it changes.
        const QString distance = w.Cell(w.form->TrackView(), 0, 4);
        WhenModal<TPreferenceDialog>([](TPreferenceDialog& d) {
            d.LowLimitSpeedBox->setText(QStringLiteral("4"));
            Click(d.OKButton);
        });
        w.Trigger("PreferenceMenu");
        QCOMPARE(w.doc().Preference.LowLimitSpeed, 4.0);
        QVERIFY(w.Cell(w.form->TrackView(), 0, 4) != distance);
    }

    void noiseFilterOnTheSelectedTrack() {
        Window w;
        const std::size_t before = w.doc().Tracks[0].Count();
        w.Select(w.form->TrackView(), {0});
        // Answering No leaves the track's point count unchanged.
        WhenModal<TNoiseFilterDialog>([](TNoiseFilterDialog& d) { Click(d.NoButton); });
        w.Trigger("TrackNoiseFilter");
        QCOMPARE(w.doc().Tracks[0].Count(), before);
        WhenModal<TNoiseFilterDialog>([](TNoiseFilterDialog& d) {
            d.ApplyVelocityFilterBox->setChecked(true);
            // With a 1 km/h limit, points from a walk are faster than the limit, so some are
            // expected to be removed.
            d.MaxSpeedBox->setText(QStringLiteral("1"));  // slower than walking
            Click(d.YesButton);
        });
        w.Trigger("TrackNoiseFilter");
        QVERIFY(w.doc().Tracks[0].Count() < before);
        // Column 1 shows the point count, and it must already match the filtered track.
        QCOMPARE(w.Cell(w.form->TrackView(), 0, 1), QString::number(w.doc().Tracks[0].Count()));
    }

    // "編集を確定" hands the edited copies to the tour and the lists follow;
    // "編集をキャンセル" leaves the tour as it was.
    void editorCommitRebuildsTheLists() {
        Window w;
        const int waypoints = w.doc().Waypoints.Count();
        // press clicks every button whose text matches, wherever it sits in the editor form.
        auto press = [](TGuiEditorForm& d, const QString& text) {
            for (auto* b : d.findChildren<QPushButton*>())
                if (b->text() == text) Click(b);
        };
        WhenModal<TGuiEditorForm>([&](TGuiEditorForm& d) {
            // The deletion goes to the editor's copy. Cancelling must drop it, so the tour keeps
            // its waypoint count.
            d.Editor().EditorWaypoints.Delete(0);
            press(d, QStringLiteral("編集をキャンセル"));
        });
        w.Trigger("GuiEditorMenu");
        QCOMPARE(w.doc().Waypoints.Count(), waypoints);
        WhenModal<TGuiEditorForm>([&](TGuiEditorForm& d) {
            d.Editor().EditorWaypoints.Delete(0);
            press(d, QStringLiteral("編集を確定"));
        });
        // This time the editor opens from the button instead of the menu action, and the same
        // dialog type is awaited.
        Click(w.form->findChild<QPushButton*>(QStringLiteral("GuiEditorButton")));
        QCOMPARE(w.doc().Waypoints.Count(), waypoints - 1);
        QCOMPARE(w.form->WaypointView()->model()->rowCount(), waypoints - 1);
        // Status pane 2 must start with the new waypoint count followed by "地点".
        QVERIFY(w.form->StatusText(2).startsWith(QString::number(waypoints - 1) + QStringLiteral("地点")));
    }
};

// This factory is what main.cpp passes to the Qt test runner.
std::unique_ptr<QObject> MakeMainWindowDialogsTest() {
    return std::make_unique<MainWindowDialogsTest>();
}

#include "main_window_dialogs_test.moc"
