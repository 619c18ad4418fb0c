// The "設定と記録" tab: the tour's attributes and the page's display style,
// and the preferences dialog.
#include "app/main/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <optional>

#include "app/dialogs/dialog_support.h"
#include "app/main/parts.h"
#include "app/dialogs/auto_compose_dialog.h"
#include "app/dialogs/cyber_japan_terms_dialog.h"
#include "app/editor/editor_window.h"
#include "app/dialogs/ftp_account_dialog.h"
#include "app/dialogs/ftp_file_upload_dialog.h"
#include "app/dialogs/ftp_upload_confirm_dialog.h"
#include "app/dialogs/gps_detect_dialog.h"
#include "app/main/list_models.h"
#include "app/web/map_browser.h"
#include "app/web/map_view_dialogs.h"
#include "app/dialogs/noise_filter_dialog.h"
#include "app/dialogs/photo_result_forms.h"
#include "app/dialogs/preference_dialog.h"
#include "app/dialogs/qt_property_dialogs.h"
#include "app/dialogs/template_dialog.h"
#include "app/dialogs/upload_waiting_dialog.h"
#include "formats/csv.h"
#include "formats/gpx.h"
#include "formats/kml.h"
#include "formats/kmz.h"
#include "gps/device_catalogue.h"
#include "gps/document_files.h"
#include "model/track_filters.h"
#include "photos/geotag.h"
#include "platform/folders.h"
#include "platform/removable_drives.h"
#include "platform/serial_ports.h"
#include "publish/web_page.h"
#include "shell/file_association.h"
#include "shell/list_rows.h"
#include "shell/window_controls.h"
#include "storage/document_commands.h"
#include "storage/preferences.h"
#include "app/main/texts.h"

namespace tb::app {

using namespace form;

// Builds the tab's two groups in a scroll area and, after every editor exists, starts watching
// them for edits.
QWidget* TMainForm::BuildSettingsTab() {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    auto* row = new QHBoxLayout(page);

    auto* attributes = new QGroupBox(TrQ("ツアーの属性"), page);
    auto* form = new QFormLayout(attributes);
    titleEdit_ = new QLineEdit(attributes);
    titleEdit_->setObjectName(QStringLiteral("TitleEdit"));
    descriptionEdit_ = new QPlainTextEdit(attributes);
    descriptionEdit_->setObjectName(QStringLiteral("DescriptionEdit"));
    descriptionEdit_->setMaximumHeight(90);
    authorEdit_ = new QLineEdit(attributes);
    authorEdit_->setObjectName(QStringLiteral("AuthorEdit"));
    keywordsEdit_ = new QLineEdit(attributes);
    keywordsEdit_->setObjectName(QStringLiteral("KeywordsEdit"));
    form->addRow(TrQ("ツアーの名称"), titleEdit_);
    form->addRow(TrQ("ツアーの説明"), descriptionEdit_);
    form->addRow(TrQ("作成者"), authorEdit_);
    auto* keywords = new QVBoxLayout;
    keywords->addWidget(keywordsEdit_);
    keywords->addWidget(new QLabel(TrQ("（半角スペースで区切って入力して下さい）"), attributes));
    form->addRow(TrQ("キーワード"), keywords);
    zoneHourBox_ = new QComboBox(attributes);
    zoneHourBox_->setObjectName(QStringLiteral("TimeZoneHourBox"));
    for (int i = 0; i < kTimeZoneHourItems; ++i)
        zoneHourBox_->addItem(Q(TimeZoneHourItem(i)));
    // Index 22 is only the first value; LoadAttributeControls sets the tour's own zone.
    zoneHourBox_->setCurrentIndex(22);  // "+9"
    zoneMinuteBox_ = new QComboBox(attributes);
    zoneMinuteBox_->setObjectName(QStringLiteral("TimeZoneMinuteBox"));
    for (int i = 0; i < kTimeZoneMinuteItems; ++i)
        zoneMinuteBox_->addItem(Q(TimeZoneMinuteItem(i)));
    auto* zone = new QHBoxLayout;
    zone->addWidget(zoneHourBox_);
    zone->addWidget(new QLabel(TrQ("時間"), attributes));
    zone->addWidget(zoneMinuteBox_);
    zone->addWidget(new QLabel(TrQ("分"), attributes));
    zone->addStretch(1);
    form->addRow(TrQ("一時タイムゾーン"), zone);
    // Maximised, the groups keep their natural heights at the top; the texts
    // take the extra width, as native forms do.
    row->addWidget(attributes, 1, Qt::AlignTop);

    auto* styleGroup = new QGroupBox(TrQ("表示スタイル"), page);
    auto* grid = new QGridLayout(styleGroup);
    subjectEdit_ = new QLineEdit(styleGroup);
    subjectEdit_->setObjectName(QStringLiteral("SubjectEdit"));
    // Spin boxes step by 10; e.g. the map width starts at 640 within 10 to 2048.
    auto spin = [&](const char* name, int minimum, int maximum, int value) {
        auto* s = new QSpinBox(styleGroup);
        s->setObjectName(QString::fromUtf8(name));
        s->setRange(minimum, maximum);
        s->setSingleStep(10);
        s->setValue(value);
        // Numbers of four digits: the box keeps its own width when the tab grows.
        s->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return s;
    };
    mapWidthSpin_ = spin("MapWidthSpin", 10, 2048, 640);
    mapHeightSpin_ = spin("MapHeightSpin", 10, 2048, 480);
    imageSizeSpin_ = spin("ImageSizeSpin", 10, 1024, 280);
    grid->addWidget(new QLabel(TrQ("ページの表題"), styleGroup), 0, 0);
    grid->addWidget(subjectEdit_, 0, 1, 1, 3);
    grid->addWidget(new QLabel(TrQ("マップの幅"), styleGroup), 1, 0);
    grid->addWidget(mapWidthSpin_, 1, 1);
    grid->addWidget(new QLabel(TrQ("マップの高さ"), styleGroup), 1, 2);
    grid->addWidget(mapHeightSpin_, 1, 3);
    grid->addWidget(new QLabel(TrQ("吹き出し画像の長辺"), styleGroup), 2, 0);
    grid->addWidget(imageSizeSpin_, 2, 1);
    // Boxes fill three columns from grid row 3: entry i goes to row 3 + i / 3, column i % 3, so
    // entry 8 is at row 5, column 2.
    for (int i = 0; i < static_cast<int>(std::size(kStyleChecks)); ++i) {
        auto* box = new QCheckBox(TrQ(kStyleChecks[i].caption), styleGroup);
        styleChecks_.push_back(box);
        grid->addWidget(box, 3 + i / 3, i % 3);
    }
    // clicked comes only from the user, so loading a tour with the time line on shows no warning.
    connect(styleChecks_[kTimeLineCheck], &QCheckBox::clicked, this, [this](bool checked) {
        if (checked) ui_->ShowWarningBox(Tr(kTimeLineWarning));
    });
    // The style group has stretch 0, so the attribute group takes the extra width.
    row->addWidget(styleGroup, 0, Qt::AlignTop);
    scroll->setWidget(page);
    // Called last, when every editor above exists.
    WatchSettingsEdits();
    return scroll;
}

// styleChecks_ was filled in kStyleChecks order, so entry i's pointer-to-member names the flag of
// box i.
void TMainForm::StoreStyleControls() {
    StyleControls c;
    c.Subject = S(subjectEdit_->text());
    c.MapWidth = mapWidthSpin_->value();
    c.MapHeight = mapHeightSpin_->value();
    c.ImageSize = imageSizeSpin_->value();
    for (std::size_t i = 0; i < styleChecks_.size(); ++i)
        c.*kStyleChecks[i].field = styleChecks_[i]->isChecked();
    // The collected values are written into the document's export style.
    tb::StoreStyleControls(c, hub_->Document().ExportStyle);
}

// Sets every style control from the document's export style.
void TMainForm::LoadStyleControls() {
    const StyleControls c = tb::LoadStyleControls(hub_->Document().ExportStyle);
    subjectEdit_->setText(Q(c.Subject));
    mapWidthSpin_->setValue(c.MapWidth);
    mapHeightSpin_->setValue(c.MapHeight);
    imageSizeSpin_->setValue(c.ImageSize);
    for (std::size_t i = 0; i < styleChecks_.size(); ++i)
        styleChecks_[i]->setChecked(c.*kStyleChecks[i].field);
    // Taken after every control is set, so the signature matches what the tab now shows.
    styleShown_ = StyleSignature();
}

// The zone is stored as the two boxes' indexes, not as text.
void TMainForm::StoreAttributeControls() {
    AttributeControls c;
    c.Title = S(titleEdit_->text());
    c.Description = S(descriptionEdit_->toPlainText());
    c.Author = S(authorEdit_->text());
    c.Keywords = S(keywordsEdit_->text());
    c.TimeZone = TimeZoneIndexes{zoneHourBox_->currentIndex(), zoneMinuteBox_->currentIndex()};
    tb::StoreAttributeControls(c, hub_->Document().DocumentProperty);
}

void TMainForm::LoadAttributeControls() {
    const AttributeControls c = tb::LoadAttributeControls(hub_->Document().DocumentProperty);
    titleEdit_->setText(Q(c.Title));
    descriptionEdit_->setPlainText(Q(c.Description));
    authorEdit_->setText(Q(c.Author));
    keywordsEdit_->setText(Q(c.Keywords));
    zoneHourBox_->setCurrentIndex(c.TimeZone.Hour);
    zoneMinuteBox_->setCurrentIndex(c.TimeZone.Quarter);
    // Taken after every control is set, as in LoadStyleControls.
    attributesShown_ = AttributeSignature();
}

// Check marks are stored first, since RefreshTrackList rebuilds the track list.
void TMainForm::PreferenceMenuClick() {
    StoreCheckMarks();
    TourDocument& doc = hub_->Document();
    // No value back from the dialog leaves the document's preferences as they were.
    if (const auto preference = PreferenceDialog().Execute(doc.Preference)) {
        ApplyPreference(doc, *preference);
        RefreshTrackList();
    }
}

}  // namespace tb::app
