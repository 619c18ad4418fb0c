// MIDI file playback through the FluidSynth software synthesizer with a
// General MIDI sound font: open, play asynchronously, stop, close.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <fluidsynth/types.h>

namespace tb {

// The General MIDI sound font: env TRAILBOOK_SOUNDFONT, else the system's.
std::string DefaultSoundFontPath();

struct MidiPlayerOptions {
    std::string audioDriver;  // a FluidSynth driver name; empty: env TRAILBOOK_AUDIO_DRIVER, else
                              // FluidSynth's default
    std::string outputFile;   // where the "file" driver writes
    std::string soundFont;    // empty: DefaultSoundFontPath()
};

class MidiPlayer {
  public:
    explicit MidiPlayer(MidiPlayerOptions options = {});
    ~MidiPlayer();
    MidiPlayer(const MidiPlayer&) = delete;
    MidiPlayer& operator=(const MidiPlayer&) = delete;

    // Opens the audio output, the sound font and the file. Fails when any of
    // them cannot be opened; lastError() then says which.
    bool Open(const std::string& midiPath);
    // Starts playing. onComplete runs once, on a worker thread, when the tune
    // ends or Stop() is called; a window posts it to its own thread.
    bool Play(std::function<void()> onComplete);
    // Ends playing; the completion notification follows.
    void Stop();
    // Stops (notifying) and releases the output. Safe to call from onComplete.
    void Close();

    bool isOpen() const { return synth_ != nullptr; }
    bool isPlaying() const { return playing_; }
    const std::string& lastError() const { return lastError_; }

  private:
    void Watch();
    void Release();

    MidiPlayerOptions options_;
    std::string lastError_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    fluid_player_t* player_ = nullptr;
    std::thread watcher_;
    std::atomic<bool> playing_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> joining_{false};
    std::function<void()> onComplete_;
};

// Renders a MIDI file into a WAV file as fast as the machine allows.
bool RenderMidiToWav(const std::string& midiPath, const std::string& wavPath, std::string* error = nullptr,
                     const std::string& soundFont = {});

}  // namespace tb
