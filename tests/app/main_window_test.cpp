// The main window driven through its own actions, as a user would, with the
// boxes and file dialogs answered by a recording interface.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocalServer>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>

#include "app/main/list_models.h"
#include "app/main/main_window.h"
#include "app/web/map_browser.h"
#include "app/main/single_instance.h"
#include "gps/device_catalogue.h"
#include "platform/i18n.h"
#include "main_window_fixture.h"
#include "qt_test_main.h"
#include "recording_ui.h"
#include "shell/list_rows.h"
#include "shell/window_controls.h"
#include "storage/document_commands.h"
#include "test_support.h"

namespace fs = std::filesystem;
using tb::Answer;
using tb::app::ListModel;
using tb::app::TMainForm;

namespace {

// Path of the sample GPX. Its contents fix every count and cell checked below: five waypoints, one
// route of four points, and one track of 7336 points.
std::string Sample() {
    return (tb::test::SourceDir() / "data" / "samples" / "nikko-hike.gpx").string();
}

using Window = tb::test::MainWindowFixture;

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void importFillsListsAndCounts() {
        Window w;
        // A fresh window shows a new tour, and the fourth status field marks it as never saved.
        QCOMPARE(w.form->windowTitle(), QStringLiteral("トレイルブック - 新規ツアー"));
        QCOMPARE(w.form->StatusText(3), QStringLiteral("未保存"));
        w.Import(Sample());
        QCOMPARE(w.form->WaypointView()->model()->rowCount(), 5);
        QCOMPARE(w.form->RouteView()->model()->rowCount(), 1);
        QCOMPARE(w.form->TrackView()->model()->rowCount(), 1);
        QCOMPARE(w.Cell(w.form->RouteView(), 0, 0), QStringLiteral("男体山 登山計画"));
        // The route's second column holds its point count.
        QCOMPARE(w.Cell(w.form->RouteView(), 0, 1), QStringLiteral("4"));
        QTreeView* t = w.form->TrackView();
        // Columns 1 to 7 of the track row, as the window formats them: a plain count, dates with
        // seconds, km with three decimals, km/h with one decimal, and whole metres.
        QCOMPARE(w.Cell(t, 0, 1), QStringLiteral("7336"));
        QCOMPARE(w.Cell(t, 0, 2), QStringLiteral("2025/10/11 07:00:00"));
        QCOMPARE(w.Cell(t, 0, 3), QStringLiteral("2025/10/11 13:24:57"));
        QCOMPARE(w.Cell(t, 0, 4), QStringLiteral("7.431km"));
        QCOMPARE(w.Cell(t, 0, 5), QStringLiteral("1.3km/h"));
        QCOMPARE(w.Cell(t, 0, 6), QStringLiteral("4.1km/h"));
        QCOMPARE(w.Cell(t, 0, 7), QStringLiteral("1209m"));
        QCOMPARE(t->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("距離"));
        // Numeric columns are right-aligned. Only the AlignRight bit is compared, so the vertical
        // alignment may be anything.
        QCOMPARE(t->model()->headerData(4, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
                 int(Qt::AlignRight));
        // The name and count columns keep fixed widths of 350 and 65 pixels.
        QCOMPARE(t->header()->sectionSize(0), 350);
        QCOMPARE(t->header()->sectionSize(1), 65);
        // Date columns are never narrower than their text in the font at hand.
        QVERIFY(t->header()->sectionSize(2) >= 120);
        QVERIFY(t->header()->sectionSize(2) > t->fontMetrics().horizontalAdvance(w.Cell(t, 0, 2)));
        QCOMPARE(w.form->StatusText(2), QStringLiteral("5地点　1ルート　1軌跡"));
        QCOMPARE(w.form->StatusText(1), QStringLiteral("読み込み完了"));
        QCOMPARE(w.form->LowerTabs()->tabText(2), QStringLiteral("地点(5)"));
        QCOMPARE(w.form->LowerTabs()->tabText(3), QStringLiteral("ルート(1)"));
        QCOMPARE(w.form->LowerTabs()->tabText(4), QStringLiteral("軌跡(1)"));
        QCOMPARE(w.form->WaypointView()->model()->index(0, 0).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        QVERIFY(w.script.messages.empty());
        // Pictures of the list pages for a look by eye (not compared).
        if (const QString shots = qEnvironmentVariable("TRAILBOOK_SCREENSHOTS"); !shots.isEmpty()) {
            // Writes page2.png, page4.png and page1.png into the folder named by
            // TRAILBOOK_SCREENSHOTS. For page 1 the upper tabs also turn to their second page, and
            // processEvents lets the layout settle before each grab.
            for (int page : {2, 4, 1}) {
                w.form->LowerTabs()->setCurrentIndex(page);
                if (page == 1) w.form->UpperTabs()->setCurrentIndex(1);
                QCoreApplication::processEvents();
                w.form->grab().save(shots + QStringLiteral("/page%1.png").arg(page));
            }
        }
    }

    void untickedRowSurvivesSortAndMove() {
        Window w;
        w.Import(Sample());
        QTreeView* v = w.form->WaypointView();
        const QString name = w.Cell(v, 0, 0);
        // Unticks the first row through the model's check role.
        v->model()->setData(v->model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
        // Two sorts reorder the rows, so the unticked row is then found again by name rather than
        // by position.
        w.Trigger("WaypointSortByTime");
        w.Trigger("WaypointSortByName");
        int row = -1;
        for (int r = 0; r < v->model()->rowCount(); ++r)
            if (w.Cell(v, r, 0) == name) row = r;
        QVERIFY(row >= 0);
        QCOMPARE(v->model()->index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // The document's marks follow the view: only the found row is unchecked, and every other
        // waypoint is checked.
        for (int r = 0; r < v->model()->rowCount(); ++r)
            QCOMPARE(w.doc().Waypoints[r].Checked, r != row);
        // Moved down one place, the row keeps its mark and is selected there.
        if (row + 1 < v->model()->rowCount()) {
            // Moving the last row down is refused, so this part only runs when the row has a row
            // below it.
            v->setCurrentIndex(v->model()->index(row, 0));
            w.Trigger("WaypointDown");
            QCOMPARE(w.Cell(v, row + 1, 0), name);
            QCOMPARE(v->model()->index(row + 1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
            QCOMPARE(v->currentIndex().row(), row + 1);
        }
        // The "all" box ticks every row again.
        w.Child<QCheckBox>("AllWaypointsBox")->click();  // off
        w.Child<QCheckBox>("AllWaypointsBox")->click();  // on
        // The document is read after StoreCheckMarks, which the loop then checks against the
        // ticked box.
        w.form->StoreCheckMarks();
        for (const tb::TWaypoint& p : w.doc().Waypoints)
            QVERIFY(p.Checked);
    }

    void refusalsLeaveTheListsAlone() {
        Window w;
        w.Import(Sample());
        QTreeView* v = w.form->WaypointView();
        // Counts model resets, which a full rebuild of the list emits. The count must stay at zero
        // through the refused moves.
        QSignalSpy resets(v->model(), &QAbstractItemModel::modelReset);
        // Delete with nothing selected.
        w.Select(v, {});
        // With no selection the delete changes nothing.
        w.Trigger("WaypointDelete");
        QCOMPARE(w.doc().Waypoints.Count(), 5);
        // Up on the first row, down on the last: no rebuild.
        v->setCurrentIndex(v->model()->index(0, 0));
        w.Trigger("WaypointUp");
        v->setCurrentIndex(v->model()->index(4, 0));
        w.Trigger("WaypointDown");
        QCOMPARE(resets.count(), 0);
        // Merge needs two selected tracks.
        w.Select(w.form->TrackView(), {0});
        w.Trigger("TrackMerge");
        QCOMPARE(w.doc().Tracks.Count(), std::size_t(1));
        // Deleting two selected waypoints.
        w.Select(v, {1, 3});
        const QString kept = w.Cell(v, 2, 0);
        w.Trigger("WaypointDelete");
        QCOMPARE(v->model()->rowCount(), 3);
        QCOMPARE(w.Cell(v, 1, 0), kept);
        QCOMPARE(w.form->LowerTabs()->tabText(2), QStringLiteral("地点(3)"));
    }

    void exportsReportNothingTicked() {
        Window w;
        // On an empty tour both menu exports stop with the same message, and no save dialog is
        // ever requested.
        w.Trigger("ExportGPXMenu");
        w.Trigger("ExportShapeMenu");
        // The PCX5 button stops with a different message: it needs exactly one target chosen.
        w.Child<QPushButton>("ExportPCX5Button")->click();
        QCOMPARE(w.script.Texts(),
                 (std::vector<std::string>{"出力すべきデータがありません。", "出力すべきデータがありません。",
                                           "出力対象を１つ選択して下さい。"}));
        QVERIFY(w.script.saveRequests.empty());
    }

    void newTourKeepsTheAuthor() {
        Window w;
        w.Import(Sample());
        w.Child<QLineEdit>("AuthorEdit")->setText(QStringLiteral("山田"));
        w.Child<QLineEdit>("TitleEdit")->setText(QStringLiteral("日光"));
        // No to the question keeps the tour, with all five waypoints still there.
        w.script.answers.push_back(Answer::No);
        w.Trigger("NewMenu");
        QCOMPARE(w.doc().Waypoints.Count(), 5);
        w.script.answers.push_back(Answer::Yes);
        // Yes clears the lists and the title, but the author field keeps its text for the next
        // tour.
        w.Trigger("NewMenu");
        QCOMPARE(w.script.Texts().back(), std::string(tb::kNewTourQuestionUnsaved));
        QCOMPARE(w.form->WaypointView()->model()->rowCount(), 0);
        QCOMPARE(w.form->TrackView()->model()->rowCount(), 0);
        QCOMPARE(w.Child<QLineEdit>("AuthorEdit")->text(), QStringLiteral("山田"));
        QCOMPARE(w.Child<QLineEdit>("TitleEdit")->text(), QString());
        QCOMPARE(w.form->windowTitle(), QStringLiteral("トレイルブック - 新規ツアー"));
        QCOMPARE(w.form->StatusText(3), QStringLiteral("未保存"));
        QCOMPARE(w.form->StatusText(2), QStringLiteral("0地点　0ルート　0軌跡"));
    }

    void timeZoneControlsRoundTrip() {
        Window w;
        auto* hour = w.Child<QComboBox>("TimeZoneHourBox");
        auto* minute = w.Child<QComboBox>("TimeZoneMinuteBox");
        QCOMPARE(hour->currentText(), QStringLiteral("+9"));
        hour->setCurrentText(QStringLiteral("+5"));
        minute->setCurrentText(QStringLiteral("30"));
        w.Trigger("ImportMenu");  // cancelled dialog: stores and reloads the controls
        // Plus 5 hours and 30 minutes give 5 + 30/60 = 5.5 hours in the document.
        QCOMPARE(w.doc().DocumentProperty.TimeZone, 5.5);
        QCOMPARE(hour->currentText(), QStringLiteral("+5"));
        QCOMPARE(minute->currentText(), QStringLiteral("30"));
        QCOMPARE(w.form->StatusText(1), QStringLiteral("読み込み完了"));
        // Turning the time line on warns; turning it off does not.
        QCheckBox* timeLine = nullptr;
        // The box is found by its label among all check boxes.
        for (QCheckBox* box : w.form->findChildren<QCheckBox*>())
            if (box->text() == QStringLiteral("タイムラインを表示")) timeLine = box;
        QVERIFY(timeLine && !timeLine->isChecked());
        // Two clicks turn it on and then off. Only turning it on warns, so exactly one warning is
        // recorded.
        timeLine->click();
        timeLine->click();
        QCOMPARE(w.script.TextsTitled("警告"), std::vector<std::string>{tb::kTimeLineWarning});
        // For a negative zone the hour box shows the next lower whole hour, and the minutes add
        // back: -4 + 30/60 = -3.5.
        w.doc().DocumentProperty.TimeZone = -3.5;
        w.form->LoadAttributeControls();
        QCOMPARE(hour->currentText(), QStringLiteral("-4"));
        QCOMPARE(minute->currentText(), QStringLiteral("30"));
    }

    void droppedTourDocumentEndsTheDrop() {
        Window w;
        w.Import(Sample());
        const std::string tbk = w.dir.File("nikko.tbk");
        w.script.saveFiles.push_back(tbk);
        w.Trigger("SaveAsMenu");
        QVERIFY(fs::exists(tbk));
        QCOMPARE(w.form->windowTitle(), QStringLiteral("トレイルブック - nikko.tbk"));
        w.script.answers.push_back(Answer::Yes);
        w.Trigger("NewMenu");
        // A GPX before the document is read and then replaced; one after it is not read.
        const std::string photo = w.dir.File("note.txt");
        tb::test::WriteFileBytes(photo, "x");
        // Order matters here. The first GPX is imported into the new tour, the text file goes to
        // the photo list, the tour document then replaces everything, and the last GPX is not
        // read. The counts therefore equal one import of the sample, not two.
        w.form->DropFiles({Sample(), photo, tbk, Sample()});
        QCOMPARE(w.doc().FileName, tbk);
        QCOMPARE(w.form->WaypointView()->model()->rowCount(), 5);
        QCOMPARE(w.form->TrackView()->model()->rowCount(), 1);
        QCOMPARE(w.form->windowTitle(), QStringLiteral("トレイルブック - nikko.tbk"));
        QCOMPARE(w.form->LowerTabs()->tabText(2), QStringLiteral("地点(5)"));
        QVERIFY(w.form->Photos().empty());  // the opened document empties the photo list
        QVERIFY(w.form->StatusText(3) != QStringLiteral("未保存"));
        // A file no reader takes goes to the photo list, and its tab comes to the front.
        w.form->DropFiles({photo});
        QCOMPARE(w.form->Photos(), std::vector<std::string>{photo});
        // Tab 5 of the lower tabs holds the photo list.
        QCOMPARE(w.form->LowerTabs()->currentIndex(), 5);
    }

    // The edit menu's height commands with a terrain file chosen: the checked
    // track gets the terrain's heights, the unchecked waypoint keeps its own.
    void terrainHeightsFromAChosenFile() {
        Window w;
        w.Import(Sample());
        // A flat 3" SRTM tile at 1234 m under the whole sample (36-37 N, 139-140 E).
        std::string tile(1201u * 1201u * 2u, '\0');
        // The tile holds 1201 × 1201 samples of two bytes each. Every sample is written high byte
        // first, so 1234 becomes the bytes 4 and 210 (4 × 256 + 210 = 1234).
        for (std::size_t i = 0; i < tile.size(); i += 2) {
            tile[i] = static_cast<char>(1234 >> 8);
            tile[i + 1] = static_cast<char>(1234 & 0xff);
        }
        tb::test::WriteFileBytes(w.dir.File("N36E139.hgt"), tile);
        // Unticking the first waypoint and refreshing the list leaves it out of the height
        // command.
        w.doc().Waypoints[0].Checked = false;
        w.form->RefreshWaypointList();
        const double waypointHeight = w.doc().Waypoints[0].Height;
        // Heights and climb as recorded, kept to compare against after undo.
        const double recordedHeight = w.doc().Tracks[0][100].Height;
        const int recordedClimb = w.doc().Tracks[0].TrackStatistics.TotalClimb;
        QVERIFY(recordedClimb > 0);
        // The queued file answers the open dialog of the elevation-file item, and the item then
        // stays checked.
        w.script.openFiles.push_back({w.dir.File("N36E139.hgt")});
        w.Trigger("ElevationFileMenu");
        QVERIFY(w.Action("ElevationFileMenu")->isChecked());
        // No message box is shown. On a flat tile every track point gets 1234 m, so the total
        // climb drops to 0 and the maximum height is 1234.
        w.Trigger("ReplaceHeightsMenu");
        QCOMPARE(w.script.Texts(), std::vector<std::string>{});
        QCOMPARE(w.doc().Tracks[0][100].Height, 1234.0);
        QCOMPARE(w.doc().Tracks[0].TrackStatistics.TotalClimb, 0);
        QCOMPARE(w.doc().Tracks[0].TrackStatistics.MaxHeight, 1234);
        QCOMPARE(w.doc().Waypoints[0].Height, waypointHeight);
        QVERIFY(w.form->StatusText(0).endsWith(QStringLiteral(" 点の標高を地形から設定しました。")));
        // The list shows the recorded climb beside the terrain's, in a column wide enough for it.
        QTreeView* view = w.form->TrackView();
        // After the replacement, the climb column shows the terrain's climb followed by the
        // recorded one in brackets.
        const QString withRecorded = QStringLiteral("0m (記録 %1m)").arg(recordedClimb);
        QCOMPARE(view->model()->index(0, 7).data().toString(), withRecorded);
        QVERIFY(view->header()->sectionSize(7) > view->fontMetrics().horizontalAdvance(withRecorded));
        // One step: undo brings back every recorded height and its statistics.
        QCOMPARE(w.Action("UndoMenu")->text(), QStringLiteral("元に戻す: 標高の置き換え"));
        w.Trigger("UndoMenu");
        QCOMPARE(w.doc().Tracks[0][100].Height, recordedHeight);
        QCOMPARE(w.doc().Tracks[0].TrackStatistics.TotalClimb, recordedClimb);
        // After undo, RecordedClimb is -1 and the column shows the climb alone, as before the
        // command.
        QCOMPARE(w.doc().Tracks[0].RecordedClimb, -1);
        QCOMPARE(view->model()->index(0, 7).data().toString(), QStringLiteral("%1m").arg(recordedClimb));
        // Redo applies the terrain heights again in one step, and the bracketed column text
        // returns.
        w.Trigger("RedoMenu");
        QCOMPARE(w.doc().Tracks[0][100].Height, 1234.0);
        QCOMPARE(view->model()->index(0, 7).data().toString(), withRecorded);
    }

    // A damaged document opened over a tour leaves that tour as it was: lists,
    // counts, caption, file name and the save target.
    void damagedDocumentKeepsTheOpenTour() {
        Window w;
        w.Import(Sample());
        const std::string tbk = w.dir.File("nikko.tbk");
        w.script.saveFiles.push_back(tbk);
        w.Trigger("SaveAsMenu");
        const std::string good = tb::test::ReadFileBytes(tbk);
        const std::string damaged = w.dir.File("damaged.tbk");
        // Cutting the last 40 bytes off a good save gives a damaged file for the open command.
        tb::test::WriteFileBytes(damaged, good.substr(0, good.size() - 40));

        w.script.openFiles.push_back({damaged});
        w.Trigger("OpenMenu");
        // The failure is reported by two error boxes, in this order.
        QCOMPARE(w.script.TextsTitled("エラー"),
                 (std::vector<std::string>{"ファイルが壊れています。", "ファイルの読み込みに失敗しました。"}));
        QCOMPARE(w.doc().FileName, tbk);
        QCOMPARE(w.doc().Waypoints.Count(), 5);
        // All 7336 points of the sample's track are still in the document.
        QCOMPARE(w.doc().Tracks[0].Count(), std::size_t{7336});
        QCOMPARE(w.form->windowTitle(), QStringLiteral("トレイルブック - nikko.tbk"));
        QCOMPARE(w.form->LowerTabs()->tabText(2), QStringLiteral("地点(5)"));
        QCOMPARE(w.form->WaypointView()->model()->rowCount(), 5);
        QVERIFY(!w.Cell(w.form->WaypointView(), 4, 0).isEmpty());
        QCOMPARE(w.Cell(w.form->TrackView(), 0, 1), QStringLiteral("7336"));
        // Ctrl+S still saves to the tour's own file without asking for a name.
        w.Trigger("SaveMenu");
        QVERIFY(w.script.saveRequests.size() == 1);
        // The file written by Save has the same size as the earlier save.
        QCOMPARE(tb::test::ReadFileBytes(tbk).size(), good.size());
    }

    // Selected rows keep their text readable: the highlight pair of the palette,
    // with the list focused and without the focus.
    void selectedRowsAreReadable() {
        Window w;
        w.Import(Sample());
        w.form->LowerTabs()->setCurrentIndex(2);
        QTreeView* view = w.form->WaypointView();
        // Every row is selected, so the first row is painted highlighted in both focus states.
        view->selectAll();
        QCoreApplication::processEvents();
        const QPalette palette = view->palette();
        for (bool focused : {true, false}) {
            if (focused)
                view->setFocus();
            else
                w.form->TrackView()->setFocus();
            // With focus on the track view, the waypoint view paints with the Inactive colour
            // group, which the palette lookups below follow.
            QCoreApplication::processEvents();
            const QColor back = palette.color(focused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
            const QColor text =
                palette.color(focused ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText);
            // The two colours of the pair are far apart ...
            QVERIFY(std::abs(qGray(back.rgb()) - qGray(text.rgb())) > 100);
            // ... and the first row, its name painted, shows both.
            const QRect row = view->visualRect(view->model()->index(0, 0));
            // Grabs only the first row's rectangle from the viewport, as painted.
            const QImage image = view->viewport()->grab(row).toImage();
            int backPixels = 0, textPixels = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // A pixel counts as a colour's when its red, green and blue differences sum to
                    // less than 60.
                    auto near = [&c](const QColor& d) {
                        return std::abs(c.red() - d.red()) + std::abs(c.green() - d.green()) +
                                   std::abs(c.blue() - d.blue()) < 60;
                    };
                    backPixels += near(back);
                    textPixels += near(text);
                }
            }
            // The background must fill over half the row, and the text more than 20 pixels. The
            // message names the focus state that failed.
            QVERIFY2(backPixels > image.width() * image.height() / 2, focused ? "focused" : "unfocused");
            QVERIFY2(textPixels > 20, focused ? "focused" : "unfocused");
        }
    }

    // Qt's own buttons and dialogs speak Japanese.
    // An English locale gives an English window: menus with their mnemonics,
    // tabs, list headers, the caption and the list's pop-up commands.
    // Items of one menu that share a mnemonic: the key then only cycles between them.
    static QStringList MnemonicClashes(const QList<QAction*>& actions, const QString& where) {
        // Walks the ampersands of each text. "&&" is a literal ampersand and is skipped by
        // resuming the search two places on: for "A&&B &C" the '&' at 1 is doubled, the search
        // resumes at 3 and finds 4, so the key is 'c'. Only the first real mnemonic of a text is
        // used.
        QStringList clashes;
        QHash<QChar, QString> taken;
        for (QAction* a : actions) {
            const QString text = a->text();
            for (qsizetype i = text.indexOf(QLatin1Char('&')); i >= 0 && i + 1 < text.size();
                 i = text.indexOf(QLatin1Char('&'), i + 2)) {
                if (text[i + 1] == QLatin1Char('&')) continue;
                // Keys are compared in lower case, so "&File" and "&find" clash.
                const QChar key = text[i + 1].toLower();
                // A clash line names the menu and both texts, the earlier holder first. The later
                // text then becomes the key's holder.
                if (taken.contains(key)) clashes << where + QStringLiteral(": ") + taken[key] + " / " + text;
                taken.insert(key, text);
                break;
            }
            // A submenu gets its own key table, labelled with the parent item's text.
            if (a->menu()) clashes << MnemonicClashes(a->menu()->actions(), text);
        }
        return clashes;
    }

    // The menu bar and every pop-up menu of the window.
    static QStringList AllMnemonicClashes(QWidget& window) {
        // Checks the menu bar, every QMenu child, and each widget whose context menu is built from
        // its actions. Identical lines found along more than one of these paths are dropped by
        // removeDuplicates.
        QStringList clashes = MnemonicClashes(window.findChild<QMenuBar*>()->actions(), QStringLiteral("menu bar"));
        for (QMenu* menu : window.findChildren<QMenu*>())
            clashes << MnemonicClashes(menu->actions(), menu->objectName() + QLatin1Char(' ') + menu->title());
        // The lists' pop-ups are their views' actions.
        for (QWidget* view : window.findChildren<QWidget*>())
            if (view->contextMenuPolicy() == Qt::ActionsContextMenu)
                clashes << MnemonicClashes(view->actions(), view->objectName());
        clashes.removeDuplicates();
        return clashes;
    }

    void englishWindowUnderAnEnglishLocale() {
        {
            // The first window is checked under the default Japanese texts.
            Window w;
            const QStringList clashes = AllMnemonicClashes(*w.form);
            QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QLatin1Char('\n'))));
        }
        // Loads the English translations from the locale folder beside the program, within this
        // process, so windows built afterwards are English.
        tb::SetLanguage(tb::Language::English, (tb::test::ProgramDir() / "locale").string());
        QCOMPARE(tb::CurrentLanguage(), tb::Language::English);
        {
            Window w;
            QStringList menus;
            for (QAction* a : w.form->menuBar()->actions())
                menus << a->text();
            QCOMPARE(menus, (QStringList{"&File", "&Edit", "&Options", "&Help"}));
            QCOMPARE(w.form->windowTitle(), QStringLiteral("TrailBook - New tour"));
            QCOMPARE(w.form->findChild<QAction*>(QStringLiteral("SaveAsMenu"))->text(), QStringLiteral("Save &As..."));
            auto* tabs = w.form->findChild<QTabWidget*>(QStringLiteral("UpperTabs"));
            QVERIFY(tabs);
            QCOMPARE(tabs->tabText(0), QStringLiteral("Map preview"));
            w.Import(Sample());
            QCOMPARE(w.form->TrackView()->model()->headerData(0, Qt::Horizontal).toString(),
                     QStringLiteral("Track name"));
            QCOMPARE(w.form->findChild<QAction*>(QStringLiteral("WaypointDelete"))->text(), QStringLiteral("Delete"));
            QCOMPARE(w.form->StatusText(2), QStringLiteral("Waypoints 5  Routes 1  Tracks 1"));
            const QStringList clashes = AllMnemonicClashes(*w.form);
            QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QLatin1Char('\n'))));
        }
        // Switches back to Japanese, because later tests compare Japanese texts.
        tb::SetLanguage(tb::Language::Japanese, {});
    }

    void standardButtonsAreJapanese() {
        QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("はい(&Y)"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("いいえ(&N)"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
        // The file dialog's texts come from Qt's "QFileDialog" translation context, so a lookup
        // there checks that Qt's own translations are loaded.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("アドレス:"));
        // The file dialog's type column.
        QFileIconProvider icons;
        QCOMPARE(icons.type(QFileInfo(QDir::tempPath())), QStringLiteral("フォルダ"));
    }

    // Number columns grow to their longest value.
    void longNumbersAreShownWhole() {
        Window w;
        w.Import(Sample());
        QCOMPARE(w.doc().Tracks.Count(), std::size_t{1});
        tb::TTrack& track = w.doc().Tracks[0];
        // Values far beyond a hike's make the distance and top-speed texts long. The check is that
        // those columns widen to fit them.
        track.TrackStatistics.MovingSurfaceDistance = 383141.593;
        track.TrackStatistics.MaxSpeed = 12345.678;
        w.form->RefreshTrackList();
        QTreeView* t = w.form->TrackView();
        for (int column : {4, 6}) {
            const QString text = w.Cell(t, 0, column);
            QVERIFY(t->header()->sectionSize(column) > t->fontMetrics().horizontalAdvance(text));
        }
        QCOMPARE(t->header()->sectionSize(7), 70);  // a short value keeps the designed width
    }

    void exitQuestionNoKeepsEverything() {
        Window w(false, true);
        // In this fixture the device scan is running from the start, and it must keep running
        // after a refused exit.
        QVERIFY(w.form->DeviceScanRunning());
        w.Import(Sample());
        w.script.answers.push_back(Answer::No);
        QVERIFY(!w.form->close());
        QVERIFY(w.form->isVisible());
        // The import is not saved: the question says so.
        QCOMPARE(w.script.messages.back().text, std::string(tb::kExitQuestionUnsaved));
        // The question's first button is not its default.
        QVERIFY(!w.script.messages.back().firstDefault);
        QCOMPARE(w.doc().Waypoints.Count(), 5);
        // There is no settings file yet, since a refused close writes nothing.
        QVERIFY(!fs::exists(w.folders.SettingsFilePath));
        QVERIFY(w.form->DeviceScanRunning());
        // Not while a command runs: no question, the window stays.
        const std::size_t asked = w.script.messages.size();
        // A close while busy is refused without a question. The unchanged message count proves
        // none was asked.
        w.form->ui().SetBusy(true);
        QVERIFY(!w.form->close());
        w.form->ui().SetBusy(false);
        QCOMPARE(w.script.messages.size(), asked);
        // Yes: the settings are written when the window and its hub go.
        w.Child<QComboBox>("DeviceBox")->setCurrentIndex(2);
        w.script.answers.push_back(Answer::Yes);
        QVERIFY(w.form->close());
        QVERIFY(!w.form->DeviceScanRunning());
        // The settings file is read only after the window is destroyed. Device=2 is the index
        // chosen just before the close.
        w.form.reset();
        const std::string ini = tb::test::ReadFileBytes(w.folders.SettingsFilePath);
        QVERIFY(ini.find("Device=2") != std::string::npos);
        QVERIFY(ini.find("Port=1") != std::string::npos);
    }

    void layoutButtonsAndDeviceBox() {
        Window w;
        // A fixed size makes the heights after each layout button predictable: the map layout
        // shrinks the lower tabs to 1 pixel, the data layout squeezes the upper tabs under 20, and
        // the normal layout gives the lower tabs 236.
        w.form->resize(1000, 720);
        QCoreApplication::processEvents();
        auto* lower = w.form->LowerTabs();
        w.Child<QToolButton>("MapLayoutButton")->click();
        QCOMPARE(lower->height(), 1);
        w.Child<QToolButton>("DataLayoutButton")->click();
        QVERIFY(w.form->UpperTabs()->height() < 20);
        w.Child<QToolButton>("NormalLayoutButton")->click();
        QCOMPARE(lower->height(), 236);

        // Mass-storage receivers take a drive, serial ones a port, USB ones neither.
        auto* device = w.Child<QComboBox>("DeviceBox");
        auto* port = w.Child<QComboBox>("PortBox");
        auto* drive = w.Child<QComboBox>("DriveBox");
        // The device box has one entry per device in the catalogue, and the port box offers 20.
        QCOMPARE(device->count(), tb::DeviceCount());
        QCOMPARE(port->count(), 20);
        QCOMPARE(drive->itemText(0), QStringLiteral("選択して下さい"));
        for (int i = 0; i < device->count(); ++i) {
            device->setCurrentIndex(i);
            // ConnectionKind 1 enables only the port box, 2 and 3 only the drive box, and any
            // other kind neither.
            const int kind = tb::FindGpsModel(i)->ConnectionKind;
            QCOMPARE(port->isEnabled(), kind == 1);
            QCOMPARE(drive->isEnabled(), kind == 2 || kind == 3);
        }
    }

    void fileAssociationForTheUser() {
        Window w;
        const QByteArray data = QByteArray::fromStdString(w.dir.File("xdg-data"));
        const QByteArray config = QByteArray::fromStdString(w.dir.File("xdg-config"));
        // Redirects the XDG data and config folders into the temporary folder, so the association
        // files land there. The old values are kept to restore afterwards.
        const QByteArray oldData = qgetenv("XDG_DATA_HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", data);
        qputenv("XDG_CONFIG_HOME", config);
        w.Trigger("AssociateMenu");
        QVERIFY(w.form->hub().Settings().AssocTourFile);
        QVERIFY(fs::exists(data.toStdString() + "/applications/trailbook.desktop"));
        QVERIFY(fs::exists(data.toStdString() + "/mime/packages/trailbook.xml"));
        // The item toggles: the second trigger clears the setting and removes the desktop file.
        w.Trigger("AssociateMenu");
        QVERIFY(!w.form->hub().Settings().AssocTourFile);
        QVERIFY(!fs::exists(data.toStdString() + "/applications/trailbook.desktop"));
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        // For a variable that was not set before, qputenv above restored it as empty; unsetting it
        // brings back its absence.
        if (oldData.isEmpty()) qunsetenv("XDG_DATA_HOME");
        if (oldConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
        // Each toggle reports one information message, in order.
        QCOMPARE(w.script.TextsTitled("情報"),
                 (std::vector<std::string>{".tbkファイルにトレイルブックを関連付けしました。",
                                           ".tbkファイルへの関連付けを解除しました。"}));
    }

    // The time is printed for the note, not asserted: a loaded machine must not fail the suite.
    void hundredThousandRowsRebuild() {
        Window w;
        for (int i = 0; i < 100000; ++i) {
            auto p = std::make_unique<tb::TWaypoint>();
            p->Name = "P" + std::to_string(i);
            // Every even row is ticked, so the last row, index 99999, is odd and must be unticked.
            p->Checked = i % 2 == 0;
            w.doc().Waypoints.Add(std::move(p));
        }
        w.form->LowerTabs()->setCurrentIndex(2);
        QElapsedTimer timer;
        timer.start();
        // The time covers the rebuild and the event processing that follows it.
        w.form->RefreshWaypointList();
        QCoreApplication::processEvents();
        qInfo("100,000 waypoint rows rebuilt in %lld ms", static_cast<long long>(timer.elapsed()));
        QCOMPARE(w.form->WaypointView()->model()->rowCount(), 100000);
        QCOMPARE(w.form->WaypointView()->model()->index(99999, 0).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Unchecked));
    }

    void previewShowsThePage() {
        Window w(true);
        auto* browser = w.Child<tb::app::MapBrowser>("MapBrowser");
        QVERIFY(browser);
        // The page is written on a thread of its own; the window shows it when it is there.
        QTRY_COMPARE_WITH_TIMEOUT(browser->CurrentUrl().toLocalFile(),
                                  QString::fromStdString(w.folders.PreviewPagePath), 20000);
        w.Import(Sample());
        w.form->UpperTabs()->setCurrentIndex(1);
        // From the second upper tab, the preview command brings tab 0 to the front.
        w.Trigger("PreviewMenu");
        QCOMPARE(w.form->UpperTabs()->currentIndex(), 0);
        // The page file is rewritten with the tour, and the route's name appearing in it shows the
        // imported data reached it.
        QTRY_VERIFY_WITH_TIMEOUT(
            tb::test::ReadFileBytes(w.folders.PreviewPagePath).find("男体山") != std::string::npos, 20000);
        // The page's closing status reaches the window once it is shown.
        QTRY_COMPARE_WITH_TIMEOUT(w.form->StatusText(1), QStringLiteral("処理は終了しました。"), 20000);
        // The page as the print command prints it.
        QTRY_VERIFY_WITH_TIMEOUT(browser->Loaded(), 20000);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const std::string pdf = w.dir.File("preview.pdf");
        printer.setOutputFileName(QString::fromStdString(pdf));
        QVERIFY(browser->PrintTo(&printer));
        // A PDF starts with "%PDF". rfind from position 0 tests only the start of the file.
        QVERIFY(tb::test::ReadFileBytes(pdf).rfind("%PDF", 0) == 0);
    }

    void busyWindowTakesOnlyCancel() {
        Window w;
        w.Import(Sample());
        w.form->LowerTabs()->setCurrentIndex(2);
        QTreeView* v = w.form->WaypointView();
        QCoreApplication::processEvents();
        tb::app::QtUserInterface& ui = w.form->ui();
        ui.SetBusy(true);
        QVERIFY(!ui.CancelRequested());
        // A click on a row changes nothing while busy; Escape asks to stop.
        const QRect row = v->visualRect(v->model()->index(2, 1));
        // Clicks the centre of the third row's second column.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, row.center());
        ui.ProcessEvents();
        // The click is swallowed while busy, so nothing is selected.
        QVERIFY(v->selectionModel()->selectedRows().isEmpty());
        QTest::keyClick(v, Qt::Key_Escape);
        ui.ProcessEvents();
        QVERIFY(ui.CancelRequested());
        ui.SetBusy(false);
        // Ending and starting the busy state again clears the cancel request.
        ui.SetBusy(true);
        QVERIFY(!ui.CancelRequested());  // a new command starts afresh
        auto* cancel = w.Child<QPushButton>("CancelButton");
        QVERIFY(cancel && cancel->isVisible());
        cancel->click();
        QVERIFY(ui.CancelRequested());
        ui.SetBusy(false);
        // The cancel button hides once the window is no longer busy, and the same click then
        // selects the row.
        QVERIFY(!cancel->isVisible());
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(v->selectionModel()->selectedRows().size(), 1);
    }

    void handedOverFileWaitsForTheRunningCommand() {
        Window w;
        w.Import(Sample());
        const std::string tbk = w.dir.File("later.tbk");
        w.script.saveFiles.push_back(tbk);
        w.Trigger("SaveAsMenu");
        w.script.answers.push_back(Answer::Yes);
        w.Trigger("NewMenu");
        w.form->ui().SetBusy(true);
        // A handed-over file is held while a command runs, so after a 300 ms wait nothing has been
        // opened.
        w.form->OpenHandedOver(tbk);
        QTest::qWait(300);
        QCOMPARE(w.doc().FileName, std::string());  // not under a running command
        w.form->ui().SetBusy(false);
        // Once the window is no longer busy, the held file is opened within 3 s.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(w.doc().FileName), QString::fromStdString(tbk),
                                  3000);
        QCOMPARE(w.form->WaypointView()->model()->rowCount(), 5);
    }

    void singleInstanceWithoutARunningCopy() {
        tb::test::TempDir dir;
        // A socket file left by a copy that crashed: this start becomes the running copy.
        const QString stale = QString::fromStdString(dir.File("stale.sock"));
        // An empty ordinary file sits at the socket path, yet Begin still reports this start as
        // the first.
        tb::test::WriteFileBytes(stale.toStdString(), "");
        tb::app::SingleInstance first(stale);
        QCOMPARE(first.Begin({}), tb::app::SingleInstance::Start::First);
        // Something listens there but never answers: the hand-off fails.
        const QString mute = QString::fromStdString(dir.File("mute.sock"));
        QLocalServer server;
        QVERIFY(server.listen(mute));
        tb::app::SingleInstance second(mute);
        // The server accepts the connection but never replies, so handing over the path is
        // reported as failed.
        QCOMPARE(second.Begin(QStringLiteral("/x/tour.tbk")), tb::app::SingleInstance::Start::HandOffFailed);
    }

    void secondStartHandsItsFileOver() {
        Window w;
        w.Import(Sample());
        const std::string tbk = w.dir.File("handed.tbk");
        w.script.saveFiles.push_back(tbk);
        w.Trigger("SaveAsMenu");
        w.script.answers.push_back(Answer::Yes);
        w.Trigger("NewMenu");
        w.Import(Sample());  // something to lose: the question comes first

        // This process plays the running copy: it owns the socket and opens each handed-over path
        // in the window.
        const QString socket = QString::fromStdString(w.dir.File("instance.sock"));
        tb::app::SingleInstance first(socket);
        QCOMPARE(first.Begin({}), tb::app::SingleInstance::Start::First);
        QObject::connect(&first, &tb::app::SingleInstance::handedOver, w.form.get(),
                         [&](const QString& path) { w.form->OpenHandedOver(path.toStdString()); });
        // Yes answers the unsaved-changes question that the hand-off raises.
        w.script.answers.push_back(Answer::Yes);

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The second program is pointed at the same socket, with a config folder of its own.
        env.insert("TRAILBOOK_INSTANCE_SOCKET", socket);
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(w.dir.File("second-config")));
        second.setProcessEnvironment(env);
        second.start(qEnvironmentVariable("TRAILBOOK_APP"), {QString::fromStdString(tbk)});
        QVERIFY(second.waitForStarted(10000));
        QElapsedTimer timer;
        // Waits up to 30 s for the second program to end. qWait keeps this process's event loop
        // running, so the running copy can receive the path meanwhile.
        timer.start();
        while (second.state() != QProcess::NotRunning && timer.elapsed() < 30000)
            QTest::qWait(20);
        // The second program must end normally with exit code 0 after handing its file over.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(w.doc().FileName), QString::fromStdString(tbk),
                                  5000);
        QCOMPARE(w.script.Texts().back(), std::string(tb::kOpenQuestionUnsaved));
        QCOMPARE(w.form->WaypointView()->model()->rowCount(), 5);
        QCOMPARE(w.form->windowTitle(), QStringLiteral("トレイルブック - handed.tbk"));
    }
};

// Defined in history_window_test.cpp. Both test classes are run from this one main through their
// factories.
std::unique_ptr<QObject> MakeHistoryWindowTest();

int main(int argc, char** argv) {
    return tb::test::RunQtTests(argc, argv,
                                {[]() -> std::unique_ptr<QObject> { return std::make_unique<MainWindowTest>(); },
                                 &MakeHistoryWindowTest});
}

#include "main_window_test.moc"
