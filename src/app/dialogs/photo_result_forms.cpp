/*
 * Builds the dialog shared by the matching and geotag result windows: a summary label above a
 * fixed-pitch list, a wrapped help label for each help line, and an OK button. The two subclasses
 * differ only in the object name, caption and help lines they pass to the base constructor.
 * ShowResults replaces the list and the summary with the text derived from a PhotoResultList, then
 * blocks in exec until the window closes.
 */
#include "app/dialogs/photo_result_forms.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include "app/main/texts.h"

namespace tb::app {

PhotoResultForm::PhotoResultForm(const char* name, const char* caption, const std::vector<std::string>& help,
                                 QWidget* parent)
    : QDialog(parent) {
    setObjectName(QString::fromUtf8(name));
    setWindowTitle(QString::fromUtf8(caption));
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("SummaryLabel"));
    layout->addWidget(summary_);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ResultList"));
    // The keys line up in the fixed-pitch Japanese font, or the nearest one here.
    QFont font;
    // The families are tried in order, so the configured result font wins, with a CJK monospace
    // font and then the generic monospace family as fallbacks; the TypeWriter hint covers systems
    // that have none of them.
    font.setFamilies({QString::fromUtf8(kResultFont), QStringLiteral("Noto Sans Mono CJK JP"),
                      QStringLiteral("monospace")});
    font.setStyleHint(QFont::TypeWriter);
    list_->setFont(font);
    // The size comes from the dialog's own font metrics, not the list's font: room for 34
    // full-width characters across and 12 text lines down.
    list_->setMinimumSize(fontMetrics().horizontalAdvance(QStringLiteral("あ")) * 34,
                          fontMetrics().height() * 12);
    layout->addWidget(list_, 1);
    for (const std::string& line : help) {
        auto* l = new QLabel(TrQ(line.c_str()), this);
        l->setWordWrap(true);
        // Each help label gets the same 34-character minimum width as the list, so the wrapped
        // text breaks at the list's width.
        l->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("あ")) * 34);
        layout->addWidget(l);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Wrapped lines need the height their width gives them.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PhotoResultForm::ShowResults(const PhotoResultList& results) {
    // The form is reused, so clearing first matters; without it a second call would append to the
    // previous results.
    list_->clear();
    for (const std::string& line : ResultLines(results))
        list_->addItem(QString::fromStdString(line));
    summary_->setText(QString::fromStdString(ResultSummary(results)));
    exec();
}

TMatchingResultForm::TMatchingResultForm(QWidget* parent)
    : PhotoResultForm("MatchingResultForm", Tr(kMatchResultCaption), kMatchResultHelp, parent) {}

TGeoTagResultForm::TGeoTagResultForm(QWidget* parent)
    : PhotoResultForm("GeoTagResultForm", Tr(kGeotagResultCaption), kGeotagResultHelp, parent) {}

}  // namespace tb::app
