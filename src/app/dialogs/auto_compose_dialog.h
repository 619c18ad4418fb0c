// TAutoComposeDialog: "自動作曲", plays and saves the tune of one track. The
// session in the core decides; the window forwards its buttons and follows
// the idle and playing states.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "music/auto_compose.h"

class QComboBox;
class QPushButton;

namespace tb::app {

class TAutoComposeDialog : public QDialog {
    Q_OBJECT
  public:
    TAutoComposeDialog(UserInterface& ui, const std::string& tempFolder, QWidget* parent = nullptr,
                       MidiPlayerOptions player = {});
    ~TAutoComposeDialog() override;

    // Builds the series and the default instruments of this track.
    void Prepare(const TTrack& track);
    void SetMusicFolder(const std::string& folder) { session_->MusicFolder = folder; }
    const std::string& MusicFolder() const { return session_->MusicFolder; }
    void Run();

    TAutoComposeSession& Session() { return *session_; }

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    std::unique_ptr<TAutoComposeSession> session_;
    QComboBox* instrument1_ = nullptr;
    QComboBox* instrument2_ = nullptr;
    QPushButton* play_ = nullptr;
};

}  // namespace tb::app
