/*
 * Converts between TDateTime values and the text forms the program reads and writes:
 * slash-separated display dates, GPX times in UTC, EXIF stamps, script-style dates and stamps
 * inside file names. A zone offset `tz` is a number of hours, split into whole hours and minutes
 * and applied as day fractions by LocalFromUtc and UtcFromLocal. The parsers share small cursor
 * readers (ReadNumber, Expect) and throw ConversionError on bad text, except ParseFileNameTime,
 * which returns an empty optional instead. The remaining functions escape text for HTML, CSV,
 * script literals and line-break forms, and format colours and file names.
 */
#include "model/conversions.h"

#include <cmath>
#include <cstdio>

namespace tb {

namespace {

// trunc keeps the sign in both parts: tz 5.5 gives 5 and 30, and -3.75 gives -3 and -45, so both
// parts shift in the same direction.
void ZoneParts(double tz, double& hours, double& minutes) {
    hours = std::trunc(tz);
    minutes = std::trunc((tz - hours) * 60.0);
}

// Only spaces and tabs are removed, not line breaks.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Reads 1..maxDigits decimal digits at pos.
bool ReadNumber(std::string_view s, std::size_t& pos, int maxDigits, int& value) {
    // At most maxDigits are read: "20245" with four gives 2024 and leaves pos on the "5" for the
    // caller's next check to reject. With no digit at all the result is false and value is 0.
    int digits = 0;
    value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < maxDigits) {
        value = value * 10 + (s[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

// The character is consumed only when it matches.
bool Expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

// Whole text as an integer: leading blanks and a sign allowed, nothing after.
bool ParseInteger(std::string_view s, int& value) {
    // Only spaces may lead, not tabs. Nine digits at most fit an int, and a tenth is left unread,
    // which fails the end test. " -12" gives -12, while "12 " and "+" fail.
    std::size_t pos = 0;
    while (pos < s.size() && s[pos] == ' ')
        ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
    if (!ReadNumber(s, pos, 9, value) || pos != s.size()) return false;
    if (negative) value = -value;
    return true;
}

// substr would throw for a start past the end; this gives empty text instead.
std::string_view Slice(std::string_view s, std::size_t start, std::size_t length) {
    if (start >= s.size()) return {};
    return s.substr(start, length);
}

[[noreturn]] void ThrowInvalidDateTime(std::string_view text) {
    throw ConversionError("'" + std::string(text) + "' is not a valid date and time");
}

// Indexed from 0, starting with Sunday and January.
const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

template <typename... Args>
std::string Format(const char* pattern, Args... args) {
    char buffer[128];
    // A negative snprintf result gives an empty string.
    const int n = std::snprintf(buffer, sizeof buffer, pattern, args...);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

// UTC to local adds the offset, and UtcFromLocal below subtracts the same two parts.
TDateTime LocalFromUtc(TDateTime t, double tz) {
    double h, m;
    ZoneParts(tz, h, m);
    return IncDays(IncDays(t, h / kHoursPerDay), m / kMinutesPerDay);
}

TDateTime UtcFromLocal(TDateTime t, double tz) {
    double h, m;
    ZoneParts(tz, h, m);
    return IncDays(IncDays(t, -h / kHoursPerDay), -m / kMinutesPerDay);
}

// Four-digit year and zero-padded fields, such as "2024/05/06", in the form ParseDateTimeText
// reads back.
std::string FormatDateText(TDateTime t) {
    const DateParts d = DecodeDate(t);
    return Format("%04d/%02d/%02d", d.Year, d.Month, d.Day);
}

std::string FormatTimeText(TDateTime t) {
    const TimeParts p = DecodeTime(t);
    return Format("%02d:%02d:%02d", p.Hour, p.Minute, p.Second);
}

std::string FormatDateTimeText(TDateTime t) {
    int y, mo, d, h, n, s, ms;
    DecodeDateTime(t, y, mo, d, h, n, s, ms);
    return Format("%04d/%02d/%02d %02d:%02d:%02d", y, mo, d, h, n, s);
}

// The date is year/month/day with 1 to 4, 1 to 2 and 1 to 2 digits. The time is empty for
// midnight, "h:nn" or "h:nn:ss". "2024/5/6" with "7:08" gives 07:08:00 on 6 May 2024, while
// "2024-05-06" or "7:08:09:10" throw, as do fields TryEncodeDateTime rejects. The message quotes
// both texts untrimmed.
TDateTime ParseDateTimeText(std::string_view dateText, std::string_view timeText) {
    const std::string_view date = Trim(dateText);
    const std::string_view time = Trim(timeText);
    int y, mo, d, h = 0, n = 0, s = 0;
    std::size_t pos = 0;
    const bool dateOk = ReadNumber(date, pos, 4, y) && Expect(date, pos, '/') &&
                        ReadNumber(date, pos, 2, mo) && Expect(date, pos, '/') &&
                        ReadNumber(date, pos, 2, d) && pos == date.size();
    bool timeOk = true;
    if (!time.empty()) {
        pos = 0;
        timeOk = ReadNumber(time, pos, 2, h) && Expect(time, pos, ':') && ReadNumber(time, pos, 2, n);
        // Seconds are optional, but anything after the minutes must be a colon followed by
        // seconds.
        if (timeOk && pos < time.size()) timeOk = Expect(time, pos, ':') && ReadNumber(time, pos, 2, s);
        timeOk = timeOk && pos == time.size();
    }
    TDateTime result;
    if (!dateOk || !timeOk || !TryEncodeDateTime(y, mo, d, h, n, s, 0, result))
        ThrowInvalidDateTime(std::string(dateText) + " " + std::string(timeText));
    return result;
}

// The local time is moved to UTC with tz and marked Z. Milliseconds appear only when not zero,
// such as ".250Z".
std::string FormatGpxTime(TDateTime t, double tz) {
    int y, mo, d, h, n, s, ms;
    DecodeDateTime(UtcFromLocal(t, tz), y, mo, d, h, n, s, ms);
    if (ms != 0) return Format("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", y, mo, d, h, n, s, ms);
    return Format("%04d-%02d-%02dT%02d:%02d:%02dZ", y, mo, d, h, n, s);
}

// The first three fraction digits after the dot at index 19 are used, and shorter runs are scaled
// up: ".5" gives 500, ".25" gives 250 and ".1234" gives 123. With no dot there, the result is 0.
int GpxTimeFraction(std::string_view text) {
    if (text.size() < 21 || text[19] != '.') return 0;
    int ms = 0, digits = 0;
    for (std::size_t i = 20; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (digits < 3) {
            ms = ms * 10 + (text[i] - '0');
            ++digits;
        }
    while (digits > 0 && digits < 3) {
        ms *= 10;
        ++digits;
    }
    return ms;
}

// Finds a numeric offset after the seconds and any fraction digits: "+09:00" gives 540 and "-0330"
// gives -210. "Z", no suffix, or a malformed or out-of-range offset such as "+24:00" all give 0,
// so the time is read as UTC.
int GpxTimeOffsetMinutes(std::string_view text) {
    std::size_t at = 19;
    if (text.size() <= at) return 0;
    if (text[at] == '.')
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9';)
            ++at;
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return 0;
    const int sign = text[at] == '-' ? -1 : 1;
    std::string_view rest = text.substr(at + 1);
    auto two = [&](std::size_t i, int& v) {
        if (rest.size() < i + 2 || rest[i] < '0' || rest[i] > '9' || rest[i + 1] < '0' || rest[i + 1] > '9')
            return false;
        v = (rest[i] - '0') * 10 + (rest[i + 1] - '0');
        return true;
    };
    int hours = 0, minutes = 0;
    if (!two(0, hours)) return 0;
    // +hh, +hhmm and +hh:mm; anything else is not an offset and stays ignored
    if (rest.size() == 2) {
        minutes = 0;
    } else if (rest.size() == 4 && two(2, minutes)) {
    } else if (rest.size() == 5 && rest[2] == ':' && two(3, minutes)) {
    } else {
        return 0;
    }
    if (hours > 23 || minutes > 59) return 0;
    return sign * (hours * 60 + minutes);
}

namespace {

bool IsDigitRun(const char* s, int n) {
    for (int i = 0; i < n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Callers run IsDigitRun first, so only digits arrive here.
int DigitRun(const char* s, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

}  // namespace

// Returns the GPX time as local time in zone tz. Text the fast path does not accept, including a
// match that TryEncodeDateTime rejects, is reparsed: the first ten characters become a slash date
// and characters 11 to 18 the time. So a date-only "2024-05-06" reads as midnight UTC, and text
// neither path accepts throws ConversionError.
TDateTime ParseGpxTime(std::string_view text, double tz) {
    TDateTime utc;
    const char* s = text.data();
    // The common "yyyy-mm-ddThh:nn:ss" shape is decoded directly (large tracks
    // hold a million of them); anything else goes through the general parser.
    if (!(text.size() >= 19 && IsDigitRun(s, 4) && s[4] == '-' && IsDigitRun(s + 5, 2) && s[7] == '-' &&
          IsDigitRun(s + 8, 2) && IsDigitRun(s + 11, 2) && s[13] == ':' && IsDigitRun(s + 14, 2) &&
          s[16] == ':' && IsDigitRun(s + 17, 2) &&
          TryEncodeDateTime(DigitRun(s, 4), DigitRun(s + 5, 2), DigitRun(s + 8, 2), DigitRun(s + 11, 2),
                            DigitRun(s + 14, 2), DigitRun(s + 17, 2), GpxTimeFraction(text), utc))) {
        std::string date(Slice(text, 0, 10));
        for (char& c : date)
            if (c == '-') c = '/';
        utc = ParseDateTimeText(date, Slice(text, 11, 8));
        // ParseDateTimeText has no milliseconds, so the fraction is added afterwards as a day
        // fraction.
        if (const int ms = GpxTimeFraction(text)) utc = IncDays(utc, ms / kMillisecondsPerDay);
    }
    // A local time with its offset names the instant offset earlier in UTC;
    // that instant must still be a date of years 1 to 9999, as every writer needs.
    if (const int offset = GpxTimeOffsetMinutes(text)) {
        // "2024-05-06T07:08:09+09:00" has 540 minutes subtracted, giving 22:08:09 on 5 May in UTC.
        utc = IncDays(utc, -offset / kMinutesPerDay);
        static const double first = LinearDays(EncodeDate(1, 1, 1));
        static const double end = LinearDays(EncodeDate(9999, 12, 31)) + 1.0;
        // "0001-01-01T00:30:00+01:00" lands before year 1 and throws.
        if (LinearDays(utc) < first || LinearDays(utc) >= end)
            throw ConversionError("'" + std::string(text) + "' is not a valid GPX time");
    }
    return LocalFromUtc(utc, tz);
}

std::string FormatScriptTime(TDateTime t) {
    int y, mo, d, h, n, s, ms;
    DecodeDateTime(t, y, mo, d, h, n, s, ms);
    // Gives text like "Mon May 6 2024 07:08:09", with the day not padded. DayOfWeek is taken as 1
    // for Sunday through 7, so subtracting 1 indexes kDayNames.
    return Format("%s %s %d %04d %02d:%02d:%02d", kDayNames[DayOfWeek(t) - 1], kMonthNames[mo - 1], d, y, h,
                  n, s);
}

std::string FormatExifTime(TDateTime t) {
    int y, mo, d, h, n, s, ms;
    DecodeDateTime(t, y, mo, d, h, n, s, ms);
    // Colons in the date as well as the time, such as "2024:05:06 07:08:09".
    return Format("%04d:%02d:%02d %02d:%02d:%02d", y, mo, d, h, n, s);
}

TDateTime ParseExifTime(std::string_view text) {
    // Six fields at fixed offsets of "yyyy:mm:dd hh:nn:ss"; the separator characters between them
    // are not checked. A field with a non-digit, or a text too short to reach it, throws here. A
    // value TryEncodeDateTime rejects throws below.
    static const std::size_t kStart[6] = {0, 5, 8, 11, 14, 17};
    static const std::size_t kLength[6] = {4, 2, 2, 2, 2, 2};
    int v[6];
    for (int i = 0; i < 6; ++i)
        if (!ParseInteger(Slice(text, kStart[i], kLength[i]), v[i]))
            throw ConversionError("'" + std::string(text) + "' is not a valid EXIF date and time");
    TDateTime result;
    if (!TryEncodeDateTime(v[0], v[1], v[2], v[3], v[4], v[5], 0, result)) ThrowInvalidDateTime(text);
    return result;
}

// The last 15 characters of the stem are read as "yyyymmdd-hhnnss", with '-' or '_' in the middle.
// "IMG_20240506_070809.jpg" gives 2024/05/06 07:08:09. A shorter stem, another middle character or
// fields ParseDateTimeText rejects give no value rather than an exception.
std::optional<TDateTime> ParseFileNameTime(std::string_view path) {
    const std::string stem = FileNameStem(path);
    if (stem.size() < 15) return std::nullopt;
    const std::string_view s = std::string_view(stem).substr(stem.size() - 15);
    if (s[8] != '-' && s[8] != '_') return std::nullopt;
    const std::string date =
        std::string(s.substr(0, 4)) + "/" + std::string(s.substr(4, 2)) + "/" + std::string(s.substr(6, 2));
    const std::string time =
        std::string(s.substr(9, 2)) + ":" + std::string(s.substr(11, 2)) + ":" + std::string(s.substr(13, 2));
    try {
        return ParseDateTimeText(date, time);
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

std::string FormatDuration(std::int64_t seconds, char style) {
    // Hours are not wrapped into days: 90061 seconds give "25:01:01". Style 'J' or 'j' writes unit
    // characters after hours, minutes and seconds instead of colons.
    const long long hours = seconds / 3600;
    const long long minutes = (seconds % 3600) / 60;
    const long long rest = seconds % 60;
    if (style == 'J' || style == 'j') return Format("%lld時間%02lld分%02lld秒", hours, minutes, rest);
    return Format("%02lld:%02lld:%02lld", hours, minutes, rest);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // Scans left to right without overlap, and inserted text is never rescanned: "aaa" with "aa"
    // to "X" gives "Xa". An empty `from` returns the text unchanged.
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = from.empty() ? std::string_view::npos : text.find(from, pos);
        if (hit == std::string_view::npos) break;
        result.append(text.substr(pos, hit - pos));
        result.append(to);
        pos = hit + from.size();
    }
    result.append(text.substr(pos));
    return result;
}

namespace {
std::string ReplaceBreaks(std::string_view text, std::string_view with) {
    // CRLF is replaced first so that it counts as one break rather than two: "a\r\nb\rc" gets
    // exactly two replacements.
    return ReplaceAll(ReplaceAll(ReplaceAll(text, "\r\n", with), "\n", with), "\r", with);
}
}  // namespace

std::string NormalizeLineBreaks(std::string_view text) {
    // Breaks pass through a marker so that the CRLF inserted at the end is not matched again by
    // the "\r" and "\n" passes. Every break form ends up as CRLF.
    return ReplaceAll(ReplaceBreaks(text, "_0D0A_"), "_0D0A_", "\r\n");
}

std::string ToHtmlText(std::string_view text) {
    std::string s = ReplaceAll(text, "<", "&lt;");
    s = ReplaceAll(s, ">", "&gt;");
    s = ReplaceAll(s, "\"", "&quot;");
    // Breaks are replaced after escaping so the inserted "<br />" keeps its angle brackets.
    return ReplaceBreaks(s, "<br />");
}

std::string EscapeLineBreaks(std::string_view text) {
    // Paired with UnescapeLineBreaks, a multi-line text round-trips through a one-line form, with
    // each break coming back as CRLF.
    return ReplaceBreaks(text, "\\n");
}

std::string UnescapeLineBreaks(std::string_view text) {
    return ReplaceAll(text, "\\n", "\r\n");
}

std::string LineBreaksToSpaces(std::string_view text) {
    return ReplaceBreaks(text, " ");
}

std::string ToCsvText(std::string_view text) {
    // Breaks become spaces and quotes are doubled, so say "hi" becomes say ""hi""; no enclosing
    // quotes are added.
    return ReplaceAll(ReplaceBreaks(text, " "), "\"", "\"\"");
}

std::string EscapeJsString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    // Both quote kinds are escaped, so the result fits a literal in either quote style.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\'':
                out += "\\'";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '<':
                // "</script>" inside a literal would end the script element.
                out += i + 1 < text.size() && text[i + 1] == '/' ? "<\\" : "<";
                break;
            case '\xE2':
                // U+2028 and U+2029 end a line inside a script literal.
                if (i + 2 < text.size() && text[i + 1] == '\x80' &&
                    (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
                    out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
                    i += 2;
                } else {
                    out += c;
                }
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string ColorToHtml(std::int32_t color) {
    // The colour holds red in its low byte, then green, then blue, so 0x00336699 gives "#996633".
    const auto c = static_cast<std::uint32_t>(color);
    return Format("#%02X%02X%02X", c & 0xFFu, (c >> 8) & 0xFFu, (c >> 16) & 0xFFu);
}

std::string ColorToKml(std::int32_t color, std::uint8_t alpha) {
    // KML writes alpha, then blue, green and red, which is the stored order of the low 24 bits. So
    // 0x00336699 with alpha 255 gives "FF336699".
    return Format("%02X%06X", static_cast<unsigned>(alpha), static_cast<std::uint32_t>(color) & 0xFFFFFFu);
}

std::string FileNameStem(std::string_view path) {
    // Slash and backslash both end a folder, and only the last extension is cut: "a/trip.tar.gz"
    // gives "trip.tar", and ".gpx" gives an empty stem.
    const std::size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

std::string ImageFolderName(std::string_view path) {
    // "trip.html" gives "trip_files".
    return FileNameStem(path) + "_files";
}

}  // namespace tb
