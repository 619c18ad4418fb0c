// Fixed text forms shared by every reader, writer and page generator: time-zone
// shifts, date and time texts, durations, text escapes and colour notations.
// None of them depends on the user's locale.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/datetime.h"

namespace tb {

// Raised by the parsers below for text that does not fit their form.
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// tz: hours east of UTC. Whole hours first, then the whole minutes of the rest.
TDateTime LocalFromUtc(TDateTime t, double tz);
TDateTime UtcFromLocal(TDateTime t, double tz);

std::string FormatDateText(TDateTime t);      // yyyy/mm/dd
std::string FormatTimeText(TDateTime t);      // hh:nn:ss
std::string FormatDateTimeText(TDateTime t);  // yyyy/mm/dd hh:nn:ss
// date "yyyy/mm/dd" and time "hh:nn:ss" (seconds optional, empty time = midnight).
TDateTime ParseDateTimeText(std::string_view date, std::string_view time);

// UTC, yyyy-mm-ddThh:nn:ssZ; yyyy-mm-ddThh:nn:ss.sssZ when the time has milliseconds.
std::string FormatGpxTime(TDateTime t, double tz);
// Keeps a fraction of the second to the millisecond. A UTC offset after the
// seconds ("+09:00", "-0430", "+09") makes the text a local time of that
// offset and is turned into the instant it names; "Z" or no suffix is UTC.
TDateTime ParseGpxTime(std::string_view text, double tz);
// Minutes east of UTC of such an offset; 0 for "Z", none, or a suffix that is
// not an offset.
int GpxTimeOffsetMinutes(std::string_view text);
// Milliseconds of the fraction right after the seconds of a GPX time
// ("...:07.25Z" gives 250); 0 when there is none.
int GpxTimeFraction(std::string_view text);
std::string FormatScriptTime(TDateTime t);  // Sun Jan 4 2015 09:05:07
std::string FormatExifTime(TDateTime t);    // 2015:01:04 09:05:07
TDateTime ParseExifTime(std::string_view text);
// Shooting time from names such as IMG_20150104_090507.jpg; empty when the name
// does not carry one.
std::optional<TDateTime> ParseFileNameTime(std::string_view path);
// style 'J' or 'j': "1時間02分05秒"; any other letter: "01:02:05".
std::string FormatDuration(std::int64_t seconds, char style);

std::string NormalizeLineBreaks(std::string_view text);
std::string ToHtmlText(std::string_view text);
std::string EscapeLineBreaks(std::string_view text);
std::string UnescapeLineBreaks(std::string_view text);
std::string LineBreaksToSpaces(std::string_view text);
std::string ToCsvText(std::string_view text);
// Body of a JavaScript string literal (either quote style).
std::string EscapeJsString(std::string_view text);

// Colours are 0x00BBGGRR.
std::string ColorToHtml(std::int32_t color);                     // #RRGGBB
std::string ColorToKml(std::int32_t color, std::uint8_t alpha);  // AABBGGRR

// "photo" for "/some/folder/photo.html" followed by "_files".
std::string ImageFolderName(std::string_view path);

// Helpers also used by the formats: replace every occurrence of from by to.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// File name without folder (either slash) and without extension.
std::string FileNameStem(std::string_view path);

}  // namespace tb
