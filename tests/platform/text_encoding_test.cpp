#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(TextEncoding, Cp932RoundTripKeepsJapaneseSymbols) {
    // Full-width tilde, circled one and the variant "髙" are the usual casualties
    // of a JIS-only table; CP932 holds all three.
    const std::string text = "日光～①髙橋 ABC ｶﾀｶﾅ";
    const std::string sjis = Utf8ToCp932(text);
    EXPECT_EQ(sjis.substr(0, 4), "\x93\xfa\x8c\xf5");     // 日光
    EXPECT_NE(sjis.find("\x81\x60"), std::string::npos);  // ～ is 0x8160
    EXPECT_NE(sjis.find("\x87\x40"), std::string::npos);  // ① is 0x8740
    EXPECT_NE(sjis.find("\xfb\xfc"), std::string::npos);  // 髙 is 0xFBFC
    EXPECT_EQ(Cp932ToUtf8(sjis), text);
}

TEST(TextEncoding, UnmappableAndInvalidInput) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Writing: what CP932 cannot hold becomes "?", one per character.
    for (const Case& c : {Case{"a😀b", "a?b"}, Case{"€", "?"},
                          Case{"x\xff"
                               "y",
                               "x?y"},
                          Case{"", ""}}) {
        EXPECT_EQ(Utf8ToCp932(c.in), c.out) << c.in;
    }
    // Reading: invalid bytes become U+FFFD and the rest survives.
    for (const Case& c :
         {Case{"a\xa0z", "a\xEF\xBF\xBDz"}, Case{"\x82", "\xEF\xBF\xBD"}, Case{"ab\x93", "ab\xEF\xBF\xBD"}}) {
        EXPECT_EQ(Cp932ToUtf8(c.in), c.out);
    }
}

TEST(TextEncoding, LongTextIsNotTruncated) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "山";
    EXPECT_EQ(Utf8ToCp932(text).size(), 10000u);
    EXPECT_EQ(Cp932ToUtf8(Utf8ToCp932(text)), text);
}

TEST(TextEncoding, SanitizeUtf8) {
    EXPECT_EQ(SanitizeUtf8("ok日本"), "ok日本");
    EXPECT_EQ(SanitizeUtf8("a\xc3"), "a\xEF\xBF\xBD");
    EXPECT_EQ(SanitizeUtf8("\xed\xa0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

}  // namespace
}  // namespace tb
