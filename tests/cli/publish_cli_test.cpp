// trailbook-cli publish: the sample's page with its companion folder, wrong
// usage, and the upload to a real FTP server with an account of the settings file.
#include <gtest/gtest.h>

#include <filesystem>

#include "ftp_test_server.h"
#include "test_support.h"

namespace tb {
namespace {
namespace fs = std::filesystem;

// Fixture for the publish tests. Each run sets XDG_CONFIG_HOME to the test's own config folder,
// which is where the upload test writes its settings file.
class CliPublish : public ::testing::Test {
  protected:
    // Returns the program's exit status. The trailing 2>&1 puts stderr into out together with
    // stdout, so the checks can find the error messages there.
    int Run(const std::string& args, std::string* out = nullptr) {
        return test::RunCommand("XDG_CONFIG_HOME='" + dir.File("config") + "' '" +
                                    (test::ProgramDir() / "trailbook-cli").string() + "' " + args + " 2>&1",
                                out);
    }
    // The path comes back already wrapped in single quotes, so it can be joined straight into the
    // shell command.
    std::string Sample() { return "'" + (test::SourceDir() / "data/samples/nikko-hike.gpx").string() + "'"; }

    // Holds one test's config folder, its written pages and the FTP server's root.
    test::TempDir dir;
};

TEST_F(CliPublish, WritesTheSamplePageAndRefusesWrongUsage) {
    std::string out;
    // A file where the page's folder should be: nothing can be written there.
    test::WriteFileBytes(dir.File("blocked"), "x");
    // Status 1 means a run that failed. Status 2 is kept for usage errors, which the loop at the
    // end of this test checks.
    ASSERT_EQ(Run("publish " + Sample() + " -o '" + dir.File("blocked/page.html") + "'", &out), 1) << out;
    EXPECT_NE(out.find("画像その他ファイル保存用フォルダを作成できませんでした。"), std::string::npos) << out;

    // A missing folder is made.
    ASSERT_EQ(Run("publish " + Sample() + " -o '" + dir.File("site/page.html") + "'", &out), 0) << out;
    const std::string page = test::ReadFileBytes(dir.File("site/page.html"));
    // rfind with position 0 is a starts-with test: the page must begin with the three bytes shown
    // and then the doctype.
    EXPECT_EQ(page.rfind("\xEF\xBB\xBF<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("popupMarker(4)"), std::string::npos);
    // The companion folder is named after the page, so page.html gets page_files. It holds the
    // copied support files and the drawn profile image page_prf0.png.
    for (const char* name :
         {"style.css", "googlemaps.js", "center_pointer.png", "leaflet.js", "page_prf0.png"})
        EXPECT_TRUE(fs::is_regular_file(dir.File(std::string("site/page_files/") + name))) << name;

    // The tour's name titles the page unless --title is given.
    EXPECT_NE(page.find("<title>日光 男体山 日帰り登山</title>"), std::string::npos);
    // The title given by --title is HTML-escaped, and it replaces the tour name in both the title
    // element and the h1 heading.
    ASSERT_EQ(Run("publish " + Sample() + " -o '" + dir.File("site/titled.html") + "' --title 'Nantai <day>'",
                  &out),
              0)
        << out;
    const std::string titled = test::ReadFileBytes(dir.File("site/titled.html"));
    EXPECT_NE(titled.find("<title>Nantai &lt;day&gt;</title>"), std::string::npos);
    EXPECT_NE(titled.find("<h1>Nantai &lt;day&gt;</h1>"), std::string::npos);

    // A page step that fails is a failure, though the page itself is written.
    fs::remove(dir.File("site/page_files/googlemaps.js"));
    // A directory put where the script file goes makes only that step fail. The page itself can
    // still be written.
    fs::create_directories(dir.File("site/page_files/googlemaps.js/held"));
    EXPECT_EQ(Run("publish " + Sample() + " -o '" + dir.File("site/page.html") + "'", &out), 1) << out;
    EXPECT_NE(out.find("JavaScriptファイルが他のアプリケーションで開かれています。"), std::string::npos)
        << out;

    // Each of these is a usage error and exits with 2: an output that is not .html, account number
    // 6, --dir without --upload, and --upload without a number.
    for (const char* args :
         {" -o x.gpx", " -o x.html --upload 6", " -o x.html --dir /a", " -o x.html --upload"})
        EXPECT_EQ(Run("publish " + Sample() + args, &out), 2) << args << "\n" << out;
}

TEST_F(CliPublish, UploadsThePageWithAnAccountOfTheSettings) {
    test::FtpTestServer server(dir.path() / "server");
    ASSERT_GT(server.port, 0);
    fs::create_directories(dir.File("config/Hillcrest"));
    fs::create_directories(server.home + "/public_html");
    // The keys that end in 1 describe the account used by --upload 2. That is why --upload 1 finds
    // an empty account and fails before anything is sent.
    test::WriteFileBytes(dir.File("config/Hillcrest/trailbook.ini"),
                         "[FTP]\r\nHost1=127.0.0.1\r\nUser1=" + std::string(test::kFtpUser) +
                             "\r\nPassword1=" + test::kFtpPassword +
                             "\r\nPort1=" + std::to_string(server.port) + "\r\nBaseDir1=/public_html\r\n");
    fs::create_directories(dir.File("site"));
    std::string out;
    // Account 1 is not set: refused before anything is sent.
    EXPECT_EQ(Run("publish " + Sample() + " -o '" + dir.File("site/page.html") + "' --upload 1", &out), 1);
    EXPECT_NE(out.find("FTPアカウント情報が設定されていません。"), std::string::npos) << out;

    // --dir replaces the account's BaseDir of /public_html with a subfolder the server does not
    // have yet. The files read below show that it was created.
    ASSERT_EQ(Run("publish " + Sample() + " -o '" + dir.File("site/page.html") +
                      "' --upload 2 --dir /public_html/nikko",
                  &out),
              0)
        << out;
    EXPECT_NE(out.find("アップロードは正常に終了しました。"), std::string::npos) << out;
    // The uploaded page must match the local one byte for byte.
    EXPECT_EQ(test::ReadFileBytes(server.Remote("/public_html/nikko/page.html")),
              test::ReadFileBytes(dir.File("site/page.html")));
    // The companion files arrive under the same page_files name, below the folder given by --dir.
    for (const char* name : {"googlemaps.js", "page_prf0.png", "leaflet.css"})
        EXPECT_EQ(test::ReadFileBytes(server.Remote(std::string("/public_html/nikko/page_files/") + name)),
                  test::ReadFileBytes(dir.File(std::string("site/page_files/") + name)))
            << name;
}

}  // namespace
}  // namespace tb
