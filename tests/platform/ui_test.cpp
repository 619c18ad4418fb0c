/*
 * Tests the message and question helpers through a recording interface, the parsing of file filter
 * strings, the terminal interface's non-blocking answers and output format, and the well-known
 * folder paths. The recording interface stores the title, icon and default of each box and returns
 * answers taken in order from its answers list.
 */
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/folders.h"
#include "platform/terminal_ui.h"
#include "recording_ui.h"

namespace tb {
namespace {

TEST(UserInterface, MessageFunctionsUseTheirTitlesIconsAndButtons) {
    test::RecordingUserInterface ui;
    ui.ShowErrorBox("e");
    ui.ShowWarningBox("w");
    ui.ShowInfoBox("i");
    // With no answers scripted, each question returns its default: false gives No, and true gives
    // Ok.
    EXPECT_EQ(ui.AskYesNo("q1", false), Answer::No);
    EXPECT_EQ(ui.AskOkCancel("q2", true), Answer::Ok);
    // The next two questions take Yes and then Cancel, in that order.
    ui.answers = {Answer::Yes, Answer::Cancel};
    EXPECT_EQ(ui.AskOkCancel("q3", false), Answer::Ok);  // a first-button answer maps to OK
    // Cancel to a yes/no question comes back as No, even though the default here is Yes.
    EXPECT_EQ(ui.AskYesNo("q4", true), Answer::No);
    // Three boxes plus four questions make seven records.
    ASSERT_EQ(ui.messages.size(), 7u);
    EXPECT_EQ(ui.messages[0].title, "エラー");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(ui.messages[1].title, "警告");
    EXPECT_EQ(ui.messages[2].title, "情報");
    EXPECT_EQ(ui.messages[2].icon, MessageIcon::Information);
    EXPECT_EQ(ui.messages[3].title, "確認");
    EXPECT_EQ(ui.messages[3].icon, MessageIcon::Question);
    EXPECT_EQ(ui.messages[4].icon, MessageIcon::Warning);  // OK/Cancel carries the warning icon
    // messages[4] is q2, asked with a default of true, so its first button is the default.
    EXPECT_TRUE(ui.messages[4].firstDefault);
}

TEST(UserInterface, ParsesFileFilters) {
    // Entries alternate description and patterns, separated by "|". Semicolons split one entry
    // into several patterns.
    auto entries = ParseFileFilter("GPXファイル (*.gpx)|*.gpx|写真|*.jpg;*.jpeg|すべて|*.*");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, "GPXファイル (*.gpx)");
    EXPECT_EQ(entries[1].patterns, (std::vector<std::string>{"*.jpg", "*.jpeg"}));
    EXPECT_EQ(entries[2].patterns, (std::vector<std::string>{"*.*"}));
    EXPECT_TRUE(ParseFileFilter("").empty());
}

TEST(TerminalUserInterface, AnswersWithoutBlockingAndPrefixesTitles) {
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    TerminalUserInterface ui(err);
    // With prompting off, questions return their defaults without reading input.
    ui.SetPrompting(false);
    ui.ShowErrorBox("ファイルが壊れています。");
    EXPECT_EQ(ui.AskYesNo("続けますか？", false), Answer::No);
    EXPECT_EQ(ui.AskOkCancel("上書きしますか？", true), Answer::Ok);
    ui.PresetAnswer(Answer::Yes);
    EXPECT_EQ(ui.AskYesNo("もう一度？", false), Answer::Yes);
    // A preset save path serves one call only; the next call gets nullopt.
    ui.PresetSaveFile("/tmp/out.gpx");
    EXPECT_EQ(ui.AskSaveFile({}), std::optional<std::string>("/tmp/out.gpx"));
    EXPECT_EQ(ui.AskSaveFile({}), std::nullopt);
    EXPECT_TRUE(ui.AskOpenFiles({}).empty());
    // Only the error box counts under MessageKind::Error.
    EXPECT_EQ(ui.MessageCount(MessageKind::Error), 1);

    // Reads back what the interface wrote to the temporary stream.
    std::rewind(err);
    char buf[512] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, err);
    std::fclose(err);
    std::string text(buf, n);
    EXPECT_NE(text.find("エラー: ファイルが壊れています。\n"), std::string::npos);
    EXPECT_NE(text.find("確認: 続けますか？\n"), std::string::npos);
}

TEST(Folders, WellKnownFoldersEndWithSlash) {
    for (const std::string& f : {TempFolder(), DocumentsFolder(), ProgramFolder(), UserDataFolder()}) {
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(f.back(), '/') << f;
    }
    // SystemFolder is empty, unlike the other folders.
    EXPECT_EQ(SystemFolder(), "");
    EXPECT_EQ(SettingsFilePath(), UserDataFolder() + "trailbook.ini");
    EXPECT_EQ(PreviewPagePath(), TempFolder() + "GoogleMapsPreview.html");
    EXPECT_NE(UserDataFolder().find("/Hillcrest/"), std::string::npos);
    // JoinPath adds a slash between the parts only when the folder lacks one.
    EXPECT_EQ(JoinPath("/a/b", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(JoinPath("/a/b/", "c.txt"), "/a/b/c.txt");
}

}  // namespace
}  // namespace tb
