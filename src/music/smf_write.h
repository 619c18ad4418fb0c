// Writes Standard MIDI Files (960 ticks per quarter note), one file at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "music/midi_event.h"

namespace tb {

class TSMFWrite {
  public:
    static constexpr int kDivision = 960;
    static constexpr int kMaxTracks = 17;

    TSMFWrite() = default;
    ~TSMFWrite();
    TSMFWrite(const TSMFWrite&) = delete;
    TSMFWrite& operator=(const TSMFWrite&) = delete;

    // Creates the file and writes the header; formats other than 0 and 1 become 1.
    bool OpenFile(const std::string& path, int format);
    // Stores the number of tracks in the header and closes the file.
    bool CloseFile();

    bool BeginTrack();
    // Writes the end-of-track event after delta ticks and closes the chunk.
    bool EndTrack(uint32_t delta);
    bool WriteEvent(uint32_t delta, const uint8_t* bytes, int32_t length);
    bool WriteVarLen(uint32_t value);
    bool WriteTrack(TMidiEventList& list);

    bool isOpen() const { return file_ != nullptr; }
    int trackCount() const { return trackCount_; }

  private:
    bool Write(const void* bytes, size_t count);
    bool WriteBig(uint32_t value, int bytes);
    bool WriteMetaText(uint8_t type, const std::string& text);

    std::FILE* file_ = nullptr;
    uint16_t trackCount_ = 0;
    long headerCountPosition_ = 0;
    long chunkLengthPosition_ = 0;
};

}  // namespace tb
