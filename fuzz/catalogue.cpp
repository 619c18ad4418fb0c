// Compiled message catalogues (.mo): the tables, offsets and lengths are all
// the file's word; a catalogue that parses is then read out whole.
#include <string>

#include "platform/message_catalogue.h"

using namespace tb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MessageCatalogue catalogue;
    if (!catalogue.Parse(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    std::size_t total = 0;
    catalogue.ForEach([&](std::string_view id, std::string_view text) {
        total += id.size() + text.size();
        // Every id finds its own text again.
        if (catalogue.Find(id) == nullptr) __builtin_trap();
    });
    (void)catalogue.Find("地点");
    (void)catalogue.Find("");
    (void)total;
    return 0;
}
