/*
 * Scans a UTF-8 XML file in chunks from a FILE*, checking well-formedness as it goes, and reports
 * start tags, end tags, character data and whole "plain" elements to an XmlEventSink. Input it
 * does not handle (UTF-16 byte order marks, a NUL in the first four bytes, a declaration other
 * than a simple one, a DOCTYPE before the root) yields Result::Unsupported so the caller can use
 * the general parser. Fill keeps every byte from tokenStart_ on, moves it to the front and adds
 * the dropped count to base_, so offsets relative to tokenStart_ survive a refill and base_ plus
 * an index is a file offset. Decode, ValidChars and XmlUtf8Length check text, attributes,
 * comments, processing instructions and CDATA. Fail and Limit record the message and file offset
 * of the first error.
 */
#include "formats/xml_fast_scan.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "formats/format_common.h"
#include "formats/input_limits.h"
#include "platform/i18n.h"

namespace tb {

namespace {

// Initial buffer bound passed to ReadBufferSize, the least a full buffer grows by, and four times
// the free space kept for large files.
constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kMaxDepth = kMaxXmlDepth;

// Only the four XML whitespace bytes; form feed and vertical tab are not spaces here.
bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// Every byte from 0x80 on passes, so non-ASCII names are let through here and their UTF-8 is
// checked separately by readName or ValidChars.
bool IsNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The XML Char rule used for character references: no surrogates, no U+FFFE or U+FFFF, and no
// control codes besides tab, newline and carriage return.
bool IsXmlChar(unsigned int c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The caller has already checked c with IsXmlChar, so c is at most 0x10FFFF; for example 0xE9
// becomes C3 A9.
void AppendUtf8(std::string& out, unsigned int c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Bytes that need a closer look in text (kText) and attribute values (kAttr).
struct Tables {
    // True for bytes Decode must stop at in character data: control bytes other than newline and
    // tab (so carriage returns get normalised), bytes from 0x80 on, '&', '<' and '>'.
    bool text[256];
    // The same set for attribute values, but with newline and tab kept special so they become
    // spaces, and '>' copied as is.
    bool attr[256];
    // Where the start-tag end search stops: the closing '>' or a quote opening a value that may
    // hold '>'.
    bool tagStop[256] = {};
    bool nameChar[256] = {};
    Tables() {
        tagStop[static_cast<int>('>')] = tagStop[static_cast<int>('"')] = tagStop[static_cast<int>('\'')] =
            true;
        for (int c = 0; c < 256; ++c)
            nameChar[c] = IsNameChar(static_cast<unsigned char>(c));
        for (int c = 0; c < 256; ++c) {
            bool special = c < 0x20 || c >= 0x80 || c == '&' || c == '<' || c == '>';
            text[c] = special && c != '\n' && c != '\t';
            attr[c] = special && c != '>';
        }
        attr[static_cast<int>('"')] = attr[static_cast<int>('\'')] = false;
    }
};
// Built once during static initialisation and only read afterwards.
const Tables kTables;

// Decodes character data or an attribute value into out. False (with a
// message) when it is not well-formed.
bool Decode(const unsigned char* s, std::size_t n, bool attribute, std::string& out, const char*& error,
            std::size_t& errorAt) {
    // Runs of bytes that are not special are appended in one call; each special byte is handled by
    // the branches below.
    const bool* special = attribute ? kTables.attr : kTables.text;
    std::size_t i = 0;
    while (i < n) {
        std::size_t start = i;
        while (i < n && !special[s[i]])
            ++i;
        out.append(reinterpret_cast<const char*>(s + start), i - start);
        if (i == n) break;
        unsigned char c = s[i];
        if (c >= 0x80) {
            // A multibyte character is validated and then copied unchanged.
            int len = XmlUtf8Length(s + i, s + n);
            if (len == 0) {
                error = Tr("UTF-8として正しくない文字があります");
                errorAt = i;
                return false;
            }
            out.append(reinterpret_cast<const char*>(s + i), static_cast<std::size_t>(len));
            i += static_cast<std::size_t>(len);
        } else if (c == '&') {
            // The ';' must come within a dozen bytes of the '&'; a longer or unterminated
            // reference is an error.
            std::size_t semi = i + 1;
            while (semi < n && semi - i < 12 && s[semi] != ';')
                ++semi;
            if (semi >= n || s[semi] != ';') {
                error = Tr("実体参照が正しくありません");
                errorAt = i;
                return false;
            }
            std::string_view ref(reinterpret_cast<const char*>(s + i + 1), semi - i - 1);
            if (ref == "lt") {
                out.push_back('<');
            } else if (ref == "gt") {
                out.push_back('>');
            } else if (ref == "amp") {
                out.push_back('&');
            } else if (ref == "quot") {
                out.push_back('"');
            } else if (ref == "apos") {
                out.push_back('\'');
            } else if (ref.size() >= 2 && ref[0] == '#') {
                unsigned int code = 0;
                bool hex = ref[1] == 'x';
                std::size_t k = hex ? 2 : 1;
                // "#x" with no digits is made invalid here, because the loop would otherwise leave
                // code at 0.
                if (k == ref.size()) code = 0x110000;
                // The loop stops once code passes 0x10FFFF, so a long digit string cannot overflow
                // the unsigned value.
                for (; k < ref.size() && code <= 0x10FFFF; ++k) {
                    char d = ref[k];
                    if (d >= '0' && d <= '9')
                        code = code * (hex ? 16 : 10) + static_cast<unsigned int>(d - '0');
                    else if (hex && d >= 'a' && d <= 'f')
                        code = code * 16 + static_cast<unsigned int>(d - 'a' + 10);
                    else if (hex && d >= 'A' && d <= 'F')
                        code = code * 16 + static_cast<unsigned int>(d - 'A' + 10);
                    else
                        code = 0x110000;
                }
                if (!IsXmlChar(code)) {
                    error = Tr("文字参照が正しくありません");
                    errorAt = i;
                    return false;
                }
                AppendUtf8(out, code);
            } else {
                error = Tr("未定義の実体参照があります");
                errorAt = i;
                return false;
            }
            i = semi + 1;
        } else if (c == '<') {
            error = Tr("属性値に < があります");
            errorAt = i;
            return false;
        } else if (c == '>') {
            // '>' is special only in text; it is refused when it ends "]]>" within this run, for
            // example in "a]]>b".
            if (i >= 2 && s[i - 1] == ']' && s[i - 2] == ']') {
                error = Tr("文字データに ]]> があります");
                errorAt = i;
                return false;
            }
            out.push_back('>');
            ++i;
        } else if (c == '\r') {
            out.push_back(attribute ? ' ' : '\n');
            i += (i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
        } else if (attribute && (c == '\n' || c == '\t')) {
            out.push_back(' ');
            ++i;
        } else {
            error = Tr("使用できない制御文字があります");
            errorAt = i;
            return false;
        }
    }
    return true;
}

// Checks characters of a comment, processing instruction or CDATA section.
bool ValidChars(const unsigned char* s, std::size_t n, std::size_t& errorAt) {
    // Applies the same Char rules as Decode but decodes nothing: carriage returns stay, '&' and
    // '<' are ordinary bytes.
    for (std::size_t i = 0; i < n;) {
        unsigned char c = s[i];
        if (c >= 0x20 && c < 0x80) {
            ++i;
        } else if (c < 0x20) {
            if (c != '\t' && c != '\n' && c != '\r') {
                errorAt = i;
                return false;
            }
            ++i;
        } else {
            int len = XmlUtf8Length(s + i, s + n);
            if (!len) {
                errorAt = i;
                return false;
            }
            i += static_cast<std::size_t>(len);
        }
    }
    return true;
}

// Folds ASCII letters only; that is enough for the encoding names it is compared with.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The XML declaration: true when it is one this scanner reads (version 1.x,
// UTF-8 or ASCII); anything else goes to the general parser.
bool SimpleDeclaration(std::string_view d) {
    // d runs from "<?xml" through the closing "?>".
    std::size_t i = 5;  // after "<?xml"
    auto spaces = [&] {
        std::size_t from = i;
        while (i < d.size() && IsSpace(static_cast<unsigned char>(d[i])))
            ++i;
        return i > from;
    };
    // Reads name, optional spaces, '=', optional spaces and a quoted value into value, leaving i
    // after the closing quote; false on any deviation.
    auto pseudo = [&](std::string_view name, std::string& value) {
        if (d.compare(i, name.size(), name) != 0) return false;
        i += name.size();
        spaces();
        if (i >= d.size() || d[i] != '=') return false;
        ++i;
        spaces();
        if (i >= d.size() || (d[i] != '"' && d[i] != '\'')) return false;
        char q = d[i++];
        std::size_t close = d.find(q, i);
        if (close == std::string_view::npos) return false;
        value = std::string(d.substr(i, close - i));
        i = close + 1;
        return true;
    };
    std::string value;
    // Whitespace must come before version, and the value must be "1." and at least one digit:
    // "1.0" and "1.1" pass, "1." and "2.0" go to the general parser.
    if (!spaces() || !pseudo("version", value) || value.size() < 3 || value.compare(0, 2, "1.") != 0)
        return false;
    for (std::size_t k = 2; k < value.size(); ++k)
        if (value[k] < '0' || value[k] > '9') return false;
    // encoding and standalone are optional, each needs whitespace before it, and they must come in
    // this order.
    bool sep = spaces();
    if (sep && d.compare(i, 8, "encoding") == 0) {
        if (!pseudo("encoding", value)) return false;
        if (!EqualsNoCase(value, "utf-8") && !EqualsNoCase(value, "us-ascii")) return false;
        sep = spaces();
    }
    if (sep && d.compare(i, 10, "standalone") == 0) {
        if (!pseudo("standalone", value) || (value != "yes" && value != "no")) return false;
        spaces();
    }
    // Only optional whitespace and "?>" may follow, and the "?>" must end d.
    return d.compare(i, 2, "?>") == 0 && i + 2 == d.size();
}

// Byte classes of plain elements: ASCII only, nothing to decode.
struct PlainTables {
    // Only the first 128 entries are set, so any byte from 0x80 on makes PlainElementLength return
    // 0.
    bool nameStart[256] = {};
    bool nameChar[256] = {};
    bool space[256] = {};
    bool value[256] = {};  // in an attribute value, the quotes aside
    bool text[256] = {};
    PlainTables() {
        for (int c = 0; c < 128; ++c) {
            const auto u = static_cast<unsigned char>(c);
            nameStart[c] = IsNameStart(u);
            nameChar[c] = IsNameChar(u);
            space[c] = IsSpace(u);
            // Printable ASCII without '<' or '&': a value with a reference, tab or newline would
            // need decoding or normalising.
            value[c] = c >= 0x20 && c < 0x7F && c != '<' && c != '&';
            // No carriage return, which needs normalising, and no '>', so "]]>" can never appear
            // in plain text.
            text[c] = (value[c] && c != '>') || c == '\t' || c == '\n';
        }
    }
};
const PlainTables kPlain;

}  // namespace

// Returns the byte length (1 to 4) of the UTF-8 character at p, or 0 when it is malformed, cut off
// by end or not an XML character; an ASCII byte is 1 without checking it is allowed.
int XmlUtf8Length(const unsigned char* p, const unsigned char* end) {
    unsigned char c = *p;
    int extra;
    unsigned int code;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        code = c & 0x07;
    } else {
        return 0;
    }
    // The lead byte needs extra continuation bytes before end.
    if (end - p <= extra) return 0;
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // The minimum per length rejects overlong forms: C0 80 decodes to 0, below 0x80. E2 82 AC
    // decodes to 0x20AC and gives 3.
    static constexpr unsigned int kMin[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMin[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF)
        return 0;
    return extra + 1;
}

// s points at '<'. Returns the byte length of an element made only of ASCII with no references: up
// to eight distinct attributes, then either "/>" or children separated by whitespace. Each child
// has no attributes and is empty or holds plain text directly followed by its end tag. Anything
// else, including an element that runs past end, gives 0 and the caller takes the general path.
std::size_t PlainElementLength(const unsigned char* s, const unsigned char* end) {
    constexpr int kMaxAttributes = 8;
    const unsigned char* p = s + 1;
    auto name = [&]() -> std::string_view {
        const unsigned char* from = p;
        if (p >= end || !kPlain.nameStart[*p]) return {};
        while (++p < end && kPlain.nameChar[*p]) {
        }
        return {reinterpret_cast<const char*>(from), static_cast<std::size_t>(p - from)};
    };
    auto spaces = [&] {
        const unsigned char* from = p;
        while (p < end && kPlain.space[*p])
            ++p;
        return p > from;
    };
    // the end tag of an element named n, after its "</"
    auto endTag = [&](std::string_view n) {
        if (name() != n) return false;
        spaces();
        return p < end && *p++ == '>';
    };
    const std::string_view element = name();
    if (element.empty()) return 0;
    // left uninitialised: clearing it took a tenth of the time
    const char* attributeNames[kMaxAttributes];
    std::size_t attributeLengths[kMaxAttributes];
    int count = 0;
    for (;;) {
        const bool space = spaces();
        if (p >= end) return 0;
        if (*p == '>') break;
        if (*p == '/') return p + 1 < end && p[1] == '>' ? static_cast<std::size_t>(p + 2 - s) : 0;
        // An attribute needs whitespace before it, and a ninth one gives up.
        if (!space || count == kMaxAttributes) return 0;
        const std::string_view attribute = name();
        if (attribute.empty()) return 0;
        // A duplicate is left for the general path, which reports it.
        for (int k = 0; k < count; ++k)
            if (std::string_view(attributeNames[k], attributeLengths[k]) == attribute) return 0;
        attributeNames[count] = attribute.data();
        attributeLengths[count++] = attribute.size();
        spaces();
        if (p >= end || *p++ != '=') return 0;
        spaces();
        if (p >= end || (*p != '"' && *p != '\'')) return 0;
        const unsigned char quote = *p++;
        while (p < end && *p != quote && kPlain.value[*p])
            ++p;
        if (p >= end || *p++ != quote) return 0;
    }
    ++p;  // '>'
    for (;;) {
        spaces();
        // Checks two bytes remain so both *p and the byte after the '<' can be read.
        if (end - p < 2 || *p != '<') return 0;
        ++p;
        if (*p == '/') {
            ++p;
            return endTag(element) ? static_cast<std::size_t>(p - s) : 0;
        }
        const std::string_view child = name();
        if (child.empty()) return 0;
        spaces();
        // A child written as "<c/>" or "<c />".
        if (p < end && *p == '/') {
            ++p;
            if (p >= end || *p++ != '>') return 0;
            continue;
        }
        if (p >= end || *p++ != '>') return 0;
        while (p < end && kPlain.text[*p])
            ++p;
        // A child's text must be followed at once by its end tag, so a grandchild, comment or
        // CDATA inside a child gives 0.
        if (end - p < 2 || p[0] != '<' || p[1] != '/') return 0;
        p += 2;
        if (!endTag(child)) return 0;
    }
}

bool FastXmlScanner::Fill() {
    if (eof_) return false;
    // Drops the bytes before the current token. Example: tokenStart_ 1000, pos_ 1200, end_ 1500
    // gives 500 bytes moved, pos_ 200, end_ 500 and base_ raised by 1000.
    if (tokenStart_ > 0) {
        std::memmove(&buffer_[0], &buffer_[tokenStart_], end_ - tokenStart_);
        end_ -= tokenStart_;
        pos_ -= tokenStart_;
        base_ += static_cast<long long>(tokenStart_);
        tokenStart_ = 0;
    }
    // Grows when less than minRead_ is free, by doubling or to at least end_ + kChunk, so a token
    // longer than the buffer still fits.
    if (end_ + minRead_ > buffer_.size()) buffer_.resize(std::max(buffer_.size() * 2, end_ + kChunk));
    std::size_t n = std::fread(&buffer_[end_], 1, buffer_.size() - end_, file_);
    // A read error is no end of file: what was read so far may look complete.
    if (std::ferror(file_)) throw std::runtime_error(Tr("ファイルが読めません。"));
    end_ += n;
    // After the first empty read every later call returns false at once.
    if (n == 0) eof_ = true;
    return n > 0;
}

// Always false, so callers write "return Fail(...), Result::Error".
bool FastXmlScanner::Fail(const char* message, std::size_t at) {
    error_ = message;
    errorOffset_ = base_ + static_cast<long long>(at);
    return false;
}

bool FastXmlScanner::Limit(const char* message, std::size_t at) {
    // Marks the error as a size limit being hit rather than malformed input.
    limit_ = true;
    return Fail(message, at);
}

FastXmlScanner::Result FastXmlScanner::Scan(std::FILE* file, XmlEventSink& sink,
                                            const std::function<void(long long)>& progress) {
    file_ = file;
    const std::size_t first = ReadBufferSize(file, kChunk);
    // A first buffer smaller than kChunk grows only when completely full; a larger one grows when
    // less than a quarter chunk is free.
    minRead_ = first < kChunk ? 1 : kChunk / 4;
    // Resets all per-run state before the first read.
    buffer_.assign(first, '\0');
    pos_ = end_ = tokenStart_ = 0;
    base_ = 0;
    eof_ = false;
    limit_ = false;
    Fill();
    // Progress is the file offset of the end of the data read so far.
    progress(base_ + static_cast<long long>(end_));
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(buffer_[i]); };
    auto data = [&](std::size_t i) { return reinterpret_cast<const unsigned char*>(buffer_.data() + i); };

    // Encodings other than UTF-8 and documents with a type declaration are
    // the general parser's.
    if (end_ >= 2 && ((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0xFF && byte(1) == 0xFE)))
        return Result::Unsupported;
    // A NUL among the first four bytes points to a wide encoding without a byte order mark.
    if (std::memchr(buffer_.data(), 0, std::min<std::size_t>(end_, 4)) != nullptr) return Result::Unsupported;
    if (end_ >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) pos_ = 3;
    // The declaration is recognised only at the very start, after an optional BOM, and must be
    // followed by whitespace. The find can reach buffer bytes beyond end_, hence the check against
    // end_; a declaration not in the first read is left to the general parser.
    if (buffer_.compare(pos_, 5, "<?xml") == 0 && pos_ + 5 < end_ && IsSpace(byte(pos_ + 5))) {
        std::size_t close = buffer_.find("?>", pos_);
        if (close == std::string::npos || close >= end_) return Result::Unsupported;
        if (!SimpleDeclaration(std::string_view(buffer_).substr(pos_, close + 2 - pos_)))
            return Result::Unsupported;
        pos_ = close + 2;
    }

    // Finds needle at or after the (token-relative) offset; fills the buffer
    // as needed. Returns the token-relative offset, or npos at the end of input.
    auto find = [&](std::size_t rel, const char* needle) -> std::size_t {
        std::size_t len = std::strlen(needle);
        for (;;) {
            std::string_view view(buffer_.data() + tokenStart_, end_ - tokenStart_);
            std::size_t at = view.find(needle, rel, len);
            if (at != std::string_view::npos) return at;
            // Resumes len - 1 bytes before the old end so a needle split by the refill is still
            // found; with "?>" and a 100-byte view, the search restarts at 99.
            rel = view.size() >= len ? view.size() - len + 1 : 0;
            if (!Fill()) return std::string_view::npos;
            progress(base_ + static_cast<long long>(end_));
        }
    };
    // Makes sure n bytes from the token start are in the buffer.
    auto have = [&](std::size_t n) {
        while (end_ - tokenStart_ < n) {
            if (!Fill()) return false;
            progress(base_ + static_cast<long long>(end_));
        }
        return true;
    };

    // The element the sink wants whole; null turns the fast path off.
    const char* const plainName = sink.PlainName();
    const std::size_t plainNameLength = plainName ? std::strlen(plainName) : 0;
    // Open element names indexed by depth; entries are overwritten, not popped, so their strings
    // keep their storage.
    std::vector<std::string> stack;
    std::size_t depth = 0;
    bool rootSeen = false;
    std::string text, name;
    std::vector<std::string> attributeNames, attributeValues;
    // Indices into attributeNames: they stay valid when it grows.
    constexpr std::size_t kLinearAttributes = 8;
    // The set holds indices and hashes the names they point at, so no name is copied.
    struct NameHash {
        const std::vector<std::string>* names;
        std::size_t operator()(std::size_t k) const { return std::hash<std::string>()((*names)[k]); }
    };
    struct NameEqual {
        const std::vector<std::string>* names;
        bool operator()(std::size_t a, std::size_t b) const { return (*names)[a] == (*names)[b]; }
    };
    std::unordered_set<std::size_t, NameHash, NameEqual> seen(16, NameHash{&attributeNames},
                                                              NameEqual{&attributeNames});
    // Name and value pointers in turn, ended by nullptr, as passed to Start.
    std::vector<const char*> attributes;
    const char* error = nullptr;
    std::size_t errorAt = 0;

    for (;;) {
        // Set before any Fill so the token being read is kept in the buffer.
        tokenStart_ = pos_;
        if (pos_ >= end_) {
            if (!Fill()) break;
            progress(base_ + static_cast<long long>(end_));
            continue;
        }
        if (byte(pos_) != '<') {
            // character data up to the next markup
            std::size_t lt = find(0, "<");
            // With no '<' left, find has read to end of input, so the run ends at end_.
            std::size_t stop = lt == std::string_view::npos ? end_ : tokenStart_ + lt;
            // Outside the root only whitespace is allowed.
            if (depth == 0) {
                for (std::size_t i = tokenStart_; i < stop; ++i)
                    if (!IsSpace(byte(i)))
                        return Fail(rootSeen ? Tr("ルート要素の後に文字があります")
                                             : Tr("ルート要素の前に文字があります"),
                                    i),
                               Result::Error;
            } else {
                const unsigned char* run = data(tokenStart_);
                std::size_t length = stop - tokenStart_, k = 0;
                // Checks whether the run needs decoding at all.
                while (k < length && !kTables.text[run[k]])
                    ++k;
                if (k == length) {
                    // nothing to decode: hand the bytes over as they are
                    sink.Chars(buffer_.data() + tokenStart_, length);
                } else {
                    text.clear();
                    if (!Decode(run, length, false, text, error, errorAt))
                        return Fail(error, tokenStart_ + errorAt), Result::Error;
                    sink.Chars(text.data(), text.size());
                }
            }
            pos_ = stop;
            continue;
        }
        if (!have(2)) return Fail(Tr("マークアップが終わっていません"), pos_), Result::Error;
        unsigned char next = byte(tokenStart_ + 1);
        if (next == '?') {
            std::size_t close = find(2, "?>");
            if (close == std::string_view::npos)
                return Fail(Tr("処理命令が終わっていません"), tokenStart_), Result::Error;
            std::size_t i = tokenStart_ + 2, stop = tokenStart_ + close;
            if (i >= stop || !IsNameStart(byte(i)))
                return Fail(Tr("処理命令の名前が正しくありません"), i), Result::Error;
            std::size_t nameStart = i;
            while (i < stop && IsNameChar(byte(i)))
                ++i;
            // A processing instruction named xml in any case is an error after the start, where
            // the declaration was already consumed.
            if (EqualsNoCase(std::string_view(buffer_).substr(nameStart, i - nameStart), "xml"))
                return Fail(Tr("XML宣言が文書の先頭にありません"), nameStart), Result::Error;
            // The target name must be followed by whitespace or by "?>".
            if (i < stop && !IsSpace(byte(i))) return Fail(Tr("処理命令が正しくありません"), i), Result::Error;
            // the name too: its bytes from 0x80 on were taken unchecked
            if (!ValidChars(data(nameStart), stop - nameStart, errorAt))
                return Fail(Tr("使用できない文字があります"), nameStart + errorAt), Result::Error;
            pos_ = stop + 2;
            continue;
        }
        if (next == '!') {
            if (!have(4)) return Fail(Tr("マークアップが終わっていません"), tokenStart_), Result::Error;
            // The first "--" after "<!--" must be the start of "-->", because "--" may not appear
            // inside a comment: "<!-- a -- b -->" fails at the first pair.
            if (buffer_.compare(tokenStart_, 4, "<!--") == 0) {
                std::size_t dashes = find(4, "--");
                // have makes sure the byte after the "--" is loaded before it is read.
                if (dashes == std::string_view::npos || !have(dashes + 3))
                    return Fail(Tr("コメントが終わっていません"), tokenStart_), Result::Error;
                if (byte(tokenStart_ + dashes + 2) != '>')
                    return Fail(Tr("コメントの中に -- があります"), tokenStart_ + dashes), Result::Error;
                if (!ValidChars(data(tokenStart_ + 4), dashes - 4, errorAt))
                    return Fail(Tr("使用できない文字があります"), tokenStart_ + 4 + errorAt), Result::Error;
                pos_ = tokenStart_ + dashes + 3;
                continue;
            }
            // A "<!" token with fewer than nine bytes left in the input is reported as
            // unterminated.
            if (!have(9)) return Fail(Tr("マークアップが終わっていません"), tokenStart_), Result::Error;
            if (buffer_.compare(tokenStart_, 9, "<![CDATA[") == 0) {
                if (depth == 0) return Fail(Tr("ルート要素の外にCDATAがあります"), tokenStart_), Result::Error;
                std::size_t close = find(9, "]]>");
                if (close == std::string_view::npos)
                    return Fail(Tr("CDATAセクションが終わっていません"), tokenStart_), Result::Error;
                std::size_t from = tokenStart_ + 9, stop = tokenStart_ + close;
                if (!ValidChars(data(from), stop - from, errorAt))
                    return Fail(Tr("使用できない文字があります"), from + errorAt), Result::Error;
                text.clear();
                // CDATA has no references; only carriage returns and CRLF are turned into
                // newlines.
                for (std::size_t i = from; i < stop; ++i) {
                    char c = buffer_[i];
                    if (c == '\r') {
                        text.push_back('\n');
                        if (i + 1 < stop && buffer_[i + 1] == '\n') ++i;
                    } else {
                        text.push_back(c);
                    }
                }
                sink.Chars(text.data(), text.size());
                pos_ = stop + 3;
                continue;
            }
            // After the root a DOCTYPE is simply malformed markup.
            if (buffer_.compare(tokenStart_, 9, "<!DOCTYPE") == 0 && !rootSeen) return Result::Unsupported;
            return Fail(Tr("マークアップが正しくありません"), tokenStart_), Result::Error;
        }
        // The end tag name is everything up to the first space and must match the innermost open
        // name byte for byte; trailing whitespace is allowed.
        if (next == '/') {
            std::size_t close = find(2, ">");
            if (close == std::string_view::npos)
                return Fail(Tr("終了タグが終わっていません"), tokenStart_), Result::Error;
            std::size_t i = tokenStart_ + 2, stop = tokenStart_ + close;
            std::size_t nameStart = i;
            while (i < stop && !IsSpace(byte(i)))
                ++i;
            std::string_view endName = std::string_view(buffer_).substr(nameStart, i - nameStart);
            while (i < stop && IsSpace(byte(i)))
                ++i;
            if (i != stop || depth == 0 || endName != stack[depth - 1])
                return Fail(Tr("終了タグが開始タグと合いません"), nameStart), Result::Error;
            --depth;
            sink.End(stack[depth].c_str());
            pos_ = stop + 1;
            continue;
        }
        // Fast path for the sink's element below the root: it needs room for two more levels, its
        // name must be in the buffer and followed by whitespace, '>' or '/', so a longer name with
        // the same start is not taken. PlainElementLength sees only buffered bytes; on 0 the tag
        // is parsed normally. A plain element reaches the sink only as raw bytes through Plain,
        // never as Start and End.
        if (plainName && depth > 0 && depth + 2 < kMaxDepth && tokenStart_ + 1 + plainNameLength < end_ &&
            std::equal(plainName, plainName + plainNameLength, buffer_.data() + tokenStart_ + 1)) {
            const unsigned char after = byte(tokenStart_ + 1 + plainNameLength);
            if (IsSpace(after) || after == '>' || after == '/') {
                const std::size_t length = PlainElementLength(data(tokenStart_), data(end_));
                if (length > 0) {
                    sink.Plain(buffer_.data() + tokenStart_, length);
                    pos_ = tokenStart_ + length;
                    continue;
                }
            }
        }
        // start tag: find its end outside attribute values
        std::size_t rel = 1;
        char quote = 0;
        for (;;) {
            const char* base = buffer_.data() + tokenStart_;
            const char* p = base + rel;
            const char* e = buffer_.data() + end_;
            if (quote) {
                const void* q = p < e ? std::memchr(p, quote, static_cast<std::size_t>(e - p)) : nullptr;
                if (q) {
                    rel = static_cast<std::size_t>(static_cast<const char*>(q) - base) + 1;
                    quote = 0;
                    continue;
                }
            } else {
                while (p < e && !kTables.tagStop[static_cast<unsigned char>(*p)])
                    ++p;
                if (p < e) {
                    rel = static_cast<std::size_t>(p - base);
                    if (*p == '>') break;
                    quote = *p;
                    ++rel;
                    continue;
                }
            }
            // Nothing found in the buffer: resume at the old end after a refill; end of input
            // means the tag is unterminated.
            rel = end_ - tokenStart_;
            if (!Fill()) return Fail(Tr("開始タグが終わっていません"), tokenStart_), Result::Error;
            progress(base_ + static_cast<long long>(end_));
        }
        std::size_t stop = tokenStart_ + rel;  // at '>'
        std::size_t i = tokenStart_ + 1;
        // A start tag at depth 0 after the root is a second root.
        if (rootSeen && depth == 0) return Fail(Tr("ルート要素が複数あります"), tokenStart_), Result::Error;
        if (!IsNameStart(byte(i))) return Fail(Tr("要素名が正しくありません"), i), Result::Error;
        // Stops at the first byte that is not a name byte; non-ASCII bytes must form valid UTF-8
        // characters.
        auto readName = [&](std::string& out) {
            std::size_t from = i;
            while (i < stop && kTables.nameChar[byte(i)]) {
                if (byte(i) >= 0x80) {
                    int len = XmlUtf8Length(data(i), data(stop));
                    if (!len) return false;
                    i += static_cast<std::size_t>(len);
                } else {
                    ++i;
                }
            }
            out.assign(buffer_, from, i - from);
            return true;
        };
        if (!readName(name)) return Fail(Tr("要素名が正しくありません"), i), Result::Error;
        std::size_t count = 0;
        bool empty = false;
        for (;;) {
            bool space = false;
            while (i < stop && IsSpace(byte(i)))
                ++i, space = true;
            if (i == stop) break;
            // "/>" makes an empty element, reported below as Start followed at once by End.
            if (byte(i) == '/' && i + 1 == stop) {
                empty = true;
                break;
            }
            // Attributes need whitespace before them, so '<a b="1"c="2">' is rejected.
            if (!space || !IsNameStart(byte(i))) return Fail(Tr("属性が正しくありません"), i), Result::Error;
            if (count == static_cast<std::size_t>(kMaxXmlAttributes))
                return Limit(Tr("1つの要素の属性が多すぎます"), i), Result::Error;
            // The name and value vectors only grow and are reused by later tags.
            if (attributeNames.size() <= count) {
                attributeNames.emplace_back();
                attributeValues.emplace_back();
            }
            if (!readName(attributeNames[count])) return Fail(Tr("属性名が正しくありません"), i), Result::Error;
            while (i < stop && IsSpace(byte(i)))
                ++i;
            if (i == stop || byte(i) != '=') return Fail(Tr("属性に = がありません"), i), Result::Error;
            ++i;
            while (i < stop && IsSpace(byte(i)))
                ++i;
            if (i == stop || (byte(i) != '"' && byte(i) != '\''))
                return Fail(Tr("属性値が引用符で囲まれていません"), i), Result::Error;
            char q = buffer_[i++];
            std::size_t valueStart = i;
            while (i < stop && buffer_[i] != q)
                ++i;
            if (i == stop) return Fail(Tr("属性値が終わっていません"), valueStart), Result::Error;
            attributeValues[count].clear();
            if (!Decode(data(valueStart), i - valueStart, true, attributeValues[count], error, errorAt))
                return Fail(error, valueStart + errorAt), Result::Error;
            ++i;
            // The first eight names are compared pairwise. At the ninth, the set is rebuilt from
            // indices 0 to 7 and then each further index is inserted, a clash meaning a duplicate.
            if (count < kLinearAttributes) {
                for (std::size_t k = 0; k < count; ++k)
                    if (attributeNames[k] == attributeNames[count])
                        return Fail(Tr("属性が重複しています"), valueStart), Result::Error;
            } else {
                // past a few, each name is looked up instead of compared with
                // every earlier one
                if (count == kLinearAttributes) {
                    seen.clear();
                    for (std::size_t k = 0; k < count; ++k)
                        seen.insert(k);
                }
                if (!seen.insert(count).second)
                    return Fail(Tr("属性が重複しています"), valueStart), Result::Error;
            }
            ++count;
        }
        attributes.clear();
        // These pointers point into strings that the next start tag overwrites.
        for (std::size_t k = 0; k < count; ++k) {
            attributes.push_back(attributeNames[k].c_str());
            attributes.push_back(attributeValues[k].c_str());
        }
        attributes.push_back(nullptr);
        // Checked after the attributes are read, before the name is pushed.
        if (depth >= kMaxDepth) return Limit(Tr("要素の入れ子が深すぎます"), tokenStart_), Result::Error;
        if (stack.size() <= depth) stack.emplace_back();
        stack[depth] = name;
        rootSeen = true;
        sink.Start(name.c_str(), attributes.data());
        if (empty)
            sink.End(name.c_str());
        else
            ++depth;
        pos_ = stop + 1;
    }
    tokenStart_ = pos_;
    // Reached only at end of input: there must have been a root, and every element must be closed.
    if (!rootSeen) return Fail(Tr("ルート要素がありません"), pos_), Result::Error;
    if (depth != 0) return Fail(Tr("要素が閉じられていません"), pos_), Result::Error;
    return Result::Ok;
}

}  // namespace tb
