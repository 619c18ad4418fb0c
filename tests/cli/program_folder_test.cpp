// The program finds its data from its own location, wherever it is copied.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace fs = std::filesystem;

namespace tb {
namespace {

std::string FolderLine(const fs::path& cli, const std::string& key) {
    std::string out;
    EXPECT_EQ(test::RunCommand("env -u TRAILBOOK_PROGRAM_FOLDER '" + cli.string() + "' folders", &out), 0);
    const auto at = out.find(key + "=");
    if (at == std::string::npos) return {};
    const auto end = out.find('\n', at);
    return out.substr(at + key.size() + 1, end - at - key.size() - 1);
}

TEST(ProgramFolder, FoundFromTheExecutablesOwnLocation) {
    const fs::path built = test::ProgramDir() / "trailbook-cli";
    ASSERT_TRUE(fs::exists(built));
    EXPECT_EQ(FolderLine(built, "ProgramFolder"), test::ProgramDir().string() + "/");

    test::TempDir tmp;
    // A relocated copy with its data beside it.
    fs::create_directories(tmp.path() / "copy");
    fs::copy_file(built, tmp.path() / "copy" / "trailbook-cli");
    fs::copy_file(test::ProgramDir() / "trailbook.data", tmp.path() / "copy" / "trailbook.data");
    EXPECT_EQ(FolderLine(tmp.path() / "copy" / "trailbook-cli", "ProgramFolder"),
              (tmp.path() / "copy").string() + "/");

    // An installed prefix: bin/ and share/trailbook/, started through a symbolic link.
    fs::create_directories(tmp.path() / "prefix" / "bin");
    fs::create_directories(tmp.path() / "prefix" / "share" / "trailbook");
    fs::copy_file(built, tmp.path() / "prefix" / "bin" / "trailbook-cli");
    fs::copy_file(test::ProgramDir() / "trailbook.data",
                  tmp.path() / "prefix/share/trailbook/trailbook.data");
    fs::create_symlink(tmp.path() / "prefix" / "bin" / "trailbook-cli", tmp.path() / "link");
    EXPECT_EQ(FolderLine(tmp.path() / "link", "ProgramFolder"),
              (tmp.path() / "prefix" / "share" / "trailbook").string() + "/");
}

TEST(Cli, HelpVersionAndUsageErrors) {
    const std::string cli = (test::ProgramDir() / "trailbook-cli").string();
    std::string out;
    EXPECT_EQ(test::RunCommand(cli + " --version", &out), 0);
    EXPECT_EQ(out, "2.84\n");
    EXPECT_EQ(test::RunCommand(cli + " --help", &out), 0);
    EXPECT_NE(out.find("Usage: trailbook-cli"), std::string::npos);
    EXPECT_EQ(test::RunCommand(cli + " no-such-command 2>/dev/null", &out), 2);
    EXPECT_EQ(test::RunCommand(cli + " 2>/dev/null >/dev/null", &out), 2);
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

// trailbook-cli links every core library and nothing of Qt: if Qt reached a core
// library's link interface it would show up here (the configure step checks too).
TEST(CoreLibraries, LinkNoQt) {
    std::string out;
    ASSERT_EQ(test::RunCommand("ldd '" + (test::ProgramDir() / "trailbook-cli").string() + "'", &out), 0);
    EXPECT_EQ(out.find("libQt"), std::string::npos) << out;
    const fs::path app = test::ProgramDir() / "trailbook";
    if (!fs::exists(app)) GTEST_SKIP() << "core-only build: no desktop program to compare with";
    ASSERT_EQ(test::RunCommand("ldd '" + app.string() + "'", &out), 0);
    EXPECT_NE(out.find("libQt6Widgets"), std::string::npos);
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

// Each run works in a temporary folder of its own and leaves nothing behind, so
// scripts may start several side by side.
TEST(Cli, EachRunHasItsOwnTemporaryFolder) {
    test::TempDir tmp;
    const std::string cli = "TMPDIR='" + tmp.path().string() + "' '" +
                            (test::ProgramDir() / "trailbook-cli").string() + "' folders";
    std::string first, second;
    ASSERT_EQ(test::RunCommand(cli, &first), 0);
    ASSERT_EQ(test::RunCommand(cli, &second), 0);
    const auto tempOf = [](const std::string& out) {
        const auto at = out.find("TempFolder=");
        return out.substr(at + 11, out.find('\n', at) - at - 11);
    };
    EXPECT_EQ(tempOf(first).rfind(tmp.path().string() + "/trailbook-cli-", 0), 0u) << first;
    EXPECT_NE(tempOf(first), tempOf(second));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
}  // namespace tb
