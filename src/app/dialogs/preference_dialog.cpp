/*
 * Edits the application preferences in a fixed-size modal dialog. Controls are filled from a
 * PreferenceDialogValues record derived from a TPreference and read back into one, which
 * PreferenceFromDialog checks before anything is accepted. Begin loads a preference into both the
 * controls and result_. Execute runs the dialog and returns result_ only on Accept, and OK
 * replaces result_ only when the check passes. The default button rewrites the controls alone;
 * result_ keeps its record until OK succeeds.
 */
#include "app/dialogs/preference_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/dialogs/dialog_support.h"
#include "platform/ui.h"
#include "app/main/texts.h"

namespace tb::app {

TPreferenceDialog::TPreferenceDialog(UserInterface& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setObjectName(QStringLiteral("PreferenceDialog"));
    setWindowTitle(TrQ("詳細設定"));
    // Seven digits' width plus padding, shared by the line edits and spin boxes so the number
    // column lines up.
    const int numberWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 24;
    auto edit = [&](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromUtf8(name));
        box->setFixedWidth(numberWidth);
        return box;
    };
    TimeZoneHourBox = new QComboBox(this);
    TimeZoneHourBox->setObjectName(QStringLiteral("TimeZoneHourBox"));
    // The combo index is the stored value: ReadControls takes currentIndex as TimeZone.Hour, so
    // item i must be the text TimeZoneHourItem(i) gives for that index.
    for (int i = 0; i < kTimeZoneHourItems; ++i)
        TimeZoneHourBox->addItem(Q(TimeZoneHourItem(i)));
    TimeZoneMinBox = new QComboBox(this);
    TimeZoneMinBox->setObjectName(QStringLiteral("TimeZoneMinBox"));
    // As with the hours, the index becomes TimeZone.Quarter, so the order of the minute items has
    // to match that field.
    for (int i = 0; i < kTimeZoneMinuteItems; ++i)
        TimeZoneMinBox->addItem(Q(TimeZoneMinuteItem(i)));
    LowLimitSpeedBox = edit("LowLimitSpeedBox");
    // From 0 up to 86400, counted in the seconds unit shown beside it in the grid.
    MinStopTimeBox = MakeSpin(this, "MinStopTimeBox", 0, 86400);
    MinStopTimeBox->setFixedWidth(numberWidth);
    AveragingIntervalBox = edit("AveragingIntervalBox");
    ProfileMapAspectBox = edit("ProfileMapAspectBox");
    TimeLineHeightBox = MakeSpin(this, "TimeLineHeightBox", 200, 1000, 10);
    TimeLineHeightBox->setFixedWidth(numberWidth);
    UseCameraTimeBox = new QCheckBox(TrQ("カメラの時刻を優先"), this);
    UseCameraTimeBox->setObjectName(QStringLiteral("UseCameraTimeBox"));
    EnableGeoTagBox = new QCheckBox(TrQ("ジオタグ読込を有効"), this);
    EnableGeoTagBox->setObjectName(QStringLiteral("EnableGeoTagBox"));
    JpegScaleBar = new QSlider(Qt::Horizontal, this);
    JpegScaleBar->setObjectName(QStringLiteral("JpegScaleBar"));
    // Four positions, 0 to 3, one page step each; the labels below put slow, high-quality reading
    // at the left end and fast, lower-quality reading at the right end.
    JpegScaleBar->setRange(0, 3);
    JpegScaleBar->setPageStep(1);
    JpegScaleBar->setTickPosition(QSlider::TicksBelow);
    JpegScaleBar->setTickInterval(1);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(TrQ("キャンセル"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    SetDefaultButton = new QPushButton(TrQ("デフォルト"), this);
    SetDefaultButton->setObjectName(QStringLiteral("SetDefaultButton"));
    SetDefaultButton->setAutoDefault(false);

    auto* grid = new QGridLayout;
    int r = 0;
    // Puts a buddy label in column 0 and the box with an optional unit label in column 1, then
    // advances the shared row counter r; rows built by hand below must advance r themselves.
    auto row = [&](const QString& caption, QWidget* box, const QString& unit) {
        grid->addWidget(BuddyLabel(caption, box, this), r, 0);
        auto* line = new QHBoxLayout;
        line->addWidget(box);
        if (!unit.isEmpty()) line->addWidget(new QLabel(unit, this));
        line->addStretch(1);
        grid->addLayout(line, r, 1);
        ++r;
    };
    auto* zone = new QHBoxLayout;
    zone->addWidget(new QLabel(QStringLiteral("GMT"), this));
    zone->addWidget(TimeZoneHourBox);
    zone->addWidget(new QLabel(TrQ("時間"), this));
    zone->addWidget(TimeZoneMinBox);
    zone->addWidget(new QLabel(TrQ("分"), this));
    zone->addStretch(1);
    grid->addWidget(BuddyLabel(TrQ("タイムゾーン"), TimeZoneHourBox, this), r, 0);
    // r++ here because this row is built without the helper.
    grid->addLayout(zone, r++, 1);
    row(TrQ("停止とみなす速度"), LowLimitSpeedBox, QStringLiteral("km/h"));
    row(TrQ("最小停止時間"), MinStopTimeBox, TrQ("秒"));
    row(TrQ("高度平均化間隔"), AveragingIntervalBox, QStringLiteral("m"));
    row(TrQ("高低図の比率（縦／横）"), ProfileMapAspectBox,
        TrQ("（数値大→高低差強調）"));
    row(TrQ("タイムラインの高さ"), TimeLineHeightBox, TrQ("ピクセル"));
    // The two checkboxes span both columns and have no caption label of their own.
    grid->addWidget(UseCameraTimeBox, r++, 0, 1, 2);
    grid->addWidget(EnableGeoTagBox, r++, 0, 1, 2);
    grid->addWidget(BuddyLabel(TrQ("画像の読み込み速度"), JpegScaleBar, this), r, 0);
    auto* speed = new QGridLayout;
    speed->addWidget(JpegScaleBar, 0, 0, 1, 2);
    speed->addWidget(new QLabel(TrQ("低速（高画質）"), this), 1, 0, Qt::AlignLeft);
    speed->addWidget(new QLabel(TrQ("高速（低画質）"), this), 1, 1, Qt::AlignRight);
    grid->addLayout(speed, r++, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SetDefaultButton);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Lists the widgets in visual order; each adjacent pair is chained with setTabOrder, so a new
    // control needs an entry here to take its place in the Tab sequence.
    QWidget* order[] = {TimeZoneHourBox,      TimeZoneMinBox,      LowLimitSpeedBox,  MinStopTimeBox,
                        AveragingIntervalBox, ProfileMapAspectBox, TimeLineHeightBox, UseCameraTimeBox,
                        EnableGeoTagBox,      JpegScaleBar,        SetDefaultButton,  OKButton,
                        CancelButton};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Only the controls are reset; result_ keeps its earlier record until OK checks the default
    // values.
    connect(SetDefaultButton, &QPushButton::clicked, this,
            [this] { WriteControls(DefaultPreferenceDialogValues()); });
    connect(OKButton, &QPushButton::clicked, this, &TPreferenceDialog::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TPreferenceDialog::Begin(const TPreference& preference) {
    // result_ is set before the controls are filled so that Result() still returns the incoming
    // record if the dialog is cancelled.
    result_ = preference;
    WriteControls(PreferenceToDialog(preference));
    TimeZoneHourBox->setFocus();
}

std::optional<TPreference> TPreferenceDialog::Execute(const TPreference& preference) {
    Begin(preference);
    // Any close other than accept, including Cancel and the window's close button, gives nullopt.
    if (exec() != QDialog::Accepted) return std::nullopt;
    return result_;
}

PreferenceDialogValues TPreferenceDialog::ReadControls() const {
    PreferenceDialogValues v;
    v.TimeZone.Hour = TimeZoneHourBox->currentIndex();
    v.TimeZone.Quarter = TimeZoneMinBox->currentIndex();
    // The three text fields are passed on as strings unchecked; PreferenceFromDialog parses them
    // when OK is pressed.
    v.LowLimitSpeed = S(LowLimitSpeedBox->text());
    v.AveragingInterval = S(AveragingIntervalBox->text());
    v.ProfileMapAspect = S(ProfileMapAspectBox->text());
    v.MinStopTime = MinStopTimeBox->value();
    v.TimeLineHeight = TimeLineHeightBox->value();
    v.UseCameraTime = UseCameraTimeBox->isChecked();
    v.EnableGeoTag = EnableGeoTagBox->isChecked();
    v.JpegScale = JpegScaleBar->value();
    return v;
}

void TPreferenceDialog::WriteControls(const PreferenceDialogValues& v) {
    TimeZoneHourBox->setCurrentIndex(v.TimeZone.Hour);
    TimeZoneMinBox->setCurrentIndex(v.TimeZone.Quarter);
    LowLimitSpeedBox->setText(Q(v.LowLimitSpeed));
    AveragingIntervalBox->setText(Q(v.AveragingInterval));
    ProfileMapAspectBox->setText(Q(v.ProfileMapAspect));
    MinStopTimeBox->setValue(v.MinStopTime);
    TimeLineHeightBox->setValue(v.TimeLineHeight);
    UseCameraTimeBox->setChecked(v.UseCameraTime);
    EnableGeoTagBox->setChecked(v.EnableGeoTag);
    JpegScaleBar->setValue(v.JpegScale);
}

void TPreferenceDialog::OKButtonClick() {
    const PreferenceCheck check = PreferenceFromDialog(ReadControls());
    // When the check fails, the dialog stays open with the user's edits intact, and check.Error
    // goes to the UserInterface the dialog was given.
    if (!check.Preference) {
        ui_.ShowMessage(MessageKind::Error, check.Error);
        return;
    }
    result_ = *check.Preference;
    accept();
}

}  // namespace tb::app
