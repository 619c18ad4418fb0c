/*
 * Converts between calendar fields and the day-count values of datetime.h, whose negative values
 * carry the time of day as a fraction with the sign of the day. Encoders build a value from a
 * proleptic Gregorian day number plus a fraction. Decoders first round to the millisecond through
 * SplitRounded, then split the value into days and time. LinearDays, FromLinearDays and the
 * millisecond converters move between that signed form and a linear scale for arithmetic. The
 * clock functions read the system clock and go through MillisecondsToDateTime.
 */
#include "model/datetime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace tb {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kUnixEpochDays = 25569;  // 1970-01-01 on the day scale

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March so that the leap day falls at the end of the year, which puts
    // January and February in the year before. For example, 1970-01-01 gives 0, and adding
    // kUnixEpochDays makes 25569.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: z counts days from 1970-01-01 and is shifted to an era that starts on
// 0000-03-01. The month is found March-based and then turned back, with January and February
// moving to the next year.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

// Splits a value into whole days (sign of the value) and milliseconds of the day,
// after rounding to the millisecond.
// Values outside years 1..9999 (corrupt input) are clamped to that range and
// NaN reads as the epoch, so decoding never overflows.
void SplitRounded(TDateTime t, std::int64_t& days, std::int64_t& msOfDay) {
    // The last millisecond of a day as a fraction, so the clamp keeps 23:59:59.999 of the first
    // and last days.
    constexpr double kLastMs = 86399999.0 / 86400000.0;
    // NaN is the only value that is not equal to itself.
    if (!(t == t)) t = 0.0;
    t = std::clamp(t, -693593.0 - kLastMs, 2958465.0 + kLastMs);  // 0001-01-01 .. 9999-12-31
    const std::int64_t total = static_cast<std::int64_t>(std::nearbyint(t * static_cast<double>(kMsPerDay)));
    // Division truncates toward zero and the remainder is taken without its sign, matching the
    // signed fraction. For example, -1.25 gives total -108000000, days -1 and 21600000 ms, which
    // is 06:00.
    days = total / kMsPerDay;
    msOfDay = (total < 0 ? -total : total) % kMsPerDay;
}

}  // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    result = static_cast<double>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDays);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return false;
    // For example, 06:00:00.000 gives 21600000 ms, which is 0.25.
    const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    result = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
    return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       TDateTime& result) {
    TDateTime date, time;
    // Both parts must be valid before they are combined. For 1899-12-29 06:00 the date is -1 and
    // the time 0.25, giving -1.25.
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, millisecond, time))
        return false;
    // Before the epoch the time of day is carried with the sign of the day.
    result = date < 0 ? date - time : date + time;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r)) throw std::out_of_range("invalid date");
    return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    TDateTime r;
    if (!TryEncodeTime(hour, minute, second, millisecond, r)) throw std::out_of_range("invalid time");
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    TDateTime r;
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, millisecond, r))
        throw std::out_of_range("invalid date or time");
    return r;
}

void DecodeDateTime(TDateTime t, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& millisecond) {
    std::int64_t days, ms;
    SplitRounded(t, days, ms);
    // days counts from 1899-12-30, so the Unix offset is taken off before the civil conversion.
    CivilFromDays(days - kUnixEpochDays, year, month, day);
    millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    second = static_cast<int>(ms % 60);
    ms /= 60;
    minute = static_cast<int>(ms % 60);
    hour = static_cast<int>(ms / 60);
}

void DecodeDate(TDateTime t, int& year, int& month, int& day) {
    int h, n, s, ms;
    DecodeDateTime(t, year, month, day, h, n, s, ms);
}

void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& millisecond) {
    int y, m, d;
    DecodeDateTime(t, y, m, d, hour, minute, second, millisecond);
}

DateParts DecodeDate(TDateTime t) {
    DateParts p;
    DecodeDate(t, p.Year, p.Month, p.Day);
    return p;
}

TimeParts DecodeTime(TDateTime t) {
    TimeParts p;
    DecodeTime(t, p.Hour, p.Minute, p.Second, p.Millisecond);
    return p;
}

int DayOfWeek(TDateTime t) {
    std::int64_t days, ms;
    // Uses the truncated day, so -0.25 still belongs to day 0 and gives 7 (Saturday).
    SplitRounded(t, days, ms);
    // Day 0 (1899-12-30) was a Saturday.
    return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

double LinearDays(TDateTime t) {
    if (t >= 0) return t;
    // Below zero the fraction is measured backward from the integral day, so -1.25 (1899-12-29
    // 06:00) becomes -1 - (-0.25) = -0.75.
    const double whole = std::trunc(t);
    return whole - (t - whole);
}

TDateTime FromLinearDays(double days) {
    if (days >= 0) return days;
    // floor, not trunc, finds the day: -0.75 gives day -1 and fraction 0.25, which maps back to
    // -1.25.
    const double whole = std::floor(days);
    return whole - (days - whole);
}

TDateTime IncDays(TDateTime t, double days) {
    return FromLinearDays(LinearDays(t) + days);
}

std::int64_t DateTimeToMilliseconds(TDateTime t) {
    std::int64_t days, ms;
    SplitRounded(t, days, ms);
    // For negative days the unsigned time of day is added: -1.25 gives -86400000 + 21600000 =
    // -64800000, the linear -0.75 day.
    return days * kMsPerDay + ms;
}

TDateTime MillisecondsToDateTime(std::int64_t ms) {
    std::int64_t days = ms / kMsPerDay;
    std::int64_t rest = ms % kMsPerDay;
    // Floor division: -64800000 ms gives rest 21600000 and days -1, so the result is -1.25.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    const double fraction = static_cast<double>(rest) / static_cast<double>(kMsPerDay);
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

TDateTime Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r and tm_gmtoff are POSIX; tm_gmtoff is the machine zone's offset in seconds east
    // of UTC, including daylight saving at that instant.
    localtime_r(&seconds, &local);
    const std::int64_t unixMs = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const std::int64_t localMs = unixMs + static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
    // Unix milliseconds are moved onto the 1899-12-30 scale by adding the epoch's days.
    return MillisecondsToDateTime(localMs + kUnixEpochDays * kMsPerDay);
}

TDateTime UtcNow() {
    using namespace std::chrono;
    // Truncated to whole seconds before the conversion.
    const std::int64_t unixSeconds = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    return MillisecondsToDateTime(unixSeconds * 1000 + kUnixEpochDays * kMsPerDay);
}

TDateTime NowInZone(double tz) {
    if (!std::isfinite(tz)) tz = 0.0;
    // Whole minutes of the zone, as LocalFromUtc shifts.
    const double hours = std::trunc(tz);
    // For example, tz 5.75 gives 5 hours and 45 minutes, a shift of 20700000 ms, and tz -3.5 gives
    // -3 hours and -30 minutes. A non-finite zone falls back to UTC above.
    const double minutes = std::trunc((tz - hours) * 60.0);
    const std::int64_t shiftMs =
        static_cast<std::int64_t>(hours) * 3600000 + static_cast<std::int64_t>(minutes) * 60000;
    // The shift is applied on the linear millisecond scale, so results before the epoch keep the
    // signed-fraction form.
    return MillisecondsToDateTime(DateTimeToMilliseconds(UtcNow()) + shiftMs);
}

}  // namespace tb
