/*
 * Checks the date-time codec, which stores an instant as a double counting days from 1899-12-30,
 * with the time of day as the fraction. Known values are encoded and decoded in both directions,
 * and rounding to the millisecond is probed at second and day boundaries. Invalid fields must
 * throw std::out_of_range, arithmetic must stay linear across negative values, and corrupt doubles
 * must still decode into the calendar's range.
 */
#include "model/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace tb {
namespace {

TEST(DateTime, EncodeDecodeKnownValues) {
    // Each row pairs calendar fields with their double. The last row is the final millisecond of
    // 9999-12-31, which is 86399999 ms into that day.
    struct Case {
        int y, mo, d, h, n, s, ms;
        double value;
    } cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0},
        {1899, 12, 29, 6, 0, 0, 0, -1.25},  // before the epoch the fraction takes the day's sign
        {1899, 12, 28, 12, 0, 0, 0, -2.5},
        {1900, 1, 1, 18, 0, 0, 0, 2.75},
        {2000, 2, 29, 0, 0, 0, 0, 36585.0},
        {2015, 1, 4, 9, 5, 7, 0, 42008.0 + (9 * 3600 + 5 * 60 + 7) / 86400.0},
        {1, 1, 1, 0, 0, 0, 0, -693593.0},
        {9999, 12, 31, 23, 59, 59, 999, 2958465.0 + 86399999 / 86400000.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDateTime(c.y, c.mo, c.d, c.h, c.n, c.s, c.ms), c.value) << c.y << "-" << c.mo;
        int y, mo, d, h, n, s, ms;
        // The expected value is decoded rather than the encoded one, so a faulty encoder cannot
        // hide a faulty decoder.
        DecodeDateTime(c.value, y, mo, d, h, n, s, ms);
        EXPECT_EQ((std::vector<int>{y, mo, d, h, n, s, ms}),
                  (std::vector<int>{c.y, c.mo, c.d, c.h, c.n, c.s, c.ms}))
            << c.value;
    }
}

// 0.9996 / 86400 of a day is 999.6 ms, so 09:05:06 plus that decodes as 09:05:07.000.
TEST(DateTime, DecodingRoundsToTheMillisecond) {
    const double base = EncodeDateTime(2015, 1, 4, 9, 5, 6, 0);
    // 999.6 ms rounds up into the next second, 999.4 stays.
    EXPECT_EQ(DecodeTime(base + 0.9996 / 86400).Second, 7);
    EXPECT_EQ(DecodeTime(base + 0.9996 / 86400).Millisecond, 0);
    EXPECT_EQ(DecodeTime(base + 0.9994 / 86400).Millisecond, 999);
    // Rounding at the very end of a day moves to the next date.
    const DateParts next = DecodeDate(EncodeDate(2015, 12, 31) + 0.99999999999);
    EXPECT_EQ(next.Year, 2016);
    EXPECT_EQ(next.Month, 1);
    EXPECT_EQ(next.Day, 1);
}

TEST(DateTime, RejectsInvalidFields) {
    EXPECT_THROW(EncodeDate(2015, 2, 29), std::out_of_range);
    EXPECT_THROW(EncodeDate(2015, 13, 1), std::out_of_range);
    EXPECT_THROW(EncodeDate(0, 1, 1), std::out_of_range);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), std::out_of_range);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), std::out_of_range);
    EXPECT_NO_THROW(EncodeDate(2016, 2, 29));
}

// Values before the epoch are not linear, because -1.25 is day -1 with a negative quarter-day.
// IncDays must convert to a linear scale, add, and convert back.
TEST(DateTime, LinearArithmeticAcrossTheEpoch) {
    // 1899-12-29 06:00 plus 20 hours is 1899-12-30 02:00.
    EXPECT_NEAR(IncDays(-1.25, 20.0 / 24), 2.0 / 24, 1e-12);
    // and plus 12 hours stays on the 29th.
    EXPECT_NEAR(IncDays(-1.25, 0.5), -1.75, 1e-12);
    EXPECT_NEAR(IncDays(0.25, -0.5), -1.75, 1e-12);
    // -1.25 is 06:00 on the day before the epoch, which is 18 hours before it: -18 × 3,600,000 =
    // -64,800,000 ms, not -1.25 × 86,400,000.
    EXPECT_EQ(DateTimeToMilliseconds(-1.25), -64800000);
    EXPECT_EQ(MillisecondsToDateTime(-64800000), -1.25);
    // Numbering starts at 1 for Sunday, so the epoch day, a Saturday, gives 7.
    EXPECT_EQ(DayOfWeek(EncodeDate(2015, 1, 4)), 1);  // a Sunday
    EXPECT_EQ(DayOfWeek(0.0), 7);
}

TEST(DateTime, CorruptValuesDecodeWithinTheCalendar) {
    // NaN and huge magnitudes must be clamped into years 1..9999 rather than produce undefined
    // fields.
    EXPECT_EQ(DecodeDate(std::nan("")).Year, 1899);
    EXPECT_EQ(DecodeDate(1e300).Year, 9999);
    EXPECT_EQ(DecodeTime(1e300).Hour, 23);
    EXPECT_EQ(DecodeDate(-1e300).Year, 1);
}

// Depends on the machine clock, so only a wide window is checked.
TEST(DateTime, NowIsAPlausibleLocalTime) {
    const TDateTime now = Now();
    EXPECT_GT(now, EncodeDate(2020, 1, 1));
    EXPECT_LT(now, EncodeDate(2100, 1, 1));
}

}  // namespace
}  // namespace tb
