// Tour documents (".tbk").
#include <exception>

#include "fuzz_input.h"
#include "model/tour_document.h"
#include "platform/ui.h"
#include "storage/data_file.h"

using namespace tb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFolderCleanup cleanup;
    TourDocument document;
    SilentUserInterface ui;
    // The data file is built on the document's preferences.
    TDataFile file(document.Preference);
    try {
        // The document's waypoints, routes, tracks and option parts are handed over to be read
        // into. A throw ends the run with nothing read checked further.
        file.Read(fuzz::WriteInput(data, size, ".tbk"), document.Waypoints, document.Routes, document.Tracks,
                  document.DocumentProperty, document.ExportStyle, document.KmlOptions,
                  document.StaticMapOptions, false, ui);
    } catch (const std::exception&) {
    }
    return 0;
}
