// "詳細設定": the application preferences.
#pragma once

#include <QDialog>
#include <optional>

#include "model/preference.h"
#include "storage/preferences.h"

// These widgets are reached only through pointers here, so forward declarations are enough.
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace tb {
class UserInterface;
}

namespace tb::app {

class TPreferenceDialog : public QDialog {
    Q_OBJECT
  public:
    TPreferenceDialog(UserInterface& ui, QWidget* parent = nullptr);

    // Loads the preference into the controls and into Result without showing the dialog; Execute
    // calls it before running the modal loop.
    void Begin(const TPreference& preference);
    // The record OK accepted, or none after Cancel.
    std::optional<TPreference> Execute(const TPreference& preference);
    // After OK: what was accepted.
    const TPreference& Result() const { return result_; }

    // Neither method checks values; the check happens only when OK is pressed.
    PreferenceDialogValues ReadControls() const;
    void WriteControls(const PreferenceDialogValues& values);

    // Public widget pointers, each set once by the constructor to a child widget of this dialog.
    QComboBox* TimeZoneHourBox = nullptr;
    QComboBox* TimeZoneMinBox = nullptr;
    QLineEdit* LowLimitSpeedBox = nullptr;
    QSpinBox* MinStopTimeBox = nullptr;
    QLineEdit* AveragingIntervalBox = nullptr;
    QLineEdit* ProfileMapAspectBox = nullptr;
    QSpinBox* TimeLineHeightBox = nullptr;
    QCheckBox* UseCameraTimeBox = nullptr;
    QCheckBox* EnableGeoTagBox = nullptr;
    QSlider* JpegScaleBar = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* SetDefaultButton = nullptr;

  private:
    void OKButtonClick();
    UserInterface& ui_;
    // Holds the record last loaded by Begin or accepted by OK.
    TPreference result_;
};

}  // namespace tb::app
