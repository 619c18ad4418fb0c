/*
 * Checks the decimal parser against std::strtod on random digit strings, then pins which texts it
 * refuses and how the throwing, 16-bit and flag parsers treat signs, spaces, exponents, fractions
 * and overflow.
 */
#include "formats/format_common.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "model/conversions.h"

namespace tb {
namespace {

TEST(FormatNumbers, DecimalsRoundLikeStrtodAndRefuseWhatIsNoNumber) {
    // A fixed seed makes every run, and so any failing text, the same.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        int digits = 1 + static_cast<int>(random() % 17);
        std::string text = random() % 3 == 0 ? "-" : "";
        // pointAt runs from 0 to digits and a point goes in only before an inner digit, so 0 or
        // digits gives an integer; 3 digits with pointAt 1 give "d.dd".
        int pointAt = static_cast<int>(random() % static_cast<unsigned>(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == pointAt && d > 0) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        double expected = std::strtod(text.c_str(), nullptr);
        double value = 0;
        ASSERT_TRUE(TryParseDecimal(text, value)) << text;
        ASSERT_EQ(value, expected) << text;
    }
    for (const char* bad : {"", "-", ".", "1.2.3", "1e", "abc", "inf", "nan", "0x10", "1,5"}) {
        double value = 0;
        EXPECT_FALSE(TryParseDecimal(bad, value)) << bad;
    }
    EXPECT_EQ(ParseDecimal(" +1.5e2 "), 150.0);
    EXPECT_THROW(ParseInteger("12.5"), ConversionError);
    // 70000 does not fit 16 bits and wraps to 70000 - 65536 = 4464 instead of being refused.
    EXPECT_EQ(ParseInteger16("70000"), static_cast<std::int16_t>(70000 - 65536));
    EXPECT_TRUE(ParseFlag("1"));
    EXPECT_FALSE(ParseFlag("2"));
}

}  // namespace
}  // namespace tb
