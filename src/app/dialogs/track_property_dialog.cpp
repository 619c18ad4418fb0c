/*
 * Edits a track's name, line style, point thinning, start and end hiding radius, profile-map style
 * and keywords, or in group mode the settings applied to several tracks. Begin loads a TrackForm
 * from the track into form_ and the controls, and keeps the track, waypoint list and preference
 * for the profile preview. The manual profile button runs the shared TProfileMapDialog on a copy
 * of form_.Profile and keeps the result only when that dialog is accepted. OKButtonClick starts
 * from form_, so the edited profile and fields without a control carry through, overwrites the
 * rest from the controls and calls StoreTrackForm, staying open and reporting any error it
 * returns.
 */
#include "app/dialogs/track_property_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/dialogs/dialog_support.h"
#include "app/dialogs/profile_map_dialog.h"
#include "model/waypoint.h"
#include "platform/ui.h"
#include "app/main/texts.h"

namespace tb::app {

TTrackPropertyDialog::TTrackPropertyDialog(UserInterface& ui, TProfileMapDialog& profileDialog,
                                           QWidget* parent)
    : QDialog(parent), ui_(ui), profileDialog_(profileDialog) {
    setObjectName(QStringLiteral("TrackPropertyDialog"));
    setWindowTitle(TrQ("トラックの設定"));
    NameBox = new QLineEdit(this);
    NameBox->setObjectName(QStringLiteral("NameBox"));
    // The name box is at least 44 average characters wide.
    NameBox->setMinimumWidth(fontMetrics().averageCharWidth() * 44);
    ColorBoxControl = new ColorBox(this);
    ColorBoxControl->setObjectName(QStringLiteral("ColorBox"));
    WidthBox = MakeSpin(this, "WidthBox", 1, 100);
    OpacityBox = MakeSpin(this, "OpacityBox", 0, 100);
    DoReduceBox = new QCheckBox(TrQ("間引きを行う"), this);
    DoReduceBox->setObjectName(QStringLiteral("DoReduceBox"));
    CountLabel = new QLabel(this);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    TargetPointsBox = MakeSpin(this, "TargetPointsBox", 2, 20000, 10);
    HideInitialBox = new QCheckBox(TrQ("始点付近を隠す"), this);
    HideInitialBox->setObjectName(QStringLiteral("HideInitialBox"));
    HideFinalBox = new QCheckBox(TrQ("終点付近を隠す"), this);
    HideFinalBox->setObjectName(QStringLiteral("HideFinalBox"));
    HiddenRadiusBox = MakeSpin(this, "HiddenRadiusBox", 0, 50000, 10);
    ProfMapAutoBox = new QCheckBox(TrQ("自動設定"), this);
    ProfMapAutoBox->setObjectName(QStringLiteral("ProfMapAutoBox"));
    ProfMapSettingButton = new QPushButton(TrQ("手動設定..."), this);
    ProfMapSettingButton->setObjectName(QStringLiteral("ProfMapSettingButton"));
    ProfMapSettingButton->setAutoDefault(false);
    KeywordBox = new QLineEdit(this);
    KeywordBox->setObjectName(QStringLiteral("KeywordBox"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(TrQ("キャンセル"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);

    // Puts the buddy label in column 0 and the control, an optional unit and a stretch in column
    // 1, so short spin boxes keep their natural width.
    auto row = [this](QGridLayout* grid, int r, const QString& caption, QWidget* box, const QString& unit) {
        grid->addWidget(BuddyLabel(caption, box, this), r, 0);
        auto* line = new QHBoxLayout;
        line->addWidget(box);
        if (!unit.isEmpty()) line->addWidget(new QLabel(unit, this));
        line->addStretch(1);
        grid->addLayout(line, r, 1);
    };
    auto* name = new QGridLayout;
    name->addWidget(BuddyLabel(TrQ("トラック名"), NameBox, this), 0, 0);
    name->addWidget(NameBox, 0, 1);

    auto* style = new QGroupBox(TrQ("表示スタイル"), this);
    auto* styleGrid = new QGridLayout(style);
    row(styleGrid, 0, TrQ("色"), ColorBoxControl, {});
    row(styleGrid, 1, TrQ("幅"), WidthBox, TrQ("ピクセル"));
    row(styleGrid, 2, TrQ("不透明度"), OpacityBox, QStringLiteral("%"));

    auto* reduce = new QGroupBox(TrQ("間引き設定"), this);
    auto* reduceGrid = new QGridLayout(reduce);
    // The check boxes span both columns because they carry their own caption.
    reduceGrid->addWidget(DoReduceBox, 0, 0, 1, 2);
    reduceGrid->addWidget(new QLabel(TrQ("元のポイント数"), this), 1, 0);
    reduceGrid->addWidget(CountLabel, 1, 1);
    row(reduceGrid, 2, TrQ("目標ポイント数"), TargetPointsBox, {});

    auto* privacy = new QGroupBox(TrQ("プライバシー保護"), this);
    auto* privacyGrid = new QGridLayout(privacy);
    privacyGrid->addWidget(HideInitialBox, 0, 0, 1, 2);
    privacyGrid->addWidget(HideFinalBox, 1, 0, 1, 2);
    row(privacyGrid, 2, TrQ("非表示にする半径"), HiddenRadiusBox, QStringLiteral("m"));

    auto* profile = new QGroupBox(TrQ("高低図（プロフィールマップ）"), this);
    auto* profileLine = new QHBoxLayout(profile);
    profileLine->addWidget(ProfMapAutoBox);
    profileLine->addWidget(ProfMapSettingButton);
    profileLine->addStretch(1);

    auto* keywords = new QGridLayout;
    keywords->addWidget(BuddyLabel(TrQ("キーワード"), KeywordBox, this), 0, 0);
    keywords->addWidget(KeywordBox, 0, 1);
    keywords->addWidget(new QLabel(TrQ("（半角スペースで区切って入力して下さい）"), this), 1, 1);

    // An empty stretch row under each group's last row keeps its rows packed at the top when the
    // neighbouring group in the same grid row is taller.
    for (QGridLayout* grid : {styleGrid, reduceGrid, privacyGrid})
        grid->setRowStretch(grid->rowCount(), 1);
    auto* groups = new QGridLayout;
    groups->addWidget(style, 0, 0);
    groups->addWidget(reduce, 0, 1);
    groups->addWidget(privacy, 1, 0);
    groups->addWidget(profile, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(name);
    layout->addLayout(groups);
    layout->addLayout(keywords);
    layout->addLayout(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The tab order follows the on-screen reading order through the two-by-two group grid rather
    // than the order in which the widgets were created.
    QWidget* order[] = {NameBox,        ColorBoxControl,      WidthBox,
                        OpacityBox,     DoReduceBox,          TargetPointsBox,
                        HideInitialBox, HideFinalBox,         HiddenRadiusBox,
                        ProfMapAutoBox, ProfMapSettingButton, KeywordBox,
                        OKButton,       CancelButton};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Manual profile settings are offered only while automatic setting is off; Begin sets the same
    // state directly because setChecked emits toggled only when the state changes.
    connect(ProfMapAutoBox, &QCheckBox::toggled, ProfMapSettingButton,
            [this](bool on) { ProfMapSettingButton->setEnabled(!on); });
    connect(ProfMapSettingButton, &QPushButton::clicked, this,
            &TTrackPropertyDialog::ProfMapSettingButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TTrackPropertyDialog::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TTrackPropertyDialog::Begin(TTrack& track, bool groupMode, const TWaypointList* waypoints,
                                 const TPreference& preference) {
    target_ = &track;
    waypoints_ = waypoints;
    preference_ = preference;
    form_ = LoadTrackForm(track);
    // Group mode has no single track to count, so the shown point count becomes zero and the form
    // is flagged for StoreTrackForm.
    if (groupMode) {
        form_.GroupMode = true;
        form_.PointCount = std::to_string(0);  // GCC 12 warns falsely on assigning "0"
    }
    NameBox->setText(Q(form_.Name));
    ColorBoxControl->SetColor(form_.Color);
    SetSpinText(WidthBox, form_.Width);
    SetSpinText(OpacityBox, form_.OpacityPercent);
    DoReduceBox->setChecked(form_.DoReduce);
    CountLabel->setText(Q(form_.PointCount));
    SetSpinText(TargetPointsBox, form_.TargetPoints);
    HideInitialBox->setChecked(form_.HideInitial);
    HideFinalBox->setChecked(form_.HideFinal);
    SetSpinText(HiddenRadiusBox, form_.HiddenRadius);
    ProfMapAutoBox->setChecked(form_.ProfileAuto);
    ProfMapSettingButton->setEnabled(!form_.ProfileAuto);
    KeywordBox->setText(Q(form_.Keywords));
    // The name, the original point count and the keywords belong to one track, so they are
    // disabled in group mode.
    for (QWidget* w : std::initializer_list<QWidget*>{NameBox, CountLabel, KeywordBox})
        w->setEnabled(!groupMode);
    (groupMode ? static_cast<QWidget*>(ColorBoxControl) : NameBox)->setFocus();
}

bool TTrackPropertyDialog::Execute(TTrack& track, bool groupMode, const TWaypointList* waypoints,
                                   const TPreference& preference) {
    Begin(track, groupMode, waypoints, preference);
    const bool ok = exec() == QDialog::Accepted;
    // Clearing target_ turns both button handlers into no-ops outside a running Execute.
    target_ = nullptr;
    return ok;
}

void TTrackPropertyDialog::ProfMapSettingButtonClick() {
    if (!target_) return;
    // Several tracks at once: no preview, for there is no one track to draw.
    TTrack* previewTrack = form_.GroupMode ? nullptr : target_;
    // Editing a copy means a cancelled profile dialog leaves form_.Profile untouched; an accepted
    // change reaches the track only when OK is pressed.
    ProfileMapStyle working = form_.Profile;
    if (profileDialog_.Execute(working, previewTrack, waypoints_, preference_)) form_.Profile = working;
}

void TTrackPropertyDialog::OKButtonClick() {
    if (!target_) return;
    // Starting from form_ carries the profile style and the fields that have no control, such as
    // GroupMode and PointCount, into the stored form.
    TrackForm form = form_;
    form.Name = S(NameBox->text());
    form.Color = ColorBoxControl->Color();
    form.Width = SpinText(WidthBox);
    form.OpacityPercent = SpinText(OpacityBox);
    form.DoReduce = DoReduceBox->isChecked();
    form.TargetPoints = SpinText(TargetPointsBox);
    form.HideInitial = HideInitialBox->isChecked();
    form.HideFinal = HideFinalBox->isChecked();
    form.HiddenRadius = SpinText(HiddenRadiusBox);
    form.ProfileAuto = ProfMapAutoBox->isChecked();
    form.Keywords = S(KeywordBox->text());
    // On a store error the message is shown and the dialog stays open with the user's entries.
    if (const auto error = StoreTrackForm(form, *target_)) {
        ui_.ShowMessage(MessageKind::Error, *error);
        return;
    }
    accept();
}

}  // namespace tb::app
