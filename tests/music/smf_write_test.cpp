// Byte layout of the Standard MIDI Files we write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music/midi_event.h"
#include "music/smf_write.h"
#include "test_support.h"

namespace tb {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes FileBytes(const std::string& path) {
    const std::string s = test::ReadFileBytes(path);
    return Bytes(s.begin(), s.end());
}

Bytes Slice(const Bytes& b, size_t from, size_t count) {
    // The caller must keep from + count within b.
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + count));
}

// The bytes of the events of one single-track file, after "MTrk" and its length.
Bytes TrackBody(TMidiEventList& list, bool* ok = nullptr) {
    // 22 bytes are skipped: the 14-byte header, then "MTrk" and its 4-byte length, so the result
    // starts at the first delta time.
    test::TempDir dir;
    TSMFWrite w;
    EXPECT_TRUE(w.OpenFile(dir.File("t.mid"), 1));
    const bool written = w.WriteTrack(list);
    if (ok) *ok = written;
    EXPECT_TRUE(w.CloseFile());
    const Bytes b = FileBytes(dir.File("t.mid"));
    return Bytes(b.begin() + 22, b.end());
}

TEST(SmfWrite, HeaderAndChunkLengthsOfAThreeTrackFile) {
    test::TempDir dir;
    TSMFWrite w;
    ASSERT_TRUE(w.OpenFile(dir.File("three.mid"), 1));
    for (int i = 0; i < 3; ++i) {
        TMidiEventList list(i, "", i == 0 ? "ScaleMapping" : "");
        list.AddNote(0, 60, 960, 96);
        list.AddEndOfTrack(3840);
        ASSERT_TRUE(w.WriteTrack(list));
    }
    ASSERT_TRUE(w.CloseFile());
    const Bytes b = FileBytes(dir.File("three.mid"));
    // Format 1, three tracks, and a division of 0x03C0 = 960 ticks a quarter note.
    EXPECT_EQ(Slice(b, 0, 14), (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0x03, 0xC0}));
    // Every chunk length covers exactly the bytes up to the next chunk.
    size_t at = 14;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Slice(b, at, 4), (Bytes{'M', 'T', 'r', 'k'}));
        const size_t length =
            (size_t(b[at + 4]) << 24) | (size_t(b[at + 5]) << 16) | (b[at + 6] << 8) | b[at + 7];
        at += 8 + length;
        // Each body ends with end of track, which shows that the length lands right after it.
        EXPECT_EQ(Slice(b, at - 3, 3), (Bytes{0xFF, 0x2F, 0x00})) << "track " << i;
    }
    // The last chunk ends exactly at the end of the file.
    EXPECT_EQ(at, b.size());
}

TEST(SmfWrite, FormatsOtherThanZeroAndOneBecomeOne) {
    test::TempDir dir;
    for (const auto& [requested, stored] :
         std::vector<std::pair<int, uint8_t>>{{0, 0}, {1, 1}, {2, 1}, {-1, 1}}) {
        TSMFWrite w;
        ASSERT_TRUE(w.OpenFile(dir.File("f.mid"), requested));
        ASSERT_TRUE(w.CloseFile());
        EXPECT_EQ(FileBytes(dir.File("f.mid")),
                  (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, stored, 0, 0, 0x03, 0xC0}));
    }
}

TEST(SmfWrite, NoteTrackBytes) {
    // The constructor's second argument becomes the instrument name (FF 04) and the third becomes
    // the track name (FF 03); channel 1 gives status bytes 0xC1 and 0x91.
    TMidiEventList list(1, "Piano 1", "Melody2");
    list.AddProgramChange(0, 0);
    list.AddNote(0, 64, 840, 96);
    list.AddEndOfTrack(3840);
    const Bytes body = TrackBody(list);
    // The note-off is written as 0x81 with velocity 0. The end at 3840 is 3000 ticks after the off
    // at 840: 3000 = 23 × 128 + 56, which gives 0x97 0x38.
    const Bytes expected = {
        0x00, 0xFF, 0x03, 7,    'M',  'e', 'l', 'o', 'd', 'y', '2',  // track name
        0x00, 0xFF, 0x04, 7,    'P',  'i', 'a', 'n', 'o', ' ', '1',  // instrument name
        0x00, 0xC1, 0x00,                                            // program change: 2 bytes
        0x00, 0x91, 64,   0x60,                                      // note-on
        0x86, 0x48, 0x81, 64,   0x00,                                // note-off 840 ticks later
        0x97, 0x38, 0xFF, 0x2F, 0x00,                                // end of track 3000 ticks later
    };
    EXPECT_EQ(body, expected);
}

TEST(SmfWrite, MetaEventBytes) {
    // Added out of order: sorting puts tempo, time and key signature in type order.
    TMidiEventList meta(0, "", "");
    meta.AddKeySignature(0, -3, true);
    meta.AddTimeSignature(0, 4, 24, 2);
    meta.AddTempo(0, 0);  // adds nothing
    meta.AddTempo(0, 120);
    meta.AddEndOfTrack(1);
    // 120 bpm is 60,000,000 / 120 = 500000 = 0x07A120 microseconds a beat. The arguments 4, 24, 2
    // become numerator 4, denominator exponent 2, 24 clocks and 8; key -3 is stored as 0xFD with
    // minor flag 1.
    EXPECT_EQ(TrackBody(meta), (Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // tempo 500000 us
                                      0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,  // 4/4, 24 clocks
                                      0x00, 0xFF, 0x59, 0x02, 0xFD, 0x01,              // C minor
                                      0x01, 0xFF, 0x2F, 0x00}));
}

TEST(MidiEventList, SortOrderAtOneInstant) {
    TMidiEventList list(2, "", "");
    list.AddNoteOn(5, 60, 96);
    list.AddNoteOff(5, 62);
    list.AddNoteOff(5, 60);  // a repeated note: its off must precede the new on
    list.AddKeySignature(5, 0, false);
    list.AddProgramChange(5, 3);
    list.AddControlChange(5, 10, 32);
    list.AddControlChange(5, 7, 100);
    list.AddTempo(5, 120);
    list.AddNoteOn(4, 90, 1);
    list.SortEvents();
    std::vector<Bytes> order;
    for (const auto& e : list.events())
        order.push_back(Slice(e.data, 0, 2));
    // The event at tick 4 comes first. At tick 5 the order is control changes by controller
    // number, program change, meta events by type, note-offs by note, then note-ons.
    EXPECT_EQ(order, (std::vector<Bytes>{{0x92, 90},
                                         {0xB2, 7},
                                         {0xB2, 10},
                                         {0xC2, 3},
                                         {0xFF, 0x51},
                                         {0xFF, 0x59},
                                         {0x82, 60},
                                         {0x82, 62},
                                         {0x92, 60}}));
}

TEST(MidiEventList, ChannelAndDataBytesAreMasked) {
    // Only the low nibble of the channel is kept, so 0x13 becomes channel 3.
    TMidiEventList list(0x13, "", "");  // channel 3
    list.AddNote(10, 0x85, 20, 0xFF);
    list.AddControlChange(0, 0x8A, 0x80);
    EXPECT_EQ(list.channel(), 3);
    // Data bytes keep their low seven bits: 0x85 becomes 0x05 and 0xFF becomes 0x7F. Events stay
    // in the order they were added, because nothing here sorts them.
    EXPECT_EQ(list.events()[0].data, (Bytes{0x93, 0x05, 0x7F}));
    EXPECT_EQ(list.events()[1].data, (Bytes{0x83, 0x05, 0x00}));
    EXPECT_EQ(list.events()[1].time, 30);
    EXPECT_EQ(list.events()[2].data, (Bytes{0xB3, 0x0A, 0x00}));
}

TEST(SmfWrite, VariableLengthQuantities) {
    const std::vector<std::pair<uint32_t, Bytes>> cases = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x81, 0x00}},
        {840, {0x86, 0x48}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
        {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    test::TempDir dir;
    for (const auto& [value, bytes] : cases) {
        TSMFWrite w;
        ASSERT_TRUE(w.OpenFile(dir.File("v.mid"), 1));
        EXPECT_TRUE(w.WriteVarLen(value));
        ASSERT_TRUE(w.CloseFile());
        const Bytes b = FileBytes(dir.File("v.mid"));
        // With no chunk open, the quantity sits straight after the 14-byte header.
        EXPECT_EQ(Slice(b, 14, b.size() - 14), bytes) << value;
    }
    TSMFWrite w;
    ASSERT_TRUE(w.OpenFile(dir.File("v.mid"), 1));
    // 0x0FFFFFFF is the largest value that fits in four bytes; larger values are refused.
    EXPECT_FALSE(w.WriteVarLen(0x10000000));
    EXPECT_FALSE(w.WriteVarLen(0xFFFFFFFF));
}

TEST(SmfWrite, TrackWithADeltaBeyondTheLimitFailsButLeavesAClosedChunk) {
    TMidiEventList list(0, "", "");
    list.AddNoteOn(0, 60, 96);
    // A delta of 0x10000000 cannot be written, so WriteTrack fails at the note-off.
    list.AddNoteOff(0x10000000, 60);
    list.AddEndOfTrack(0x10000001);
    bool ok = true;
    const Bytes body = TrackBody(list, &ok);
    EXPECT_FALSE(ok);
    // The chunk still holds the note-on and an end of track at delta 0, so the file stays well
    // formed.
    EXPECT_EQ(body, (Bytes{0x00, 0x90, 60, 96, 0x00, 0xFF, 0x2F, 0x00}));

    TMidiEventList atLimit(0, "", "");
    atLimit.AddNoteOn(0x0FFFFFFF, 60, 96);
    atLimit.AddEndOfTrack(0x10000000);
    TrackBody(atLimit, &ok);
    EXPECT_TRUE(ok);
}

TEST(SmfWrite, EventsThatCannotBeWrittenAsTheyStand) {
    test::TempDir dir;
    TSMFWrite w;
    ASSERT_TRUE(w.OpenFile(dir.File("e.mid"), 1));
    const uint8_t running[3] = {0x40, 0x40, 0x40};
    const uint8_t songPosition[3] = {0xF2, 0x00, 0x00};
    const uint8_t unterminatedSysex[3] = {0xF0, 0x7E, 0x00};
    const uint8_t sysex[4] = {0xF0, 0x7E, 0x09, 0xF7};
    const uint8_t pressure[3] = {0xD0, 0x33, 0x00};
    const uint8_t bend[3] = {0xE0, 0x00, 0x40};
    // WriteEvent is refused until BeginTrack has opened a chunk.
    EXPECT_FALSE(w.WriteEvent(0, bend, 3)) << "outside a track chunk";
    ASSERT_TRUE(w.BeginTrack());
    // A first byte below 0x80 (running status), song position, and sysex that does not end in F7
    // are each refused.
    EXPECT_FALSE(w.WriteEvent(0, running, 3));
    EXPECT_FALSE(w.WriteEvent(0, songPosition, 3));
    EXPECT_FALSE(w.WriteEvent(0, unterminatedSysex, 3));
    EXPECT_TRUE(w.WriteEvent(0, sysex, 4));
    EXPECT_TRUE(w.WriteEvent(1, pressure, 3));
    EXPECT_TRUE(w.WriteEvent(2, bend, 3));
    ASSERT_TRUE(w.EndTrack(0));
    EXPECT_FALSE(w.EndTrack(0)) << "no chunk open";
    ASSERT_TRUE(w.CloseFile());
    const Bytes b = FileBytes(dir.File("e.mid"));
    // The slice starts at the chunk length, 17. The sysex is written as F0, a length of 3, then 7E
    // 09 F7. Pressure keeps one data byte of the three passed in. The first argument is a delta,
    // so the bend at 2 is written as 0x02.
    EXPECT_EQ(Slice(b, 18, b.size() - 18),
              (Bytes{0,    0,    0,    17,   0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7, 0x01,
                     0xD0, 0x33, 0x02, 0xE0, 0x00, 0x40, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(SmfWrite, SeventeenTracksAtMost) {
    test::TempDir dir;
    TSMFWrite w;
    ASSERT_TRUE(w.OpenFile(dir.File("many.mid"), 1));
    TMidiEventList list(0, "", "");
    list.AddEndOfTrack(0);
    for (int i = 0; i < 17; ++i)
        ASSERT_TRUE(w.WriteTrack(list)) << i;
    // The eighteenth track is refused.
    EXPECT_FALSE(w.WriteTrack(list));
    ASSERT_TRUE(w.CloseFile());
    const Bytes b = FileBytes(dir.File("many.mid"));
    EXPECT_EQ(Slice(b, 10, 2), (Bytes{0, 17}));
    // Each empty track takes 12 bytes: an 8-byte chunk header and 00 FF 2F 00.
    EXPECT_EQ(b.size(), 14u + 17u * 12u);
}

TEST(SmfWrite, OpenFailsForAnUnwritablePath) {
    test::TempDir dir;
    TSMFWrite w;
    // Opening fails when the folder does not exist, and the writer then reports that it is closed
    // and refuses BeginTrack.
    EXPECT_FALSE(w.OpenFile(dir.File("no/such/folder/x.mid"), 1));
    EXPECT_FALSE(w.isOpen());
    EXPECT_FALSE(w.BeginTrack());
}

}  // namespace
}  // namespace tb
