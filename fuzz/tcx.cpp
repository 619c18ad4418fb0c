// TCX files.
#include <exception>

#include "formats/gpx.h"
#include "formats/tcx_reader.h"
#include "fuzz_input.h"
#include "model/tour_document.h"

using namespace tb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFolderCleanup cleanup;
    TourDocument document;
    try {
        // The reader is called with kKeepAll and a null last argument. A throw ends the run, and
        // nothing read is checked afterwards.
        ReadTcxFile(document, fuzz::WriteInput(data, size, ".tcx"), kKeepAll, nullptr);
    } catch (const std::exception&) {
    }
    return 0;
}
