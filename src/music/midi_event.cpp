/*
 * Builds one track's MIDI events as raw byte vectors in Standard MIDI File form. Channel messages
 * get the list's channel ORed into their status byte and their two data bytes cut to 7 bits. Meta
 * events are stored as FF, their type, their length and then the payload. SortEvents puts the list
 * into the order described in the header before it is written out, and GeneralMidiNames maps
 * program numbers to display names.
 */
#include "music/midi_event.h"

#include <algorithm>

namespace tb {

// Only the low four bits are kept, so channel 17 becomes channel 1.
TMidiEventList::TMidiEventList(int channel, std::string instrumentName, std::string trackName)
    : channel_(static_cast<uint8_t>(channel & 0x0F)),
      instrumentName_(std::move(instrumentName)),
      trackName_(std::move(trackName)) {}

// For example, AddNoteOn on channel 9 with note 130 stores 0x99, 2 and the velocity: 130 & 0x7F is
// 2. Every short event keeps three bytes, even when its last byte is unused.
void TMidiEventList::AddShort(int32_t time, int status, int data1, int data2) {
    events_.push_back({time,
                       {static_cast<uint8_t>(status | channel_), static_cast<uint8_t>(data1 & 0x7F),
                        static_cast<uint8_t>(data2 & 0x7F)}});
}

void TMidiEventList::AddNoteOn(int32_t time, int note, int velocity) {
    AddShort(time, 0x90, note, velocity);
}

void TMidiEventList::AddNoteOff(int32_t time, int note) {
    AddShort(time, 0x80, note, 0);
}

// The note-off lands at time + duration, in the same list; SortEvents restores time order later.
void TMidiEventList::AddNote(int32_t time, int note, int32_t duration, int velocity) {
    AddNoteOn(time, note, velocity);
    AddNoteOff(time + duration, note);
}

void TMidiEventList::AddProgramChange(int32_t time, int program) {
    // A program change has only one data byte, so the third byte is stored as 0.
    AddShort(time, 0xC0, program, 0);
}

void TMidiEventList::AddControlChange(int32_t time, int controller, int value) {
    AddShort(time, 0xB0, controller, value);
}

// For 120 beats per minute, 60000000 / 120 + 0.5 truncates to 500000, stored as bytes 07 A1 20.
// The added 0.5 rounds to the nearest microsecond. At 3 beats per minute the raw value, 20000000,
// is clamped to 0xFFFFFF.
void TMidiEventList::AddTempo(int32_t time, double beatsPerMinute) {
    // A negative or NaN tempo has no meaning in a file either.
    if (!(beatsPerMinute > 0)) return;
    // Three bytes hold at most 0xFFFFFF microseconds per quarter note.
    const double micros_d = std::min(60000000.0 / beatsPerMinute + 0.5, double(0xFFFFFF));
    const auto micros = static_cast<uint32_t>(micros_d);
    events_.push_back({time,
                       {0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16),
                        static_cast<uint8_t>(micros >> 8), static_cast<uint8_t>(micros)}});
}

// The payload order is numerator, denominator as a power of two, MIDI clocks per metronome click,
// and 8 thirty-second notes per quarter note. For 3/4, pass numerator 3 and exponent 2.
void TMidiEventList::AddTimeSignature(int32_t time, int numerator, int clocksPerClick,
                                      int denominatorExponent) {
    events_.push_back({time,
                       {0xFF, 0x58, 0x04, static_cast<uint8_t>(numerator),
                        static_cast<uint8_t>(denominatorExponent), static_cast<uint8_t>(clocksPerClick), 8}});
}

// Flats are negative, and the int8_t cast keeps their two's-complement byte: -2 is stored as 0xFE.
void TMidiEventList::AddKeySignature(int32_t time, int sharpsOrFlats, bool minor) {
    events_.push_back({time,
                       {0xFF, 0x59, 0x02, static_cast<uint8_t>(static_cast<int8_t>(sharpsOrFlats)),
                        uint8_t(minor ? 1 : 0)}});
}

// The end-of-track meta event has no payload, so its length byte is 0.
void TMidiEventList::AddEndOfTrack(int32_t time) {
    events_.push_back({time, {0xFF, 0x2F, 0x00}});
}

void TMidiEventList::SortEvents() {
    // Group 0 holds empty events and every status byte from 0xA0 upward, including meta events
    // (0xFF). Group 1 holds note-offs (0x8n) and note-ons (0x9n).
    auto group = [](const TMidiEvent& e) { return e.data.empty() || e.data[0] >= 0xA0 ? 0 : 1; };
    auto byteAt = [](const TMidiEvent& e, size_t i) { return i < e.data.size() ? e.data[i] : 0; };
    // Example at tick 480: a note-on 0x90 60, a controller 0xB0 7 and a note-off 0x80 60 sort as
    // B0, 80, 90. Events that tie on time, group and both bytes keep their insertion order because
    // the sort is stable.
    std::stable_sort(events_.begin(), events_.end(), [&](const TMidiEvent& a, const TMidiEvent& b) {
        if (a.time != b.time) return a.time < b.time;
        if (group(a) != group(b)) return group(a) < group(b);
        if (byteAt(a, 0) != byteAt(b, 0)) return byteAt(a, 0) < byteAt(b, 0);
        return byteAt(a, 1) < byteAt(b, 1);
    });
}

// The array has exactly 128 entries, one for each program from 0 to 127.
const std::array<const char*, 128> GeneralMidiNames = {
    "Piano 1",      "Piano 2",      "Piano 3",      "Honky-tonk",   "E.Piano 1",    "E.Piano 2",
    "Harpsichord",  "Clav.",        "Celesta",      "Glockenspiel", "Music Box",    "Vibraphone",
    "Marimba",      "Xylophone",    "Tubular-bell", "Santur",       "Organ 1",      "Organ 2",
    "Organ 3",      "Church Org.1", "Reed Organ",   "Accordion Fr", "Harmonica",    "Bandoneon",
    "Nylon-str.Gt", "Steel-str.Gt", "Jazz Gt.",     "Clean Gt.",    "Muted Gt.",    "Overdrive Gt",
    "DistortionGt", "Gt.Harmonics", "Acoustic Bs.", "Fingered Bs.", "Picked Bs.",   "Fretless Bs.",
    "Slap Bass 1",  "Slap Bass 2",  "Synth Bass 1", "Synth Bass 2", "Violin",       "Viola",
    "Cello",        "Contrabass",   "Tremolo Str",  "PizzicatoStr", "Harp",         "Timpani",
    "Strings",      "Slow Strings", "Syn.Strings1", "Syn.Strings2", "Choir Aahs",   "Voice Oohs",
    "SynVox",       "OrchestraHit", "Trumpet",      "Trombone",     "Tuba",         "MutedTrumpet",
    "French Horn",  "Brass 1",      "Synth Brass1", "Synth Brass2", "Soprano Sax",  "Alto Sax",
    "Tenor Sax",    "Baritone Sax", "Oboe",         "English Horn", "Bassoon",      "Clarinet",
    "Piccolo",      "Flute",        "Recorder",     "Pan Flute",    "Bottle Blow",  "Shakuhachi",
    "Whistle",      "Ocarina",      "Square Wave",  "Saw Wave",     "Syn.Calliope", "Chiffer Lead",
    "Charang",      "Solo Vox",     "5th Saw Wave", "Bass & Lead",  "Fantasia",     "Warm Pad",
    "Polysynth",    "Space Voice",  "Bowed Glass",  "Metal Pad",    "Halo Pad",     "Sweep Pad",
    "Ice Rain",     "Soundtrack",   "Crystal",      "Atmosphere",   "Brightness",   "Goblin",
    "Echo Drops",   "Star Theme",   "Sitar",        "Banjo",        "Shamisen",     "Koto",
    "Kalimba",      "Bag Pipe",     "Fiddle",       "Shanai",       "Tinkle Bell",  "Agogo",
    "Steel Drums",  "Woodblock",    "Taiko",        "Melo. Tom 1",  "Synth Drum",   "Reverse Cym.",
    "Gt.FretNoise", "Breath Noise", "Seashore",     "Bird",         "Telephone 1",  "Helicopter",
    "Applause",     "Gun Shot",
};

}  // namespace tb
