// The template dialog and the other tool windows of the main window.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "app/dialogs/auto_compose_dialog.h"
#include "app/dialogs/ftp_upload_confirm_dialog.h"
#include "app/dialogs/gps_detect_dialog.h"
#include "app/main/main_window.h"
#include "app/web/map_view_dialogs.h"
#include "app/dialogs/photo_result_forms.h"
#include "app/dialogs/template_dialog.h"
#include "app/dialogs/upload_waiting_dialog.h"
#include "app/web/web_map_host.h"
#include "dialog_tests.h"
#include "gps/device_catalogue.h"
#include "model/datetime.h"
#include "model/track.h"
#include "platform/serial_ports.h"
#include "main_window_fixture.h"
#include "recording_ui.h"
#include "stand_in_converter.h"
#include "storage/settings.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tb;

namespace {

// Finds a control of the dialog by its object name.
template <class T>
T* Child(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromUtf8(name));
}

// A track whose tune lasts the given number of 30-second samples.
TTrack Walk(int samples) {
    TTrack track;
    const TDateTime start = EncodeDateTime(2025, 10, 11, 6, 0, 0, 0);
    for (int i = 0; i < samples; ++i) {
        TTrackPoint p(36.7, 139.5, 1000 + 10 * (i % 5), start + 30.0 * i / 86400);
        p.Distance = float(40 * i + 5 * (i % 3));
        track.Add(p);
    }
    return track;
}

std::string Sample() {
    return (tb::test::SourceDir() / "data" / "samples" / "nikko-hike.gpx").string();
}

using Window = test::MainWindowFixture;

// Runs work on the map view once its page is ready, without blocking: the
// view's own wait must be able to return first. Gives up (closing the view)
// after about 30 s.
void WhenPageReady(std::function<void(app::MapViewDialog*)> work, bool* ready) {
    // closeAfter is false, so the WhenModal callback returns at once and leaves the view open. A
    // 20 ms timer owned by the view then polls PageReady up to 1500 times (about 30 s) and deletes
    // itself on either outcome.
    WhenModal(
        [work = std::move(work), ready](QDialog* d) {
            auto* view = qobject_cast<app::MapViewDialog*>(d);
            QVERIFY(view);
            // The counter is shared so that the non-mutable lambda can decrement it.
            auto attempts = std::make_shared<int>(1500);
            auto* poll = new QTimer(view);
            QObject::connect(poll, &QTimer::timeout, view, [=] {
                if (view->PageReady()) {
                    poll->deleteLater();
                    *ready = true;
                    work(view);
                    // The view is closed here if work left it open.
                    if (view->isVisible()) view->reject();
                } else if (--*attempts <= 0) {
                    poll->deleteLater();
                    view->reject();
                }
            });
            poll->start(20);
        },
        200, false);
}

}  // namespace

// Tests of the tool windows. Most of them start from a MainWindowFixture, trigger a menu action,
// and read the modal dialog through WhenModal.
class ToolDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    // The template dialog checks the HTML template first and then the CSS template. Its settings
    // change only on OK.
    void templateDialogChecksHtmlThenCssAndRemembersTheFolderOnOk() {
        test::TempDir dir;
        fs::create_directories(dir.path() / "mine");
        const std::string html = (dir.path() / "mine" / "page.html").string();
        const std::string css = dir.File("style.tpl");
        test::WriteFileBytes(html, "<html></html>");
        test::WriteFileBytes(css, "body{}");
        AppSettings settings;
        // Both settings point at files that do not exist, so the first OK fails.
        settings.TemplateFile = dir.File("gone.html");
        settings.StyleTemplate = dir.File("gone.tpl");
        settings.TemplateDir = dir.path().string();
        test::RecordingUserInterface ui;
        ui.openFiles.push_back({html});
        ui.openFiles.push_back({css});
        app::TTemplateDialog dialog(settings, ui);

        // Cancel after browsing keeps everything, the remembered folder too.
        WhenModal([&](QDialog* d) {
            Child<QPushButton>(d, "HtmlBrowseButton")->click();
            QCOMPARE(Child<QLineEdit>(d, "HtmlTemplateBox")->text(), QString::fromStdString(html));
            d->reject();
        });
        // Edit returns false on cancel. The folder browsed into (mine) is not remembered.
        QVERIFY(!dialog.Edit());
        QCOMPARE(settings.TemplateDir, dir.path().string());
        QCOMPARE(settings.TemplateFile, dir.File("gone.html"));

        // The cancelled browse used the first queued html answer, so it is put back ahead of the
        // css answer.
        ui.openFiles.push_front({html});
        WhenModal([&](QDialog* d) {
            QCOMPARE(Child<QLineEdit>(d, "HtmlTemplateBox")->text(),
                     QString::fromStdString(dir.File("gone.html")));
            auto ok = [&] { Child<QPushButton>(d, "OkButton")->click(); };
            // The first OK fails on the missing HTML template. After Browse, OK fails on the
            // missing CSS one. After the CSS browse and English, OK succeeds.
            ok();
            Child<QPushButton>(d, "HtmlBrowseButton")->click();
            ok();
            QVERIFY(d->isVisible());
            Child<QPushButton>(d, "CssBrowseButton")->click();
            auto* language = Child<QComboBox>(d, "PageLanguageBox");
            QCOMPARE(language->currentText(), QStringLiteral("プログラムの表示と同じ"));
            language->setCurrentIndex(language->findText(QStringLiteral("English")));
            ok();
        });
        QVERIFY(dialog.Edit());
        // The language box choice English is stored as "en".
        QCOMPARE(settings.PageLanguage, std::string("en"));
        QCOMPARE(ui.TextsTitled("エラー"), (std::vector<std::string>{"HTMLテンプレートが見つかりません。",
                                                                     "CSSテンプレートが見つかりません。"}));
        QCOMPARE(settings.TemplateFile, html);
        QCOMPARE(settings.StyleTemplate, css);
        // TemplateDir becomes the folder of the chosen HTML template.
        QCOMPARE(fs::path(settings.TemplateDir), fs::path(html).parent_path());
        // The last chooser request is the CSS browse, with the .tpl filter.
        QCOMPARE(ui.openRequests.back().filter, std::string("テンプレートファイル(*.tpl)|*.tpl"));
        // The stored language is what the box shows next time.
        WhenModal([&](QDialog* d) {
            QCOMPARE(Child<QComboBox>(d, "PageLanguageBox")->currentText(), QStringLiteral("English"));
            d->reject();
        });
        QVERIFY(!dialog.Edit());
    }

    // A receiver on the third port answers after two silent failures; OK hands
    // the port to the window's port box, and a later OK without a search
    // returns it again.
    void detectionFindsThePortAndTheWindowSelectsIt() {
        // The converter answers only on serial port device 3 and records each call, so the number
        // of probes can be checked.
        test::StandInConverter converter("port");
        converter.SetPort(SerialPortDevice(3));
        Window w;
        auto* device = w.Child<QComboBox>("DeviceBox");
        int holux = -1;
        // Picks the last model in the box whose ConnectionKind is 1 and that is not probed by
        // identify.
        for (int i = 0; i < device->count(); ++i)
            if (FindGpsModel(i)->ConnectionKind == 1 && !FindGpsModel(i)->ProbeByIdentify) holux = i;
        QVERIFY(holux >= 0);
        device->setCurrentIndex(holux);
        QVERIFY(w.Action("DetectPortMenu")->isEnabled());
        QVERIFY(w.Child<QPushButton>("DetectButton")->isEnabled());
        QString message;
        int progressAfter = -1;
        WhenModal([&](QDialog* d) {
            QCOMPARE(Child<QLabel>(d, "DeviceLabel")->text(),
                     QString::fromStdString(SerialPortSearch::DeviceLine(*FindGpsModel(holux))));
            // The click returns once the search has ended, so the message and progress read next
            // are final.
            Child<QPushButton>(d, "DetectButton")->click();
            message = Child<QLabel>(d, "MessageLabel")->text();
            progressAfter = Child<QProgressBar>(d, "ProgressBar")->value();
            QVERIFY(Child<QPushButton>(d, "OkButton")->isEnabled());
            Child<QPushButton>(d, "OkButton")->click();
        });
        w.Action("DetectPortMenu")->trigger();
        QCOMPARE(message, QStringLiteral("GPSが検出されました。[OK]ボタンをクリックして下さい。"));
        QCOMPARE(progressAfter, 0);
        // Three calls: two ports without an answer, then the answering third port.
        QCOMPARE(converter.Calls().size(), std::size_t{3});
        QVERIFY(w.script.messages.empty());
        // The third port is index 2 in the window's port box.
        QCOMPARE(w.Child<QComboBox>("PortBox")->currentIndex(), 2);

        w.Child<QComboBox>("PortBox")->setCurrentIndex(0);
        // OK without a new search returns the port found before. The converter is not called
        // again, and index 2 is selected once more.
        WhenModal([&](QDialog* d) { Child<QPushButton>(d, "OkButton")->click(); });
        w.Action("DetectPortMenu")->trigger();
        QCOMPARE(w.Child<QComboBox>("PortBox")->currentIndex(), 2);
        QCOMPARE(converter.Calls().size(), std::size_t{3});
    }

    // Matching from the photo tab: a photo that is not there is listed as
    // failed in the matching window, with the summary above.
    void photoMatchingShowsItsResultWindow() {
        Window w;
        w.script.openFiles.push_back({Sample()});
        w.Action("ImportMenu")->trigger();
        const std::string missing = w.dir.File("IMG_0001.JPG");
        // The photo is added while the file exists and is removed before matching, so its match
        // fails.
        test::WriteFileBytes(missing, "not a jpeg");
        w.script.openFiles.push_back({missing});
        w.Action("PhotoAdd")->trigger();
        fs::remove(missing);
        QStringList lines;
        QString summary;
        QString caption;
        WhenModal([&](QDialog* d) {
            caption = d->windowTitle();
            auto* list = Child<QListWidget>(d, "ResultList");
            for (int i = 0; i < list->count(); ++i)
                lines << list->item(i)->text();
            summary = Child<QLabel>(d, "SummaryLabel")->text();
            QTest::keyClick(d, Qt::Key_Return);
        });
        w.Action("PhotoMatch")->trigger();
        QCOMPARE(caption, QStringLiteral("撮影時刻とログのマッチング結果"));
        // The failed line is × followed by a full-width space and the file name.
        QCOMPARE(lines, QStringList{QStringLiteral("×　IMG_0001.JPG")});
        QCOMPARE(summary, QStringLiteral("1 個中 0 個成功しました。"));
        // Matching does not change the sample's five waypoints.
        QCOMPARE(w.form->WaypointView()->model()->rowCount(), 5);

        // Geotagging asks for the folder first; cancelling ends the command quietly.
        w.script.folders.push_back(std::nullopt);
        w.Action("PhotoGeotag")->trigger();
        QCOMPARE(w.script.folderRequests.size(), std::size_t{1});
    }

    // Playing disables the boxes and "再生" until the player's end comes back
    // through the window's queue; saving goes to the chosen file and
    // remembers its folder; hiding removes the temporary tune.
    void autoComposePlaysStopsAndSaves() {
        test::TempDir dir;
        test::RecordingUserInterface ui;
        // The temporary folder is given with a trailing slash. The temporary tune is written into
        // it as TrailBook_AutoCompose_Temp.mid.
        app::TAutoComposeDialog dialog(ui, dir.path().string() + "/", nullptr,
                                       {"file", dir.File("speaker.wav"), ""});
        // 200 samples at 30 s each make a 100-minute walk.
        dialog.Prepare(Walk(200));
        dialog.SetMusicFolder(dir.path().string());
        const std::string saved = dir.File("out/walk.mid");
        fs::create_directories(dir.path() / "out");
        ui.saveFiles.push_back(saved);
        const std::string temp = dir.File("TrailBook_AutoCompose_Temp.mid");
        bool checked = false;
        WhenModal([&](QDialog* d) {
            auto* play = Child<QPushButton>(d, "PlayButton");
            auto* box1 = Child<QComboBox>(d, "Instrument1Box");
            // The instrument box has 40 entries. Index 28 is 尺八.
            QCOMPARE(box1->count(), 40);
            QCOMPARE(box1->itemText(28), QStringLiteral("尺八"));
            QVERIFY(play->isEnabled() && box1->isEnabled());
            box1->setCurrentIndex(28);
            // A new instrument is stored in the session as soon as it is chosen.
            QCOMPARE(dialog.Session().Composer.Instrument1, 28);
            play->click();
            QVERIFY(ui.messages.empty());
            QVERIFY(!play->isEnabled());
            QVERIFY(!box1->isEnabled());
            QVERIFY(fs::exists(temp));
            Child<QPushButton>(d, "StopButton")->click();
            // Stop ends the player, but play is enabled again only when the end arrives through
            // the window's queue, so the test waits for it.
            QTRY_VERIFY_WITH_TIMEOUT(play->isEnabled(), 10000);
            QVERIFY(box1->isEnabled());
            Child<QPushButton>(d, "SaveButton")->click();
            QVERIFY(fs::file_size(saved) > 0);
            play->click();
            QVERIFY(!play->isEnabled());
            checked = true;
            // Closing while playing must stop the player and delete the temporary tune, as the
            // checks after Run show.
            Child<QPushButton>(d, "CloseButton")->click();  // while playing
        });
        dialog.Run();
        QVERIFY(checked);
        QVERIFY(!dialog.Session().isPlaying());
        QVERIFY(!fs::exists(temp));
        // Saving makes the saved file's folder the music folder.
        QCOMPARE(fs::path(dialog.MusicFolder()), fs::path(saved).parent_path());
        QCOMPARE(ui.saveRequests.back().filter, std::string("スタンダードMIDIファイル(*.mid)|*.mid"));
    }

    // Auto-compose refuses when no track is selected. With one track selected, it opens, and
    // Escape leaves SmfDir unchanged.
    void autoComposeNeedsExactlyOneSelectedTrack() {
        Window w;
        w.script.openFiles.push_back({Sample()});
        w.Action("ImportMenu")->trigger();
        w.form->TrackView()->clearSelection();
        w.Action("TrackAutoCompose")->trigger();
        QCOMPARE(w.script.Texts(), std::vector<std::string>{"トラックを１つだけ選択して下さい。"});
        w.form->TrackView()->setCurrentIndex(w.form->TrackView()->model()->index(0, 0));
        // The folder is set before opening, so the check after Escape compares against a known
        // value.
        w.form->hub().Settings().SmfDir = w.dir.path().string();
        QString caption;
        int instrument = -1;
        WhenModal([&](QDialog* d) {
            caption = d->windowTitle();
            instrument = Child<QComboBox>(d, "Instrument2Box")->currentIndex();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        w.Action("TrackAutoCompose")->trigger();
        QCOMPARE(caption, QStringLiteral("自動作曲"));
        QVERIFY(instrument >= 0);
        QCOMPARE(w.form->hub().Settings().SmfDir, w.dir.path().string());
    }

    // The map-terms command opens a dialog whose link label points to the map's terms page.
    void termsDialogFromTheHelpMenu() {
        Window w;
        QString caption;
        QString link;
        WhenModal([&](QDialog* d) {
            caption = d->windowTitle();
            link = Child<QLabel>(d, "TermsLink")->text();
            QTest::keyClick(d, Qt::Key_Return);
        });
        w.Action("MapTermsMenu")->trigger();
        QCOMPARE(caption, QStringLiteral("地理院地図データのご利用条件"));
        QVERIFY(link.contains(QStringLiteral("https://www.gsi.go.jp/")));
    }

    // The create-course view loads its page, and "データを取り込む" appends
    // what the page's functions report: a waypoint and a numbered track.
    void createCourseImportsWhatThePageReports() {
        // The view is opened over the imported sample, which already holds five waypoints and one
        // track.
        Window w;
        w.script.openFiles.push_back({Sample()});
        w.Action("ImportMenu")->trigger();
        bool ready = false;
        WhenPageReady(
            [&](app::MapViewDialog* view) {
                // The page starts with no waypoints of its own.
                QCOMPARE(view->Host().Evaluate(QStringLiteral("getNumWaypoint()")).toInt(), 0);
                // These lines replace the page's reporting functions, so the confirm reads one
                // named waypoint and three track points.
                view->Host().Evaluate(QStringLiteral(
                    "getNumWaypoint = () => 1; getWaypoint = i => '\"峠 の 茶屋\",36.75,139.5';"
                    "getNumTrackpoint = () => 3; getTrackpoint = i => (36.7 + i / 100) + ',139.5';"));
                Child<QPushButton>(view, "ConfirmButton")->click();
            },
            &ready);
        w.Action("CreateCourseMenu")->trigger();
        // Prints any recorded messages, to help when the checks below fail.
        for (const auto& m : w.script.Texts())
            qDebug() << QString::fromStdString(m);
        QVERIFY(ready);
        // Five sample waypoints plus the one imported make six, and the new track is numbered
        // NEWTRACK002 as the second track.
        QCOMPARE(w.form->WaypointView()->model()->rowCount(), 6);
        QCOMPARE(w.form->WaypointView()->model()->index(5, 0).data().toString(),
                 QStringLiteral("峠 の 茶屋"));
        QCOMPARE(w.form->TrackView()->model()->rowCount(), 2);
        QCOMPARE(w.form->TrackView()->model()->index(1, 0).data().toString(), QStringLiteral("NEWTRACK002"));
        QVERIFY(w.script.messages.empty());
    }

    // Editing one waypoint on the map: the page is filled with it, and
    // "編集確定" takes the position the page reports.
    void editOnMapMovesTheSelectedWaypoint() {
        Window w;
        w.script.openFiles.push_back({Sample()});
        w.Action("ImportMenu")->trigger();
        w.form->WaypointView()->clearSelection();
        w.Action("WaypointEditOnMap")->trigger();
        // The command needs a selection and refuses with a message when there is none.
        QCOMPARE(w.script.Texts(), std::vector<std::string>{"地点を１つ以上選択して下さい。"});
        w.form->WaypointView()->setCurrentIndex(w.form->WaypointView()->model()->index(1, 0));
        const std::string name = w.form->hub().Document().Waypoints[1].Name;
        int shown = -1;
        bool ready = false;
        WhenPageReady(
            [&](app::MapViewDialog* view) {
                // The page is filled with the one selected waypoint only.
                shown = view->Host().Evaluate(QStringLiteral("getNumWaypoint()")).toInt();
                // The page reports the name x, but only its position is taken. The waypoint keeps
                // its own name.
                view->Host().Evaluate(QStringLiteral("getWaypoint = i => 'x,36.5,139.25';"));
                Child<QPushButton>(view, "ConfirmButton")->click();
            },
            &ready);
        w.Action("WaypointEditOnMap")->trigger();
        QVERIFY(ready);
        QCOMPARE(shown, 1);
        const TWaypoint& moved = w.form->hub().Document().Waypoints[1];
        QCOMPARE(moved.Name, name);
        QCOMPARE(moved.Latitude, 36.5);
        QCOMPARE(moved.Longitude, 139.25);
    }

    // Editing a long track on the map asks first; Cancel opens nothing.
    void editOnMapOfALongTrackAsksFirst() {
        Window w;
        w.script.openFiles.push_back({Sample()});
        w.Action("ImportMenu")->trigger();
        // The sample's first track has more than 100 points, which is enough to make the command
        // ask first.
        QVERIFY(w.form->hub().Document().Tracks[0].Count() > 100);
        w.form->TrackView()->clearSelection();
        // With no track selected, the first trigger only shows the error.
        w.Action("TrackEditOnMap")->trigger();
        w.form->TrackView()->setCurrentIndex(w.form->TrackView()->model()->index(0, 0));
        // The queued Cancel answers the question, so no map view is opened.
        w.script.answers.push_back(Answer::Cancel);
        w.Action("TrackEditOnMap")->trigger();
        QCOMPARE(w.script.Texts().size(), std::size_t{2});
        QCOMPARE(w.script.Texts()[0], std::string("軌跡を１つだけ選択して下さい。"));
        // The second message is a question whose first button is the default.
        QVERIFY(w.script.messages[1].question && w.script.messages[1].firstDefault);
        QVERIFY(w.script.Texts()[1].starts_with(
            "【注】ポイント数が多いため、事前に以下をご確認ください。\n(1) "));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // With TRAILBOOK_SCREENSHOTS set, every dialog is drawn into that folder
    // for a look at its layout (run once more with QT_SCALE_FACTOR=2).
    void screenshots() {
        const QString folder = qEnvironmentVariable("TRAILBOOK_SCREENSHOTS");
        if (folder.isEmpty()) QSKIP("TRAILBOOK_SCREENSHOTS not set");
        fs::create_directories(folder.toStdString());
        Window w;
        w.script.openFiles.push_back({Sample()});
        w.Action("ImportMenu")->trigger();
        w.form->TrackView()->setCurrentIndex(w.form->TrackView()->model()->index(0, 0));
        const char* const commands[] = {"FtpSettingsMenu", "FtpUploadMenu", "TemplateMenu",
                                        "MapTermsMenu",    "PhotoMatch",    "TrackAutoCompose"};
        for (const char* command : commands) {
            // Photo matching needs a photo in the list, so the sample file is added as one first.
            if (std::string(command) == "PhotoMatch") {
                w.script.openFiles.push_back({Sample()});
                w.Action("PhotoAdd")->trigger();
            }
            // trigger blocks until the dialog closes, so command is still the current element when
            // the capture runs.
            WhenModal([&](QDialog* d) {
                d->grab().save(folder + "/" + QString::fromUtf8(command) + ".png");
                d->done(QDialog::Rejected);
            });
            w.Action(command)->trigger();
        }
        QWidget* parent = w.form.get();
        // Dialogs that are not modal are shown, painted by processing events, captured and hidden
        // again.
        auto save = [&](QDialog& d, const char* name) {
            d.show();
            QCoreApplication::processEvents();
            d.grab().save(folder + "/" + QString::fromUtf8(name) + ".png");
            d.hide();
        };
        app::TUploadWaitingDialog wait(parent);
        wait.SetMessage("tour_files/photo.jpg を転送中...");
        wait.SetErrorLine("アップロードできないファイルが 2 個ありました。");
        save(wait, "UploadWaiting");
        app::TFtpUploadConfirmDialog confirm(parent);
        WhenModal([&](QDialog* d) {
            d->grab().save(folder + "/FtpUploadConfirm.png");
            d->done(QDialog::Rejected);
        });
        // Ask blocks, so the capture has to be queued before it.
        confirm.Ask({{"ホスト1", "ホスト2（未設定）"}, {"/public_html", "/"}, 0});
        app::TGPSDetectDialog detect(w.form->ui(), parent);
        detect.SetDevice(8);
        WhenModal([&](QDialog* d) {
            d->grab().save(folder + "/GPSDetect.png");
            d->done(QDialog::Rejected);
        });
        detect.Ask();
        app::TGeoTagResultForm geotag(parent);
        PhotoResultList results;
        results.Set("東京タワー展望台メイ→a.jpg", true);
        results.Set("IMG_0002.JPG", false);
        WhenModal([&](QDialog* d) {
            d->grab().save(folder + "/GeoTagResult.png");
            d->done(QDialog::Rejected);
        });
        geotag.ShowResults(results);
    }
};

// Factory passed to the runner in main.cpp.
std::unique_ptr<QObject> MakeToolDialogsTest() {
    return std::make_unique<ToolDialogsTest>();
}

#include "tool_dialogs_test.moc"
