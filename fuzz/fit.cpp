// FIT files. A mutated file almost never keeps a valid check sum, so each
// input is read twice: as it is, and with the check sums of its header and
// of every chained file made right, which lets the fuzzer reach the end of a
// file and the next one of a chain. What was read must write as GPX and read back.
#include <cstdlib>
#include <exception>
#include <string>

#include "formats/fit_reader.h"
#include "formats/gpx.h"
#include "fuzz_input.h"
#include "gpx_round_trip.h"
#include "model/tour_document.h"

using namespace tb;

namespace {

std::uint32_t Le32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The input with the check sums of every file of the chain recomputed.
std::string WithGoodCrcs(std::string bytes) {
    std::size_t at = 0;
    while (at + 12 <= bytes.size()) {
        auto* h = reinterpret_cast<unsigned char*>(bytes.data() + at);
        const std::size_t headerSize = h[0];
        if (headerSize < 12 || at + headerSize > bytes.size()) break;
        if (headerSize >= 14) {
            const std::uint16_t c = FitCrc16(0, h, 12);
            h[12] = static_cast<unsigned char>(c & 0xFF);
            h[13] = static_cast<unsigned char>(c >> 8);
        }
        const std::size_t end = at + headerSize + Le32(h + 4);
        if (end < at || end + 2 > bytes.size()) break;
        const std::uint16_t c = FitCrc16(0, bytes.data() + at, end - at);
        bytes[end] = static_cast<char>(c & 0xFF);
        bytes[end + 1] = static_cast<char>(c >> 8);
        at = end + 2;
    }
    return bytes;
}

void ReadAndRoundTrip(const std::string& bytes) {
    TourDocument document;
    try {
        ReadFitFile(document, fuzz::WriteInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), ".fit"),
                    {});
    } catch (const std::exception&) {
        // Refused, or damaged with what came before the damage kept.
    }
    fuzz::CheckGpxRoundTrip(document, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFolderCleanup cleanup;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadAndRoundTrip(bytes);
    const std::string mended = WithGoodCrcs(bytes);
    if (mended != bytes) ReadAndRoundTrip(mended);
    return 0;
}
