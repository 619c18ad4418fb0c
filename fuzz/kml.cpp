// KML documents and KMZ archives (an input that starts like a ZIP archive is
// read as one); what was read must write as GPX and read back.
#include <exception>

#include "formats/kml_reader.h"
#include "fuzz_input.h"
#include "gpx_round_trip.h"
#include "model/tour_document.h"

using namespace tb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFolderCleanup cleanup;
    TourDocument document;
    const bool zip = LooksLikeZip(std::string_view(reinterpret_cast<const char*>(data), size));
    KmlReadOptions options;
    options.maxKmlBytes = 64u << 20;  // a bomb is refused at any bound; a small one keeps runs fast
    try {
        const std::string path = fuzz::WriteInput(data, size, zip ? ".kmz" : ".kml");
        if (zip)
            ReadKmzFile(document, path, options);
        else
            ReadKmlFile(document, path, options);
    } catch (const std::exception&) {
        return 0;
    }
    fuzz::CheckGpxRoundTrip(document, true);
    return 0;
}
