// Timed MIDI events of one track, in the form they take in a Standard MIDI File.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tb {

struct TMidiEvent {
    int32_t time = 0;           // absolute ticks from the start of the track
    std::vector<uint8_t> data;  // status byte first; channel events keep 3 bytes

    int32_t length() const { return static_cast<int32_t>(data.size()); }
};

class TMidiEventList {
  public:
    // The channel is kept to its low 4 bits.
    TMidiEventList(int channel, std::string instrumentName, std::string trackName);

    int channel() const { return channel_; }
    const std::string& trackName() const { return trackName_; }
    const std::string& instrumentName() const { return instrumentName_; }

    void AddNoteOn(int32_t time, int note, int velocity);
    void AddNoteOff(int32_t time, int note);
    void AddNote(int32_t time, int note, int32_t duration, int velocity);
    void AddProgramChange(int32_t time, int program);
    void AddControlChange(int32_t time, int controller, int value);
    // Nothing is added for 0 (or a negative) beats per minute.
    void AddTempo(int32_t time, double beatsPerMinute);
    void AddTimeSignature(int32_t time, int numerator, int clocksPerClick, int denominatorExponent);
    void AddKeySignature(int32_t time, int sharpsOrFlats, bool minor);
    void AddEndOfTrack(int32_t time);
    void Add(TMidiEvent event) { events_.push_back(std::move(event)); }

    // Time order; at one instant controller, program and meta events come
    // before notes, note-offs before note-ons, lower bytes first.
    void SortEvents();

    const std::vector<TMidiEvent>& events() const { return events_; }
    size_t size() const { return events_.size(); }
    void Clear() { events_.clear(); }

  private:
    void AddShort(int32_t time, int status, int data1, int data2);

    uint8_t channel_;
    std::string instrumentName_;
    std::string trackName_;
    std::vector<TMidiEvent> events_;
};

// The General MIDI program names, indexed by the 0-based program number.
extern const std::array<const char*, 128> GeneralMidiNames;

}  // namespace tb
