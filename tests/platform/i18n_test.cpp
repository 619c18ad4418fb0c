#include "platform/i18n.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(LanguageFrom(c.language, c.lcAll, c.lcMessages, c.lang), c.expected);
    }
}

TEST(Language, FormatPutsValuesWhereThePatternSays) {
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

}  // namespace
}  // namespace tb
