// Text forms of the published page: escapes for where user text lands (HTML
// text, attributes, script literals, link addresses), the templates as read
// and the generated files as written.
#pragma once

#include <string>
#include <string_view>

namespace tb {

class UserInterface;

// HTML text: & < > " ' and % escaped (so no user text can form a template
// placeholder), line breaks as <br />.
std::string HtmlText(std::string_view text);
// An attribute value in double quotes: & < > " ' escaped, line breaks as spaces.
std::string HtmlAttribute(std::string_view text);
// A double-quoted JavaScript string literal, quotes included.
std::string JsLiteral(std::string_view text);
// A link address a visitor may follow: http, https, mailto or a relative
// address; anything else (javascript:, data:, ...) gives an empty text.
std::string SafeLinkUrl(std::string_view url);
// A file or folder name as part of a relative address: blanks, #, ?, % and
// the like percent-encoded; letters beyond ASCII kept.
std::string UrlPathEncode(std::string_view name);

// printf into a string as long as the values need (no fixed buffer).
std::string Sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A number a page or script can carry: a value that is not finite is 0.
double FiniteNumber(double value);

// Reads a template: a byte-order mark selects UTF-8 or UTF-16; without one,
// valid UTF-8 is taken as it is and anything else as Shift-JIS. False when the
// file cannot be read.
bool ReadTemplateFile(const std::string& path, std::string& text);

// UTF-8 with a byte-order mark and every line ending as CR LF.
std::string PageFileBytes(std::string_view text);
// Writes the bytes atomically; false on failure, with the system's reason.
bool WritePageFile(const std::string& path, std::string_view text, std::string* error = nullptr);

}  // namespace tb
