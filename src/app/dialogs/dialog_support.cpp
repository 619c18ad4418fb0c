/*
 * Implements the helpers the dialogs share: a spin box factory with text read and write, buddy
 * labels, and ColorBox. Colours are ints in 0x00BBGGRR order, and local helpers turn them into
 * QColor values and swatch icons. ColorBox puts a custom item at index 0, whose data and icon
 * follow custom_, and places each named colour at its named index + 1. previous_ records the last
 * selection so a cancelled colour dialog can restore it.
 */
#include "app/dialogs/dialog_support.h"

#include "app/main/texts.h"

#include <QColorDialog>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>

#include "model/dialogs/colour_names.h"

namespace tb::app {
namespace {

// Red sits in the low byte, so 0x0000FF becomes QColor(255, 0, 0); this is why the constructor's
// SetColor(0x0000FF) shows red.
QColor FromColorValue(std::int32_t value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

std::int32_t ToColorValue(const QColor& colour) {
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

QIcon Swatch(std::int32_t value) {
    QPixmap pixmap(16, 12);
    pixmap.fill(FromColorValue(value));
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    // The frame runs along the outer pixels of the 16 x 12 image, at 0..15 by 0..11.
    p.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

}  // namespace

QSpinBox* MakeSpin(QWidget* parent, const char* name, int minimum, int maximum, int step) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setAccelerated(true);
    return box;
}

std::string SpinText(const QSpinBox* box) {
    return S(box->cleanText());
}

void SetSpinText(QSpinBox* box, const std::string& text) {
    bool ok = false;
    // Trimming lets text with surrounding spaces still parse. Text that is not an integer shows
    // the minimum.
    const int value = Q(text).trimmed().toInt(&ok);
    // A value outside the range shows clamped, as the spin control keeps it.
    box->setValue(ok ? value : box->minimum());
}

QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

ColorBox::ColorBox(QWidget* parent) : QComboBox(parent) {
    addItem(Swatch(custom_), TrQ(kCustomColourName), custom_);
    // SetColor shows a named colour at NamedColourIndex + 1. That matches this order only if the
    // index counts the standard colours and then the extended ones from 0.
    for (auto list : {StandardColours(), ExtendedColours()}) {
        for (const NamedColour& colour : list)
            addItem(Swatch(colour.Value), TrQ(colour.Name), colour.Value);
    }
    // Every colour shows in the open list without scrolling.
    setMaxVisibleItems(count());
    setIconSize(QSize(16, 12));
    SetColor(0x0000FF);  // red until a value is loaded
    connect(this, &QComboBox::activated, this, &ColorBox::Picked);
}

void ColorBox::SetColor(std::int32_t value) {
    // Masking the top byte means a value with stray high bits still matches its named colour.
    value &= 0xFFFFFF;
    if (const auto index = NamedColourIndex(value)) {
        setCurrentIndex(*index + 1);
    } else {
        custom_ = value;
        setItemData(0, custom_);
        setItemIcon(0, Swatch(custom_));
        setCurrentIndex(0);
    }
    previous_ = currentIndex();
}

std::int32_t ColorBox::Color() const {
    return currentIndex() == 0 ? custom_ : currentData().toInt();
}

// activated fires only on a user choice, and also when the same item is chosen again. So choosing
// the custom item always opens the colour dialog, even when it is already selected.
void ColorBox::Picked(int index) {
    if (index != 0) {
        previous_ = index;
        return;
    }
    const QColor chosen = QColorDialog::getColor(FromColorValue(custom_), this);
    // A cancelled colour dialog gives an invalid colour, and the box returns to the previous
    // selection.
    if (!chosen.isValid()) {
        setCurrentIndex(previous_);
        return;
    }
    custom_ = ToColorValue(chosen);
    setItemData(0, custom_);
    setItemIcon(0, Swatch(custom_));
    previous_ = 0;
}

}  // namespace tb::app
