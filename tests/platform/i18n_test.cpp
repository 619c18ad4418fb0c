/*
 * Tests how the language is chosen from the locale variables, how placeholders are formatted, and
 * how messages are looked up in .mo catalogues. LanguageFrom takes LANGUAGE, LC_ALL, LC_MESSAGES
 * and LANG in that order. The catalogue tests build .mo files with msgfmt, then patch single
 * fields to check that MessageCatalogue refuses them. SetLanguage sets state that Tr and
 * CurrentLanguage read, so the tests set it before reading it.
 */
#include "platform/i18n.h"

#include "platform/message_catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test_support.h"

namespace tb {
namespace {

TEST(Language, TheLocaleDecides) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language expected;
    };
    // Only a locale whose language part is exactly en gives English. C, POSIX, unset and every
    // other language give Japanese.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "en_US.UTF-8", Language::English},
        {nullptr, nullptr, nullptr, "en", Language::English},
        {nullptr, nullptr, nullptr, "ja_JP.UTF-8", Language::Japanese},
        {nullptr, nullptr, nullptr, "C", Language::Japanese},
        {nullptr, nullptr, nullptr, "POSIX", Language::Japanese},
        {nullptr, nullptr, nullptr, "C.UTF-8", Language::Japanese},
        {nullptr, nullptr, nullptr, nullptr, Language::Japanese},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", Language::Japanese},
        // LC_ALL over LC_MESSAGES over LANG
        {nullptr, "ja_JP.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", Language::Japanese},
        {nullptr, "", "en_GB.UTF-8", "ja_JP.UTF-8", Language::English},
        {nullptr, "C", nullptr, "en_US.UTF-8", Language::Japanese},
        // LANGUAGE lists preferences, but the C locale asks for none
        {"en:ja", nullptr, nullptr, "ja_JP.UTF-8", Language::English},
        {"fr:ja:en", nullptr, nullptr, "de_DE.UTF-8", Language::Japanese},
        {"fr:en_GB", nullptr, nullptr, "ja_JP.UTF-8", Language::English},
        {"en", nullptr, nullptr, "C", Language::Japanese},
        {"", nullptr, nullptr, "en_US.UTF-8", Language::English},
        // "eng" or "english" are not "en"
        {nullptr, nullptr, nullptr, "enx_US", Language::Japanese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.lcAll ? c.lcAll : "-") + " " +
                     (c.lcMessages ? c.lcMessages : "-") + " " + (c.lang ? c.lang : "-"));
        // An empty LC_ALL counts as unset. LANGUAGE is read only when the chosen locale isn't C,
        // and its first entry naming en or ja wins, so fr:ja:en gives Japanese.
        EXPECT_EQ(LanguageFrom(c.language, c.lcAll, c.lcMessages, c.lang), c.expected);
    }
}

TEST(Language, FormatPutsValuesWhereThePatternSays) {
    // Placeholders are 1-based and may come in any order. A value holding {2} is inserted as it
    // stands and not expanded again.
    EXPECT_EQ(Format("{2} of {1} succeeded.", {"5", "3"}), "3 of 5 succeeded.");
    EXPECT_EQ(Format("ファイル\"{1}\"に書き込めません。", {"a{2}.gpx"}), "ファイル\"a{2}.gpx\"に書き込めません。");
    // placeholders without a value, and braces that are no placeholder, stay as written
    EXPECT_EQ(Format("{1} {3} {x} {", {"a"}), "a {3} {x} {");
}

TEST(Language, JapaneseTextsAreTheMessageIds) {
    SetLanguage(Language::Japanese, "/nonexistent");
    const char* id = "ファイルが空です。";
    EXPECT_EQ(Tr(id), id);
    // An English catalogue that is not there leaves the texts Japanese.
    SetLanguage(Language::English, "/nonexistent");
    EXPECT_EQ(CurrentLanguage(), Language::Japanese);
    EXPECT_STREQ(Tr(id), id);
}

// Catalogues written by msgfmt itself, in both byte orders, and the program's
// own English catalogue through TrIn, whatever the program speaks.
TEST(Language, CataloguesAnswerInTheirLanguageWithoutTheLocale) {
    test::TempDir dir;
    test::WriteFileBytes(dir.File("t.po"),
                         "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                         "msgid \"地点\"\nmsgstr \"Waypoint\"\n\nmsgid \"未訳\"\nmsgstr \"\"\n\n"
                         "msgid \"{1}個\"\nmsgid_plural \"{1}個s\"\nmsgstr[0] \"{1} item\"\nmsgstr[1] \"{1} items\"\n");
    // Find gives msgstr[0] for a plural's singular id. It gives null for an untranslated entry,
    // for the empty header id and for a mere prefix of an id.
    for (const char* order : {"little", "big"}) {
        SCOPED_TRACE(order);
        const std::string mo = dir.File(std::string(order) + ".mo");
        ASSERT_EQ(test::RunCommand("msgfmt --endianness=" + std::string(order) + " -o '" + mo + "' '" +
                                   dir.File("t.po") + "'"),
                  0);
        MessageCatalogue catalogue;
        ASSERT_TRUE(catalogue.Load(mo));
        EXPECT_STREQ(catalogue.Find("地点"), "Waypoint");
        EXPECT_STREQ(catalogue.Find("{1}個"), "{1} item");
        EXPECT_EQ(catalogue.Find("未訳"), nullptr);
        EXPECT_EQ(catalogue.Find(""), nullptr);
        EXPECT_EQ(catalogue.Find("地"), nullptr);
    }

    // The build's locale folder holds the program's English catalogue. TrIn reads it while the
    // current language stays Japanese, and an id the catalogue lacks comes back unchanged.
    SetLanguage(Language::Japanese, (test::BinaryDir() / "bin" / "locale").string());
    const char* id = "地点の一覧";
    EXPECT_EQ(Tr(id), id);
    EXPECT_STREQ(TrIn(Language::English, id), "Waypoints");
    EXPECT_EQ(TrIn(Language::Japanese, id), id);
    const char* unknown = "カタログにない文";
    EXPECT_EQ(TrIn(Language::English, unknown), unknown);
}

// A damaged catalogue is refused whole and never read out of bounds.
TEST(Language, DamagedCataloguesAreRefused) {
    test::TempDir dir;
    test::WriteFileBytes(dir.File("t.po"), "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                           "msgid \"地点\"\nmsgstr \"Waypoint\"\n");
    ASSERT_EQ(test::RunCommand("msgfmt -o '" + dir.File("t.mo") + "' '" + dir.File("t.po") + "'"), 0);
    const std::string good = test::ReadFileBytes(dir.File("t.mo"));
    // Overwrites four bytes at the given offset with value, lowest byte first, and leaves the rest
    // of the good catalogue as it is.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    // This is the offset of the original-strings table. Each table entry is a length and then an
    // offset, so originals + 8 is the second entry's length and originals + 12 its offset.
    const std::uint32_t originals = static_cast<unsigned char>(good[12]);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"truncated header", good.substr(0, 19)},
        {"truncated strings", good.substr(0, good.size() - 4)},
        {"wrong magic", patched(0, 0x12345678)},
        {"unknown major revision", patched(4, 0x00020000)},
        {"huge count", patched(8, 0x7fffffff)},
        {"table past the end", patched(12, 0xfffffff0)},
        {"string offset past the end", patched(originals + 8 + 4, 0xfffffff0)},
        {"string length past the end", patched(originals + 8, 0xfffffff0)},
        {"string without its NUL", patched(originals + 8, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageCatalogue catalogue;
        // Every kind of damage makes Parse fail and leaves the catalogue empty, not partly filled.
        EXPECT_FALSE(catalogue.Parse(c.bytes));
        EXPECT_EQ(catalogue.Size(), 0u);
    }
    MessageCatalogue catalogue;
    EXPECT_FALSE(catalogue.Load(dir.File("none.mo")));
    // The same object that failed to load still parses the intact bytes afterwards.
    EXPECT_TRUE(catalogue.Parse(good));
    EXPECT_STREQ(catalogue.Find("地点"), "Waypoint");
}

}  // namespace
}  // namespace tb
