/*
 * Tests IniFile and its float helpers: parsing text into sections and keys, typed reads that fall
 * back to a default, writes that replace values in place, rendering to CP932 text with CRLF line
 * ends, and saving to and loading from a file. Several tests write with one IniFile, render it
 * with ToText, then Parse the text into a second IniFile to check that every value comes back.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/text_encoding.h"
#include "test_support.h"

namespace tb {
namespace {

TEST(IniFile, FloatsUseTheShortestFormThatReadsBack) {
    for (double v : {9.0, 0.7, 5.75, -3.5, 0.1 + 0.2, 1e-300, 123456789.125, 1.0 / 3.0}) {
        std::string text = FormatIniFloat(v);
        ASSERT_TRUE(ParseIniFloat(text)) << text;
        EXPECT_EQ(*ParseIniFloat(text), v) << text;
    }
    EXPECT_EQ(FormatIniFloat(9.0), "9");
    EXPECT_EQ(FormatIniFloat(0.7), "0.7");
    EXPECT_EQ(FormatIniFloat(0.1 + 0.2), "0.30000000000000004");
}

TEST(IniFile, ValuesThatDoNotParseGiveTheDefault) {
    IniFile ini;
    // The lines mix CRLF and LF endings, and "Int= 42 " has blanks around the number that the
    // reads must trim.
    ini.Parse(
        "[S]\r\n"
        "Int= 42 \r\n"
        "Neg=-7\n"
        "Frac=3.5\n"
        "Junk=12abc\n"
        "Big=99999999999\n"
        "Empty=\n"
        "Comma=1,5\n"
        "Inf=inf\n"
        "True=7\n"
        "False=0\n");
    // One row per key gives the expected integer, float and bool reads. "Big" overflows int but
    // still reads as a float, and "Frac" reads only as a float.
    struct Case {
        const char* key;
        int integer;
        double real;
        bool boolean;
    };
    // Defaults are -1, -1.5 and true.
    const Case cases[] = {
        {"Int", 42, 42.0, true},   {"Neg", -7, -7.0, true},          {"Frac", -1, 3.5, true},
        {"Junk", -1, -1.5, true},  {"Big", -1, 99999999999.0, true}, {"Empty", -1, -1.5, true},
        {"Comma", -1, -1.5, true}, {"Inf", -1, -1.5, true},          {"True", 7, 7.0, true},
        {"False", 0, 0.0, false},  {"Missing", -1, -1.5, true},
    };
    // A value that does not parse gives the default passed to the read. "True=7" reads as true and
    // "False=0" reads as false.
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadInteger("S", c.key, -1), c.integer) << c.key;
        EXPECT_EQ(ini.ReadFloat("S", c.key, -1.5), c.real) << c.key;
        EXPECT_EQ(ini.ReadBool("S", c.key, true), c.boolean) << c.key;
    }
}

TEST(IniFile, NamesIgnoreCaseAndTheFirstDuplicateWins) {
    IniFile ini;
    // "orphan=1" comes before any section header, so no section holds it. The "; comment" line
    // adds no key, and the second "[ftp]" adds to the first section.
    ini.Parse("orphan=1\n; comment\n[FTP]\nhost0 = a.example \nHost0=b\n[ftp]\nUser0=u\n[Other]\nHost0=c\n");
    // Both the section and the key match without regard to case. Of "host0" and "Host0", the first
    // one wins, with its trailing blank trimmed.
    EXPECT_EQ(ini.ReadString("Ftp", "HOST0", "?"), "a.example");
    EXPECT_EQ(ini.ReadString("FTP", "User0", "?"), "u");  // a repeated section adds to the first
    EXPECT_EQ(ini.ReadString("Other", "Host0", "?"), "c");
    EXPECT_FALSE(ini.HasKey("FTP", "orphan"));
}

TEST(IniFile, TextIsCp932WithCrLfAndRoundTrips) {
    IniFile ini;
    ini.WriteString("FTP", "Name0", "ホスト1");
    ini.WriteString("FTP", "Password0", "  spaced  ");
    ini.WriteString("FTP", "User0", "'quoted'");
    ini.WriteString("FTP", "Evil", "x\r\n[Injected]\nKey=1");
    ini.WriteBool("Flags", "On", true);
    ini.WriteBool("Flags", "Off", false);
    ini.WriteFloat("Flags", "Zone", 5.75);
    ini.WriteString("FTP", "Name0", "ホスト2");  // replaced in place

    const std::string text = ini.ToText();
    EXPECT_EQ(text.find("[FTP]\r\nName0=" + Utf8ToCp932("ホスト2") + "\r\n"), 0u) << text;
    // Bools are written as 1 and 0, and the float in its shortest form.
    EXPECT_NE(text.find("On=1\r\nOff=0\r\nZone=5.75\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n[Injected]"), std::string::npos);

    IniFile back;
    back.Parse(text);
    EXPECT_EQ(back.ReadString("FTP", "Name0", ""), "ホスト2");
    // The leading and trailing blanks survive the round trip, even though a parsed " 42 " loses
    // them.
    EXPECT_EQ(back.ReadString("FTP", "Password0", ""), "  spaced  ");
    EXPECT_EQ(back.ReadString("FTP", "User0", ""), "'quoted'");
    EXPECT_FALSE(back.HasKey("Injected", "Key"));
    EXPECT_EQ(back.ReadFloat("Flags", "Zone", 0), 5.75);
}

TEST(IniFile, SaveIsOwnerOnlyAndLoadOfAMissingFileIsEmpty) {
    test::TempDir dir;
    const std::string path = dir.File("settings.ini");
    IniFile ini;
    // Load of a file that does not exist returns false.
    EXPECT_FALSE(ini.Load(path));
    ini.WriteString("FTP", "Password0", "secret");
    std::string error;
    ASSERT_TRUE(ini.Save(path, &error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The saved settings file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    IniFile back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.ReadString("FTP", "Password0", ""), "secret");
}

}  // namespace
}  // namespace tb
