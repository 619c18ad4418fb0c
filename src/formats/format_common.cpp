/*
 * Implements the shared helpers: strict number parsing, a regular-file check, fixed-notation text,
 * clamped truncation and read-buffer sizing. TryParseDecimal first tries FastDecimal on short
 * plain decimals and only then trims the text and calls from_chars. Each Parse function wraps its
 * Try twin and raises ConversionError through BadNumber, which puts the offending text in front of
 * the message.
 */
#include "formats/format_common.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

#include "model/conversions.h"
#include "platform/i18n.h"

namespace tb {

namespace {

// Every byte at or below space counts as blank, so tabs, CR, LF and other control bytes are
// trimmed from both ends; the cast keeps bytes of 0x80 and above, so UTF-8 text is never trimmed.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

[[noreturn]] void BadNumber(std::string_view text) {
    throw ConversionError("'" + std::string(text) + "' " + Tr(kMessageBadNumber));
}

}  // namespace

namespace {

// Plain decimals of up to 15 digits ("35.6520566", "-12.5"): the digits form
// an exact integer and dividing it by an exact power of ten rounds once, so
// the result is the correctly rounded value from_chars would give.
bool FastDecimal(std::string_view text, double& value) {
    // Indexed by the number of decimals, which can never exceed the digit count of 15, so the
    // index stays in range.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            // Leading zeros count as digits too. Fifteen digits keep the mantissa below 1e15,
            // which is under 2^53 and so exact as a double; "0012.5" has 4 digits and gives 125 /
            // 1e1.
            if (++digits > 15) return false;
            if (point) ++decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // A lone sign, a lone "." or empty text fails here, and the fallback refuses it too.
    if (digits == 0) return false;
    value = static_cast<double>(mantissa) / kPowers[decimals];
    if (negative) value = -value;
    return true;
}

}  // namespace

// Blanks, exponents and longer digit strings miss the fast path. For example, " 1.5e3" is trimmed
// and from_chars reads 1500. A leading '+' is stripped because from_chars does not accept it.
bool TryParseDecimal(std::string_view text, double& value) {
    if (FastDecimal(text, value)) return true;
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    // from_chars also takes "inf" and "nan", which are no numbers here.
    char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
    if (!std::isdigit(static_cast<unsigned char>(first)) && first != '.') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12abc" fails even though from_chars reads 12.
    return ec == std::errc() && end == text.data() + text.size();
}

double ParseDecimal(std::string_view text) {
    double value = 0;
    if (!TryParseDecimal(text, value)) BadNumber(text);
    return value;
}

bool TryParseInteger(std::string_view text, std::int32_t& value) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    // A value outside int32 such as "3000000000" gives result_out_of_range, and "1.0" stops at
    // '.', so both fail.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

std::int32_t ParseInteger(std::string_view text) {
    std::int32_t value = 0;
    if (!TryParseInteger(text, value)) BadNumber(text);
    return value;
}

// Keeps the low 16 bits in two's complement: "40000" gives -25536 and "-1" stays -1.
std::int16_t ParseInteger16(std::string_view text) {
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(ParseInteger(text))));
}

bool ParseFlag(std::string_view text) {
    // "01" gives true, "2" and "0" give false, "x" raises.
    return ParseInteger(text) == 1;
}

void RequireRegularFile(const std::string& path, const char* missing, const char* notRegular) {
    struct stat st {};
    // stat follows links; only ENOENT and ENOTDIR count as missing, and any other failure, such as
    // no permission, raises the notRegular message.
    if (::stat(path.c_str(), &st) != 0)
        throw FileIoError(errno == ENOENT || errno == ENOTDIR ? missing : notRegular);
    if (!S_ISREG(st.st_mode)) throw FileIoError(notRegular);
}

std::string_view FixedText(char (&buffer)[kFixedTextSize], double value, int decimals) {
    // The clamp keeps the text within kFixedTextSize, and a negative count becomes 0.
    decimals = std::clamp(decimals, 0, kMaxFixedDecimals);
    auto [end, ec] =
        std::to_chars(buffer, buffer + kFixedTextSize, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";  // cannot happen with this buffer size
    // The view points into the caller's buffer and is valid only while that buffer lives, which is
    // why FixedString copies it before its own buffer goes out of scope.
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

std::string FixedString(double value, int decimals) {
    char buffer[kFixedTextSize];
    return std::string(FixedText(buffer, value, decimals));
}

int TruncatedInt(double value) {
    // Only NaN compares unequal to itself.
    if (!(value == value)) return 0;
    value = std::trunc(value);
    // Infinities clamp as well: 3e9 gives INT_MAX, and -2.7 truncates to -2.
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

std::size_t ReadBufferSize(std::FILE* file, std::size_t limit) {
    struct stat st;
    const long at = std::ftell(file);
    // If the offset is unknown, fstat fails, the file is a pipe or device, or it has shrunk below
    // the offset, the full limit is used.
    if (at < 0 || ::fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < at) return limit;
    const auto left = static_cast<unsigned long long>(st.st_size - at);
    // For a 1000-byte file read from offset 200 with a limit of 65536, left is 800 and the buffer
    // is 801.
    return left < limit ? static_cast<std::size_t>(left) + 1 : limit;
}

}  // namespace tb
