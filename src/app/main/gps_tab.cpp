// The "GPS通信" tab: device, port and drive, download and upload.
#include "app/main/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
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

// Lays out the tab on a grid. Columns 0 and 1 hold the device, port and drive boxes, the three
// data check boxes and the two port buttons. Columns 2 and 3 each hold a transfer column spanning
// all five rows, and column 4 takes the spare width.
QWidget* TMainForm::BuildGpsTab() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    deviceBox_ = new QComboBox(page);
    deviceBox_->setObjectName(QStringLiteral("DeviceBox"));
    portBox_ = new QComboBox(page);
    portBox_->setObjectName(QStringLiteral("PortBox"));
    driveBox_ = new QComboBox(page);
    driveBox_->setObjectName(QStringLiteral("DriveBox"));
    driveBox_->setMinimumContentsLength(18);
    grid->addWidget(new QLabel(TrQ("機種"), page), 0, 0);
    grid->addWidget(deviceBox_, 0, 1);
    grid->addWidget(new QLabel(TrQ("ポート"), page), 1, 0);
    grid->addWidget(portBox_, 1, 1);
    grid->addWidget(new QLabel(TrQ("ドライブ"), page), 2, 0);
    grid->addWidget(driveBox_, 2, 1);
    auto* data = new QHBoxLayout;
    gpsWaypoints_ = new QCheckBox(TrQ("地点（ウェイポイント）"), page);
    gpsRoutes_ = new QCheckBox(TrQ("ルート"), page);
    gpsTracks_ = new QCheckBox(TrQ("軌跡（トラック）"), page);
    for (QCheckBox* b : {gpsWaypoints_, gpsRoutes_, gpsTracks_}) {
        // All three kinds of data start checked.
        b->setChecked(true);
        data->addWidget(b);
    }
    grid->addLayout(data, 3, 0, 1, 2);

    auto* detect = new QPushButton(TrQ("シリアルポートの検出..."), page);
    detect->setObjectName(QStringLiteral("DetectButton"));
    connect(detect, &QPushButton::clicked, this, &TMainForm::DetectPortMenuClick);
    auto* manager = new QPushButton(TrQ("デバイスマネージャ"), page);
    manager->setObjectName(QStringLiteral("DeviceManagerButton"));
    manager->setEnabled(false);  // this system has no device manager to open
    grid->addWidget(detect, 4, 0);
    grid->addWidget(manager, 4, 1);

    // Builds one transfer column and returns its button. picture and activity are references, so
    // the member pointers passed in are filled.
    auto transfer = [&](const char* name, const QString& text, QLabel*& picture, QLabel*& activity,
                        int column) {
        picture = new QLabel(page);
        picture->setFixedSize(80, 100);
        activity = new QLabel(page);
        // Starts with the idle image; SetActivity switches between images 0 and 1.
        activity->setPixmap(ActivityImage(0));
        auto* button = new QPushButton(text, page);
        button->setObjectName(QString::fromUtf8(name));
        auto* box = new QVBoxLayout;
        box->addWidget(picture, 0, Qt::AlignHCenter);
        auto* line = new QHBoxLayout;
        line->addWidget(activity);
        line->addWidget(button);
        box->addLayout(line);
        grid->addLayout(box, 0, column, 5, 1);
        return button;
    };
    connect(
        transfer("DownloadButton", TrQ("ダウンロード"), downloadPicture_, downloadActivity_, 2),
        &QPushButton::clicked, this, &TMainForm::DownloadButtonClick);
    connect(transfer("UploadButton", TrQ("アップロード"), uploadPicture_, uploadActivity_, 3),
            &QPushButton::clicked, this, &TMainForm::UploadButtonClick);
    grid->setColumnStretch(4, 1);
    // Changing the device refreshes the pictures and which port controls can be used.
    connect(deviceBox_, &QComboBox::currentIndexChanged, this, [this] { DeviceChanged(); });

    // Checks the removable drives once a second after it is started. It is not started here;
    // DeviceScanRunning reports whether it runs.
    deviceScanTimer_ = new QTimer(this);
    deviceScanTimer_->setInterval(1000);
    connect(deviceScanTimer_, &QTimer::timeout, this, &TMainForm::ScanRemovableDrives);
    return page;
}

bool TMainForm::DeviceScanRunning() const {
    return deviceScanTimer_->isActive();
}

void TMainForm::DeviceChanged() {
    const TGpsModel* model = FindGpsModel(deviceBox_->currentIndex());
    // An index with no model changes nothing.
    if (!model) return;
    const QPixmap picture = DevicePicture(model->PictureIndex);
    downloadPicture_->setPixmap(picture);
    uploadPicture_->setPixmap(picture);
    // The connection kind decides whether the serial port or the drive controls are enabled. The
    // detect button and menu item follow the serial port.
    const DeviceControlsEnabled enabled = DeviceControlsFor(model->ConnectionKind);
    portBox_->setEnabled(enabled.serialPort);
    driveBox_->setEnabled(enabled.drive);
    if (auto* b = findChild<QPushButton*>(QStringLiteral("DetectButton"))) b->setEnabled(enabled.serialPort);
    if (auto* a = findChild<QAction*>(QStringLiteral("DetectPortMenu"))) a->setEnabled(enabled.serialPort);
    // This system has no device manager to open.
    if (auto* b = findChild<QPushButton*>(QStringLiteral("DeviceManagerButton"))) b->setEnabled(false);
}

void TMainForm::ScanRemovableDrives() {
    std::vector<std::string> names;
    for (const RemovableDrive& d : FindRemovableDrives())
        names.push_back(d.DisplayText());
    const TGpsModel* model = FindGpsModel(deviceBox_->currentIndex());
    // RescanDriveBox compares the box with the drives found. No value means the box stays as it
    // is.
    const auto update = RescanDriveBox(driveBox_->count(), driveBox_->currentIndex(), names,
                                       model ? model->ConnectionKind : 0);
    if (!update) return;
    // Signals are blocked while the box is refilled, so clearing and adding items reports no index
    // changes.
    const QSignalBlocker block(driveBox_);
    driveBox_->clear();
    for (const std::string& item : update->items)
        driveBox_->addItem(Q(item));
    driveBox_->setCurrentIndex(update->selected);
}

void TMainForm::SetActivity(QLabel* icon, bool active) {
    icon->setPixmap(ActivityImage(active ? 1 : 0));
    // repaint draws at once instead of waiting for the event loop.
    icon->repaint();
}

void TMainForm::DownloadButtonClick() {
    const TGpsModel* model = FindGpsModel(deviceBox_->currentIndex());
    if (!model) return;
    StoreCheckMarks();
    // The bits are 1 for waypoints, 2 for routes and 4 for tracks. Example: waypoints and tracks
    // checked give 5.
    const int mask = (gpsWaypoints_->isChecked() ? 1 : 0) | (gpsRoutes_->isChecked() ? 2 : 0) |
                     (gpsTracks_->isChecked() ? 4 : 0);
    DocumentTransferFiles files(hub_->Document(), *ui_, hub_->Settings().CreateThumbnail);
    GpsTransfer transfer{*ui_, files, hub_->Folders().TempFolder};
    // Port numbers are 1-based: the first entry of the port box, index 0, is port 1.
    const std::string port = ConverterPortArgument(model->ConnectionKind, portBox_->currentIndex() + 1);
    const std::string drive = SelectedDriveText(driveBox_->currentIndex(), S(driveBox_->currentText()));
    transfer.activity = [this](bool on) { ShowTransferActivity(downloadActivity_, on); };
    // The change is committed only from the callback, which also rebuilds the lists and counts.
    // The callback holds change by reference, so it must run before this method returns.
    TourChange change(History(), hub_->Document(), Tr("GPSからのダウンロード"));
    DownloadCommand(transfer, *model, port, drive, mask, [this, &change] {
        change.Commit();
        RebuildAllLists();
        ShowDocumentCounts();
    });
}

void TMainForm::UploadButtonClick() {
    const TGpsModel* model = FindGpsModel(deviceBox_->currentIndex());
    if (!model) return;
    StoreCheckMarks();
    const int mask = (gpsWaypoints_->isChecked() ? 1 : 0) | (gpsRoutes_->isChecked() ? 2 : 0) |
                     (gpsTracks_->isChecked() ? 4 : 0);
    // Only the checked kinds of data are gathered for upload. files keeps a pointer to lists,
    // which lives until this method returns.
    const UploadLists lists = CheckedUploadLists(hub_->Document(), mask);
    DocumentTransferFiles files(hub_->Document(), *ui_);
    files.SetUpload(&lists);
    GpsTransfer transfer{*ui_, files, hub_->Folders().TempFolder};
    const std::string port = ConverterPortArgument(model->ConnectionKind, portBox_->currentIndex() + 1);
    const std::string drive = SelectedDriveText(driveBox_->currentIndex(), S(driveBox_->currentText()));
    transfer.activity = [this](bool on) { ShowTransferActivity(uploadActivity_, on); };
    UploadCommand(transfer, *model, port, drive, saveReducedBox_->isChecked());
}

void TMainForm::ShowTransferActivity(QLabel* icon, bool active) {
    // Both transfer buttons are disabled while either transfer runs, so a second transfer cannot
    // start.
    for (const char* name : {"DownloadButton", "UploadButton"}) {
        if (auto* b = findChild<QPushButton*>(QString::fromUtf8(name))) b->setEnabled(!active);
    }
    SetActivity(icon, active);
}

void TMainForm::DetectPortMenuClick() {
    gpsDetectDialog_->SetDevice(deviceBox_->currentIndex());
    gpsDetectDialog_->SetWorkFolder(hub_->Folders().TempFolder);
    const int port = gpsDetectDialog_->Ask();
    // A result below 1 means no port was chosen. Otherwise port n becomes box index n - 1, and the
    // box is enabled.
    if (port < 1) return;
    portBox_->setEnabled(true);
    portBox_->setCurrentIndex(port - 1);
}

}  // namespace tb::app
