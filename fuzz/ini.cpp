// The settings file: the INI parser and every key read from it.
#include <string_view>

#include "model/tour_document.h"
#include "platform/ini_file.h"
#include "storage/settings.h"

using namespace tb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IniFile ini;
    ini.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    TourDocument document;
    AppSettings settings = DefaultAppSettings("/home/u/Documents/", "/opt/tb/");
    ReadSettings(ini, document, settings);
    // What was read writes back and parses to the same settings.
    IniFile written;
    WriteSettings(written, document, settings);
    IniFile reread;
    reread.Parse(written.ToText());
    TourDocument document2;
    AppSettings settings2 = DefaultAppSettings("/home/u/Documents/", "/opt/tb/");
    ReadSettings(reread, document2, settings2);
    if (!(settings2 == settings)) __builtin_trap();
    return 0;
}
