// The settings file: the INI parser and every key read from it.
#include <string>
#include <string_view>

#include "model/tour_document.h"
#include "platform/ini_file.h"
#include "storage/settings.h"

using namespace tb;

namespace {

// Reads the settings from text and writes them back as the file's text.
std::string RoundTrip(std::string_view text, AppSettings& settings) {
    IniFile ini;
    ini.Parse(text);
    TourDocument document;
    settings = DefaultAppSettings("/home/u/Documents/", "/opt/tb/");
    ReadSettings(ini, document, settings);
    IniFile written;
    WriteSettings(written, document, settings);
    return written.ToText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AppSettings first;
    const std::string once = RoundTrip(std::string_view(reinterpret_cast<const char*>(data), size), first);
    // Bytes that are no CP932 may change on the first save; after that what
    // is saved reads back to the same settings and the same file.
    AppSettings second;
    const std::string twice = RoundTrip(once, second);
    AppSettings third;
    const std::string thrice = RoundTrip(twice, third);
    if (!(second == third) || once != twice) __builtin_trap();
    return 0;
}
