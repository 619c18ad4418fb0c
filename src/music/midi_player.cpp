/*
 * Loads FluidSynth at run time with dlopen and uses it to play or render MIDI files.
 * MidiPlayer::Open builds the settings, the synthesizer, the sound font, the file player and
 * finally the audio driver, and it frees everything built so far if any step fails. Play starts
 * the file player and a watcher thread that polls its status every 10 ms, silences the synthesizer
 * when a stop is requested and then runs the completion callback. Close joins or detaches that
 * thread, depending on which thread calls it, and Release frees the four objects. RenderMidiToWav
 * drives its own synthesizer through a file renderer into a ".part" file, and FluidSynth errors
 * are collected in a string shared under a mutex.
 */
#include "music/midi_player.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/folders.h"

namespace tb {
namespace {

// FluidSynth is loaded when music is first played or rendered: it brings an
// audio stack of some fifty libraries that every start of the program would
// otherwise map, and without it the program still runs (playing says why not).
#define TB_FLUID_FUNCTIONS(X)            \
    X(new_fluid_settings)                \
    X(delete_fluid_settings)             \
    X(fluid_settings_setstr)             \
    X(fluid_settings_setint)             \
    X(new_fluid_synth)                   \
    X(delete_fluid_synth)                \
    X(fluid_synth_sfload)                \
    X(fluid_synth_all_sounds_off)        \
    X(fluid_is_soundfont)                \
    X(fluid_is_midifile)                 \
    X(new_fluid_player)                  \
    X(delete_fluid_player)               \
    X(fluid_player_add)                  \
    X(fluid_player_play)                 \
    X(fluid_player_stop)                 \
    X(fluid_player_join)                 \
    X(fluid_player_get_status)           \
    X(new_fluid_audio_driver)            \
    X(delete_fluid_audio_driver)         \
    X(new_fluid_file_renderer)           \
    X(delete_fluid_file_renderer)        \
    X(fluid_file_renderer_process_block) \
    X(fluid_set_log_function)

// One pointer per listed function, typed with decltype from the fluidsynth.h declaration, so each
// call keeps the header's signature.
struct FluidApi {
#define TB_FLUID_MEMBER(name) decltype(&::name) name = nullptr;
    TB_FLUID_FUNCTIONS(TB_FLUID_MEMBER)
#undef TB_FLUID_MEMBER
};
FluidApi gFluid;

// True when the library and all its functions are there; else why not.
bool LoadFluidSynth(std::string* why) {
    static std::string error;
    // The lambda runs only on the first call, as a function-local static initializer; every later
    // call reuses its result and its error text, so a failure is final for the whole process.
    static const bool loaded = [] {
        void* library = nullptr;
        // The versioned library name is tried first; RTLD_LOCAL keeps its symbols out of the
        // global namespace.
        for (const char* name : {"libfluidsynth.so.3", "libfluidsynth.so"})
            if ((library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
        if (!library) {
            const char* reason = ::dlerror();
            error = std::string("FluidSynth is not installed") + (reason ? ": " + std::string(reason) : "");
            return false;
        }
#define TB_FLUID_LOAD(name)                                                                  \
    if (!(gFluid.name = reinterpret_cast<decltype(gFluid.name)>(::dlsym(library, #name)))) { \
        error = "FluidSynth lacks " #name;                                                   \
        return false;                                                                        \
    }
        // The first missing function stops the loading, and the error names that function.
        TB_FLUID_FUNCTIONS(TB_FLUID_LOAD)
#undef TB_FLUID_LOAD
        return true;
    }();
    if (!loaded && why) *why = error;
    return loaded;
}

// FluidSynth reports through a global log; keep its last error for our own
// messages instead of letting it print on stderr.
std::mutex gLogMutex;
std::string gLastFluidError;

// FluidSynth may call this from any thread that logs, hence the mutex.
void KeepFluidMessage(int, const char* message, void*) {
    std::lock_guard lock(gLogMutex);
    gLastFluidError = message ? message : "";
}

// Loads FluidSynth and routes its log; false (with the reason) without it.
bool RouteFluidLog(std::string* why) {
    if (!LoadFluidSynth(why)) return false;
    static std::once_flag once;
    // Panics and errors go to KeepFluidMessage; warnings, info and debug get no handler. This is
    // done only once per process.
    std::call_once(once, [] {
        gFluid.fluid_set_log_function(FLUID_PANIC, KeepFluidMessage, nullptr);
        gFluid.fluid_set_log_function(FLUID_ERR, KeepFluidMessage, nullptr);
        gFluid.fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        gFluid.fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        gFluid.fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    });
    // Clearing the message here means WithFluidReason reports only errors logged since this Open
    // or render began.
    std::lock_guard lock(gLogMutex);
    gLastFluidError.clear();
    return true;
}

// For example, "no synthesizer" becomes "no synthesizer: " followed by the last logged error, or
// stays as it is when nothing was logged.
std::string WithFluidReason(const std::string& text) {
    std::lock_guard lock(gLogMutex);
    return gLastFluidError.empty() ? text : text + ": " + gLastFluidError;
}

std::string Getenv(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string DefaultSoundFontPath() {
    const std::string configured = Getenv("TRAILBOOK_SOUNDFONT");
    return configured.empty() ? "/usr/share/sounds/sf2/FluidR3_GM.sf2" : configured;
}

MidiPlayer::MidiPlayer(MidiPlayerOptions options) : options_(std::move(options)) {}

MidiPlayer::~MidiPlayer() {
    Close();
}

// Any earlier tune is stopped and released first, so an open player always holds only one file.
bool MidiPlayer::Open(const std::string& midiPath) {
    Close();
    lastError_.clear();
    if (!RouteFluidLog(&lastError_)) return false;
    // Release frees whatever was created before the failing step.
    auto fail = [this](const std::string& text) {
        lastError_ = WithFluidReason(text);
        Release();
        return false;
    };
    settings_ = gFluid.new_fluid_settings();
    if (!settings_) return fail("no synthesizer settings");
    std::string driver =
        options_.audioDriver.empty() ? Getenv("TRAILBOOK_AUDIO_DRIVER") : options_.audioDriver;
    // With no driver name, FluidSynth's default audio driver stays in place.
    if (!driver.empty() &&
        gFluid.fluid_settings_setstr(settings_, "audio.driver", driver.c_str()) != FLUID_OK)
        return fail("unknown audio driver " + driver);
    // The file driver would otherwise write into whatever the current folder is.
    std::string outputFile = options_.outputFile;
    if (outputFile.empty() && driver == "file") outputFile = JoinPath(TempFolder(), "TrailBook_Playback.wav");
    if (!outputFile.empty()) gFluid.fluid_settings_setstr(settings_, "audio.file.name", outputFile.c_str());
    synth_ = gFluid.new_fluid_synth(settings_);
    if (!synth_) return fail("no synthesizer");
    const std::string font = options_.soundFont.empty() ? DefaultSoundFontPath() : options_.soundFont;
    // The file's format is checked before it is loaded.
    if (!gFluid.fluid_is_soundfont(font.c_str()) ||
        gFluid.fluid_synth_sfload(synth_, font.c_str(), 1) == FLUID_FAILED)
        return fail("cannot load the sound font " + font);
    if (!gFluid.fluid_is_midifile(midiPath.c_str())) return fail("not a MIDI file: " + midiPath);
    player_ = gFluid.new_fluid_player(synth_);
    if (!player_ || gFluid.fluid_player_add(player_, midiPath.c_str()) != FLUID_OK)
        return fail("cannot read the MIDI file " + midiPath);
    // The output last: its thread starts calling the synthesizer and the
    // player at once, so both must be complete by then.
    driver_ = gFluid.new_fluid_audio_driver(settings_, synth_);
    if (!driver_) return fail("no audio output");
    return true;
}

bool MidiPlayer::Play(std::function<void()> onComplete) {
    if (!player_ || playing_) return false;
    // The previous watcher has finished its run but stays joinable. Joining it from its own
    // thread, inside the previous notification, would deadlock, so there it is detached instead.
    if (watcher_.joinable()) {
        if (watcher_.get_id() == std::this_thread::get_id())
            watcher_.detach();  // called from the notification of the previous run
        else
            watcher_.join();
    }
    // Reset before the new run, so a stop request from the previous run does not end this one at
    // once.
    stopRequested_ = false;
    onComplete_ = std::move(onComplete);
    if (gFluid.fluid_player_play(player_) != FLUID_OK) {
        lastError_ = WithFluidReason("cannot start playing");
        return false;
    }
    playing_ = true;
    // playing_ is already true when the watcher starts, so Stop works from this moment on.
    watcher_ = std::thread(&MidiPlayer::Watch, this);
    return true;
}

void MidiPlayer::Watch() {
    while (!stopRequested_ && gFluid.fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Passing -1 to fluid_synth_all_sounds_off silences all channels, so no note keeps sounding
    // after a stop.
    if (stopRequested_) {
        gFluid.fluid_player_stop(player_);
        gFluid.fluid_synth_all_sounds_off(synth_, -1);
    }
    // The callback is taken out before playing_ is cleared, so a Play called from inside it can
    // store a new one.
    std::function<void()> notify = std::move(onComplete_);
    onComplete_ = nullptr;
    playing_ = false;
    // Nothing of this object is touched after the notification: it may close the player.
    if (notify) notify();
}

void MidiPlayer::Stop() {
    // Only sets the flag; the watcher sees it within one 10 ms poll and then sends the
    // notification.
    if (playing_) stopRequested_ = true;
}

void MidiPlayer::Close() {
    if (watcher_.joinable()) {
        if (watcher_.get_id() == std::this_thread::get_id()) {
            // Called from the notification. When the owner is closing us it is
            // waiting for this thread and releases everything itself.
            if (joining_) return;
            stopRequested_ = true;
            watcher_.detach();  // the watcher returns right after the notification
        } else {
            stopRequested_ = true;
            // The watcher's notification may call Close on the watcher thread, and joining_ lets
            // that inner call return without freeing anything.
            joining_ = true;
            watcher_.join();
            joining_ = false;
        }
    }
    // After a detach, this Release runs on the watcher thread itself, just before that thread
    // returns.
    Release();
}

void MidiPlayer::Release() {
    // The driver goes first because its thread calls the synthesizer and the player; this is the
    // reverse of the order used in Open.
    if (driver_) gFluid.delete_fluid_audio_driver(driver_);
    if (player_) gFluid.delete_fluid_player(player_);
    if (synth_) gFluid.delete_fluid_synth(synth_);
    if (settings_) gFluid.delete_fluid_settings(settings_);
    driver_ = nullptr;
    player_ = nullptr;
    synth_ = nullptr;
    settings_ = nullptr;
    playing_ = false;
}

bool RenderMidiToWav(const std::string& midiPath, const std::string& wavPath, std::string* error,
                     const std::string& soundFont) {
    // The reason is declared inside the if statement, so it exists only for the failure branch.
    if (std::string why; !RouteFluidLog(&why)) {
        if (error) *error = why;
        return false;
    }
    const std::string font = soundFont.empty() ? DefaultSoundFontPath() : soundFont;
    // Written beside the target and renamed, so a failed render leaves an older file whole.
    const std::string partPath = wavPath + ".part";
    fluid_settings_t* settings = gFluid.new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    fluid_file_renderer_t* renderer = nullptr;
    std::string problem;
    if (!settings) {
        problem = "no synthesizer settings";
    } else {
        gFluid.fluid_settings_setstr(settings, "audio.file.name", partPath.c_str());
        gFluid.fluid_settings_setstr(settings, "audio.file.type", "wav");
        // With sample timing the player advances by rendered samples instead of the clock, which
        // lets rendering run faster than real time.
        gFluid.fluid_settings_setstr(settings, "player.timing-source", "sample");
        gFluid.fluid_settings_setint(settings, "synth.lock-memory", 0);
        synth = gFluid.new_fluid_synth(settings);
        if (!synth)
            problem = "no synthesizer";
        else if (!gFluid.fluid_is_soundfont(font.c_str()) ||
                 gFluid.fluid_synth_sfload(synth, font.c_str(), 1) == FLUID_FAILED)
            problem = "cannot load the sound font " + font;
        else if (!gFluid.fluid_is_midifile(midiPath.c_str()))
            problem = "not a MIDI file: " + midiPath;
        else if (!(player = gFluid.new_fluid_player(synth)) ||
                 gFluid.fluid_player_add(player, midiPath.c_str()) != FLUID_OK)
            problem = "cannot read the MIDI file " + midiPath;
        else if (!(renderer = gFluid.new_fluid_file_renderer(synth)))
            problem = "cannot write " + wavPath;
        else if (gFluid.fluid_player_play(player) != FLUID_OK)
            problem = "cannot start playing";
        else {
            // Each call renders one block of audio into the file; the loop ends when the player
            // stops reporting that it is playing.
            while (gFluid.fluid_player_get_status(player) == FLUID_PLAYER_PLAYING) {
                if (gFluid.fluid_file_renderer_process_block(renderer) != FLUID_OK) {
                    problem = "cannot write " + wavPath;
                    break;
                }
            }
            // The player is stopped and joined before any object it uses is deleted below.
            gFluid.fluid_player_stop(player);
            gFluid.fluid_player_join(player);
        }
    }
    // The FluidSynth reason is added before cleanup, whose own messages would otherwise replace
    // it.
    if (!problem.empty()) problem = WithFluidReason(problem);
    // The renderer completes the file's header when it is deleted.
    if (renderer) gFluid.delete_fluid_file_renderer(renderer);
    if (player) gFluid.delete_fluid_player(player);
    if (synth) gFluid.delete_fluid_synth(synth);
    if (settings) gFluid.delete_fluid_settings(settings);
    std::error_code ec;
    if (problem.empty()) {
        // The rename replaces any existing file at wavPath.
        std::filesystem::rename(partPath, wavPath, ec);
        if (ec) problem = "cannot write " + wavPath + ": " + ec.message();
    }
    if (!problem.empty()) {
        // The partial file is removed after any failure, and a failure to remove it is ignored.
        std::filesystem::remove(partPath, ec);
        if (error) *error = problem;
        return false;
    }
    return true;
}

}  // namespace tb
