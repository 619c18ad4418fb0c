// Text is UTF-8 in memory; files that are Shift-JIS (code page 932) convert here.
#pragma once

#include <string>
#include <string_view>

namespace tb {

// A character CP932 cannot hold becomes "?".
std::string Utf8ToCp932(std::string_view utf8);
// Bytes that are not valid CP932 become U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

}  // namespace tb
