// "自動作曲": a short two-part tune from one track. The speed over time is
// melody 1 and the altitude over time melody 2, both on one scale that the
// number of points picks; the track's statistics pick the two instruments.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "model/geodesy.h"
#include "model/track.h"
#include "music/midi_event.h"
#include "platform/ui.h"

namespace tb {

struct TMidiProgram {
    const char* Name;  // as the instrument boxes show it
    uint8_t Program;   // General MIDI program number, 0-based
};
extern const std::array<TMidiProgram, 40> TMidiPrograms;

struct TScale {
    const char* Name;
    int Notes;    // per octave
    int KeyType;  // 0 major key signature, 1 minor, 2 none
    bool Descending;
    std::array<uint8_t, 12> Ascending;  // semitones above the root
    std::array<uint8_t, 12> Downwards;  // used while the melody falls, when Descending
};
extern const std::array<TScale, 22> TMusicalScale;
// The scales a track can get, by ScaleSelector.
extern const std::array<int, 12> ScaleChoice;
// Sharps (+) or flats (-) of the major key on each root semitone, C to B.
extern const std::array<int, 12> KeySignatureTable;

namespace composition {
inline constexpr int kRoot = 0;  // C
inline constexpr double kTempo = 120;
inline constexpr int kTicksPerQuarter = 960;
inline constexpr int kTicksPerBar = 4 * kTicksPerQuarter;  // 4/4
inline constexpr double kNoteLengthFactor = 0.875;
inline constexpr int kVelocity = 96;
inline constexpr int kMelody1Channel = 0, kMelody1Pan = 32, kMelody1Lower = 60, kMelody1Upper = 84;
inline constexpr int kMelody2Channel = 1, kMelody2Pan = 96, kMelody2Lower = 48, kMelody2Upper = 96;
inline constexpr double kMinSampleSeconds = 30;
}  // namespace composition

extern const char* const kComposeFailedMessage;

// The notes a melody may use, low to high, with the notes used while falling.
struct TNoteMap {
    std::array<uint8_t, 128> Ascending;
    std::array<uint8_t, 128> Descending;
    uint8_t Count = 128;
    uint8_t Previous = 0;  // position of the previous note

    TNoteMap();  // the identity map
};

// Notes are bytes and wrap like bytes.
void BuildNoteMap(TNoteMap& map, const TScale& scale, int root, int lower, int upper);
// Below the map: note 0; above it: note 127.
int PickNote(const TNoteMap& map, int position, bool descending);

// Instrument of the speed part: the moving average speed × 100, truncated.
int SpeedInstrument(double movingAverageSpeed);
// Instrument of the altitude part: the metres climbed and descended.
int AltitudeInstrument(int32_t totalClimb, int32_t totalDescent);

class TTrackComposer {
  public:
    // x: seconds since the first point; y: km/h and metres.
    std::unique_ptr<TXYDataList> SpeedSeries;
    std::unique_ptr<TXYDataList> AltitudeSeries;
    double SampleStep = 1.0;  // seconds
    int ScaleSelector = 0;    // 0..11
    int Instrument1 = 0;      // speed part, index into TMidiPrograms
    int Instrument2 = 0;      // altitude part
    TNoteMap NoteMap;
    int32_t LastEndTick = 0;  // where the last tune written ends

    // Samples the track and chooses its scale and instruments.
    void Prepare(const TTrack& track);

    // Adds one melody to the list; returns its end tick, 0 when there is
    // nothing to compose.
    int32_t ComposePart(const TXYDataList& series, TMidiEventList& events, int pan, int program, int velocity,
                        double factor, int lower, int upper, const TScale& scale);

    // Writes the three-track tune. The file is replaced only when the whole
    // tune is written.
    bool ComposeToFile(const std::string& path);
    // The same, telling the user when it fails.
    bool ComposeToFile(const std::string& path, UserInterface& ui);

    const TScale& Scale() const;
};

}  // namespace tb
