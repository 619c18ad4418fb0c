// A small independent Standard MIDI File reader for checking what we write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tb::test {

struct SmfEvent {
    int64_t tick = 0;            // absolute
    std::vector<uint8_t> bytes;  // status first; meta: FF type data (no length)
};

struct SmfFile {
    int format = -1;
    int trackCount = 0;  // as the header says
    int division = 0;
    std::vector<std::vector<SmfEvent>> tracks;
    std::string error;  // empty when the whole file parsed
};

SmfFile ReadSmf(const std::string& bytes);

// Text of a meta event of the given type (track name 0x03, instrument 0x04), or "".
std::string MetaText(const std::vector<SmfEvent>& track, uint8_t type);

}  // namespace tb::test
