/*
 * Converts between UTF-8 and CP932 through iconv and repairs invalid UTF-8. Each direction keeps
 * one Converter per thread; Run converts until iconv stops at a sequence it cannot handle, the
 * caller writes a marker, skips input and calls Run again until nothing is left.
 * Utf8SequenceLength, a UTF-8 validator of its own, decides how many bytes to skip and drives
 * SanitizeUtf8.
 */
#include "platform/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace tb {
namespace {

class Converter {
  public:
    // An encoding pair iconv does not support throws, so the first conversion call in a thread can
    // throw.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as possible; returns the number of input bytes that
    // could not be converted at the stop point (0 when all was converted).
    // Output is appended to out.
    std::size_t Run(const char*& in, std::size_t& left, std::string& out) {
        // Output goes through a fixed buffer; E2BIG only means it filled, so it is appended and
        // the loop continues.
        char buffer[4096];
        while (left > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            char* inPtr = const_cast<char*>(in);
            std::size_t r = iconv(cd_, &inPtr, &left, &outPtr, &outLeft);
            // Bytes produced before a stop are kept, and in is moved to the stop point so the
            // caller can skip from there.
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            in = inPtr;
            if (r == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) continue;
                // Resets the conversion state after an error so the next Run starts fresh.
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                // left is non-zero here, telling the caller a bad or unconvertible sequence starts
                // at in.
                return left;  // EILSEQ or EINVAL: caller handles the bad sequence
            }
        }
        return 0;
    }

  private:
    iconv_t cd_;
};

// Length of the UTF-8 sequence starting at s[0], or 0 when it is invalid.
std::size_t Utf8SequenceLength(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t n;
    std::uint32_t min;
    // ASCII is one byte; lone continuation bytes and 0xF8 and above fall to the invalid branch
    // below.
    if (b0 < 0x80) return 1;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid.
    if (s.size() < n) return 0;
    // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    std::uint32_t cp = b0 & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and surrogate
    // code points.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string SanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t n = Utf8SequenceLength(text);
        // An invalid sequence costs one replacement per byte: a truncated "\xE3\x81" gives two,
        // since 0x81 then fails as a lead byte.
        if (n == 0) {
            out += kReplacement;
            n = 1;
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n);
    }
    return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
    // An iconv descriptor carries state, so each thread gets its own instead of sharing one.
    thread_local Converter converter("CP932", "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    const char* in = utf8.data();
    std::size_t left = utf8.size();
    while (left > 0) {
        // Run returns 0 only when all input is converted.
        if (converter.Run(in, left, out) == 0) break;
        // Skip one whole character (or one invalid byte) and mark it.
        std::size_t n = Utf8SequenceLength(std::string_view(in, left));
        // An unmappable but valid character is skipped whole for one '?'; invalid UTF-8 is skipped
        // a byte at a time, one '?' each.
        if (n == 0) n = 1;
        out += '?';
        in += n;
        left -= n;
    }
    return out;
}

std::string Cp932ToUtf8(std::string_view cp932) {
    thread_local Converter converter("UTF-8", "CP932");
    std::string out;
    // Reserves half as much again, since CP932 bytes can grow when written as UTF-8.
    out.reserve(cp932.size() + cp932.size() / 2);
    const char* in = cp932.data();
    std::size_t left = cp932.size();
    while (left > 0) {
        if (converter.Run(in, left, out) == 0) break;
        // Skips a single byte, so after a bad lead byte the next byte is tried again on its own.
        out += kReplacement;
        ++in;
        --left;
    }
    return out;
}

}  // namespace tb
