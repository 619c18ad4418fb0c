// NMEA logs.
#include <exception>

#include "formats/nmea_reader.h"
#include "fuzz_input.h"
#include "model/tour_document.h"

using namespace tb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFolderCleanup cleanup;
    TourDocument document;
    try {
        // A throw ends the run, and what was imported is not checked further, so only faults
        // inside the import itself show up.
        ImportNmeaFile(document, fuzz::WriteInput(data, size, ".nmea"), true);
    } catch (const std::exception&) {
    }
    return 0;
}
