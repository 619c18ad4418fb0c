/*
 * Parses a Standard MIDI File held in a string into its header fields and, for each track chunk, a
 * list of events with absolute ticks, keeping the first problem as error text instead of stopping
 * with an exception. A bounds-checked cursor reads bytes, big-endian integers and variable-length
 * quantities; reading past its end clears its ok flag and yields zeros. ReadSmf moves one cursor
 * over the whole file from chunk to chunk, and a second cursor limited to each chunk's declared
 * length reads that chunk's events, so an event that overruns its chunk is caught.
 */
#include "smf_reader.h"

namespace tb::test {

namespace {

struct Cursor {
    const std::string& b;
    size_t at;
    size_t end;
    bool ok = true;
    // Past the end this returns 0 and leaves ok false, so a caller can read a whole field and then
    // check ok once.
    uint32_t Byte() {
        if (at >= end) {
            ok = false;
            return 0;
        }
        return static_cast<uint8_t>(b[at++]);
    }
    uint32_t Big(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | Byte();
        return v;
    }
    // Seven bits come from each byte, and a set high bit means another byte follows: 0x86 0x48
    // gives (6 << 7) | 0x48 = 840. A fourth byte that still has its high bit set clears ok.
    uint32_t VarLen() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint32_t c = Byte();
            v = (v << 7) | (c & 0x7F);
            if (!(c & 0x80)) return v;
        }
        ok = false;
        return v;
    }
};

}  // namespace

SmfFile ReadSmf(const std::string& bytes) {
    SmfFile file;
    Cursor c{bytes, 0, bytes.size()};
    if (bytes.compare(0, 4, "MThd") != 0) {
        file.error = "no MThd";
        return file;
    }
    c.at = 4;
    // A wrong header length is recorded, but the three fields are still read at fixed offsets, and
    // the loop below then stops before any track.
    if (c.Big(4) != 6) file.error = "header length";
    file.format = static_cast<int>(c.Big(2));
    file.trackCount = static_cast<int>(c.Big(2));
    file.division = static_cast<int>(c.Big(2));
    while (c.ok && c.at < bytes.size() && file.error.empty()) {
        if (bytes.compare(c.at, 4, "MTrk") != 0) {
            file.error = "no MTrk at " + std::to_string(c.at);
            break;
        }
        c.at += 4;
        const uint32_t length = c.Big(4);
        // The track cursor is bounded by this check, so its end never lies beyond the data.
        if (c.at + length > bytes.size()) {
            file.error = "chunk longer than the file";
            break;
        }
        Cursor t{bytes, c.at, c.at + length};
        std::vector<SmfEvent> events;
        int64_t tick = 0;
        bool ended = false;
        while (t.ok && t.at < t.end) {
            if (ended) {
                file.error = "bytes after end of track";
                break;
            }
            // Delta times accumulate, so each event holds its absolute tick.
            tick += t.VarLen();
            SmfEvent e{tick, {static_cast<uint8_t>(t.Byte())}};
            const uint8_t s = e.bytes[0];
            if (s == 0xFF) {
                e.bytes.push_back(static_cast<uint8_t>(t.Byte()));
                const uint32_t n = t.VarLen();
                for (uint32_t i = 0; i < n; ++i)
                    e.bytes.push_back(static_cast<uint8_t>(t.Byte()));
                // Meta type 0x2F is end of track; any event after it in the same chunk is an
                // error.
                ended = e.bytes[1] == 0x2F;
            } else if (s == 0xF0 || s == 0xF7) {
                const uint32_t n = t.VarLen();
                for (uint32_t i = 0; i < n; ++i)
                    e.bytes.push_back(static_cast<uint8_t>(t.Byte()));
            } else if (s >= 0x80 && s < 0xF0) {
                // Status bytes 0xC0 to 0xDF (program change and channel pressure) carry one data
                // byte, and the other channel messages carry two. A data byte in the status
                // position falls through to the error branch.
                const int n = (s >= 0xC0 && s < 0xE0) ? 1 : 2;
                for (int i = 0; i < n; ++i)
                    e.bytes.push_back(static_cast<uint8_t>(t.Byte()));
            } else {
                file.error = "unexpected status byte";
                break;
            }
            events.push_back(e);
        }
        // The track is pushed even when it has an error, so tracks.size() counts the chunks that
        // were reached.
        if (!t.ok) file.error = "event runs past its chunk";
        if (!ended && file.error.empty()) file.error = "track without end";
        file.tracks.push_back(events);
        // The outer cursor moves on by the declared length, whatever the track cursor consumed.
        c.at += length;
    }
    return file;
}

// The first matching meta event is used; its text starts after the FF and type bytes.
std::string MetaText(const std::vector<SmfEvent>& track, uint8_t type) {
    for (const auto& e : track)
        if (e.bytes.size() >= 2 && e.bytes[0] == 0xFF && e.bytes[1] == type)
            return std::string(e.bytes.begin() + 2, e.bytes.end());
    return {};
}

}  // namespace tb::test
