// PCX5 files: every input goes through the three readers (".wpt", ".rte",
// ".trk"), which share the header and the line parsing.
#include <exception>

#include "formats/pcx5.h"
#include "fuzz_input.h"
#include "model/tour_document.h"

using namespace tb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFolderCleanup cleanup;
    const std::string path = fuzz::WriteInput(data, size, ".pcx");
    TourDocument document;
    try {
        ImportPcx5Waypoints(document, path, true);
    } catch (const std::exception&) {
    }
    try {
        ImportPcx5Routes(document, path, true);
    } catch (const std::exception&) {
    }
    try {
        ImportPcx5Tracks(document, path, true);
    } catch (const std::exception&) {
    }
    return 0;
}
