/*
 * Converts user text for each place it lands in a published page, and moves template and page
 * files between disk and memory. HtmlText and HtmlAttribute share one escaping loop that differs
 * only in percent signs, line breaks and control characters. JsLiteral adds hex escapes for
 * control bytes on top of EscapeJsString. SafeLinkUrl cleans an address the way a browser reads it
 * before checking its scheme, and UrlPathEncode percent-encodes names for relative addresses.
 * ReadTemplateFile turns each template encoding into UTF-8, and WritePageFile writes text back as
 * UTF-8 with a byte-order mark and CR LF endings.
 */
#include "publish/page_text.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "model/conversions.h"
#include "platform/atomic_file.h"
#include "platform/text_encoding.h"

namespace tb {
namespace {

bool IsValidUtf8(std::string_view text) {
    // Valid exactly when sanitizing changes nothing.
    return SanitizeUtf8(text) == text;
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    auto unit = [&](std::size_t i) -> unsigned {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    // Writes one code point as one to four UTF-8 bytes, chosen by its range.
    auto put = [&](unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    // A trailing odd byte is ignored. A high surrogate followed by a low one makes one code point:
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes. Any other
    // surrogate becomes U+FFFD.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            const unsigned low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                put(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        put(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    return out;
}

}  // namespace

namespace {

// The markup characters as entities; text: line breaks as <br /> and % too,
// attribute: line breaks and other control characters as blanks.
std::string EscapeMarkup(std::string_view text, bool asText) {
    std::string out;
    out.reserve(text.size() + 16);
    // Bytes of 0x80 and above pass unchanged, so UTF-8 characters survive both modes.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* entity = nullptr;
        switch (c) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                entity = "&quot;";
                break;
            case '\'':
                entity = "&#39;";
                break;
            case '%':
                entity = asText ? "&#37;" : nullptr;
                break;
            default:
                break;
        }
        if (entity) {
            out += entity;
        } else if (asText && (c == '\r' || c == '\n')) {
            // In text, a CR LF pair gives a single <br />, and so does a lone CR or LF. In an
            // attribute, each CR and LF becomes its own space.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "<br />";
        } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            // Other control characters have no place in a page.
            if (!asText) out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string HtmlText(std::string_view text) {
    return EscapeMarkup(text, true);
}

std::string HtmlAttribute(std::string_view text) {
    return EscapeMarkup(text, false);
}

// Control bytes that EscapeJsString leaves become hex escapes: a byte 0x07 is written as \x07.
// Tabs stay as they are.
std::string JsLiteral(std::string_view text) {
    std::string body = EscapeJsString(text);
    std::string out = "\"";
    for (const char c : body) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t') {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string SafeLinkUrl(std::string_view url) {
    // Browsers skip leading blanks and control characters and drop tabs and
    // line breaks anywhere, so "java\tscript:" is still a scheme.
    std::string cleaned;
    std::size_t start = 0;
    // Example: " java\tscript:x" loses its leading blank and its tab, becomes javascript:x and is
    // refused. The cleaned address, not the one given, is returned.
    while (start < url.size() && static_cast<unsigned char>(url[start]) <= 0x20)
        ++start;
    for (std::size_t i = start; i < url.size(); ++i)
        if (url[i] != '\t' && url[i] != '\r' && url[i] != '\n') cleaned += url[i];
    // A colon counts only before any slash, question mark, hash or backslash, so "a/b:c" is
    // relative. The scheme is compared in lower case, so "HTTPS:" passes.
    const std::size_t stop = cleaned.find_first_of(":/?#\\");
    if (stop == std::string::npos || cleaned[stop] != ':') return cleaned;  // relative
    std::string scheme = cleaned.substr(0, stop);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "http" || scheme == "https" || scheme == "mailto") return cleaned;
    return {};
}

std::string UrlPathEncode(std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool keep = u >= 0x80 || std::isalnum(u) ||
                          std::string_view("-._~!$&'()*+,;=:@/").find(c) != std::string_view::npos;
        // The apostrophe is in the kept set but still becomes %27, so an encoded name cannot end a
        // single-quoted script literal. Example: "my photo#1" becomes my%20photo%231.
        if (keep && c != '\'') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string Sprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first call measures the length using a copy, since a va_list cannot be reused once
    // consumed. The second call writes into the string with room for its terminator. A format
    // error gives an empty string.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}

double FiniteNumber(double value) {
    return std::isfinite(value) ? value : 0.0;
}

bool ReadTemplateFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    // Byte-order marks are checked first. Without one, valid UTF-8 is used as read and anything
    // else is converted from CP932. An empty file gives empty text and true.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
        text = SanitizeUtf8(std::string_view(bytes).substr(3));
    } else if (bytes.rfind("\xFF\xFE", 0) == 0) {
        text = Utf16ToUtf8(std::string_view(bytes).substr(2), false);
    } else if (bytes.rfind("\xFE\xFF", 0) == 0) {
        text = Utf16ToUtf8(std::string_view(bytes).substr(2), true);
    } else if (IsValidUtf8(bytes)) {
        text = std::move(bytes);
    } else {
        text = Cp932ToUtf8(bytes);
    }
    return true;
}

std::string PageFileBytes(std::string_view text) {
    std::string out = "\xEF\xBB\xBF";
    out.reserve(text.size() + text.size() / 16 + 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A lone CR, a lone LF and a CR LF pair each become one CR LF, so mixed endings never come
        // out doubled.
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

bool WritePageFile(const std::string& path, std::string_view text, std::string* error) {
    return WriteFileAtomically(path, PageFileBytes(text), error);
}

}  // namespace tb
