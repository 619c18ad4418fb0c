// Date-time values: days since 1899-12-30 as a double, the fraction being the
// time of day. Days before the epoch keep the time of day as a fraction whose
// sign follows the integral part (-1.25 is 1899-12-29 06:00), so the value is
// not a linear time scale below zero; the helpers here convert carefully.
#pragma once

#include <cstdint>

namespace tb {

using TDateTime = double;

inline constexpr double kHoursPerDay = 24.0;
inline constexpr double kMinutesPerDay = 1440.0;
inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr double kMillisecondsPerDay = 86400000.0;

struct DateParts {
    int Year = 1899, Month = 12, Day = 30;
};
struct TimeParts {
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Encoders throw std::out_of_range for fields outside their ranges
// (year 1..9999, hour < 24, minute < 60, second < 60, millisecond < 1000).
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
// Non-throwing variants for parsers.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       TDateTime& result);

// Decoding rounds the value to the nearest millisecond first (half to even),
// so 09:05:06.9996 reads as 09:05:07.000.
DateParts DecodeDate(TDateTime t);
TimeParts DecodeTime(TDateTime t);
void DecodeDate(TDateTime t, int& year, int& month, int& day);
void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& millisecond);
void DecodeDateTime(TDateTime t, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& millisecond);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime t);

// The value on a linear day scale (equal to t for t >= 0) and back. Use these
// for arithmetic on times that may lie before the epoch.
double LinearDays(TDateTime t);
TDateTime FromLinearDays(double days);
// Adds a number of days (fractions allowed) on the linear scale.
TDateTime IncDays(TDateTime t, double days);

// Milliseconds since the epoch on the linear scale, rounded.
std::int64_t DateTimeToMilliseconds(TDateTime t);
TDateTime MillisecondsToDateTime(std::int64_t ms);

// The current local time of the machine.
TDateTime Now();
// The current instant in UTC, to the whole second.
TDateTime UtcNow();
// The current instant in a tour's zone (hours east of UTC), to the whole second:
// the time given to items that come without one. The machine's own zone plays
// no part, so a machine set to UTC stamps a tour of zone +9 correctly.
TDateTime NowInZone(double tz);

}  // namespace tb
