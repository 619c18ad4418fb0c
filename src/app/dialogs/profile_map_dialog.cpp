/*
 * Edits a ProfileMapStyle through a form of spin boxes, text fields, checkboxes and colour boxes,
 * and can draw a preview of one track in the edited style. LoadProfileMapForm turns the style into
 * a ProfileMapForm that WriteControls spreads over the controls, and ReadControls gathers it back
 * for the enabling rules, the preview and StoreProfileMapForm. Begin records the style, track,
 * waypoints and preference that later handlers use. Execute clears the style and track pointers
 * after the modal run, so OK and Preview do nothing until the next Begin. The style is written
 * only when the form stores without error.
 */
#include "app/dialogs/profile_map_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/dialogs/dialog_support.h"
#include "app/dialogs/waypoint_dialog.h"
#include "model/track.h"
#include "model/waypoint.h"
#include "platform/ui.h"
#include "app/main/texts.h"

namespace tb::app {

TProfileMapDialog::TProfileMapDialog(UserInterface& ui, QWidget* parent) : QDialog(parent), ui_(ui) {
    setObjectName(QStringLiteral("ProfileMapDialog"));
    setWindowTitle(TrQ(kProfileMapDialogCaption));
    // Wide enough for a six-digit number with one decimal, plus padding.
    const int numberWidth = fontMetrics().horizontalAdvance(QStringLiteral("000000.0")) + 20;
    auto edit = [&](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromUtf8(name));
        box->setFixedWidth(numberWidth);
        return box;
    };
    // Colour boxes get object names like the other fields but no fixed width.
    auto colour = [this](const char* name) {
        auto* box = new ColorBox(this);
        box->setObjectName(QString::fromUtf8(name));
        return box;
    };
    // Created in reading order, which is also the tab order.
    WidthBox = MakeSpin(this, "WidthBox", 10, 2048, 10);
    HeightBox = MakeSpin(this, "HeightBox", 10, 2048, 10);
    MarginLeftBox = MakeSpin(this, "MarginLeftBox", 0, 512);
    MarginTopBox = MakeSpin(this, "MarginTopBox", 0, 512);
    MarginRightBox = MakeSpin(this, "MarginRightBox", 0, 512);
    MarginBottomBox = MakeSpin(this, "MarginBottomBox", 0, 512);
    AutoFitBox = new QCheckBox(TrQ("自動設定"), this);
    AutoFitBox->setObjectName(QStringLiteral("AutoFitBox"));
    XminBox = edit("XminBox");
    XmaxBox = edit("XmaxBox");
    YminBox = edit("YminBox");
    YmaxBox = edit("YmaxBox");
    AutoDivisionBox = new QCheckBox(TrQ("自動設定"), this);
    AutoDivisionBox->setObjectName(QStringLiteral("AutoDivisionBox"));
    DivXBox = edit("DivXBox");
    DivYBox = edit("DivYBox");
    IntervalBox = edit("IntervalBox");
    LineColorBox = colour("LineColorBox");
    LineWidthBox = MakeSpin(this, "LineWidthBox", 1, 20);
    AxisColorBox = colour("AxisColorBox");
    ScaleColorBox = colour("ScaleColorBox");
    LabelColorBox = colour("LabelColorBox");
    PreviewButton = new QPushButton(TrQ("プレビュー"), this);
    PreviewButton->setObjectName(QStringLiteral("PreviewButton"));
    PreviewButton->setAutoDefault(false);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(TrQ("キャンセル"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);
    PreviewArea = new QScrollArea(this);
    PreviewArea->setObjectName(QStringLiteral("PreviewArea"));
    // The label is the scroll area's widget, and widgetResizable false means the area never
    // resizes it; the preview keeps its pixel size and the area scrolls once it exceeds 520×260.
    PreviewImage = new QLabel(PreviewArea);
    PreviewImage->setObjectName(QStringLiteral("PreviewImage"));
    PreviewImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PreviewArea->setWidget(PreviewImage);
    PreviewArea->setWidgetResizable(false);
    PreviewArea->setMinimumSize(520, 260);
    // NoFocus keeps the preview area out of the tab sequence that follows creation order.
    PreviewArea->setFocusPolicy(Qt::NoFocus);

    // The row index is passed in because each group has its own grid starting at row 0.
    auto row = [this](QGridLayout* grid, int r, const QString& caption, QWidget* box, const QString& unit) {
        grid->addWidget(BuddyLabel(caption, box, this), r, 0);
        auto* line = new QHBoxLayout;
        line->addWidget(box);
        if (!unit.isEmpty()) line->addWidget(new QLabel(unit, this));
        line->addStretch(1);
        grid->addLayout(line, r, 1);
    };
    auto* size = new QGroupBox(TrQ("画像サイズ"), this);
    auto* sizeGrid = new QGridLayout(size);
    row(sizeGrid, 0, TrQ("幅"), WidthBox, TrQ("ピクセル"));
    row(sizeGrid, 1, TrQ("高さ"), HeightBox, TrQ("ピクセル"));
    auto* margin = new QGroupBox(TrQ("余白"), this);
    auto* marginGrid = new QGridLayout(margin);
    row(marginGrid, 0, TrQ("左"), MarginLeftBox, {});
    row(marginGrid, 1, TrQ("上"), MarginTopBox, {});
    row(marginGrid, 2, TrQ("右"), MarginRightBox, {});
    row(marginGrid, 3, TrQ("下"), MarginBottomBox, {});
    auto* range = new QGroupBox(TrQ("範囲"), this);
    auto* rangeGrid = new QGridLayout(range);
    rangeGrid->addWidget(AutoFitBox, 0, 0, 1, 2);
    row(rangeGrid, 1, TrQ("距離下限"), XminBox, QStringLiteral("km"));
    row(rangeGrid, 2, TrQ("距離上限"), XmaxBox, QStringLiteral("km"));
    row(rangeGrid, 3, TrQ("高度下限"), YminBox, QStringLiteral("m"));
    row(rangeGrid, 4, TrQ("高度上限"), YmaxBox, QStringLiteral("m"));
    auto* division = new QGroupBox(TrQ("目盛"), this);
    auto* divisionGrid = new QGridLayout(division);
    divisionGrid->addWidget(AutoDivisionBox, 0, 0, 1, 2);
    row(divisionGrid, 1, TrQ("距離間隔"), DivXBox, QStringLiteral("km"));
    row(divisionGrid, 2, TrQ("高度間隔"), DivYBox, QStringLiteral("m"));
    auto* line = new QGroupBox(TrQ("線とラベル"), this);
    auto* lineGrid = new QGridLayout(line);
    row(lineGrid, 0, TrQ("スムージング間隔"), IntervalBox, QStringLiteral("m"));
    row(lineGrid, 1, TrQ("線の色"), LineColorBox, {});
    row(lineGrid, 2, TrQ("線の幅"), LineWidthBox, TrQ("ピクセル"));
    row(lineGrid, 3, TrQ("軸の色"), AxisColorBox, {});
    row(lineGrid, 4, TrQ("目盛線の色"), ScaleColorBox, {});
    row(lineGrid, 5, TrQ("ラベルの色"), LabelColorBox, {});

    // Rows keep to the top of their group when a neighbour is taller.
    for (QGridLayout* grid : {sizeGrid, marginGrid, rangeGrid, divisionGrid, lineGrid})
        grid->setRowStretch(grid->rowCount(), 1);
    // Size and margin are stacked in the first column, range and division in the second, and the
    // line group spans both rows of the third.
    auto* left = new QGridLayout;
    left->addWidget(size, 0, 0);
    left->addWidget(margin, 1, 0);
    left->addWidget(range, 0, 1);
    left->addWidget(division, 1, 1);
    left->addWidget(line, 0, 2, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PreviewButton);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(left);
    // Stretch factor 1 gives the preview all the extra height when the dialog grows.
    layout->addWidget(PreviewArea, 1);
    layout->addLayout(buttons);

    // Either checkbox re-runs UpdateEnabling, so the range and division fields follow the new
    // state.
    connect(AutoFitBox, &QCheckBox::toggled, this, &TProfileMapDialog::UpdateEnabling);
    connect(AutoDivisionBox, &QCheckBox::toggled, this, &TProfileMapDialog::UpdateEnabling);
    connect(PreviewButton, &QPushButton::clicked, this, &TProfileMapDialog::PreviewButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TProfileMapDialog::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TProfileMapDialog::Begin(ProfileMapStyle& style, TTrack* track, const TWaypointList* waypoints,
                              const TPreference& preference) {
    target_ = &style;
    track_ = track;
    waypoints_ = waypoints;
    preference_ = preference;
    // track == nullptr tells LoadProfileMapForm there is no preview, and WriteControls applies
    // that through PreviewEnabled.
    WriteControls(LoadProfileMapForm(style, track == nullptr));
    // Clearing and shrinking the label drops any preview from an earlier run, so PreviewShown
    // reports false until a new one is drawn.
    PreviewImage->clear();
    PreviewImage->resize(0, 0);
    WidthBox->setFocus();
}

bool TProfileMapDialog::Execute(ProfileMapStyle& style, TTrack* track, const TWaypointList* waypoints,
                                const TPreference& preference) {
    Begin(style, track, waypoints, preference);
    const bool ok = exec() == QDialog::Accepted;
    // waypoints_ is left as it was; the null track_ alone keeps PreviewButtonClick from drawing.
    target_ = nullptr;
    track_ = nullptr;
    return ok;
}

void TProfileMapDialog::WriteControls(const ProfileMapForm& form) {
    SetSpinText(WidthBox, form.Width);
    SetSpinText(HeightBox, form.Height);
    SetSpinText(MarginLeftBox, form.MarginLeft);
    SetSpinText(MarginTopBox, form.MarginTop);
    SetSpinText(MarginRightBox, form.MarginRight);
    SetSpinText(MarginBottomBox, form.MarginBottom);
    XminBox->setText(Q(form.Xmin));
    XmaxBox->setText(Q(form.Xmax));
    YminBox->setText(Q(form.Ymin));
    YmaxBox->setText(Q(form.Ymax));
    AutoFitBox->setChecked(form.AutoFit);
    AutoDivisionBox->setChecked(form.AutoDivision);
    DivXBox->setText(Q(form.DivX));
    DivYBox->setText(Q(form.DivY));
    AxisColorBox->SetColor(form.AxisColor);
    ScaleColorBox->SetColor(form.ScaleColor);
    LabelColorBox->SetColor(form.LabelColor);
    LineColorBox->SetColor(form.LineColor);
    IntervalBox->setText(Q(form.Interval));
    SetSpinText(LineWidthBox, form.LineWidth);
    PreviewButton->setEnabled(form.PreviewEnabled);
    // Called last so enabling follows the checkbox values just written; setChecked emits no
    // toggled signal when the state does not change, so the connections alone would miss that
    // case.
    UpdateEnabling();
}

ProfileMapForm TProfileMapDialog::ReadControls() const {
    ProfileMapForm form;
    form.Width = SpinText(WidthBox);
    form.Height = SpinText(HeightBox);
    form.MarginLeft = SpinText(MarginLeftBox);
    form.MarginTop = SpinText(MarginTopBox);
    form.MarginRight = SpinText(MarginRightBox);
    form.MarginBottom = SpinText(MarginBottomBox);
    form.Xmin = S(XminBox->text());
    form.Xmax = S(XmaxBox->text());
    form.Ymin = S(YminBox->text());
    form.Ymax = S(YmaxBox->text());
    form.AutoFit = AutoFitBox->isChecked();
    form.AutoDivision = AutoDivisionBox->isChecked();
    form.DivX = S(DivXBox->text());
    form.DivY = S(DivYBox->text());
    form.AxisColor = AxisColorBox->Color();
    form.ScaleColor = ScaleColorBox->Color();
    form.LabelColor = LabelColorBox->Color();
    form.LineColor = LineColorBox->Color();
    form.Interval = S(IntervalBox->text());
    form.LineWidth = SpinText(LineWidthBox);
    // The button state travels with the form, so a form read here and written back keeps Preview
    // enabled or disabled.
    form.PreviewEnabled = PreviewButton->isEnabled();
    return form;
}

void TProfileMapDialog::UpdateEnabling() {
    // Reads every control, not just the two checkboxes, because RangeFieldsEnabled and
    // DivisionFieldsEnabled take the whole form.
    const ProfileMapForm form = ReadControls();
    for (QWidget* w : {XminBox, XmaxBox, YminBox, YmaxBox})
        w->setEnabled(RangeFieldsEnabled(form));
    for (QWidget* w : {DivXBox, DivYBox})
        w->setEnabled(DivisionFieldsEnabled(form));
}

bool TProfileMapDialog::PreviewShown() const {
    // A preview counts as shown once the label holds a non-null pixmap; Begin's clear() resets
    // this.
    return !PreviewImage->pixmap().isNull();
}

void TProfileMapDialog::PreviewButtonClick() {
    // Does nothing without a track, both after Execute has returned and when Begin was given none.
    if (!track_ || !waypoints_) return;
    const ProfilePreview preview = PreviewProfileMap(ReadControls(), *track_, *waypoints_, preference_);
    // The error is reported and any earlier preview stays on screen.
    if (preview.Error) {
        ui_.ShowMessage(MessageKind::Error, *preview.Error);
        return;
    }
    // With neither an image nor an error, the label is left unchanged.
    if (!preview.Image) return;
    PreviewImage->setPixmap(QPixmap::fromImage(ToImage(*preview.Image)));
    // The label is sized to the pixmap because the scroll area does not resize it; the scroll bars
    // then follow the image size.
    PreviewImage->resize(PreviewImage->pixmap().size());
}

void TProfileMapDialog::OKButtonClick() {
    if (!target_) return;
    // Storing into a copy means a form that fails leaves the caller's style untouched; anything
    // StoreProfileMapForm wrote to scratch before reporting an error is discarded.
    ProfileMapStyle scratch = *target_;
    if (const auto error = StoreProfileMapForm(ReadControls(), scratch)) {
        ui_.ShowMessage(MessageKind::Error, *error);
        return;
    }
    *target_ = scratch;
    accept();
}

}  // namespace tb::app
