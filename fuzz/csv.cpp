// CSV files: waypoints, routes and tracks.
#include <exception>

#include "formats/csv.h"
#include "formats/gpx.h"
#include "fuzz_input.h"
#include "model/tour_document.h"

using namespace tb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Its destructor runs once at process exit and removes the input folder after the last input.
    static fuzz::InputFolderCleanup cleanup;
    TourDocument document;
    try {
        // A thrown error ends this input quietly.
        ImportCsvFile(document, fuzz::WriteInput(data, size, ".csv"), kKeepAll);
    } catch (const std::exception&) {
    }
    return 0;
}
