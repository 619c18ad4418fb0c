// "高低図（プロフィールマップ）の設定": a track's elevation-profile style, with
// a preview of the track drawn in it.
#pragma once

#include <QDialog>

#include "model/preference.h"
#include "model/profile_map_style.h"
#include "publish/profile_map_form.h"

// Only pointers to these widgets appear here, so forward declarations are enough.
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace tb {
class TTrack;
class TWaypointList;
class UserInterface;
}  // namespace tb

namespace tb::app {

class ColorBox;

class TProfileMapDialog : public QDialog {
    Q_OBJECT
  public:
    TProfileMapDialog(UserInterface& ui, QWidget* parent = nullptr);

    // Edits the style; track null (several tracks at once): no preview.
    void Begin(ProfileMapStyle& style, TTrack* track, const TWaypointList* waypoints,
               const TPreference& preference);
    // Runs Begin and then the modal loop; returns true only when OK stored the form into style.
    // After it returns, the dialog no longer refers to style or track.
    bool Execute(ProfileMapStyle& style, TTrack* track, const TWaypointList* waypoints,
                 const TPreference& preference);

    // Public together with PreviewButtonClick and PreviewShown, so code outside the dialog can
    // read the form, draw a preview and check for one.
    ProfileMapForm ReadControls() const;
    void PreviewButtonClick();
    bool PreviewShown() const;

    // Public widget pointers, each set once by the constructor to a child widget of this dialog.
    QSpinBox* WidthBox = nullptr;
    QSpinBox* HeightBox = nullptr;
    QSpinBox* MarginLeftBox = nullptr;
    QSpinBox* MarginTopBox = nullptr;
    QSpinBox* MarginRightBox = nullptr;
    QSpinBox* MarginBottomBox = nullptr;
    QLineEdit* XminBox = nullptr;
    QLineEdit* XmaxBox = nullptr;
    QLineEdit* YminBox = nullptr;
    QLineEdit* YmaxBox = nullptr;
    QCheckBox* AutoFitBox = nullptr;
    QCheckBox* AutoDivisionBox = nullptr;
    QLineEdit* DivXBox = nullptr;
    QLineEdit* DivYBox = nullptr;
    ColorBox* AxisColorBox = nullptr;
    ColorBox* ScaleColorBox = nullptr;
    ColorBox* LabelColorBox = nullptr;
    ColorBox* LineColorBox = nullptr;
    QLineEdit* IntervalBox = nullptr;
    QSpinBox* LineWidthBox = nullptr;
    QPushButton* PreviewButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QScrollArea* PreviewArea = nullptr;
    QLabel* PreviewImage = nullptr;

  private:
    void WriteControls(const ProfileMapForm& form);
    void UpdateEnabling();
    void OKButtonClick();

    UserInterface& ui_;
    // Non-owning pointers set by Begin; target_ and track_ are reset when Execute ends, but
    // waypoints_ is not.
    ProfileMapStyle* target_ = nullptr;
    TTrack* track_ = nullptr;
    const TWaypointList* waypoints_ = nullptr;
    // A copy, so the preview uses the preference as it was at Begin.
    TPreference preference_;
};

}  // namespace tb::app
