// GeoJSON: the reader, then what it read written as GeoJSON and read back
// with the same counts.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>
#include <string>

#include "formats/geojson.h"
#include "fuzz_input.h"
#include "model/tour_document.h"
#include "platform/ui.h"

using namespace tb;

// libFuzzer's own mutations; absent in the replay build, which mutates nothing.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize)
    __attribute__((weak));

// Nesting a thousand deep takes a thousand lucky insertions one by one: now
// and then a value is wrapped in hundreds of arrays or objects at once.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    std::minstd_rand random(seed);
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t colon = size ? text.find(':', random() % size) : std::string::npos;
    if (random() % 8 != 0 || colon == std::string::npos) return LLVMFuzzerMutate(data, size, maxSize);
    std::size_t end = text.find_first_of(",}]", colon + 1);
    if (end == std::string::npos) end = size;
    const bool objects = random() % 2;
    const std::string open = objects ? "{\"a\":" : "[", close = objects ? "}" : "]";
    const std::size_t room = maxSize > size ? (maxSize - size) / (open.size() + 1) : 0;
    const std::size_t depth = std::min<std::size_t>(room, 1 + random() % 2000);
    if (depth == 0) return LLVMFuzzerMutate(data, size, maxSize);
    std::string wrapped = text.substr(0, colon + 1);
    for (std::size_t i = 0; i < depth; ++i)
        wrapped += open;
    wrapped.append(text, colon + 1, end - colon - 1);
    for (std::size_t i = 0; i < depth; ++i)
        wrapped += close;
    wrapped.append(text, end, std::string::npos);
    std::memcpy(data, wrapped.data(), wrapped.size());
    return wrapped.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFolderCleanup cleanup;
    TourDocument document;
    try {
        ReadGeoJsonFile(document, fuzz::WriteInput(data, size, ".geojson"), {});
    } catch (const std::exception&) {
        return 0;
    }
    SilentUserInterface ui;
    const std::string out = fuzz::InputFile(".out.geojson");
    if (!WriteGeoJsonFile(document, out, document.Waypoints, CheckedRoutes(document.Routes),
                          CheckedTracks(document.Tracks), ui, false))
        return 0;
    TourDocument again;
    try {
        ReadGeoJsonFile(again, out, {});
    } catch (const std::exception&) {
        std::abort();  // the program refuses its own file
    }
    if (again.Waypoints.Count() != document.Waypoints.Count() || again.Routes.Count() != document.Routes.Count() ||
        again.Tracks.Count() != document.Tracks.Count())
        std::abort();
    return 0;
}
