/*
 * Runs the FTP upload code against a local test FTP server on 127.0.0.1. It covers transfer modes
 * by extension and byte-exact arrival of a page with its companion folder. It also covers FTPS
 * login, directory rules, connection errors, stalls, cancel and force stop, and the account and
 * request checks behind the dialogs. UploadPage hands progress to a wait view through an
 * UploadUpdateQueue, and RecordingWaitView drains that queue in RunModal, records each update and
 * can answer with a button through its hook. StalledUpload uses this to press buttons while the
 * large file is blocked.
 */
#include "publish/ftp_upload.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "ftp_test_server.h"
#include "recording_ui.h"
#include "test_support.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
using Button = UploadWaitView::Button;
using Kind = UploadUpdate::Kind;

using test::FtpTestServer;
// The password the test server accepts; tests that need a failed login replace it.
const char* const kPassword = test::kFtpPassword;

// An account aimed at the test server's port with the user and password it accepts. Passive,
// UseTLS and the other fields keep their defaults unless a test sets them.
TFtpAccount AccountOf(const test::FtpTestServer& server) {
    TFtpAccount a;
    a.Name = "テスト";
    a.Host = "127.0.0.1";
    a.User = "walker";
    a.Password = kPassword;
    a.Port = server.port;
    return a;
}

// The waiting dialog of the tests: records every update in order; the hook
// may close it with a button as soon as an update arrives.
class RecordingWaitView : public UploadWaitView {
  public:
    // Every update in arrival order, compared whole against expected lists.
    std::vector<UploadUpdate> updates;
    // Called for each recorded update until it returns a button; that button ends RunModal at its
    // next check.
    std::function<std::optional<Button>(const UploadUpdate&)> hook;
    // Counts RunModal calls. 0 shows the upload stopped before any transfer began to be shown.
    int modalRuns = 0;

    void SetMessage(const std::string& text) override { Record({Kind::Message, text, 0}); }
    void SetErrorLine(const std::string& text) override { Record({Kind::ErrorLine, text, 0}); }
    void SetProgressRange(int maximum) override { Record({Kind::ProgressRange, {}, maximum}); }
    void SetProgressPosition(int position) override { Record({Kind::ProgressPosition, {}, position}); }
    void SetFinished() override { Record({Kind::Finished, {}, 0}); }

    // Loops until a button is pressed or Deliver reports the end, waiting up to 50 ms for new
    // updates each time, with a 20 s deadline. The pressed button is checked before the finished
    // flag, so a hook answering the last update still wins. pressed_ is cleared on entry so one
    // run's button cannot end the next.
    Button RunModal(UploadUpdateQueue& queue) override {
        ++modalRuns;
        pressed_.reset();
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            const bool finished = queue.Deliver(*this);
            if (pressed_) return *pressed_;
            if (finished) return Button::Ok;
            queue.WaitForUpdate(std::chrono::milliseconds(50));
        }
        // After 20 s the test is marked failed and Force is returned.
        ADD_FAILURE() << "the worker did not finish";
        return Button::Force;
    }

    // Texts of one kind in order; kinds sent without text add empty strings.
    std::vector<std::string> Texts(Kind kind) const {
        std::vector<std::string> texts;
        for (const UploadUpdate& u : updates)
            if (u.kind == kind) texts.push_back(u.text);
        return texts;
    }

  private:
    void Record(UploadUpdate u) {
        updates.push_back(u);
        // Only the hook's first button is kept; later updates are still recorded.
        if (hook && !pressed_) pressed_ = hook(u);
    }
    std::optional<Button> pressed_;
};

// Runs python3 to import the module; exit status 0 means it can be imported.
bool PythonHas(const char* module) {
    return test::RunCommand(std::string("/usr/bin/python3 -c 'import ") + module + "' 2>/dev/null") == 0;
}

// Short limits keep failing cases quick: 3 s to connect and, unless given, 2 s idle.
FtpSessionOptions Quick(std::chrono::seconds idle = std::chrono::seconds(2)) {
    FtpSessionOptions o;
    o.connectTimeout = std::chrono::milliseconds(3000);
    o.idleTimeout = idle;
    return o;
}

// A page (UTF-8 with BOM, CR LF) and its companion folder under dir.
struct PageFixture {
    std::string page;
    std::string folder;
    // The page has a BOM and mixes CR LF with LF, and the folder files contain CR, LF and a NUL
    // byte. Any change to the bytes in text or binary mode therefore shows in the byte
    // comparisons. With withFolder false, only the page is written and folder stays empty.
    explicit PageFixture(const fs::path& dir, bool withFolder = true) {
        page = (dir / "tour.html").string();
        test::WriteFileBytes(page, "\xEF\xBB\xBF<html>\r\n<p>日光</p>\n</html>\r\n");
        if (!withFolder) return;
        folder = (dir / "tour_files").string();
        fs::create_directories(fs::path(folder) / "sub");
        test::WriteFileBytes(folder + "/style.css", "body { margin: 0; }\r\n");
        test::WriteFileBytes(folder + "/map.js", "var a = 1;\n");
        // The JPEG-named file gets 5000 more bytes from i·7 cut to char, which spread over many
        // byte values.
        std::string jpeg = "\xFF\xD8\xFF\xE0\r\n\n\r";
        for (int i = 0; i < 5000; ++i)
            jpeg += static_cast<char>(i * 7);
        test::WriteFileBytes(folder + "/photo.JPG", jpeg);
        // The s suffix makes a std::string, so the leading NUL byte is kept; a plain literal would
        // end there.
        test::WriteFileBytes(folder + "/写真 1.jpg", "\x00\x01\r\n\x02"s);
        // A file in a subfolder, which the upload must skip.
        test::WriteFileBytes(folder + "/sub/skip.txt", "not sent");
    }
};

// Only the last extension counts, compared in lower case. "A.HTML" and "s.Css" are text; "html"
// without a dot, ".json" and "a.html.bak" are binary.
TEST(FtpUpload, TransferModeFollowsTheLowerCasedExtension) {
    const std::pair<const char*, FtpTransferMode> cases[] = {
        {"a.htm", FtpTransferMode::Text},    {"A.HTML", FtpTransferMode::Text},
        {"s.Css", FtpTransferMode::Text},    {"m.js", FtpTransferMode::Text},
        {"t.gpx", FtpTransferMode::Text},    {"p.jpg", FtpTransferMode::Binary},
        {"x.png", FtpTransferMode::Binary},  {"html", FtpTransferMode::Binary},
        {"a.json", FtpTransferMode::Binary}, {"a.html.bak", FtpTransferMode::Binary},
    };
    for (const auto& [name, mode] : cases)
        EXPECT_EQ(TransferModeFor(name), mode) << name;
}

// Passive and active: the page and every plain file of its folder arrive byte
// for byte, in the mode of their extension, over one control connection; the
// last directory level is made.
TEST(FtpUpload, PageAndCompanionFolderArriveIntact) {
    // Each mode gets its own temp dir and server, so the checks of one run cannot see files from
    // the other.
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        test::TempDir dir;
        FtpTestServer server(dir.path());
        ASSERT_GT(server.port, 0);
        fs::create_directories(server.home + "/public_html");
        PageFixture fixture(dir.path());
        TFtpAccount account = AccountOf(server);
        account.Passive = passive;
        const FtpSessionOptions options = Quick();

        test::RecordingUserInterface ui;
        RecordingWaitView view;
        // Only public_html exists, so one new level, maps, must be made for the target.
        EXPECT_TRUE(UploadPage(fixture.page, account, "/public_html/maps", ui, view, options));
        // No message box appears on success.
        EXPECT_EQ(ui.Texts(), std::vector<std::string>{});

        const std::string remote = "/public_html/maps/";
        EXPECT_EQ(test::ReadFileBytes(server.Remote(remote + "tour.html")),
                  test::ReadFileBytes(fixture.page));
        for (const char* name : {"style.css", "map.js", "photo.JPG", "写真 1.jpg"}) {
            EXPECT_EQ(test::ReadFileBytes(server.Remote(remote + "tour_files/" + name)),
                      test::ReadFileBytes(fixture.folder + "/" + name))
                << name;
        }
        // The sub folder and its file are not sent.
        EXPECT_FALSE(fs::exists(server.Remote(remote + "tour_files/sub")));
        EXPECT_EQ(server.ModeOf(remote + "tour.html"), "TEXT");
        EXPECT_EQ(server.ModeOf(remote + "tour_files/style.css"), "TEXT");
        EXPECT_EQ(server.ModeOf(remote + "tour_files/map.js"), "TEXT");
        EXPECT_EQ(server.ModeOf(remote + "tour_files/photo.JPG"), "BINARY");
        EXPECT_EQ(server.ModeOf(remote + "tour_files/写真 1.jpg"), "BINARY");
        // One control connection carries every file.
        EXPECT_EQ(server.Connections(), 1);

        // The page goes first and sets no range. The range 4 then covers the four folder files,
        // sent in byte order of their names: map.js, photo.JPG, style.css, then the UTF-8 name.
        // Each file message is followed by its position. The run ends with the success message, an
        // empty error line and Finished.
        const std::vector<UploadUpdate> expected = {
            {Kind::Message, "tour.html を転送中...", 0},
            {Kind::ProgressRange, "", 4},
            {Kind::Message, "map.js を転送中...", 0},
            {Kind::ProgressPosition, "", 1},
            {Kind::Message, "photo.JPG を転送中...", 0},
            {Kind::ProgressPosition, "", 2},
            {Kind::Message, "style.css を転送中...", 0},
            {Kind::ProgressPosition, "", 3},
            {Kind::Message, "写真 1.jpg を転送中...", 0},
            {Kind::ProgressPosition, "", 4},
            {Kind::Message, "アップロードは正常に終了しました。", 0},
            {Kind::ErrorLine, "", 0},
            {Kind::Finished, "", 0},
        };
        EXPECT_EQ(view.updates, expected);
    }
}

// Explicit FTPS: login and commands over AUTH TLS with the server's certificate
// checked. pyftpdlib 1.5.7 with this OpenSSL drops TLS data connections (the
// curl tool fails there the same way), so file transfers over TLS are not covered.
TEST(FtpUpload, FtpsLogsInOverTlsAndChecksTheCertificate) {
    ASSERT_TRUE(PythonHas("OpenSSL")) << "python3-openssl is missing (scripts/setup.sh installs it)";
    test::TempDir dir;
    FtpTestServer server(dir.path(), true);
    ASSERT_GT(server.port, 0);
    TFtpAccount account = AccountOf(server);
    account.UseTLS = true;
    FtpSessionOptions trusted = Quick();
    // The server's certificate file is given as the CA. Options without it fail in the connection
    // test below.
    trusted.caFile = server.cert;

    FtpSession session(trusted);
    ASSERT_TRUE(session.Connect(account)) << session.LastError();
    // /www does not exist yet, so the failure counts as a refusal from the server. MakeDirectory
    // then creates it, and the relative "www" resolves against the root to "/www".
    EXPECT_FALSE(session.ChangeDirectory("/www"));
    EXPECT_TRUE(session.LastFailureWasRefusal());
    EXPECT_TRUE(session.MakeDirectory("/www"));
    EXPECT_TRUE(session.ChangeDirectory("www"));
    EXPECT_EQ(session.CurrentDirectory(), "/www");
    session.Quit();
    EXPECT_TRUE(fs::is_directory(server.home + "/www"));

    TFtpAccount plain = account;
    plain.UseTLS = false;  // the server requires TLS before the login
    struct Case {
        TFtpAccount account;
        FtpSessionOptions options;
        const char* title;
        const char* text;
    };
    // TestFtpConnection reports through one message, titled "情報" or "エラー". It succeeds only with
    // TLS and the certificate; without the CA file, or without TLS, it gives the generic failure.
    for (const Case& c : {Case{account, trusted, "情報", "接続に成功しました。"},
                          Case{account, Quick(), "エラー", "接続に失敗しました。設定をお確かめください。"},
                          Case{plain, trusted, "エラー", "接続に失敗しました。設定をお確かめください。"}}) {
        test::RecordingUserInterface ui;
        TestFtpConnection(FieldsOf(c.account), ui, c.options);
        EXPECT_EQ(ui.TextsTitled(c.title), std::vector<std::string>{c.text}) << c.options.caFile;
    }
}

// The target needs two new levels, maps and new, under public_html. The upload is refused with the
// directory message before the wait view ever runs, and not even maps is left behind.
TEST(FtpUpload, OnlyOneDirectoryLevelIsMadeAndNothingIsSentOtherwise) {
    test::TempDir dir;
    FtpTestServer server(dir.path());
    ASSERT_GT(server.port, 0);
    fs::create_directories(server.home + "/public_html");
    PageFixture fixture(dir.path());
    test::RecordingUserInterface ui;
    RecordingWaitView view;
    EXPECT_FALSE(UploadPage(fixture.page, AccountOf(server), "/public_html/maps/new", ui, view, Quick()));
    EXPECT_EQ(ui.TextsTitled("エラー"),
              std::vector<std::string>{
                  "ディレクトリの作成に失敗しましたので転送を中止します。\n転送先ディレクトリは既存"
                  "のディレクトリか、その一つ下の階層でなければなりません。"});
    EXPECT_EQ(view.modalRuns, 0);
    EXPECT_FALSE(fs::exists(server.home + "/public_html/maps"));
}

// A wrong password is reported in a message box, and the wait view never runs.
TEST(FtpUpload, FailedConnectionsSayWhatWentWrong) {
    test::TempDir dir;
    FtpTestServer server(dir.path());
    ASSERT_GT(server.port, 0);
    PageFixture fixture(dir.path(), false);
    TFtpAccount wrong = AccountOf(server);
    wrong.Password = "wrong";
    {
        test::RecordingUserInterface ui;
        RecordingWaitView view;
        EXPECT_FALSE(UploadPage(fixture.page, wrong, "/", ui, view, Quick()));
        EXPECT_EQ(ui.TextsTitled("エラー"), std::vector<std::string>{"FTP接続に失敗しました。"});
        EXPECT_EQ(view.modalRuns, 0);
    }
    // "接続テスト" with the fields as typed.
    struct Case {
        FtpAccountFields fields;
        const char* title;
        const char* text;
    };
    FtpAccountFields good = FieldsOf(AccountOf(server));
    FtpAccountFields badPassword = FieldsOf(wrong);
    FtpAccountFields badPort = good;
    // The port text is a number followed by a letter.
    badPort.PortText = std::to_string(server.port) + "a";
    for (const Case& c : {Case{good, "情報", "接続に成功しました。"},
                          Case{badPassword, "エラー", "接続に失敗しました。設定をお確かめください。"},
                          Case{badPort, "エラー", "ポート番号は整数で指定してください。"}}) {
        test::RecordingUserInterface ui;
        TestFtpConnection(c.fields, ui, Quick());
        EXPECT_EQ(ui.TextsTitled(c.title), std::vector<std::string>{c.text}) << c.text;
        // Each connection test ends in exactly one message.
        EXPECT_EQ(ui.messages.size(), 1u);
    }
    // After Kill nothing answers on the port, and the upload fails with the same connection
    // message as a wrong password.
    server.Kill();
    test::RecordingUserInterface ui;
    RecordingWaitView view;
    EXPECT_FALSE(UploadPage(fixture.page, AccountOf(server), "/", ui, view, Quick()));
    EXPECT_EQ(ui.TextsTitled("エラー"), std::vector<std::string>{"FTP接続に失敗しました。"});
}

// The worker is blocked in a transfer the server stopped reading ("a.bin").
struct StalledUpload {
    test::TempDir dir;
    // a.bin is 8 MiB, far larger than the 64 * 1024 passed to the server.
    FtpTestServer server{dir.path(), false, 64 * 1024};
    PageFixture fixture{dir.path(), false};
    test::RecordingUserInterface ui;
    RecordingWaitView view;

    // The folder names sort as a.bin, b.css, c.png, so the large file goes first and the two small
    // ones wait behind it.
    StalledUpload() {
        const fs::path folder = dir.path() / "tour_files";
        fs::create_directories(folder);
        test::WriteFileBytes((folder / "a.bin").string(), std::string(8 * 1024 * 1024, 'x'));
        test::WriteFileBytes((folder / "b.css").string(), "b");
        test::WriteFileBytes((folder / "c.png").string(), "c");
    }
    // Presses the button once the big file is under way.
    bool Run(std::optional<Button> button, std::chrono::seconds idle,
             const std::function<void()>& whenBlocked = {}) {
        // The hook runs inside RunModal. Its 300 ms sleep gives the transfer time to be well into
        // a.bin before whenBlocked runs and the button is returned. [=] copies button and
        // whenBlocked into the hook.
        view.hook = [=](const UploadUpdate& u) -> std::optional<Button> {
            if (u.kind == Kind::Message && u.text == "a.bin を転送中...") {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (whenBlocked) whenBlocked();
                return button;
            }
            return std::nullopt;
        };
        // Target "/" puts the files straight under the server's home.
        return UploadPage(fixture.page, AccountOf(server), "/", ui, view, Quick(idle));
    }
};

TEST(FtpUpload, ServerKilledMidTransferEndsWithThePartialFailure) {
    StalledUpload upload;
    ASSERT_GT(upload.server.port, 0);
    Clock::time_point killed;
    // Killing the server during a.bin fails that file and both files after it. The error lines end
    // with the count 3, and no message box appears.
    EXPECT_FALSE(upload.Run(std::nullopt, std::chrono::seconds(10), [&] {
        upload.server.Kill();
        killed = Clock::now();
    }));
    EXPECT_LT(Clock::now() - killed, std::chrono::seconds(5));  // well inside the 10 s idle timeout
    EXPECT_EQ(upload.view.Texts(Kind::ErrorLine),
              (std::vector<std::string>{"a.bin の転送に失敗しました。", "b.css の転送に失敗しました。",
                                        "c.png の転送に失敗しました。",
                                        "アップロードできないファイルが 3 個ありました。"}));
    // The final message reports a partial failure, not success.
    EXPECT_EQ(upload.view.Texts(Kind::Message).back(),
              "アップロードは終了しましたが、一部転送に失敗しました。");
    EXPECT_TRUE(upload.ui.messages.empty());
}

TEST(FtpUpload, AStalledTransferEndsAfterTheIdleTimeout) {
    StalledUpload upload;
    ASSERT_GT(upload.server.port, 0);
    const auto start = Clock::now();
    EXPECT_FALSE(upload.Run(std::nullopt, std::chrono::seconds(1)));
    // libcurl judges the speed over its last few seconds, so the stall shows a little late.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    // Only a.bin fails, so the count line says 1.
    const std::vector<std::string> errors = upload.view.Texts(Kind::ErrorLine);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "a.bin の転送に失敗しました。");
    EXPECT_EQ(errors.back(), "アップロードできないファイルが 1 個ありました。");
    // The files after it still go.
    EXPECT_EQ(test::ReadFileBytes(upload.server.home + "/tour_files/b.css"), "b");
    EXPECT_EQ(test::ReadFileBytes(upload.server.home + "/tour_files/c.png"), "c");
}

TEST(FtpUpload, CancelLetsTheCurrentFileEndAndSkipsTheRest) {
    StalledUpload upload;
    ASSERT_GT(upload.server.port, 0);
    // Cancel is pressed while a.bin is blocked, and the 1 s idle limit ends that file. The page
    // sent before it stays, and neither later file is sent.
    EXPECT_FALSE(upload.Run(Button::Cancel, std::chrono::seconds(1)));
    EXPECT_TRUE(fs::exists(upload.server.home + "/tour.html"));
    EXPECT_FALSE(fs::exists(upload.server.home + "/tour_files/b.css"));
    EXPECT_FALSE(fs::exists(upload.server.home + "/tour_files/c.png"));
}

TEST(FtpUpload, ForceStopBreaksABlockedTransferAtOnce) {
    StalledUpload upload;
    ASSERT_GT(upload.server.port, 0);
    Clock::time_point pressed;
    // The idle limit is 30 s, yet the run must end within 3 s of the press, and no later file is
    // sent.
    EXPECT_FALSE(upload.Run(Button::Force, std::chrono::seconds(30), [&] { pressed = Clock::now(); }));
    EXPECT_LT(Clock::now() - pressed, std::chrono::seconds(3));  // not the 30 s idle timeout
    EXPECT_FALSE(fs::exists(upload.server.home + "/tour_files/b.css"));
    EXPECT_FALSE(fs::exists(upload.server.home + "/tour_files/c.png"));
}

// Only slot 1 has host, user and password, so only "ホスト2" lacks the unset suffix. Slot 2 has no
// password and still counts as unset.
TEST(FtpUpload, DialogListsAndChecks) {
    std::array<TFtpAccount, kFtpAccountCount> accounts;
    for (int i = 0; i < kFtpAccountCount; ++i)
        accounts[static_cast<std::size_t>(i)].Name = "ホスト" + std::to_string(i + 1);
    accounts[1].Host = "ftp.example.jp";
    accounts[1].User = "u";
    accounts[1].Password = "p";
    accounts[2].Host = "ftp.example.jp";
    accounts[2].User = "u";  // no password
    EXPECT_EQ(FtpAccountListTexts(accounts),
              (std::vector<std::string>{"ホスト1（未設定）", "ホスト2", "ホスト3（未設定）",
                                        "ホスト4（未設定）", "ホスト5（未設定）"}));
    // ValidAccountSlot keeps 0 to 4 and turns anything else, such as 5 or -1, into 0.
    EXPECT_EQ(ValidAccountSlot(4), 4);
    EXPECT_EQ(ValidAccountSlot(5), 0);
    EXPECT_EQ(ValidAccountSlot(-1), 0);

    test::TempDir dir;
    const std::string page = dir.File("p.html");
    test::WriteFileBytes(page, "x");
    struct Case {
        std::string page;
        int slot;
        std::string target;
        const char* error;  // nullptr: accepted
    };
    // The cases cover, in turn, an empty page name, a missing file, a directory path (reported as
    // missing) and an unset account. Then come a relative target and an empty one; "/maps" passes
    // with no message.
    const Case cases[] = {
        {"", 2, "maps", "HTMLファイル名を入力してください。"},
        {dir.File("missing.html"), 2, "maps", "指定されたHTMLファイルは存在しません。"},
        {dir.path().string(), 1, "/", "指定されたHTMLファイルは存在しません。"},
        {page, 2, "maps", "FTPアカウント情報が設定されていません。"},
        {page, 1, "maps", "転送先ディレクトリは'/'で始まる必要があります。"},
        {page, 1, "", "転送先ディレクトリは'/'で始まる必要があります。"},
        {page, 1, "/maps", nullptr},
    };
    for (const Case& c : cases) {
        test::RecordingUserInterface ui;
        EXPECT_EQ(CheckUploadRequest(c.page, accounts[static_cast<std::size_t>(c.slot)], c.target, ui),
                  !c.error);
        EXPECT_EQ(ui.TextsTitled("エラー"),
                  c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{})
            << c.page << " " << c.target;
    }
}

// Five bad port texts, each refused by both SelectSlot and Accept, give 10 messages. The slot
// stays 0, and slot 0 keeps its empty host.
TEST(FtpUpload, AccountEditorKeepsTheSlotWhenThePortIsNotAnInteger) {
    std::array<TFtpAccount, kFtpAccountCount> accounts{};
    FtpAccountEditor editor(accounts);
    test::RecordingUserInterface ui;
    FtpAccountFields shown = editor.CurrentFields();
    shown.Host = "ftp.example.jp";
    for (const char* bad : {"21a", "", "0", "65536", "2 1"}) {
        shown.PortText = bad;
        EXPECT_FALSE(editor.SelectSlot(3, shown, ui)) << bad;
        EXPECT_FALSE(editor.Accept(shown, ui)) << bad;
        EXPECT_EQ(editor.CurrentSlot(), 0);
    }
    EXPECT_EQ(ui.TextsTitled("エラー"), std::vector<std::string>(10, "ポート番号は整数で指定してください。"));
    EXPECT_EQ(editor.Accounts()[0].Host, "");  // nothing stored on failure

    // " 2121 " passes with its blanks dropped. SelectSlot stores host, port 2121 and TLS into slot
    // 0 before moving to slot 3, whose shown port is "21".
    shown.PortText = " 2121 ";
    shown.UseTLS = true;
    ASSERT_TRUE(editor.SelectSlot(3, shown, ui));
    EXPECT_EQ(editor.CurrentSlot(), 3);
    EXPECT_EQ(editor.Accounts()[0].Host, "ftp.example.jp");
    EXPECT_EQ(editor.Accounts()[0].Port, 2121);
    EXPECT_TRUE(editor.Accounts()[0].UseTLS);
    EXPECT_EQ(editor.CurrentFields().PortText, "21");
}

// The view prints messages and non-empty error lines, one per line, and positions as
// "(position/range)". The range itself and the empty error line print nothing, and Finished makes
// RunModal return Ok. The worker's 50 ms sleep lets RunModal start waiting before the updates
// arrive.
TEST(FtpUpload, CommandLineViewPrintsTheLinesAndReturnsWhenTheWorkerEnds) {
    UploadUpdateQueue queue;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        queue.Push({Kind::Message, "a.png を転送中...", 0});
        queue.Push({Kind::ProgressRange, "", 2});
        queue.Push({Kind::ErrorLine, "a.png の転送に失敗しました。", 0});
        queue.Push({Kind::ProgressPosition, "", 1});
        queue.Push({Kind::ErrorLine, "", 0});
        queue.Push({Kind::Finished, "", 0});
    });
    // Output goes to a temporary file, which is rewound and read back after the worker has joined.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    StreamUploadWaitView view(out);
    EXPECT_EQ(view.RunModal(queue), Button::Ok);
    worker.join();
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(out);
    EXPECT_EQ(text, "a.png を転送中...\na.png の転送に失敗しました。\n(1/2)\n");
}

// Returns answer to every question, where nullopt means the user declined, and records each
// request.
class ScriptedConfirm : public UploadConfirmView {
  public:
    std::optional<UploadChoice> answer;
    std::vector<UploadConfirmRequest> asked;
    std::optional<UploadChoice> Ask(const UploadConfirmRequest& request) override {
        asked.push_back(request);
        return answer;
    }
};

// DefaultHost 9 is outside the slots, so the question preselects slot 0, and declining leaves
// DefaultHost at 9. Choosing slot 1, which is unset, stores 1 as DefaultHost even though the
// upload is refused, and no status text is set.
TEST(FtpUpload, OfferAfterExport) {
    test::TempDir dir;
    FtpTestServer server(dir.path());
    ASSERT_GT(server.port, 0);
    PageFixture fixture(dir.path(), false);
    AppSettings settings;
    settings.FtpAccounts[2] = AccountOf(server);
    settings.FtpAccounts[2].BaseDir = "/www";
    settings.DefaultHost = 9;  // out of range in the file
    ScriptedConfirm confirm;
    RecordingWaitView view;

    {  // "いいえ"
        test::RecordingUserInterface ui;
        EXPECT_FALSE(OfferUploadAfterExport(fixture.page, settings, ui, confirm, view, Quick()));
        ASSERT_EQ(confirm.asked.size(), 1u);
        EXPECT_EQ(confirm.asked[0].selectedSlot, 0);
        // A set account is listed by its name alone, and an unset one only as "（未設定）".
        EXPECT_EQ(confirm.asked[0].accountTexts[2], "テスト");
        EXPECT_EQ(confirm.asked[0].accountTexts[0], "（未設定）");
        EXPECT_EQ(confirm.asked[0].baseDirs[2], "/www");
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(settings.DefaultHost, 9);
    }
    {  // an unset account
        test::RecordingUserInterface ui;
        confirm.answer = UploadChoice{1, "/"};
        EXPECT_FALSE(OfferUploadAfterExport(fixture.page, settings, ui, confirm, view, Quick()));
        EXPECT_EQ(ui.TextsTitled("エラー"),
                  std::vector<std::string>{"FTPアカウント情報が設定されていません。"});
        EXPECT_EQ(settings.DefaultHost, 1);
        EXPECT_TRUE(ui.statusTexts.empty());
    }
    {  // a page without companion folder; this path takes a target without the leading "/"
        test::RecordingUserInterface ui;
        confirm.answer = UploadChoice{2, "www"};
        EXPECT_TRUE(OfferUploadAfterExport(fixture.page, settings, ui, confirm, view, Quick()));
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(settings.DefaultHost, 2);
        // The status text with index 1 is set when the upload starts and cleared after it.
        EXPECT_EQ(ui.statusTexts,
                  (std::vector<std::pair<int, std::string>>{
                      {1, "サーバーへアップロードしています。しばらくお待ちください。"}, {1, ""}}));
        EXPECT_EQ(test::ReadFileBytes(server.home + "/www/tour.html"), test::ReadFileBytes(fixture.page));
        // With no companion folder, the page is the only file transferred.
        EXPECT_EQ(view.Texts(Kind::Message),
                  (std::vector<std::string>{"tour.html を転送中...", "アップロードは正常に終了しました。"}));
    }
}

}  // namespace
}  // namespace tb
