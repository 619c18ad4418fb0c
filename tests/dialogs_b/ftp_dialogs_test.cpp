// The FTP dialogs: the account dialog's port check, the upload dialog's
// checks in order, the confirmation, and the waiting dialog running a real
// upload against the local test server.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/dialogs/ftp_account_dialog.h"
#include "app/dialogs/ftp_file_upload_dialog.h"
#include "app/dialogs/ftp_upload_confirm_dialog.h"
#include "app/main/main_window.h"
#include "app/dialogs/upload_waiting_dialog.h"
#include "dialog_tests.h"
#include "ftp_test_server.h"
#include "model/conversions.h"
#include "recording_ui.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tb;
using tb::app::TFtpAccountDialog;

namespace {

// Finds a control of the dialog by its object name. Every test reaches the widgets this way.
template <class T>
T* Child(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromUtf8(name));
}

// The account dialog shows this message when a port is not a whole number, whether on a page
// switch, on OK or on the connection test.
const char* const kPortError = "ポート番号は整数で指定してください。";

}  // namespace

// Each private slot is one QtTest case. It queues WhenModal work first and then calls the blocking
// method that shows the dialog, so the work runs inside that dialog's exec loop.
class FtpDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    // The account dialog edits one slot at a time, chosen by PageBox. A bad port must block both a
    // switch to another slot and OK.
    void badPortKeepsTheSlotOnSwitchAndOk() {
        test::RecordingUserInterface ui;
        TFtpAccountDialog dialog(ui);
        std::array<TFtpAccount, kFtpAccountCount> accounts;
        // The names ホスト1 to ホスト5 show which slot's values the boxes hold. For example, slot 2
        // shows ホスト3.
        for (int i = 0; i < kFtpAccountCount; ++i)
            accounts[static_cast<std::size_t>(i)].Name = "ホスト" + std::to_string(i + 1);
        bool checked = false;
        WhenModal([&](QDialog* d) {
            auto* page = Child<QComboBox>(d, "PageBox");
            QCOMPARE(page->count(), 5);
            QCOMPARE(page->itemText(4), QStringLiteral("設定5"));
            QCOMPARE(Child<QLineEdit>(d, "PasswordBox")->echoMode(), QLineEdit::Password);
            Child<QLineEdit>(d, "HostBox")->setText(QStringLiteral("ftp.example.jp"));
            Child<QLineEdit>(d, "PortBox")->setText(QStringLiteral("21a"));
            // With port 21a the switch is refused. One error box appears, the combo goes back to
            // index 0, and the typed host and port stay in their boxes.
            page->setCurrentIndex(2);
            QCOMPARE(ui.TextsTitled("エラー"), std::vector<std::string>{kPortError});
            QCOMPARE(page->currentIndex(), 0);
            QCOMPARE(Child<QLineEdit>(d, "HostBox")->text(), QStringLiteral("ftp.example.jp"));
            QCOMPARE(Child<QLineEdit>(d, "PortBox")->text(), QStringLiteral("21a"));
            // OK with the same bad port adds a second error and leaves the dialog open.
            Child<QPushButton>(d, "OkButton")->click();
            QCOMPARE(ui.TextsTitled("エラー").size(), std::size_t{2});
            QVERIFY(d->isVisible());
            // Fixed: the switch stores slot 0 and shows slot 2's own values.
            Child<QLineEdit>(d, "PortBox")->setText(QStringLiteral("2121"));
            page->setCurrentIndex(2);
            QCOMPARE(page->currentIndex(), 2);
            QCOMPARE(Child<QLineEdit>(d, "NameBox")->text(), QStringLiteral("ホスト3"));
            QCOMPARE(Child<QLineEdit>(d, "HostBox")->text(), QString());
            // Slot 2 has no port of its own, and it is shown as 21.
            QCOMPARE(Child<QLineEdit>(d, "PortBox")->text(), QStringLiteral("21"));
            Child<QLineEdit>(d, "BaseDirBox")->setText(QStringLiteral("/public_html"));
            Child<QCheckBox>(d, "PasvBox")->setChecked(false);
            checked = true;
            Child<QPushButton>(d, "OkButton")->click();
        });
        // Edit returns true on OK. It writes back both the slot stored by the switch (0) and the
        // slot that was showing at OK (2).
        QVERIFY(dialog.Edit(accounts));
        QVERIFY(checked);
        QCOMPARE(accounts[0].Host, std::string("ftp.example.jp"));
        QCOMPARE(accounts[0].Port, 2121);
        QCOMPARE(accounts[2].BaseDir, std::string("/public_html"));
        QCOMPARE(accounts[2].Passive, false);

        // Cancel leaves the accounts as they were, and the next showing starts fresh.
        const auto before = accounts;
        // The host is typed and then the dialog is rejected. Edit must return false and leave
        // every account unchanged.
        WhenModal([&](QDialog* d) {
            Child<QLineEdit>(d, "HostBox")->setText(QStringLiteral("other"));
            d->reject();
        });
        QVERIFY(!dialog.Edit(accounts));
        QVERIFY(accounts == before);
    }

    // Each Test click reports success, failure or the port error through the user interface. The
    // dialog is then cancelled.
    void connectionTestReportsFailureAndBadPort() {
        test::RecordingUserInterface ui;
        TFtpAccountDialog dialog(ui);
        FtpSessionOptions quick;
        quick.connectTimeout = std::chrono::milliseconds(2000);
        // The shorter 2000 ms connect timeout applies only to the dialog's Test button.
        dialog.SetTestOptions(quick);
        std::array<TFtpAccount, kFtpAccountCount> accounts;
        test::TempDir dir;
        test::FtpTestServer server(dir.path());
        QVERIFY(server.port > 0);
        WhenModal([&](QDialog* d) {
            Child<QLineEdit>(d, "HostBox")->setText(QStringLiteral("127.0.0.1"));
            Child<QLineEdit>(d, "UserBox")->setText(QString::fromUtf8(test::kFtpUser));
            Child<QLineEdit>(d, "PasswordBox")->setText(QString::fromUtf8(test::kFtpPassword));
            Child<QLineEdit>(d, "PortBox")->setText(QString::number(server.port));
            // The three clicks are, in order, right credentials, a wrong password, and a bad port
            // that is refused before any connection.
            Child<QPushButton>(d, "TestButton")->click();
            Child<QLineEdit>(d, "PasswordBox")->setText(QStringLiteral("wrong"));
            Child<QPushButton>(d, "TestButton")->click();
            Child<QLineEdit>(d, "PortBox")->setText(QStringLiteral("x"));
            Child<QPushButton>(d, "TestButton")->click();
            d->reject();
        });
        dialog.Edit(accounts);
        // ui.Texts() records every message box in the order shown, so the three clicks give
        // success, failure and then the port error.
        QCOMPARE(ui.Texts(),
                 (std::vector<std::string>{"接続に成功しました。",
                                           "接続に失敗しました。設定をお確かめください。", kPortError}));
    }

    // The upload dialog runs its checks one at a time on each OK. Only when they all pass does Ask
    // return the chosen slot and folder.
    void uploadDialogChecksInOrderThenGivesTheRequest() {
        test::RecordingUserInterface ui;
        test::TempDir dir;
        const std::string page = dir.File("tour.html");
        test::WriteFileBytes(page, "<html></html>");
        AppSettings settings;
        settings.DefaultHost = 1;
        // Slot 1 has an empty password. It is listed as 自宅（未設定） and refused as not set, while slot
        // 3, which has a password, passes.
        settings.FtpAccounts[1] = {"自宅", "h", "u", "", 21, true, "/pub", false};
        settings.FtpAccounts[3] = {"会社", "h", "u", "p", 21, true, "/www", false};
        settings.ExportHTMLDir = dir.path().string();
        // This is the only answer queued for the file chooser, and the Browse click uses it.
        ui.openFiles.push_back({page});
        app::TFtpFileUploadDialog dialog(settings, ui);
        WhenModal([&](QDialog* d) {
            auto* host = Child<QComboBox>(d, "HostBox");
            auto* target = Child<QLineEdit>(d, "TargetDirBox");
            auto* file = Child<QLineEdit>(d, "HtmlFileBox");
            QCOMPARE(host->currentIndex(), 1);
            QCOMPARE(host->itemText(1), QStringLiteral("自宅（未設定）"));
            QCOMPARE(target->text(), QStringLiteral("/pub"));
            // The OKs fail in turn: no file name, a file that does not exist, an account that is
            // not set, and a folder without a leading slash. The last one, /www/maps, closes the
            // dialog.
            auto ok = [&] { Child<QPushButton>(d, "OkButton")->click(); };
            ok();
            file->setText(QString::fromStdString(dir.File("missing.html")));
            ok();
            Child<QPushButton>(d, "BrowseButton")->click();
            QCOMPARE(file->text(), QString::fromStdString(page));
            ok();
            host->setCurrentIndex(3);
            QCOMPARE(target->text(), QStringLiteral("/www"));
            target->setText(QStringLiteral("www"));
            ok();
            QVERIFY(d->isVisible());
            target->setText(QStringLiteral("/www/maps"));
            ok();
        });
        const auto request = dialog.Ask();
        QCOMPARE(ui.TextsTitled("エラー"),
                 (std::vector<std::string>{"HTMLファイル名を入力してください。",
                                           "指定されたHTMLファイルは存在しません。",
                                           "FTPアカウント情報が設定されていません。",
                                           "転送先ディレクトリは'/'で始まる必要があります。"}));
        QCOMPARE(ui.openRequests.size(), std::size_t{1});
        // The chooser filter is a label and its patterns, separated by '|'.
        QCOMPARE(ui.openRequests[0].filter, std::string("HTMLファイル(*.html; *.htm)|*.html;*.htm"));
        // The chooser starts in ExportHTMLDir.
        QCOMPARE(ui.openRequests[0].initialDir, dir.path().string());
        QVERIFY(request);
        QCOMPARE(request->slot, 3);
        QCOMPARE(request->targetDir, std::string("/www/maps"));
        // Ask stores the chosen slot back as the default host.
        QCOMPARE(settings.DefaultHost, 3);
    }

    void confirmationDefaultsToNoAndFollowsTheAccount() {
        app::TFtpUploadConfirmDialog dialog;
        // The request holds the account names, one folder per account, and the index selected at
        // first.
        UploadConfirmRequest request{{"ホスト1", "ホスト2（未設定）"}, {"/a", "/b"}, 0};
        WhenModal([&](QDialog* d) {
            QVERIFY(Child<QPushButton>(d, "NoButton")->isDefault());
            QCOMPARE(Child<QLineEdit>(d, "TargetDirBox")->text(), QStringLiteral("/a"));
            // Return presses the default No button, so Ask returns nothing.
            QTest::keyClick(d, Qt::Key_Return);
        });
        QVERIFY(!dialog.Ask(request));
        WhenModal([&](QDialog* d) {
            // Changing the host fills TargetDirBox with that account's folder, /b.
            Child<QComboBox>(d, "HostBox")->setCurrentIndex(1);
            QCOMPARE(Child<QLineEdit>(d, "TargetDirBox")->text(), QStringLiteral("/b"));
            Child<QPushButton>(d, "YesButton")->click();
        });
        const auto choice = dialog.Ask(request);
        QVERIFY(choice);
        QCOMPARE(choice->slot, 1);
        QCOMPARE(choice->targetDir, std::string("/b"));
    }

    // The waiting dialog drives a real upload of a page and its companion folder to the local
    // server, and then waits for OK.
    void waitingDialogRunsTheUploadToTheEnd() {
        test::TempDir dir;
        test::FtpTestServer server(dir.path());
        QVERIFY(server.port > 0);
        fs::create_directories(server.home + "/site");
        const std::string page = dir.File("tour.html");
        test::WriteFileBytes(page, "<html></html>\n");
        // ImageFolderName gives the companion folder for the page. Its files are uploaded together
        // with the page.
        const fs::path folder = dir.path() / ImageFolderName(page);
        fs::create_directories(folder);
        test::WriteFileBytes((folder / "style.css").string(), "body{}\n");
        test::WriteFileBytes((folder / "photo.jpg").string(), std::string("\xFF\xD8\xFF\xE0\r\n\x1A", 7));

        // The account is passive, and its BaseDir is /. The call below gives /site as the target.
        TFtpAccount account{"テスト", "127.0.0.1", test::kFtpUser, test::kFtpPassword, server.port,
                            true,     "/",         false};
        test::RecordingUserInterface ui;
        app::TUploadWaitingDialog dialog;
        // The window has no close button, so only the dialog's own buttons end it.
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QString message;
        QString errorLine;
        bool escapeIgnored = false;
        WhenModal([&](QDialog* d) {
            // Escape is pressed while the upload may still be running, and the dialog must stay
            // open.
            QTest::keyClick(d, Qt::Key_Escape);
            escapeIgnored = d->isVisible();
            // Waits up to 20 s until the upload ends and OK is enabled. Cancel and the force
            // button are disabled at that point.
            QTRY_VERIFY_WITH_TIMEOUT(dialog.OkButton()->isEnabled(), 20000);
            QVERIFY(!dialog.CancelButton()->isEnabled());
            QVERIFY(!dialog.ForceButton()->isEnabled());
            QVERIFY(dialog.OkButton()->isDefault());
            message = Child<QLabel>(d, "MessageLabel")->text();
            errorLine = Child<QLabel>(d, "ErrorLabel")->text();
            QCOMPARE(Child<QProgressBar>(d, "ProgressBar")->value(), 2);
            QTest::keyClick(d, Qt::Key_Return);
        });
        // UploadPage runs the transfer inside the waiting dialog and returns true on success.
        QVERIFY(UploadPage(page, account, "/site", ui, dialog));
        QVERIFY(escapeIgnored);
        QCOMPARE(message, QStringLiteral("アップロードは正常に終了しました。"));
        QCOMPARE(errorLine, QString());
        // A successful upload puts up no message box.
        QVERIFY(ui.messages.empty());
        // On the server, the companion folder keeps its local last name below the target folder.
        const std::string remoteFolder = "/site/" + fs::path(ImageFolderName(page)).filename().string();
        QCOMPARE(test::ReadFileBytes(server.Remote("/site/tour.html")), std::string("<html></html>\n"));
        // ModeOf reports the transfer type the server saw: text for the stylesheet, binary for the
        // photo.
        QCOMPARE(server.ModeOf(remoteFolder + "/style.css"), std::string("TEXT"));
        QCOMPARE(server.ModeOf(remoteFolder + "/photo.jpg"), std::string("BINARY"));
    }

    // A page export offers the upload; "はい" on an account that is not set
    // refuses with its error box, and the page stays as written.
    void pageExportOffersTheUpload() {
        test::TempDir dir;
        HubFolders folders;
        // Every folder the window uses is placed in the temporary folder. The exception is
        // ProgramFolder, the build folder, where googlemaps.tpl is looked for.
        const std::string root = dir.path().string() + "/";
        folders.TempFolder = root + "tmp/";
        folders.DocumentsFolder = root + "docs/";
        folders.ProgramFolder = test::ProgramDir().string() + "/";
        folders.UserDataFolder = root + "user/";
        folders.SettingsFilePath = folders.UserDataFolder + "trailbook.ini";
        folders.PreviewPagePath = folders.TempFolder + "GoogleMapsPreview.html";
        folders.PreviewTemplatePath = folders.ProgramFolder + "googlemaps.tpl";
        fs::create_directories(folders.TempFolder);
        app::MainFormOptions options;
        // The window is built without web views or a drive scan.
        options.webViews = false;
        options.scanDrives = false;
        options.folders = &folders;
        app::TMainForm form(options);
        test::RecordingUserInterface script;
        // File choosers and message boxes are routed to the script, which answers from its queues
        // and records what was shown.
        form.ui().SetDialogScript(&script);
        form.show();
        // DefaultHost 2 must be the account preselected in the confirmation, as the check on slot
        // shows.
        form.hub().Settings().DefaultHost = 2;
        script.openFiles.push_back({(test::SourceDir() / "data" / "samples" / "nikko-hike.gpx").string()});
        form.findChild<QAction*>(QStringLiteral("ImportMenu"))->trigger();
        const std::string page = root + "nikko.html";
        // This is the answer the export's save chooser takes as the page's path.
        script.saveFiles.push_back(page);
        QString caption;
        int slot = -1;
        WhenModal([&](QDialog* d) {
            caption = d->windowTitle();
            slot = Child<QComboBox>(d, "HostBox")->currentIndex();
            Child<QPushButton>(d, "YesButton")->click();
        });
        // The export writes the page and then asks to upload. Yes on account 2, which is not set,
        // shows one error box, and the page stays.
        form.findChild<QAction*>(QStringLiteral("ExportHtmlMenu"))->trigger();
        QCOMPARE(caption, QStringLiteral("FTPアップロードの確認"));
        QCOMPARE(slot, 2);
        QVERIFY(fs::exists(page));
        QCOMPARE(script.TextsTitled("エラー"),
                 std::vector<std::string>{"FTPアカウント情報が設定されていません。"});
        form.CloseWithoutAsking();
    }
};

// Factory passed to the runner in main.cpp.
std::unique_ptr<QObject> MakeFtpDialogsTest() {
    return std::make_unique<FtpDialogsTest>();
}

#include "ftp_dialogs_test.moc"
