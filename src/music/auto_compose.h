// What the "自動作曲" dialog does, without the window: composing, playing,
// stopping, saving, the mixer, and cleaning up when the dialog is hidden.
// The window forwards its buttons here and enables its controls as told.
#pragma once

#include <functional>
#include <string>

#include "music/midi_player.h"
#include "music/track_composer.h"
#include "platform/ui.h"

namespace tb {

extern const char* const kMidiDeviceOpenFailedMessage;

class TAutoComposeSession {
  public:
    explicit TAutoComposeSession(UserInterface& ui, MidiPlayerOptions playerOptions = {});
    ~TAutoComposeSession();
    TAutoComposeSession(const TAutoComposeSession&) = delete;
    TAutoComposeSession& operator=(const TAutoComposeSession&) = delete;

    TTrackComposer Composer;   // the instrument boxes read and write Instrument1/2
    std::string TempMidiPath;  // the temporary folder + "TrailBook_AutoCompose_Temp.mid"
    std::string MusicFolder;   // the settings value "SmfDir"

    // Called with true when the instrument boxes and "再生" are to be enabled.
    std::function<void(bool idle)> OnIdleChanged;
    // Runs a task on the window's thread; the end of playing is reported on a
    // worker thread and comes back through this. Tasks still queued when the
    // session is destroyed must be dropped (post with the window as context).
    // Unset: the task runs at once, on the worker thread.
    std::function<void(std::function<void()>)> PostToWindow;

    void Prepare(const TTrack& track) { Composer.Prepare(track); }
    void Show();          // enables the boxes and "再生"
    bool Play();          // "再生"
    void Stop();          // "停止"
    void PlayingEnded();  // the completion notification
    bool SaveAs();        // "スタンダードMIDIファイルへ保存..."
    bool AdjustVolume();  // "音量調整..."
    void Hide();          // the dialog is hidden by any means

    bool isPlaying() const { return deviceOpen_; }

  private:
    void SetIdle(bool idle);

    UserInterface& ui_;
    MidiPlayer player_;
    bool deviceOpen_ = false;
};

}  // namespace tb
