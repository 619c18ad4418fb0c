/*
 * Asks whether to run the noise filter on a set of tracks, with an optional speed limit typed in
 * km/h. Begin or Execute store the track pointers and a copy of the preference. "はい" passes them,
 * with the checkbox state and the speed text, to RunNoiseFilter, and the dialog closes only if
 * that returns true. "いいえ" rejects without touching the tracks.
 */
#include "app/dialogs/noise_filter_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/dialogs/dialog_support.h"
#include "model/track_filters.h"
#include "platform/ui.h"
#include "app/main/texts.h"

namespace tb::app {

TNoiseFilterDialog::TNoiseFilterDialog(UserInterface& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setObjectName(QStringLiteral("NoiseFilterDialog"));
    setWindowTitle(TrQ(kNoiseFilterCaption));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* explanation = new QLabel(TrQ(kNoiseFilterExplanation), this);
    auto* warning = new QLabel(TrQ(kNoiseFilterWarning), this);
    ApplyVelocityFilterBox = new QCheckBox(TrQ("速度制限を適用する"), this);
    ApplyVelocityFilterBox->setObjectName(QStringLiteral("ApplyVelocityFilterBox"));
    MaxSpeedBox = new QLineEdit(this);
    MaxSpeedBox->setObjectName(QStringLiteral("MaxSpeedBox"));
    // Fixes the speed box at about six digit widths plus padding.
    MaxSpeedBox->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 20);
    auto* question = new QLabel(TrQ(kNoiseFilterQuestion), this);
    YesButton = new QPushButton(TrQ("はい"), this);
    YesButton->setObjectName(QStringLiteral("YesButton"));
    // Enter triggers "はい". Because NoButton has autoDefault off, giving it focus does not take
    // over Enter.
    YesButton->setDefault(true);
    NoButton = new QPushButton(TrQ("いいえ"), this);
    NoButton->setObjectName(QStringLiteral("NoButton"));
    NoButton->setAutoDefault(false);

    auto* texts = new QVBoxLayout;
    texts->addWidget(explanation);
    texts->addWidget(warning);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* speed = new QHBoxLayout;
    speed->addWidget(ApplyVelocityFilterBox);
    speed->addWidget(BuddyLabel(TrQ("最高速度"), MaxSpeedBox, this));
    speed->addWidget(MaxSpeedBox);
    speed->addWidget(new QLabel(QStringLiteral("km/h"), this));
    speed->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(YesButton);
    buttons->addWidget(NoButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addLayout(speed);
    layout->addSpacing(6);
    layout->addWidget(question);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The default speed is set only at construction, so a value typed earlier remains when the
    // dialog is shown again.
    MaxSpeedBox->setText(QString::fromUtf8(kNoiseFilterDefaultMaxSpeed));
    connect(YesButton, &QPushButton::clicked, this, &TNoiseFilterDialog::YesButtonClick);
    connect(NoButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TNoiseFilterDialog::Begin(const std::vector<TTrack*>& tracks, const TPreference& preference) {
    tracks_ = tracks;
    // preference_ is a value member, so later changes to the caller's preference do not reach this
    // run.
    preference_ = preference;
    YesButton->setFocus();
}

bool TNoiseFilterDialog::Execute(const std::vector<TTrack*>& tracks, const TPreference& preference) {
    Begin(tracks, preference);
    const bool ok = exec() == QDialog::Accepted;
    // The track pointers are dropped after the run, so no stale pointers remain between calls.
    tracks_.clear();
    return ok;
}

void TNoiseFilterDialog::YesButtonClick() {
    // RunNoiseFilter gets the speed text as typed; a false result keeps the dialog open.
    if (!RunNoiseFilter(tracks_, ApplyVelocityFilterBox->isChecked(), S(MaxSpeedBox->text()), preference_,
                        ui_))
        return;
    accept();
}

}  // namespace tb::app
