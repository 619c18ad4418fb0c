// Small pieces the dialogs share: text conversion, boxes with their units,
// and the colour box.
#pragma once

#include <QComboBox>
#include <QString>
#include <cstdint>
#include <string>

class QGridLayout;
class QLabel;
class QSpinBox;
class QWidget;

namespace tb::app {

inline QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}

// A spin box whose text the dialog reads itself on OK, so that a box left
// empty or with a stray character can be reported instead of silently taking
// its last value.
QSpinBox* MakeSpin(QWidget* parent, const char* name, int minimum, int maximum, int step = 1);
// The spin box's text as typed (without the unit suffix).
std::string SpinText(const QSpinBox* box);
// Shows a number given as text.
void SetSpinText(QSpinBox* box, const std::string& text);

// A label that names its buddy control, mnemonic included.
QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent);

// The colour box: "カスタム..." first (it picks any colour), then the
// standard and the extended colours, each with a swatch and its name.
class ColorBox : public QComboBox {
    Q_OBJECT
  public:
    explicit ColorBox(QWidget* parent = nullptr);
    // A colour value 0x00BBGGRR; one that has no name becomes the custom item.
    void SetColor(std::int32_t value);
    std::int32_t Color() const;

  private:
    void Picked(int index);
    std::int32_t custom_ = 0;
    int previous_ = 0;
};

}  // namespace tb::app
