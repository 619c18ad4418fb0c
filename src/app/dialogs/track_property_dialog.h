// "トラックの設定": a track's name, line style, thinning, privacy radius,
// profile style and keywords; in group mode the settings shared by several.
#pragma once

#include <QDialog>

#include "model/dialogs/property_forms.h"
#include "model/preference.h"
#include "model/track.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tb {
class TWaypointList;
class UserInterface;
}  // namespace tb

namespace tb::app {

class ColorBox;
class TProfileMapDialog;

class TTrackPropertyDialog : public QDialog {
    Q_OBJECT
  public:
    // The profile-map dialog is the owner's, shared with nothing else.
    TTrackPropertyDialog(UserInterface& ui, TProfileMapDialog& profileDialog, QWidget* parent = nullptr);

    // waypoints and preference feed the profile preview (one track only).
    void Begin(TTrack& track, bool groupMode, const TWaypointList* waypoints, const TPreference& preference);
    bool Execute(TTrack& track, bool groupMode, const TWaypointList* waypoints,
                 const TPreference& preference);

    // The style "手動設定..." edits; OK stores it into the track.
    const ProfileMapStyle& WorkingProfile() const { return form_.Profile; }
    void ProfMapSettingButtonClick();

    QLineEdit* NameBox = nullptr;
    ColorBox* ColorBoxControl = nullptr;  // "色"
    QSpinBox* WidthBox = nullptr;
    QSpinBox* OpacityBox = nullptr;
    QCheckBox* DoReduceBox = nullptr;
    QLabel* CountLabel = nullptr;
    QSpinBox* TargetPointsBox = nullptr;
    QCheckBox* HideInitialBox = nullptr;
    QCheckBox* HideFinalBox = nullptr;
    QSpinBox* HiddenRadiusBox = nullptr;
    QCheckBox* ProfMapAutoBox = nullptr;
    QPushButton* ProfMapSettingButton = nullptr;
    QLineEdit* KeywordBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

  private:
    void OKButtonClick();

    UserInterface& ui_;
    TProfileMapDialog& profileDialog_;
    TTrack* target_ = nullptr;
    const TWaypointList* waypoints_ = nullptr;
    TPreference preference_;
    TrackForm form_;
};

}  // namespace tb::app
