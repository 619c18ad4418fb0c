// GPX and ".tour" files: the reader, then what it read written as GPX and
// read back: our own output must always read again.
#include <cstdlib>
#include <exception>

#include "formats/gpx.h"
#include "fuzz_input.h"
#include "model/tour_document.h"
#include "platform/ui.h"

using namespace tb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFolderCleanup cleanup;
    TourDocument document;
    try {
        ReadGpxFile(document, fuzz::WriteInput(data, size, ".gpx"), {});
    } catch (const std::exception&) {
        // Refused or partly read: whatever was read must still write and read back.
    }
    SilentUserInterface ui;
    TrackSelection tracks = CheckedTracks(document.Tracks);
    RouteSelection routes = CheckedRoutes(document.Routes);
    const std::string out = fuzz::InputFile(".out.gpx");
    if (!WriteGpxFile(document, out, &document.Waypoints, ui, false, false, GpxWriteMode::gmExport, &tracks,
                      &routes))
        return 0;
    TourDocument again;
    try {
        ReadGpxFile(again, out, {});
    } catch (const std::exception&) {
        std::abort();  // the program refuses its own file
    }
    if (again.Waypoints.Count() != document.Waypoints.Count()) std::abort();
    return 0;
}
