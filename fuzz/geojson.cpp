// GeoJSON: the reader, then what it read written as GeoJSON and read back
// with the same counts.
#include <cstdlib>
#include <exception>

#include "formats/geojson.h"
#include "fuzz_input.h"
#include "model/tour_document.h"
#include "platform/ui.h"

using namespace tb;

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
