// "ノイズフィルター": asks before outlier points are removed from the selected
// tracks, with an optional speed limit.
#pragma once

#include <QDialog>
#include <vector>

#include "model/preference.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tb {
class TTrack;
class UserInterface;
}  // namespace tb

namespace tb::app {

class TNoiseFilterDialog : public QDialog {
    Q_OBJECT
  public:
    TNoiseFilterDialog(UserInterface& ui, QWidget* parent = nullptr);

    void Begin(const std::vector<TTrack*>& tracks, const TPreference& preference);
    // True when "はい" filtered the tracks.
    bool Execute(const std::vector<TTrack*>& tracks, const TPreference& preference);

    QCheckBox* ApplyVelocityFilterBox = nullptr;
    QLineEdit* MaxSpeedBox = nullptr;
    QPushButton* YesButton = nullptr;
    QPushButton* NoButton = nullptr;

  private:
    void YesButtonClick();
    UserInterface& ui_;
    std::vector<TTrack*> tracks_;
    TPreference preference_;
};

}  // namespace tb::app
