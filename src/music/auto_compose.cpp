/*
 * Runs the auto-compose dialog's actions without its window. Play composes the current track into
 * the temporary MIDI file, opens the player on it and starts it; the end of playing comes back
 * through PostToWindow when it is set, and PlayingEnded then closes the player and reports the
 * session idle. deviceOpen_ records whether the player holds an open device, so Play, Hide and the
 * destructor close only what is open. SaveAs composes straight into the chosen file, and Hide also
 * deletes the temporary file.
 */
#include "music/auto_compose.h"

#include <filesystem>

#include "music/volume_control.h"
#include "platform/folders.h"
#include "platform/i18n.h"

namespace tb {

// Kept untranslated here; every use passes it through Tr at the moment it is shown.
const char* const kMidiDeviceOpenFailedMessage = TrNoop("MIDIデバイスをオープンできませんでした。");

TAutoComposeSession::TAutoComposeSession(UserInterface& ui, MidiPlayerOptions playerOptions)
    : TempMidiPath(JoinPath(TempFolder(), "TrailBook_AutoCompose_Temp.mid")),
      ui_(ui),
      player_(std::move(playerOptions)) {}

TAutoComposeSession::~TAutoComposeSession() {
    // Nothing may come back to a window that is going.
    PostToWindow = nullptr;
    OnIdleChanged = nullptr;
    // If a tune is playing, Close waits for the watcher thread; its notification now finds
    // PostToWindow unset and runs PlayingEnded on that thread, where OnIdleChanged is unset as
    // well.
    player_.Close();
}

void TAutoComposeSession::SetIdle(bool idle) {
    if (OnIdleChanged) OnIdleChanged(idle);
}

void TAutoComposeSession::Show() {
    SetIdle(true);
}

bool TAutoComposeSession::Play() {
    // A device left open by an earlier run is released before the temporary file is rewritten.
    if (deviceOpen_) {
        player_.Close();
        deviceOpen_ = false;
    }
    Composer.ComposeToFile(TempMidiPath, ui_);
    // Whatever file is there is played, even when this composition failed.
    if (!player_.Open(TempMidiPath)) {
        ui_.ShowErrorBox(Tr(kMidiDeviceOpenFailedMessage));
        return false;
    }
    deviceOpen_ = true;
    // The callback runs on the player's worker thread, so with PostToWindow set, PlayingEnded runs
    // later on the window's thread.
    const bool started = player_.Play([this] {
        if (PostToWindow)
            PostToWindow([this] { PlayingEnded(); });
        else
            PlayingEnded();
    });
    if (!started) {
        player_.Close();
        deviceOpen_ = false;
        ui_.ShowErrorBox(Tr(kMidiDeviceOpenFailedMessage));
        return false;
    }
    SetIdle(false);
    return true;
}

void TAutoComposeSession::Stop() {
    if (deviceOpen_) player_.Stop();
}

void TAutoComposeSession::PlayingEnded() {
    player_.Close();
    deviceOpen_ = false;
    SetIdle(true);
}

bool TAutoComposeSession::SaveAs() {
    FileDialogRequest request;
    request.defaultExt = "mid";
    request.filter = Tr("スタンダードMIDIファイル(*.mid)|*.mid");
    request.initialDir = MusicFolder;
    const auto chosen = ui_.AskSaveFile(request);
    if (!chosen) return false;
    const bool ok = Composer.ComposeToFile(*chosen, ui_);
    // The folder is remembered even when composing failed, because the user did choose it.
    MusicFolder = std::filesystem::path(*chosen).parent_path().string();
    return ok;
}

bool TAutoComposeSession::AdjustVolume() {
    return OpenVolumeControl(ui_);
}

void TAutoComposeSession::Hide() {
    if (deviceOpen_) {
        player_.Close();
        deviceOpen_ = false;
    }
    std::error_code ec;
    std::filesystem::remove(TempMidiPath, ec);
}

}  // namespace tb
