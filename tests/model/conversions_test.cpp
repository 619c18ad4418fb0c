/*
 * Checks the date, time and text conversions in model/conversions against fixed expected strings
 * and values. Every time test is built around kSample, a local date-time that most cases shift,
 * format or parse back to. Time-zone functions take the offset in hours, and parsed GPX times come
 * back as local time in the zone given. Failing parses are expected to throw ConversionError,
 * while file-name parsing reports failure through an empty optional.
 */
#include "model/conversions.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

const TDateTime kSample = EncodeDateTime(2015, 1, 4, 9, 5, 7, 0);

TEST(Conversions, ZoneShifts) {
    struct Case {
        double tz;
        // Worked example: at +5.75 the local 09:05:07 minus 5 h 45 min is 03:20:07 UTC, and at +13
        // it is 20:05:07 of the previous day, hence dayShift -1.
        int hour, minute, dayShift;  // UTC of 2015/01/04 09:05:07 local
    } cases[] = {{9.0, 0, 5, 0}, {5.75, 3, 20, 0}, {-3.5, 12, 35, 0}, {13.0, 20, 5, -1}, {0.0, 9, 5, 0}};
    for (const Case& c : cases) {
        const TDateTime utc = UtcFromLocal(kSample, c.tz);
        EXPECT_EQ(FormatDateTimeText(utc), FormatDateText(EncodeDate(2015, 1, 4 + c.dayShift)) + " " +
                                               FormatTimeText(EncodeTime(c.hour, c.minute, 7, 0)))
            << c.tz;
        // The tolerance is 0.1 ms expressed in days, so the round trip must come back within a
        // fraction of a millisecond.
        EXPECT_NEAR(LocalFromUtc(utc, c.tz), kSample, 0.1 / kMillisecondsPerDay) << c.tz;
    }
    // Shifts work on the linear scale before the epoch too.
    EXPECT_EQ(FormatDateTimeText(LocalFromUtc(-1.25, 20.0)), "1899/12/30 02:00:00");
}

TEST(Conversions, FixedTextForms) {
    EXPECT_EQ(FormatDateText(kSample), "2015/01/04");
    EXPECT_EQ(FormatTimeText(kSample), "09:05:07");
    EXPECT_EQ(FormatDateTimeText(kSample), "2015/01/04 09:05:07");
    // The second argument is the zone offset: 09:05:07 at +9 is written as 00:05:07 UTC with a
    // trailing Z.
    EXPECT_EQ(FormatGpxTime(kSample, 9.0), "2015-01-04T00:05:07Z");
    EXPECT_EQ(FormatScriptTime(kSample), "Sun Jan 4 2015 09:05:07");
    EXPECT_EQ(FormatScriptTime(EncodeDateTime(2016, 12, 31, 23, 0, 0, 0)), "Sat Dec 31 2016 23:00:00");
    EXPECT_EQ(FormatExifTime(kSample), "2015:01:04 09:05:07");
    // Milliseconds are dropped, but a value a hair below a second reads as that second.
    EXPECT_EQ(FormatTimeText(kSample + 0.7 / 86400), "09:05:07");
    EXPECT_EQ(FormatTimeText(kSample - 0.0001 / 86400), "09:05:07");
}

TEST(Conversions, ParseDateTimeText) {
    EXPECT_EQ(ParseDateTimeText("2015/01/04", "09:05:07"), kSample);
    // Single-digit month, day and hour are accepted as well as zero-padded ones.
    EXPECT_EQ(ParseDateTimeText("2015/1/4", "9:05:07"), kSample);
    // An empty time part yields midnight of the date.
    EXPECT_EQ(ParseDateTimeText("2015/01/04", ""), EncodeDate(2015, 1, 4));
    // Dash separators, an impossible day such as February 30, trailing characters, empty text and
    // letters all throw.
    for (const char* bad : {"2015-01-04", "2015/02/30", "2015/01/04x", "", "abcd/01/04"})
        EXPECT_THROW(ParseDateTimeText(bad, "09:05:07"), ConversionError) << bad;
    for (const char* bad : {"24:00:00", "09:60:00", "09:05:07:01", "9h05", "09:05:"})
        EXPECT_THROW(ParseDateTimeText("2015/01/04", bad), ConversionError) << bad;
}

TEST(Conversions, ParseGpxTime) {
    // fractions are kept to the millisecond
    EXPECT_EQ(DateTimeToMilliseconds(ParseGpxTime("2015-01-04T00:05:07.250Z", 9.0)),
              DateTimeToMilliseconds(kSample) + 250);
    // A single fractional digit is tenths, so ".1" is 100 ms, not 1 ms.
    EXPECT_EQ(DateTimeToMilliseconds(ParseGpxTime("2015-01-04T00:05:07.1Z", 9.0)),
              DateTimeToMilliseconds(kSample) + 100);
    EXPECT_EQ(FormatGpxTime(ParseGpxTime("2015-01-04T00:05:07.250Z", 9.0), 9.0), "2015-01-04T00:05:07.250Z");
    EXPECT_EQ(FormatGpxTime(kSample, 9.0), "2015-01-04T00:05:07Z");
    // A UTC offset names the instant; "Z", no suffix and a suffix that is not
    // an offset are UTC. kSample is 2015-01-04 00:05:07 UTC.
    struct {
        const char* text;
        int msFromSample;
    } offsets[] = {
        {"2015-01-04T00:05:07Z", 0},
        {"2015-01-04T00:05:07", 0},
        {"2015-01-04T09:05:07+09:00", 0},
        {"2015-01-04T09:05:07+0900", 0},
        {"2015-01-04T09:05:07+09", 0},
        {"2015-01-03T19:35:07-04:30", 0},
        {"2015-01-04T05:50:07.250+05:45", 250},
        {"2015-01-04T00:05:07+00:00", 0},
        {"2015-01-04T00:05:07-00:00", 0},
        {"2015-01-04T00:05:07+25:00", 0},  // not an offset: ignored
        {"2015-01-04T00:05:07+09:0", 0},
        {"2015-01-04T00:05:07+0", 0},
        {"2015-01-04T00:05:07 UTC", 0},
    };
    // Worked example: 19:35:07 at -04:30 plus 4 h 30 min is 00:05:07 UTC of the next day, which is
    // kSample at +9.
    for (const auto& c : offsets)
        EXPECT_EQ(DateTimeToMilliseconds(ParseGpxTime(c.text, 9.0)),
                  DateTimeToMilliseconds(kSample) + c.msFromSample)
            << c.text;
    // across a date: local 00:30 at +09:00 is 15:30 UTC of the day before
    EXPECT_EQ(FormatDateTimeText(ParseGpxTime("2019-07-14T00:30:00+09:00", 0.0)), "2019/07/13 15:30:00");
    // The result is local time in the zone passed, so a +09:00 text read at +9 is unchanged.
    EXPECT_EQ(FormatDateTimeText(ParseGpxTime("2019-07-14T09:30:00+09:00", 9.0)), "2019/07/14 09:30:00");
    // A date with no time part parses as midnight.
    EXPECT_EQ(ParseGpxTime("2015-01-04", 0.0), EncodeDate(2015, 1, 4));
    // The last two cases land outside the supported years once the offset is applied, one past the
    // end of 9999 and one before year 1, and must throw.
    for (const char* bad : {"", "2015", "garbage-text-here", "2015-13-04T00:05:07Z",
                            "9999-12-31T23:00:00-01:30", "0001-01-01T00:30:00+01:00"})
        EXPECT_THROW(ParseGpxTime(bad, 9.0), ConversionError) << bad;
}

TEST(Conversions, ExifTimes) {
    EXPECT_EQ(ParseExifTime("2015:01:04 09:05:07"), kSample);
    // A blank EXIF placeholder, a date without a time, letters and an all-zero date are all
    // rejected.
    for (const char* bad :
         {"    :  :     :  :  ", "2015:01:04", "2015:xx:04 09:05:07", "0000:00:00 00:00:00"})
        EXPECT_THROW(ParseExifTime(bad), ConversionError) << bad;
}

TEST(Conversions, ParseFileNameTime) {
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {
        {"IMG_0001.JPG", false},
        {"/photos/IMG_20150104_090507.jpg", true},
        {"C:\\photos\\20150104-090507.jpg", true},
        {"20150104-090507", true},
        {"20150104_090507_1.jpg", false},
        {"IMG_20150104x090507.jpg", false},
        {"IMG_20151304_090507.jpg", false},
        {"/dir.with.dots/20150104_090507", true},
    };
    // A name is accepted only as eight date digits, a '-' or '_' separator and six time digits,
    // ending there or at an extension. Extra suffixes, other separators and month 13 fail, and
    // dots in a directory name do not count as an extension.
    for (const Case& c : cases) {
        const auto t = ParseFileNameTime(c.path);
        EXPECT_EQ(t.has_value(), c.ok) << c.path;
        if (t && c.ok) {
            EXPECT_EQ(*t, kSample) << c.path;
        }
    }
}

TEST(Conversions, FormatDuration) {
    // The upper- and lower-case 'J' styles give the same text, and hours are not wrapped at 24:
    // 90000 s is 25 hours.
    EXPECT_EQ(FormatDuration(3725, 'J'), "1時間02分05秒");
    EXPECT_EQ(FormatDuration(3725, 'j'), "1時間02分05秒");
    EXPECT_EQ(FormatDuration(3725, 'S'), "01:02:05");
    EXPECT_EQ(FormatDuration(0, 'S'), "00:00:00");
    EXPECT_EQ(FormatDuration(90000, 'J'), "25時間00分00秒");
    // Style 'S' pads hours to at least two digits but lets them grow, so 360000 s prints as 100.
    EXPECT_EQ(FormatDuration(360000, 'S'), "100:00:00");
}

TEST(Conversions, TextEscapes) {
    struct Case {
        std::string (*f)(std::string_view);
        std::string in, out;
    } cases[] = {
        {NormalizeLineBreaks, "a\rb\nc", "a\r\nb\r\nc"},
        {NormalizeLineBreaks, "a\r\nb_0D0A_c\n\r", "a\r\nb\r\nc\r\n\r\n"},
        {ToHtmlText, "a<b\r\n", "a&lt;b<br />"},
        {ToHtmlText, "x & \"y\" >\n\r", "x & &quot;y&quot; &gt;<br /><br />"},
        {EscapeLineBreaks, "a\r\nb\nc\rd", "a\\nb\\nc\\nd"},
        {UnescapeLineBreaks, "a\\nb", "a\r\nb"},
        {LineBreaksToSpaces, "a\r\nb\nc\rd", "a b c d"},
        {ToCsvText, "He said \"hi\"", "He said \"\"hi\"\""},
        {ToCsvText, "a\r\nb", "a b"},
        {EscapeJsString, "it's \"x\"\\", "it\\'s \\\"x\\\"\\\\"},
        {EscapeJsString, "a\r\nb</script>", "a\\r\\nb<\\/script>"},
        {EscapeJsString,
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c\xE2\x80\x94",
         "a\\u2028b\\u2029c\xE2\x80\x94"},
        {EscapeJsString, "日本語 < 3", "日本語 < 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.f(c.in), c.out) << c.in;
}

TEST(Conversions, ColoursAndFolderNames) {
    // Colours are stored with red in the low byte, so 0x123456 prints as #563412.
    EXPECT_EQ(ColorToHtml(0x0000FF), "#FF0000");
    EXPECT_EQ(ColorToHtml(0x123456), "#563412");
    EXPECT_EQ(ColorToKml(0x0000FF, 0xB2), "B20000FF");
    // The alpha argument replaces the high byte, and the remaining three bytes are written
    // unchanged after it.
    EXPECT_EQ(ColorToKml(0x7F123456, 0x05), "05123456");
    EXPECT_EQ(ImageFolderName("/home/u/tour.page.html"), "tour.page_files");
    // Only the last extension is dropped, and both slash and backslash end the directory part.
    EXPECT_EQ(ImageFolderName("C:\\pages\\tour"), "tour_files");
}

}  // namespace
}  // namespace tb
