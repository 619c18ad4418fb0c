/*
 * Collects a name, a decimal "latitude, longitude" pair and a height for a new waypoint. Begin
 * fills the boxes through LoadNewWaypointForm and remembers the waypoint. OK passes the three
 * texts to StoreNewWaypointForm, which either writes into that waypoint or returns an error. An
 * error is shown and the dialog stays open. Execute wraps Begin around the modal run and then
 * forgets the target, so an OK click outside it does nothing.
 */
#include "app/dialogs/new_waypoint_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/dialogs/dialog_support.h"
#include "model/dialogs/property_forms.h"
#include "platform/ui.h"
#include "app/main/texts.h"

namespace tb::app {

TNewWaypointDialogSimple::TNewWaypointDialogSimple(UserInterface& ui, QWidget* parent)
    : QDialog(parent), ui_(ui) {
    setObjectName(QStringLiteral("NewWaypointDialogSimple"));
    setWindowTitle(TrQ("地点の新規作成"));
    NameBox = new QLineEdit(this);
    NameBox->setObjectName(QStringLiteral("NameBox"));
    NameBox->setToolTip(TrQ("わかりやすいように地点名をつけて下さい。"));
    LatLonBox = new QLineEdit(this);
    LatLonBox->setObjectName(QStringLiteral("LatLonBox"));
    LatLonBox->setToolTip(TrQ("北緯・東経はプラス、南緯・西経はマイナスです。"));
    // Wide enough for the longest signed coordinate pair in the hinted format, plus padding.
    LatLonBox->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-00.000000, -000.000000")) +
                               24);
    HeightBox = new QLineEdit(this);
    HeightBox->setObjectName(QStringLiteral("HeightBox"));
    HeightBox->setToolTip(TrQ("高度がわからないときは0のままにして下さい。"));
    // Caps the height box at about six digit widths plus padding.
    HeightBox->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 24);

    auto* grid = new QGridLayout;
    grid->addWidget(BuddyLabel(TrQ("地点名"), NameBox, this), 0, 0);
    grid->addWidget(NameBox, 0, 1, 1, 2);
    grid->addWidget(BuddyLabel(TrQ("緯度経度"), LatLonBox, this), 1, 0);
    grid->addWidget(LatLonBox, 1, 1, 1, 2);
    grid->addWidget(new QLabel(TrQ("（緯度,経度の順にカンマ区切り／十進入力）"), this), 2, 1, 1,
                    2);
    grid->addWidget(BuddyLabel(TrQ("高度"), HeightBox, this), 3, 0);
    auto* height = new QHBoxLayout;
    height->addWidget(HeightBox);
    height->addWidget(new QLabel(QStringLiteral("m"), this));
    height->addStretch(1);
    grid->addLayout(height, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(TrQ("キャンセル"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    connect(OkButton, &QPushButton::clicked, this, &TNewWaypointDialogSimple::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TNewWaypointDialogSimple::Begin(TWaypoint& waypoint) {
    // A raw pointer to the caller's waypoint, so the waypoint must outlive the modal run.
    target_ = &waypoint;
    const NewWaypointForm form = LoadNewWaypointForm(waypoint);
    NameBox->setText(Q(form.Name));
    LatLonBox->setText(Q(form.LatLon));
    HeightBox->setText(Q(form.Height));
    // The coordinates are focused and selected, so typing replaces them at once.
    LatLonBox->setFocus();
    LatLonBox->selectAll();
}

bool TNewWaypointDialogSimple::Execute(TWaypoint& waypoint) {
    Begin(waypoint);
    const bool ok = exec() == QDialog::Accepted;
    // Cleared so that the pointer does not outlive the call.
    target_ = nullptr;
    return ok;
}

void TNewWaypointDialogSimple::OkButtonClick() {
    if (!target_) return;
    const NewWaypointForm form{S(NameBox->text()), S(LatLonBox->text()), S(HeightBox->text())};
    // StoreNewWaypointForm writes into the target. A returned message means the input was refused,
    // and the dialog stays open for correction.
    if (const auto error = StoreNewWaypointForm(form, *target_)) {
        ui_.ShowMessage(MessageKind::Error, *error);
        return;
    }
    accept();
}

}  // namespace tb::app
