#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "model/datetime.h"
#include "music/track_composer.h"
#include "recording_ui.h"
#include "smf_reader.h"
#include "test_support.h"

namespace tb {
namespace {

using Notes = std::vector<int>;

const TDateTime kStart = EncodeDateTime(2025, 10, 11, 6, 0, 0, 0);

// Points at the given seconds after the start, with Distance and Height as given.
struct PointSpec {
    double seconds;
    float distance;
    double height;
};
TTrack MakeTrack(const std::vector<PointSpec>& specs) {
    TTrack track;
    for (const auto& s : specs) {
        TTrackPoint p(36.7, 139.5, s.height, kStart + s.seconds / 86400.0);
        p.Distance = s.distance;
        track.Add(p);
    }
    return track;
}

Notes Head(const std::array<uint8_t, 128>& notes, int count) {
    return Notes(notes.begin(), notes.begin() + count);
}

TEST(NoteMap, NotesOfAScaleWithinBounds) {
    const TNoteMap identity;
    EXPECT_EQ(identity.Count, 128);
    EXPECT_EQ(identity.Ascending[77], 77);
    EXPECT_EQ(identity.Descending[127], 127);

    struct Case {
        int scale, root, lower, upper;
        Notes ascending, descending;
    };
    const std::vector<Case> cases = {
        {10, 0, 60, 84, {60, 62, 64, 67, 69, 72, 74, 76, 79, 81, 84}, {}},
        {10,
         0,
         48,
         96,
         {48, 50, 52, 55, 57, 60, 62, 64, 67, 69, 72, 74, 76, 79, 81, 84, 86, 88, 91, 93, 96},
         {}},
        // Melodic minor: an entry is taken only when both of its notes fit.
        {4,
         0,
         60,
         84,
         {60, 62, 63, 65, 67, 69, 71, 72, 74, 75, 77, 79, 81, 83, 84},
         {60, 62, 63, 65, 67, 68, 70, 72, 74, 75, 77, 79, 80, 82, 84}},
        {18, 0, 70, 80, {72, 74, 77, 79}, {72, 74, 77, 79}},  // 70 falls to 69, below the bounds
    };
    for (const Case& c : cases) {
        TNoteMap map;
        map.Previous = 9;
        BuildNoteMap(map, TMusicalScale[c.scale], c.root, c.lower, c.upper);
        EXPECT_EQ(Head(map.Ascending, map.Count), c.ascending) << TMusicalScale[c.scale].Name;
        EXPECT_EQ(Head(map.Descending, map.Count), c.descending.empty() ? c.ascending : c.descending)
            << TMusicalScale[c.scale].Name;
    }

    // Notes are bytes: a high root wraps round to the lowest notes.
    TNoteMap wrapped;
    BuildNoteMap(wrapped, TMusicalScale[0], 250, 0, 127);
    ASSERT_EQ(wrapped.Count, 114);
    EXPECT_EQ(wrapped.Ascending[0], 0);
    EXPECT_EQ(wrapped.Ascending[113], 113);
}

TEST(NoteMap, PickNoteOutsideTheMap) {
    TNoteMap map;
    BuildNoteMap(map, TMusicalScale[10], 0, 60, 84);
    EXPECT_EQ(PickNote(map, -1, false), 0);
    EXPECT_EQ(PickNote(map, 11, false), 127);
    EXPECT_EQ(PickNote(map, 10, false), 84);
}

TEST(TrackComposer, DefaultInstrumentsFromTheStatistics) {
    struct Case {
        double movingAverageSpeed;
        int climb, descent;
        int instrument1, instrument2;
    };
    // 12.34 × 100 is 1233.99999999999998 in extended precision: 1233, not 1234.
    const std::vector<Case> cases = {
        {12.5, 0, 0, 10, 0},
        {12.34, 700, 534, 33, 34},
        {0.0, 40, 0, 0, 0},
        {3.99, 1, 2, 39, 3},
    };
    for (const Case& c : cases) {
        TTrack track = MakeTrack({{0, 0, 0}});
        track.TrackStatistics.MovingAverageSpeed = c.movingAverageSpeed;
        track.TrackStatistics.TotalClimb = c.climb;
        track.TrackStatistics.TotalDescent = c.descent;
        TTrackComposer composer;
        composer.Prepare(track);
        EXPECT_EQ(composer.Instrument1, c.instrument1) << c.movingAverageSpeed;
        EXPECT_EQ(composer.Instrument2, c.instrument2) << c.climb << "+" << c.descent;
    }
    EXPECT_STREQ(TMidiPrograms[10].Name, "クラシックギター");
    EXPECT_EQ(TMidiPrograms[10].Program, 24);
    EXPECT_EQ(TMidiPrograms[33].Program, 100);
}

TEST(TrackComposer, SamplesAtLeastThirtySecondsApart) {
    // Logged every second for ten minutes at 1 m/s, climbing 1 m every 10 s.
    std::vector<PointSpec> everySecond;
    for (int s = 0; s <= 600; ++s)
        everySecond.push_back({double(s), float(s), s / 10.0});
    TTrackComposer composer;
    composer.Prepare(MakeTrack(everySecond));
    ASSERT_EQ(composer.SpeedSeries->Count(), 21u);
    ASSERT_EQ(composer.AltitudeSeries->Count(), 21u);
    EXPECT_EQ(composer.SampleStep, 30.0);
    EXPECT_EQ(composer.ScaleSelector, 601 % 12);
    EXPECT_EQ((*composer.SpeedSeries)[0].Y, 0.0) << "the first speed is always 0";
    for (size_t i = 1; i < 21; ++i) {
        EXPECT_EQ((*composer.SpeedSeries)[i].X, 30.0 * double(i));
        EXPECT_NEAR((*composer.SpeedSeries)[i].Y, 3.6, 1e-9);
        EXPECT_NEAR((*composer.AltitudeSeries)[i].Y, 3.0 * double(i), 1e-9);
    }

    // Irregular logging: seconds are rounded before the 30-second test, and
    // the speed covers the time since the last kept point.
    TTrackComposer irregular;
    irregular.Prepare(MakeTrack({{0, 0, 5},
                                 {10, 20, 6},
                                 {29.4, 40, 7},
                                 {29.6, 60, 8},
                                 {50, 100, 9},
                                 {59.7, 150, 10},
                                 {200, 300, 11}}));
    const TXYDataList& speed = *irregular.SpeedSeries;
    ASSERT_EQ(speed.Count(), 4u);
    EXPECT_EQ(speed[1].X, 30.0);
    EXPECT_EQ(speed[2].X, 60.0);
    EXPECT_EQ(speed[3].X, 200.0);
    EXPECT_NEAR(speed[1].Y, 60.0 / 30 * 3.6, 1e-9);
    EXPECT_NEAR(speed[2].Y, 90.0 / 30 * 3.6, 1e-9);
    EXPECT_NEAR(speed[3].Y, 150.0 / 140 * 3.6, 1e-9);
    EXPECT_EQ((*irregular.AltitudeSeries)[2].Y, 10.0);
    EXPECT_DOUBLE_EQ(irregular.SampleStep, 200.0 / 3);
    EXPECT_EQ(irregular.ScaleSelector, 7);
}

TEST(TrackComposer, PrepareForATrackWithoutPoints) {
    TTrackComposer composer;
    composer.Prepare(MakeTrack({{0, 0, 0}, {40, 10, 0}, {80, 20, 0}}));
    composer.ScaleSelector = 4;
    composer.Instrument1 = 7;
    composer.Prepare(TTrack());
    ASSERT_TRUE(composer.SpeedSeries && composer.AltitudeSeries);
    EXPECT_TRUE(composer.SpeedSeries->Empty());
    EXPECT_TRUE(composer.AltitudeSeries->Empty());
    EXPECT_EQ(composer.SampleStep, 1.0);
    EXPECT_EQ(composer.ScaleSelector, 4);
    EXPECT_EQ(composer.Instrument1, 7);
}

struct NoteEvent {
    int32_t start;
    int32_t end;
    int note;
    bool operator==(const NoteEvent&) const = default;
};
std::ostream& operator<<(std::ostream& os, const NoteEvent& n) {
    return os << "{" << n.start << "," << n.end << "," << n.note << "}";
}

// Pairs each note-on with the note-off added right after it.
std::vector<NoteEvent> NotesOf(const TMidiEventList& list) {
    std::vector<NoteEvent> notes;
    const auto& events = list.events();
    for (size_t i = 0; i + 1 < events.size(); ++i)
        if ((events[i].data[0] & 0xF0) == 0x90)
            notes.push_back({events[i].time, events[i + 1].time, events[i].data[1]});
    return notes;
}

TXYDataList Series(const std::vector<std::pair<double, double>>& samples) {
    TXYDataList list;
    for (const auto& [x, y] : samples)
        list.Add(x, y);
    return list;
}

TEST(TrackComposer, NoteTimesDurationsAndTheEndOfTrack) {
    TTrackComposer composer;
    composer.SampleStep = 30;  // 32 ticks a second
    // Two samples at one instant share the next distinct sample for their length;
    // a note that would last 0 ticks lasts 1; the last lasts 840.
    const TXYDataList series = Series({{0, 0}, {30, 1}, {30, 2}, {90, 3}, {95, 4}, {95.01, 5}});
    TMidiEventList events(0, "", "");
    const int32_t end = composer.ComposePart(series, events, 32, 24, 96, 0.875, 60, 84, TMusicalScale[10]);
    // y 0..5 over 11 notes: positions 0, 2, 4, 6, 8 and 10 (11 is the top one).
    EXPECT_EQ(NotesOf(events), (std::vector<NoteEvent>{{0, 840, 60},
                                                       {960, 960 + 1680, 64},
                                                       {960, 960 + 1680, 69},
                                                       {2880, 2880 + 140, 74},
                                                       {3040, 3041, 79},
                                                       {3040, 3040 + 840, 84}}));
    // trunc(95.01 × 32 + 960) = 4000, rounded up to the bar.
    EXPECT_EQ(end, 7680);
    EXPECT_EQ(events.events().back().time, 7680);
    EXPECT_EQ(events.events().back().data, (std::vector<uint8_t>{0xFF, 0x2F, 0x00}));

    // An end already on a bar line stays; one just past it takes the next bar.
    for (const auto& [last, expected] : std::vector<std::pair<double, int32_t>>{{90, 3840}, {90.1, 7680}}) {
        TMidiEventList list(0, "", "");
        EXPECT_EQ(composer.ComposePart(Series({{0, 1}, {last, 2}}), list, 32, 0, 96, 0.875, 60, 84,
                                       TMusicalScale[1]),
                  expected)
            << last;
    }
}

TEST(TrackComposer, EventsAtTickZeroFollowTheScalesKey) {
    struct Case {
        int scale;
        std::vector<uint8_t> key;
    };
    const std::vector<Case> cases = {
        {1, {0xFF, 0x59, 0x02, 0x00, 0x00}},   // C major
        {2, {0xFF, 0x59, 0x02, 0xFD, 0x01}},   // C minor: the signature of E flat major
        {13, {0xFF, 0x59, 0x02, 0x00, 0x00}},  // whole tone: none
    };
    for (const Case& c : cases) {
        TTrackComposer composer;
        composer.SampleStep = 30;
        TMidiEventList events(1, "", "");
        ASSERT_GT(
            composer.ComposePart(Series({{0, 0}}), events, 96, 73, 96, 0.875, 48, 96, TMusicalScale[c.scale]),
            0);
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.events()[0].data, (std::vector<uint8_t>{0xC1, 73, 0}));
        EXPECT_EQ(events.events()[1].data, (std::vector<uint8_t>{0xB1, 10, 96}));
        EXPECT_EQ(events.events()[2].data, c.key) << TMusicalScale[c.scale].Name;
        EXPECT_EQ(events.events()[2].time, 0);
    }
}

TEST(TrackComposer, DescendingNotesOnlyWhenMovingDown) {
    // y between 0 and 15 over a map of 15 notes: the position is the whole part
    // of y, and the maximum lands on the top note.
    const TXYDataList series = Series({{0, 0}, {1, 6.5}, {2, 6.5}, {3, 5.5}, {4, 13.5}, {5, 6.5}, {6, 15}});
    auto notes = [&](int scale) {
        TTrackComposer composer;
        composer.SampleStep = 1;
        TMidiEventList events(0, "", "");
        composer.ComposePart(series, events, 32, 0, 96, 0.875, 60, 84, TMusicalScale[scale]);
        Notes result;
        for (const auto& n : NotesOf(events))
            result.push_back(n.note);
        return result;
    };
    EXPECT_EQ(notes(4), (Notes{60, 71, 71, 68, 83, 70, 84}));  // melodic minor
    EXPECT_EQ(notes(1), (Notes{60, 71, 71, 69, 83, 71, 84}));  // major: one way only (15 notes, 60..84)
}

TEST(TrackComposer, ConstantSeriesPlaysTheMiddleNote) {
    TTrackComposer composer;
    composer.SampleStep = 30;
    TMidiEventList events(1, "", "");
    composer.ComposePart(Series({{0, 1500}, {30, 1500}, {60, 1500}}), events, 96, 0, 96, 0.875, 48, 96,
                         TMusicalScale[10]);
    for (const auto& n : NotesOf(events))
        EXPECT_EQ(n.note, 72);  // position 21 / 2 = 10
    EXPECT_EQ(NotesOf(events).size(), 3u);
}

TEST(TrackComposer, NothingToComposeWithoutSamplesOrTime) {
    TTrackComposer composer;
    TMidiEventList events(0, "", "");
    composer.SampleStep = 30;
    EXPECT_EQ(composer.ComposePart(TXYDataList(), events, 32, 0, 96, 0.875, 60, 84, TMusicalScale[1]), 0);
    composer.SampleStep = 0;
    EXPECT_EQ(
        composer.ComposePart(Series({{5, 1}, {5, 2}}), events, 32, 0, 96, 0.875, 60, 84, TMusicalScale[1]),
        0);
    EXPECT_EQ(events.size(), 0u);

    // Samples all at one instant, as time stamps that jump back can give.
    TTrackComposer backwards;
    backwards.Prepare(MakeTrack({{100, 0, 0}, {0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {100, 0, 0}}));
    EXPECT_EQ(backwards.SampleStep, 0.0);
    test::TempDir dir;
    EXPECT_FALSE(backwards.ComposeToFile(dir.File("x.mid")));
}

// Largest absolute 16-bit sample and length in seconds of a 44.1 kHz stereo WAV.
void MeasureWav(const std::string& path, int* peak, double* seconds) {
    const std::string bytes = test::ReadFileBytes(path);
    ASSERT_GT(bytes.size(), 44u);
    ASSERT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    *peak = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        int16_t sample;
        std::memcpy(&sample, bytes.data() + i, 2);
        *peak = std::max(*peak, std::abs(int(sample)));
    }
    *seconds = double(bytes.size() - 44) / (44100 * 4);
}

// A day hike of 1,001 points, one every 6 seconds, up and down a hill at
// changing speeds.
TTrack Hike() {
    std::vector<PointSpec> specs;
    float distance = 0;
    for (int i = 0; i <= 1000; ++i) {
        distance += float(1.0 + 0.8 * std::sin(i / 40.0));
        specs.push_back({6.0 * i, distance, 1200 + 800 * std::sin(i * 3.14159 / 1000)});
    }
    TTrack track = MakeTrack(specs);
    track.TrackStatistics.MovingAverageSpeed = 12.34;
    track.TrackStatistics.TotalClimb = 700;
    track.TrackStatistics.TotalDescent = 534;
    return track;
}

TEST(TrackComposer, ComposesAThreeTrackFileThatFluidSynthPlays) {
    TTrackComposer composer;
    composer.Prepare(Hike());
    EXPECT_EQ(composer.ScaleSelector, 5);
    EXPECT_STREQ(composer.Scale().Name, "メジャーペンタトニックスケール");
    test::TempDir dir;
    const std::string path = dir.File("tune.mid");
    ASSERT_TRUE(composer.ComposeToFile(path));

    const std::string bytes = test::ReadFileBytes(path);
    EXPECT_EQ(bytes.substr(0, 14), std::string("MThd\0\0\0\x06\0\x01\0\x03\x03\xC0", 14));
    const test::SmfFile smf = test::ReadSmf(bytes);
    ASSERT_EQ(smf.error, "");
    ASSERT_EQ(smf.tracks.size(), 3u);
    const auto& conductor = smf.tracks[0];
    EXPECT_EQ(test::MetaText(conductor, 0x03), "ScaleMapping");
    EXPECT_EQ(test::MetaText(conductor, 0x04), "");
    ASSERT_EQ(conductor.size(), 4u);
    EXPECT_EQ(conductor[1].bytes, (std::vector<uint8_t>{0xFF, 0x51, 0x07, 0xA1, 0x20}));
    EXPECT_EQ(conductor[2].bytes, (std::vector<uint8_t>{0xFF, 0x58, 0x04, 0x02, 0x18, 0x08}));

    struct Expect {
        const char* name;
        const char* instrument;
        uint8_t channel;
        std::set<int> notes;
    };
    const Expect melodies[2] = {
        {"Melody1", "Brightness", 0, {60, 62, 64, 67, 69, 72, 74, 76, 79, 81, 84}},
        {"Melody2", "Echo Drops", 1, {48, 50, 52, 55, 57, 60, 62, 64, 67, 69, 72,
                                      74, 76, 79, 81, 84, 86, 88, 91, 93, 96}},
    };
    int64_t conductorEnd = conductor.back().tick;
    int64_t latestEnd = 0;
    for (int m = 0; m < 2; ++m) {
        const auto& track = smf.tracks[size_t(m) + 1];
        const Expect& e = melodies[m];
        EXPECT_EQ(test::MetaText(track, 0x03), e.name);
        EXPECT_EQ(test::MetaText(track, 0x04), e.instrument);
        std::set<int> used;
        int64_t lastStart = -1;
        int notesOn = 0;
        for (const auto& ev : track) {
            if ((ev.bytes[0] & 0xF0) == 0x90) {
                EXPECT_EQ(ev.bytes[0] & 0x0F, e.channel);
                EXPECT_EQ(ev.bytes[2], 96);
                used.insert(ev.bytes[1]);
                lastStart = ev.tick;
                ++notesOn;
            }
            if (ev.bytes[0] == (0xB0 | e.channel)) {
                EXPECT_EQ(ev.bytes[2], m == 0 ? 32 : 96);
            }
        }
        EXPECT_EQ(notesOn, 201);
        EXPECT_TRUE(std::includes(e.notes.begin(), e.notes.end(), used.begin(), used.end())) << e.name;
        EXPECT_TRUE(used.count(*e.notes.begin()) && used.count(*e.notes.rbegin())) << "spans the range";
        const int64_t end = track.back().tick;
        EXPECT_EQ(end % 3840, 0);
        EXPECT_GE(end, lastStart + 960);
        EXPECT_LT(end, lastStart + 960 + 3840);
        latestEnd = std::max(latestEnd, end);
    }
    EXPECT_EQ(conductorEnd, latestEnd);

    // A second composition from the same inputs is the same file.
    ASSERT_TRUE(composer.ComposeToFile(dir.File("again.mid")));
    EXPECT_EQ(test::ReadFileBytes(dir.File("again.mid")), bytes);

    // The real synthesizer plays it: sound, for as long as the tune lasts
    // (FluidSynth lets the last notes ring out, pads and all, then adds two
    // quiet seconds).
    const std::string wav = dir.File("tune.wav");
    ASSERT_EQ(test::RunCommand("fluidsynth -ni -F '" + wav + "' /usr/share/sounds/sf2/FluidR3_GM.sf2 '" +
                               path + "' >/dev/null 2>&1"),
              0);
    int peak = 0;
    double seconds = 0;
    MeasureWav(wav, &peak, &seconds);
    EXPECT_GT(peak, 1000);
    const double tuneSeconds = double(latestEnd) / 1920;  // 120 bpm, 960 ticks a beat
    EXPECT_GE(seconds, tuneSeconds + 2.0 - 0.02);
    EXPECT_LE(seconds, tuneSeconds + 2.0 + 8.0);
}

TEST(TrackComposer, ComposeToFileFailsForATrackWithoutPoints) {
    test::TempDir dir;
    const std::string path = dir.File("tune.mid");
    test::WriteFileBytes(path, "an older tune");
    test::RecordingUserInterface ui;

    TTrackComposer unprepared;
    EXPECT_FALSE(unprepared.ComposeToFile(path, ui));

    TTrackComposer composer;
    composer.Prepare(TTrack());
    EXPECT_FALSE(composer.ComposeToFile(path, ui));
    ASSERT_EQ(ui.messages.size(), 2u);
    for (const auto& m : ui.messages) {
        EXPECT_EQ(m.title, "エラー");
        EXPECT_EQ(m.text, "スタンダードMIDIファイルの作成に失敗しました。");
    }
    EXPECT_EQ(test::ReadFileBytes(path), "an older tune");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    EXPECT_FALSE(composer.ComposeToFile(dir.File("no/such/folder/tune.mid"), ui));
    EXPECT_EQ(ui.messages.size(), 3u);
}

// A whole file worked out by hand for a tiny track: eight points, of which
// those at 0, 30, 60 and 90 s are kept (30 s apart, so 32 ticks a second),
// eight points giving the scale with notes of its own for falling melodies.
TEST(TrackComposer, TinyTrackGivesExactlyTheseBytes) {
    // Speeds 0, 12, 10.2, 10.2 km/h over 11 notes: positions 0, 10, 9, 9, so
    // the fall to 9 takes the falling note 81 and the repeat the rising 82.
    // Heights 100, 200, 170, 193 m over 21 notes: positions 0, 20, 14, 19.
    TTrack track = MakeTrack({{0, 0, 100},
                              {10, 50, 900},
                              {30, 100, 200},
                              {40, 120, 900},
                              {60, 185, 170},
                              {70, 200, 900},
                              {90, 270, 193},
                              {100, 280, 900}});
    track.TrackStatistics.MovingAverageSpeed = 2.75;  // 275 % 40: "シタール", program 104
    track.TrackStatistics.TotalClimb = 100;           // 105 % 40: "クラリネット", program 71
    track.TrackStatistics.TotalDescent = 5;
    TTrackComposer composer;
    composer.Prepare(track);
    EXPECT_STREQ(composer.Scale().Name, "陽旋法");
    test::TempDir dir;
    const std::string path = dir.File("tiny.mid");
    ASSERT_TRUE(composer.ComposeToFile(path));

    // clang-format off
    const std::vector<uint8_t> expected = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0x03, 0xC0,
        // Conductor: 36 bytes.
        'M', 'T', 'r', 'k', 0, 0, 0, 36,
        0x00, 0xFF, 0x03, 12, 'S', 'c', 'a', 'l', 'e', 'M', 'a', 'p', 'p', 'i', 'n', 'g',
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // 500000 us a beat
        0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,  // 4/4
        0x9E, 0x00, 0xFF, 0x2F, 0x00,                    // end at 3840 = 90 × 32 + 960
        // Melody 1, channel 0: 73 bytes.
        'M', 'T', 'r', 'k', 0, 0, 0, 73,
        0x00, 0xFF, 0x03, 7, 'M', 'e', 'l', 'o', 'd', 'y', '1',
        0x00, 0xFF, 0x04, 5, 'S', 'i', 't', 'a', 'r',
        0x00, 0xB0, 10, 32,              // pan
        0x00, 0xC0, 104,                 // program
        0x00, 0xFF, 0x59, 0x02, 0, 0,    // C major
        0x00, 0x90, 60, 96,  0x86, 0x48, 0x80, 60, 0,  // 840 ticks each
        0x78, 0x90, 84, 96,  0x86, 0x48, 0x80, 84, 0,
        0x78, 0x90, 81, 96,  0x86, 0x48, 0x80, 81, 0,
        0x78, 0x90, 82, 96,  0x86, 0x48, 0x80, 82, 0,
        0x78, 0xFF, 0x2F, 0x00,
        // Melody 2, channel 1: 76 bytes.
        'M', 'T', 'r', 'k', 0, 0, 0, 76,
        0x00, 0xFF, 0x03, 7, 'M', 'e', 'l', 'o', 'd', 'y', '2',
        0x00, 0xFF, 0x04, 8, 'C', 'l', 'a', 'r', 'i', 'n', 'e', 't',
        0x00, 0xB1, 10, 96,
        0x00, 0xC1, 71,
        0x00, 0xFF, 0x59, 0x02, 0, 0,
        0x00, 0x91, 48, 96,  0x86, 0x48, 0x81, 48, 0,
        0x78, 0x91, 96, 96,  0x86, 0x48, 0x81, 96, 0,
        0x78, 0x91, 81, 96,  0x86, 0x48, 0x81, 81, 0,
        0x78, 0x91, 94, 96,  0x86, 0x48, 0x81, 94, 0,
        0x78, 0xFF, 0x2F, 0x00,
    };
    // clang-format on
    const std::string bytes = test::ReadFileBytes(path);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
}

}  // namespace
}  // namespace tb
