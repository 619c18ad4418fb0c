/*
 * Reads and writes INI text as a list of sections, each holding its key/value entries in file
 * order. Names and values are CP932 on disk and UTF-8 in memory. Parse and Load fill the list. The
 * Read methods find an entry by section and key, ignoring ASCII case, and fall back to the
 * caller's default. The Write methods change entries or append new ones, and ToText and Save turn
 * the list back into bytes. SectionFor is where every section gets created, and it reuses any
 * section of the same name, so Find can stop at the first match.
 */
#include "platform/ini_file.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/text_encoding.h"

namespace tb {
namespace {

// Trim uses this set, so the '\r' of a CR LF line end is dropped along with the blanks.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters ignore case: 'Key' matches 'KEY', but CP932 or UTF-8 multi-byte text must
// match byte for byte.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// Either quote character counts, but both ends must be the same one. 'a' is quoted and "a' is not,
// and a lone quote is too short.
bool Quoted(std::string_view s) {
    return s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front();
}

// One line per key: a line break inside a value would start a new key.
std::string OneLine(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

}  // namespace

// std::to_chars without a format gives the shortest text that reads back exactly. 64 bytes hold
// any double, so "0" comes back only on a reported error.
std::string FormatIniFloat(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

// std::from_chars rejects a leading '+', so it is removed first. The whole text must be used:
// "1.5x" gives no value, and neither does "1e999" (out of range) or "inf" (not finite).
std::optional<double> ParseIniFloat(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Same rules as ParseIniFloat: "+42" gives 42, "4 2" gives nothing, and "3000000000" gives nothing
// because it does not fit an int.
std::optional<int> ParseIniInteger(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Lines are split at '\n' and trimmed, so CR LF and LF files read alike. Blank lines, lines
// starting with ';', lines without '=' and key lines before the first section are skipped.
void IniFile::Parse(std::string_view cp932) {
    sections_.clear();
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos < cp932.size()) {
        std::size_t eol = cp932.find('\n', pos);
        if (eol == std::string_view::npos) eol = cp932.size();
        std::string_view line = Trim(cp932.substr(pos, eol - pos));
        pos = eol + 1;
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // Without a ']' the rest of the line is the name, so "[Main" names Main; text after
            // ']' is ignored.
            std::size_t close = line.find(']');
            std::string name = Cp932ToUtf8(
                Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
            current = &SectionFor(name);
            continue;
        }
        std::size_t eq = line.find('=');
        if (!current || eq == std::string_view::npos) continue;
        std::string_view key = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        if (key.empty()) continue;
        // One pair of outer quotes is removed after trimming, which is how ToText's quoted values
        // keep their edge blanks.
        if (Quoted(value)) value = value.substr(1, value.size() - 2);
        std::string keyText = Cp932ToUtf8(key);
        // The first of duplicate keys wins under ASCII-case comparison, including keys from a
        // repeated section that SectionFor merged.
        bool duplicate = false;
        for (const Entry& e : current->entries)
            duplicate = duplicate || SameName(e.key, keyText);
        if (!duplicate) current->entries.push_back({std::move(keyText), Cp932ToUtf8(value)});
    }
}

// Cleared first, so a file that cannot be opened or read leaves nothing from before. Binary mode
// keeps the '\r' bytes for Parse to trim.
bool IniFile::Load(const std::string& path) {
    sections_.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    Parse(bytes);
    return true;
}

const IniFile::Entry* IniFile::Find(std::string_view section, std::string_view key) const {
    for (const Section& s : sections_) {
        if (!SameName(s.name, section)) continue;
        for (const Entry& e : s.entries) {
            if (SameName(e.key, key)) return &e;
        }
        return nullptr;
    }
    return nullptr;
}

// A new section is appended only when no existing one matches ignoring ASCII case.
IniFile::Section& IniFile::SectionFor(std::string_view section) {
    for (Section& s : sections_) {
        if (SameName(s.name, section)) return s;
    }
    sections_.push_back({std::string(section), {}});
    return sections_.back();
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    return Find(section, key) != nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                const std::string& def) const {
    const Entry* e = Find(section, key);
    return e ? e->value : def;
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const Entry* e = Find(section, key);
    if (!e) return def;
    return ParseIniInteger(e->value).value_or(def);
}

// Only integers count: "2" and "-1" are true, "0" is false, and "yes" gives def.
bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    const Entry* e = Find(section, key);
    if (!e) return def;
    auto value = ParseIniInteger(e->value);
    return value ? *value != 0 : def;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
    const Entry* e = Find(section, key);
    if (!e) return def;
    return ParseIniFloat(e->value).value_or(def);
}

// Section, key and value pass through OneLine, so "a\nb" is stored as "a b". An existing key keeps
// its spelling and its place.
void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Section& s = SectionFor(OneLine(section));
    std::string text = OneLine(value);
    for (Entry& e : s.entries) {
        if (SameName(e.key, key)) {
            e.value = std::move(text);
            return;
        }
    }
    s.entries.push_back({OneLine(key), std::move(text)});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
    WriteString(section, key, FormatIniFloat(value));
}

std::string IniFile::ToText() const {
    std::string out;
    for (const Section& s : sections_) {
        out += '[';
        out += Utf8ToCp932(s.name);
        out += "]\r\n";
        for (const Entry& e : s.entries) {
            std::string_view v = e.value;
            // Surrounding blanks and quotes would be lost on reading: keep them inside quotes.
            bool quote = !v.empty() && (IsSpace(v.front()) || IsSpace(v.back()) || Quoted(v));
            out += Utf8ToCp932(e.key);
            out += '=';
            // A value such as " x" goes out inside an extra pair of quotes, and so does a value
            // already wrapped in quotes; Parse removes that one pair again.
            if (quote) out += '"';
            out += Utf8ToCp932(v);
            if (quote) out += '"';
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

bool IniFile::Save(const std::string& path, std::string* error, FilePermissions permissions) const {
    return WriteFileAtomically(path, ToText(), error, permissions);
}

}  // namespace tb
