// Undo and redo from the edit menu, the unsaved-changes mark and questions,
// and the recovery of a tour after the program was killed.
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTreeView>
#include <csignal>
#include <filesystem>
#include <memory>

#include "main_window_fixture.h"
#include "model/tour_history.h"
#include "shell/window_controls.h"
#include "storage/recovery.h"

namespace fs = std::filesystem;
using tb::Answer;

namespace {

// Path of the sample GPX under the source tree. main_window_test.cpp imports the same file, and
// its counts (five waypoints, one track) hold here too.
std::string Sample() {
    return (tb::test::SourceDir() / "data" / "samples" / "nikko-hike.gpx").string();
}

using Window = tb::test::MainWindowFixture;

// Menu text of the named action. The undo and redo labels carry the name of the step they would
// undo or redo, so comparing this text checks which step is on top of the history.
QString ActionText(Window& w, const char* name) {
    return w.Action(name)->text();
}

// A program run on a display of its own, driven by synthetic keys.
class XDisplay {
  public:
    // Starts Xvfb with -displayfd 1, so the server picks a free display and prints its number on
    // standard output. On any failure display_ stays empty, and the test checks Name() for that.
    XDisplay() {
        xvfb_.setProgram(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
        xvfb_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1280x800x24")});
        xvfb_.start();
        if (!xvfb_.waitForStarted(10000)) return;
        QElapsedTimer t;
        t.start();
        // Polls in 200 ms slices for up to 15 s until the number line can be read. A server that
        // never writes it leaves an empty line, and the early return below.
        while (!xvfb_.canReadLine() && t.elapsed() < 15000)
            xvfb_.waitForReadyRead(200);
        const QString number = QString::fromLatin1(xvfb_.readLine()).trimmed();
        if (number.isEmpty()) return;
        // A number such as 99 becomes ":99", the DISPLAY value given to every process started on
        // this server.
        display_ = QStringLiteral(":") + number;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        wm_.setProcessEnvironment(env);
        // A window manager runs on the display because xdotool's windowactivate relies on one to
        // raise and focus a window.
        wm_.start(QStandardPaths::findExecutable(QStringLiteral("openbox")), {});
        wm_.waitForStarted(5000);
    }
    // Stops the window manager before the server it is a client of, and gives each up to 5 s.
    ~XDisplay() {
        for (QProcess* p : {&wm_, &xvfb_}) {
            p->terminate();
            p->waitForFinished(5000);
        }
    }
    const QString& Name() const { return display_; }

    // Output of xdotool with the arguments (trimmed).
    QString Tool(const QStringList& args) const {
        // Each call starts a fresh xdotool on this display and waits up to 20 s for it. A failed
        // or silent run yields an empty string, which callers read as "not found".
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        p.setProcessEnvironment(env);
        p.start(QStandardPaths::findExecutable(QStringLiteral("xdotool")), args);
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The first window whose name matches, waiting for it.
    QString WaitForWindow(const QString& pattern, int ms = 60000) const {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            // xdotool search prints one window id per line and only the first is kept. qWait keeps
            // this process's event loop running between tries, and an empty result means no match
            // within ms.
            const QString ids = Tool({QStringLiteral("search"), QStringLiteral("--name"), pattern});
            if (!ids.isEmpty()) return ids.section(QLatin1Char('\n'), 0, 0);
            QTest::qWait(200);
        }
        return {};
    }
    void Keys(const QString& window, const QStringList& keys) const {
        // Activates the window and waits (--sync) until it has focus, so the keys reach it. The
        // 500 ms pause after each key gives the program time to open a menu or dialog before the
        // next key.
        Tool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        for (const QString& k : keys) {
            Tool({QStringLiteral("key"), k});
            QTest::qWait(500);
        }
    }

  private:
    // Both processes live as long as this object, so destroying it ends the display under any
    // program started on it.
    QProcess xvfb_, wm_;
    QString display_;
};

}  // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void deleteUndoRedoWithTheCommandsNameAndTheMark() {
        Window w;
        w.Import(Sample());
        QCOMPARE(w.doc().Waypoints.Count(), 5);
        QCOMPARE(ActionText(w, "UndoMenu"), QStringLiteral("元に戻す: インポート"));
        QCOMPARE(w.form->windowTitle(), QStringLiteral("トレイルブック - 新規ツアー *"));
        // Save As after the import gives a saved baseline. The caption loses its " *" mark here,
        // and undo later returns the tour to exactly this state.
        const std::string tbk = w.dir.File("nikko.tbk");
        w.script.saveFiles.push_back(tbk);
        w.Trigger("SaveAsMenu");
        QCOMPARE(w.form->windowTitle(), QStringLiteral("トレイルブック - nikko.tbk"));

        // The second row's name is kept to check that undo puts the same waypoint back at the same
        // row.
        w.Select(w.form->WaypointView(), {1});
        const QString second = w.Cell(w.form->WaypointView(), 1, 0);
        // Switches away from the waypoint tab before deleting. The tab check after undo then shows
        // undo itself bringing tab 2 forward, not a tab that was simply left open.
        w.form->LowerTabs()->setCurrentIndex(0);
        w.Trigger("WaypointDelete");
        QCOMPARE(w.doc().Waypoints.Count(), 4);
        QCOMPARE(w.form->windowTitle(), QStringLiteral("トレイルブック - nikko.tbk *"));
        QCOMPARE(ActionText(w, "UndoMenu"), QStringLiteral("元に戻す: 地点の削除"));
        // With nothing undone yet, the redo item keeps its plain label and is disabled.
        QCOMPARE(ActionText(w, "RedoMenu"), QStringLiteral("やり直し(&R)"));
        QVERIFY(!w.Action("RedoMenu")->isEnabled());

        // Leaves the waypoint tab again before undo, for the same reason as before the delete.
        w.form->LowerTabs()->setCurrentIndex(0);
        w.Trigger("UndoMenu");
        QCOMPARE(w.doc().Waypoints.Count(), 5);
        QCOMPARE(w.Cell(w.form->WaypointView(), 1, 0), second);
        // Back where it happened: the waypoint tab, the row selected again.
        QCOMPARE(w.form->LowerTabs()->currentIndex(), 2);
        QCOMPARE(TMainFormRows(w), std::vector<int>{1});
        // Undoing back to the saved state drops the mark again. The mark follows the save point in
        // the history, not merely whether any change was ever made.
        QCOMPARE(w.form->windowTitle(), QStringLiteral("トレイルブック - nikko.tbk"));
        QCOMPARE(ActionText(w, "RedoMenu"), QStringLiteral("やり直し: 地点の削除"));

        // Redo moves past the save point again, and the mark comes back.
        w.Trigger("RedoMenu");
        QCOMPARE(w.doc().Waypoints.Count(), 4);
        QCOMPARE(w.form->windowTitle(), QStringLiteral("トレイルブック - nikko.tbk *"));
        // The shortcuts of the items.
        QCOMPARE(w.Action("UndoMenu")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
        QVERIFY(w.Action("RedoMenu")->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+Y"))));
        QVERIFY(w.Action("RedoMenu")->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+Shift+Z"))));

        // An edit of the tour's title in the settings tab is a step too.
        auto* title = w.Child<QLineEdit>("TitleEdit");
        const QString imported = title->text();  // the GPX file's own
        title->setText(QStringLiteral("男体山"));
        // QLineEdit::setText does not emit editingFinished, and only that signal commits the edit
        // here, so the test emits it as a user leaving the field would.
        emit title->editingFinished();
        QCOMPARE(w.doc().DocumentProperty.Title, std::string("男体山"));
        QCOMPARE(ActionText(w, "UndoMenu"), QStringLiteral("元に戻す: ツアーの属性の変更"));
        // Undo restores the control as well as the document, and brings forward the upper tab
        // where the edit was made.
        w.Trigger("UndoMenu");
        QCOMPARE(title->text(), imported);
        QCOMPARE(QString::fromStdString(w.doc().DocumentProperty.Title), imported);
        QCOMPARE(w.form->UpperTabs()->tabText(w.form->UpperTabs()->currentIndex()), QStringLiteral("設定と記録"));
    }

    void openingANewTourClearsTheHistoryAndQuestionsNameUnsavedChanges() {
        Window w;
        w.Import(Sample());
        // Each queued answer goes to the next question the window asks. No to the unsaved-changes
        // question on New keeps the imported tour.
        w.script.answers.push_back(Answer::No);
        w.Trigger("NewMenu");
        QCOMPARE(w.script.Texts().back(), std::string(tb::kNewTourQuestionUnsaved));
        w.script.answers.push_back(Answer::No);
        w.Trigger("OpenMenu");
        QCOMPARE(w.script.Texts().back(), std::string(tb::kOpenQuestionUnsaved));
        // After No the open dialog is never shown, so the only open request is the one the import
        // made.
        QCOMPARE(w.script.openRequests.size(), std::size_t{1});  // the import's only
        w.script.answers.push_back(Answer::No);
        // Closing asks the same kind of question, and No keeps the window open.
        w.form->close();
        QCOMPARE(w.script.Texts().back(), std::string(tb::kExitQuestionUnsaved));
        QVERIFY(w.form->isVisible());

        w.script.answers.push_back(Answer::Yes);
        w.Trigger("NewMenu");
        // Yes discards the tour, and the new empty tour starts with an empty history, so undo is
        // disabled.
        QVERIFY(!w.Action("UndoMenu")->isEnabled());
        QCOMPARE(w.form->windowTitle(), QStringLiteral("トレイルブック - 新規ツアー"));
        // Nothing unsaved: the questions of old.
        w.script.answers.push_back(Answer::No);
        w.Trigger("NewMenu");
        QCOMPARE(w.script.Texts().back(), std::string(tb::kNewTourQuestion));
        w.script.answers.push_back(Answer::No);
        w.form->close();
        QCOMPARE(w.script.Texts().back(), std::string(tb::kExitQuestion));
    }

    // The program killed after a change; the next start offers the tour back.
    void aKilledRunsTourIsOfferedAtTheNextStart() {
        // The test drives a real second program on a display of its own, so it is skipped when
        // either X tool is missing.
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs Xvfb and xdotool");
        tb::test::TempDir dir;
        const std::string tbk = dir.File("nikko.tbk");
        {
            // The tour is saved through an in-process window first, so the run that gets killed
            // has a file to open and to name its caption after.
            Window w;
            w.Import(Sample());
            w.script.saveFiles.push_back(tbk);
            w.Trigger("SaveAsMenu");
        }
        XDisplay x;
        QVERIFY(!x.Name().isEmpty());
        // Settings, state, home and the single-instance socket all point into the temporary
        // folder, keeping these runs apart from the user's own files and from other tests.
        const QString state = QString::fromStdString(dir.File("state"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.Name());
        // xcb makes the program use the X display even when the environment selects another Qt
        // platform.
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", QString::fromStdString(dir.File("home")));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.File("config")));
        env.insert("XDG_STATE_HOME", state);
        env.insert("TRAILBOOK_INSTANCE_SOCKET", QString::fromStdString(dir.File("instance.sock")));
        // The recovery files are expected in this folder, one per running process, each named
        // after its process id.
        const fs::path folder = fs::path(state.toStdString()) / "trailbook";

        // First run: the tour opened, a GPX imported through the menu and its
        // file dialog, then killed.
        QProcess first;
        first.setProcessEnvironment(env);
        // TRAILBOOK_APP holds the path of the program to start, given the saved tour as its
        // argument.
        first.start(qEnvironmentVariable("TRAILBOOK_APP"), {QString::fromStdString(tbk)});
        QVERIFY(first.waitForStarted(10000));
        const QString window = x.WaitForWindow(QStringLiteral("^トレイルブック - nikko.tbk$"));
        QVERIFY(!window.isEmpty());
        x.Keys(window, {QStringLiteral("alt+f"), QStringLiteral("i")});
        const QString dialog = x.WaitForWindow(QStringLiteral("^開く$"), 20000);
        QVERIFY(!dialog.isEmpty());
        // Types the sample's path into the dialog's focused field, 10 ms per character, and Return
        // then accepts it.
        x.Tool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"),
                QString::fromStdString(Sample())});
        x.Tool({QStringLiteral("key"), QStringLiteral("Return")});
        // The caption gaining the mark shows the import was done and the tour changed.
        QVERIFY(!x.WaitForWindow(QStringLiteral("^トレイルブック - nikko.tbk \\*$"), 30000).isEmpty());
        const fs::path written = folder / ("recovery-" + std::to_string(first.processId()) + ".tbk");
        // The recovery file is written some time after the change, so the test waits for it before
        // killing.
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(written), 20000);
        ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
        // The SIGKILL just sent cannot be caught, so the program gets no chance to clean up. Its
        // recovery file must outlive it, which the next check confirms.
        QVERIFY(first.waitForFinished(10000));
        QVERIFY(fs::exists(written));

        // Next start: the question, Yes (its default button), the tour back.
        QProcess second;
        second.setProcessEnvironment(env);
        // Started without a file, so the recovery question is what it shows first.
        second.start(qEnvironmentVariable("TRAILBOOK_APP"), QStringList{});
        QVERIFY(second.waitForStarted(10000));
        const QString question = x.WaitForWindow(QStringLiteral("^確認$"));
        QVERIFY(!question.isEmpty());
        x.Keys(question, {QStringLiteral("Return")});
        // Named after its own file and marked unsaved; the old run's file is gone.
        QVERIFY(!x.WaitForWindow(QStringLiteral("^トレイルブック - nikko.tbk \\*$"), 30000).isEmpty());
        // Once the tour is restored, the previous run's file is removed, and the new process
        // writes one under its own id.
        QTRY_VERIFY_WITH_TIMEOUT(!fs::exists(written), 10000);
        const fs::path own = folder / ("recovery-" + std::to_string(second.processId()) + ".tbk");
        // The new file is read below in a fresh in-process window. The saved tour had one track,
        // so finding two shows the first run's import came back.
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(own), 10000);
        // The restored tour holds the import: its waypoints and both tracks.
        TourCheck(own.string());
        ::kill(static_cast<pid_t>(second.processId()), SIGKILL);
        second.waitForFinished(10000);
    }

  private:
    // Rows selected in the waypoint view, as the window's own static helper reports them.
    static std::vector<int> TMainFormRows(Window& w) { return tb::app::TMainForm::SelectedRows(w.form->WaypointView()); }

    // A failed QCOMPARE here returns from this helper only. The test is still marked failed, but
    // the caller goes on to kill the second program.
    static void TourCheck(const std::string& path) {
        Window w;
        w.form->OpenDocument(path);
        QCOMPARE(w.doc().Tracks.Count(), std::size_t{2});
        QVERIFY(w.doc().Waypoints.Count() >= 5);
    }
};

// Factory for these tests; main in main_window_test.cpp runs it alongside MainWindowTest in one
// process.
std::unique_ptr<QObject> MakeHistoryWindowTest() {
    return std::make_unique<HistoryWindowTest>();
}

#include "history_window_test.moc"
