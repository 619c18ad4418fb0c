// "ウェイポイントの編集": every field of one waypoint, or, in group mode, the
// marker icon, section and image-link switches shared by several.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "model/bitmap.h"
#include "model/dialogs/property_forms.h"
#include "model/track.h"
#include "model/waypoint.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tb {
class UserInterface;
}

namespace tb::app {

// What the owner hands in before the dialog is shown.
struct WaypointDialogValues {
    int PhotoTimeOffset = 0;  // seconds added to a photo's shooting time
    bool UseCameraTime = false;
    int JpegScale = 1;
    bool CreateImage = true;
    bool CreateThumbnail = true;
    const TTrackList* Tracks = nullptr;  // where a chosen photo is placed
};

class TWaypointDialog : public QDialog {
    Q_OBJECT
  public:
    TWaypointDialog(UserInterface& ui, QWidget* parent = nullptr);

    void Begin(TWaypoint& waypoint, bool groupMode, const WaypointDialogValues& values);
    bool Execute(TWaypoint& waypoint, bool groupMode, const WaypointDialogValues& values);

    // A photo chosen with "参照..." or dropped on the dialog.
    void ChoosePhoto(const std::string& path);
    // Files dropped on the dialog: one photo only.
    void DropFiles(const std::vector<std::string>& paths);
    bool HasThumbnail() const { return thumbnail_.has_value(); }

    QLineEdit* NameBox = nullptr;
    QLineEdit* LatitudeBox = nullptr;
    QLineEdit* LongitudeBox = nullptr;
    QLineEdit* HeightBox = nullptr;
    QLineEdit* DateBox = nullptr;
    QLineEdit* TimeBox = nullptr;
    QComboBox* IconBox = nullptr;
    QCheckBox* SectionButton = nullptr;
    QCheckBox* ImageLinkButton = nullptr;
    QComboBox* ImageRotationButton = nullptr;
    QLineEdit* URLBox = nullptr;
    QPlainTextEdit* DescBox = nullptr;
    QLineEdit* ImageURLBox = nullptr;
    QLineEdit* ImageSrcBox = nullptr;
    QLineEdit* KeywordBox = nullptr;
    QGroupBox* ThumbnailBox = nullptr;
    QLabel* ThumbnailImage = nullptr;
    QPushButton* ImageFileOpenButton = nullptr;
    QPushButton* ImageDeleteButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    WaypointForm ReadControls() const;
    void WriteControls(const WaypointForm& form);
    void ShowThumbnail();
    void ImageFileOpenButtonClick();
    void ImageDeleteButtonClick();
    void OKButtonClick();

    UserInterface& ui_;
    TWaypoint* target_ = nullptr;
    bool groupMode_ = false;
    WaypointDialogValues values_;
    std::optional<Bitmap24> thumbnail_;
};

// A 24-bit bitmap as a Qt image (a deep copy).
QImage ToImage(const Bitmap24& bitmap);

}  // namespace tb::app
