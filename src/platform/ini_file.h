// INI files the way the settings file has always been kept: "[Section]" lines,
// "Key=Value" lines, CP932 text with CR LF line ends. Sections and keys match
// without regard to ASCII case; a repeated section adds its keys to the first, and the first of duplicate
// keys wins. Values are UTF-8 in memory. A missing key or a value that does not parse gives the caller's
// default.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"

namespace tb {

// The shortest decimal form that reads back to the same double ("9", "0.7", "5.75").
std::string FormatIniFloat(double value);
// A whole decimal number ("." separator, optional sign and exponent); no value
// for anything else, infinities and NaN included.
std::optional<double> ParseIniFloat(std::string_view text);
// A whole decimal integer with optional sign that fits an int.
std::optional<int> ParseIniInteger(std::string_view text);

class IniFile {
  public:
    // Parses CP932 text; lines that are neither sections nor keys are kept
    // out of the way and dropped on save.
    void Parse(std::string_view cp932);
    // Reads a file. A missing or unreadable file leaves the contents empty and
    // returns false.
    bool Load(const std::string& path);

    bool HasKey(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, const std::string& def) const;
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // Any integer; non-zero is true.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    double ReadFloat(std::string_view section, std::string_view key, double def) const;

    // A key that exists is changed where it stands; a new key goes to the end
    // of its section, a new section to the end of the file.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteFloat(std::string_view section, std::string_view key, double value);

    // The file's bytes: CP932, CR LF.
    std::string ToText() const;
    // Saves atomically. On failure returns false with the system's reason in error.
    bool Save(const std::string& path, std::string* error = nullptr,
              FilePermissions permissions = FilePermissions::OwnerOnly) const;

  private:
    struct Entry {
        std::string key;
        std::string value;  // UTF-8
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    const Entry* Find(std::string_view section, std::string_view key) const;
    Section& SectionFor(std::string_view section);

    std::vector<Section> sections_;
};

}  // namespace tb
