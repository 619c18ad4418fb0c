/*
 * Edits one route's name, colour, line width, opacity and keywords in a modal dialog; in group
 * mode the name and keyword boxes are disabled and the form is flagged GroupMode. Begin copies the
 * route's values into the controls through LoadRouteForm and remembers the route as the target.
 * Execute wraps Begin around the modal loop and clears the target afterwards. OKButtonClick
 * gathers the controls into a RouteForm, hands it to StoreRouteForm and then accepts, while Cancel
 * rejects without touching the route.
 */
#include "app/dialogs/route_property_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/dialogs/dialog_support.h"
#include "model/dialogs/property_forms.h"
#include "app/main/texts.h"

namespace tb::app {

TRoutePropertyDialog::TRoutePropertyDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RoutePropertyDialog"));
    setWindowTitle(TrQ("ルートの設定"));
    NameBox = new QLineEdit(this);
    NameBox->setObjectName(QStringLiteral("NameBox"));
    // Sized for about 40 average characters, so a typical name fits even though the fixed-size
    // layout would otherwise give the box only its default width.
    NameBox->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    ColorBoxControl = new ColorBox(this);
    ColorBoxControl->setObjectName(QStringLiteral("ColorBox"));
    WidthBox = MakeSpin(this, "WidthBox", 1, 100);
    OpacityBox = MakeSpin(this, "OpacityBox", 0, 100);
    KeywordBox = new QLineEdit(this);
    KeywordBox->setObjectName(QStringLiteral("KeywordBox"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // OK is the default so Enter submits; Cancel is kept from becoming the auto-default when it
    // has focus, so Enter still goes to OK.
    OKButton->setDefault(true);
    CancelButton = new QPushButton(TrQ("キャンセル"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);

    auto* grid = new QGridLayout;
    // Puts a control, an optional unit label and a stretch on one line, so boxes keep their
    // natural width instead of filling the grid column.
    auto withUnit = [this](QWidget* box, const QString& unit) {
        auto* line = new QHBoxLayout;
        line->addWidget(box);
        if (!unit.isEmpty()) line->addWidget(new QLabel(unit, this));
        line->addStretch(1);
        return line;
    };
    grid->addWidget(BuddyLabel(TrQ("ルート名"), NameBox, this), 0, 0);
    grid->addWidget(NameBox, 0, 1);
    grid->addWidget(BuddyLabel(TrQ("色"), ColorBoxControl, this), 1, 0);
    grid->addLayout(withUnit(ColorBoxControl, {}), 1, 1);
    grid->addWidget(BuddyLabel(TrQ("幅"), WidthBox, this), 2, 0);
    grid->addLayout(withUnit(WidthBox, TrQ("ピクセル")), 2, 1);
    grid->addWidget(BuddyLabel(TrQ("不透明度"), OpacityBox, this), 3, 0);
    grid->addLayout(withUnit(OpacityBox, QStringLiteral("%")), 3, 1);
    grid->addWidget(BuddyLabel(TrQ("キーワード"), KeywordBox, this), 4, 0);
    grid->addWidget(KeywordBox, 4, 1);
    grid->addWidget(new QLabel(TrQ("（半角スペースで区切って入力して下さい）"), this), 5, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(OKButton, &QPushButton::clicked, this, &TRoutePropertyDialog::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TRoutePropertyDialog::Begin(TWaypointList& route, bool groupMode) {
    target_ = &route;
    groupMode_ = groupMode;
    const RouteForm form = LoadRouteForm(route);
    NameBox->setText(Q(form.Name));
    ColorBoxControl->SetColor(form.Color);
    WidthBox->setValue(form.Width);
    OpacityBox->setValue(form.OpacityPercent);
    KeywordBox->setText(Q(form.Keywords));
    // Name and keywords belong to a single route, so they stay disabled in group mode, and focus
    // then starts on the colour box instead of the name.
    NameBox->setEnabled(!groupMode);
    KeywordBox->setEnabled(!groupMode);
    (groupMode ? static_cast<QWidget*>(ColorBoxControl) : NameBox)->setFocus();
}

bool TRoutePropertyDialog::Execute(TWaypointList& route, bool groupMode) {
    Begin(route, groupMode);
    const bool ok = exec() == QDialog::Accepted;
    // Clearing the target after the modal loop makes a later OK click outside Execute fall into
    // OKButtonClick's null check.
    target_ = nullptr;
    return ok;
}

void TRoutePropertyDialog::OKButtonClick() {
    // Without a target from Begin there is nothing to store.
    if (!target_) return;
    RouteForm form;
    form.GroupMode = groupMode_;
    form.Name = S(NameBox->text());
    form.Color = ColorBoxControl->Color();
    form.Width = WidthBox->value();
    form.OpacityPercent = OpacityBox->value();
    form.Keywords = S(KeywordBox->text());
    // The route is written only here, so Cancel leaves it unchanged.
    StoreRouteForm(form, *target_);
    accept();
}

}  // namespace tb::app
