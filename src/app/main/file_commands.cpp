// The commands of the file menu (open, save, import, export, print), the
// publishing settings, options and help.
#include "app/main/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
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

void TMainForm::MapTermsMenuClick() {
    termsDialog_->exec();
}

void TMainForm::SetFtpMenuClick() {
    ftpAccountDialog_->Edit(hub_->Settings().FtpAccounts);
}

void TMainForm::FtpFileUploadMenuClick() {
    const auto request = ftpFileUploadDialog_->Ask();
    if (!request) return;
    // The dialog's slot is used directly as an index into the saved FTP accounts.
    const TFtpAccount& account = hub_->Settings().FtpAccounts[static_cast<std::size_t>(request->slot)];
    UploadPage(request->pageFile, account, request->targetDir, *ui_, *uploadWaitingDialog_);
}

void TMainForm::SetTemplateMenuClick() {
    templateDialog_->Edit();
}

void TMainForm::NewMenuClick() {
    // The controls are stored into the document first, so it holds what they show before it may be
    // replaced.
    StoreCheckMarks();
    StoreAttributeControls();
    // The question asked depends on whether there are unsaved changes. If the user declines,
    // nothing is changed.
    if (!hub_->Document().NewTour(*ui_, History().Modified() ? kNewTourQuestionUnsaved : kNewTourQuestion)) return;
    TourReplaced();
    UpdateCaption();
    RebuildAllLists();
    // The photo list belongs to the old tour, so it is emptied and redrawn.
    photos_.clear();
    RefreshPhotoList();
    ShowDocumentCounts();
    // A new tour has never been saved, so the stamp shows the unsaved text instead of a time.
    ShowSaveStamp(Tr(kUnsavedStamp));
    LoadAttributeControls();
}

// Shared by the open paths: the caption, save stamp and photo list follow the newly loaded tour.
void TMainForm::TourOpened() {
    TourReplaced();
    UpdateCaption();
    ShowSaveStamp(SaveStampNow());
    photos_.clear();
    RefreshPhotoList();
}

void TMainForm::ShowOpenResult(bool opened) {
    // A failed or cancelled open only clears the progress text.
    if (!opened) {
        ShowProgressText("");
        return;
    }
    TourOpened();
    RebuildAllLists();
    LoadStyleControls();
    LoadAttributeControls();
    ShowDocumentCounts();
}

void TMainForm::OpenMenuClick() {
    StoreCheckMarks();
    StoreStyleControls();
    // The question defaults to No; only an explicit Yes lets unsaved changes be dropped.
    if (History().Modified() && ui_->AskYesNo(Tr(kOpenQuestionUnsaved), false) != Answer::Yes) return;
    ShowOpenResult(OpenTourDocument(hub_->Document(), hub_->Settings(), *ui_));
}

void TMainForm::OpenTourMenuClick() {
    StoreCheckMarks();
    StoreStyleControls();
    if (History().Modified() && ui_->AskYesNo(Tr(kOpenQuestionUnsaved), false) != Answer::Yes) return;
    ShowOpenResult(OpenTourFile(hub_->Document(), hub_->Settings(), *ui_, true, true));
}

bool TMainForm::OpenDocument(const std::string& path, UserInterface* progress) {
    // Progress goes to the given interface, such as the splash window at start-up, or else to the
    // main window's own.
    const bool ok =
        OpenTourDocumentFile(hub_->Document(), hub_->Settings(), progress ? *progress : *ui_, path);
    // Before the window has been shown, only the document is loaded and the caption, lists and
    // controls are not refreshed here. After that, a failed open still refreshes them but skips
    // TourOpened.
    if (shown_) {
        if (ok) TourOpened();
        UpdateCaption();
        RebuildAllLists();
        LoadStyleControls();
        LoadAttributeControls();
        ShowDocumentCounts();
    }
    return ok;
}

void TMainForm::OpenHandedOver(const std::string& path) {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    // A command that is still running (its loop lets events through, or one
    // of its boxes is open) ends before the tour is replaced under it.
    if (ui_->Busy() || QApplication::activeModalWidget()) {
        // Retries every 200 ms until no command is busy and no modal box is open.
        QTimer::singleShot(200, this, [this, path] { OpenHandedOver(path); });
        return;
    }
    // The controls are stored into the document first, as in the other open commands.
    StoreCheckMarks();
    StoreStyleControls();
    StoreAttributeControls();
    // Another program asked for this file; what the user has here is not
    // dropped without a word.
    if (History().Modified()) {
        if (ui_->AskYesNo(Tr(kOpenQuestionUnsaved), false) != Answer::Yes) return;
    } else if (!hub_->Document().IsEmpty() && ui_->AskYesNo(Tr(kNewTourQuestion), false) != Answer::Yes) {
        return;
    }
    OpenDocument(path);
}

void TMainForm::SaveTour(bool askName) {
    StoreCheckMarks();
    StoreStyleControls();
    StoreAttributeControls();
    TourDocument& doc = hub_->Document();
    const bool saved = askName ? SaveTourDocumentAs(doc, hub_->Settings(), *ui_)
                               : SaveTourDocument(doc, hub_->Settings(), *ui_);
    // Only a successful save marks the history as saved and updates the caption and stamp. A
    // failed or cancelled save leaves the modified state as it was.
    if (saved) {
        History().MarkSaved();
        UpdateCaption();
        ShowSaveStamp(SaveStampNow());
    }
}

void TMainForm::SaveMenuClick() {
    SaveTour(false);
}

void TMainForm::SaveAsMenuClick() {
    SaveTour(true);
}

void TMainForm::PreviewMenuClick() {
    StoreCheckMarks();
    StoreStyleControls();
    ExportItems items;
    // Only the items checked in the lists are previewed.
    CheckedItems(hub_->Document(), items);
    StartPreview(items);
    upperTabs_->setCurrentIndex(0);
}

void TMainForm::ImportMenuClick() {
    StoreCheckMarks();
    StoreAttributeControls();
    FormatContext context = Context();
    {
        // The block confines the TourChange to the import itself, so it has ended before the lists
        // are rebuilt.
        TourChange change(History(), hub_->Document(), Tr("インポート"));
        ImportFiles(context, true);
    }
    RebuildAllLists();
    LoadAttributeControls();
    ShowDocumentCounts();
}

void TMainForm::ExportHtmlMenuClick() {
    StoreCheckMarks();
    StoreStyleControls();
    PublishContext context{hub_->Document(), hub_->Settings(), *ui_, hub_->Folders(), true};
    ExportItems items;
    CheckedItems(hub_->Document(), items);
    FtpUploadOffer offer(hub_->Settings(), *ui_, *ftpUploadConfirmDialog_, *uploadWaitingDialog_);
    ExportHtml(context, items, &offer);
}

void TMainForm::ExportKmlMenuClick() {
    StoreCheckMarks();
    StoreStyleControls();
    ExportItems items;
    CheckedItems(hub_->Document(), items);
    ExportKml(hub_->Document(), hub_->Settings(), *ui_, items.waypoints, items.routes, items.tracks, true,
              true);
}

void TMainForm::ExportKmzMenuClick() {
    StoreCheckMarks();
    StoreStyleControls();
    ExportItems items;
    CheckedItems(hub_->Document(), items);
    ExportKmz(hub_->Document(), hub_->Settings(), *ui_, items.waypoints, items.routes, items.tracks, true,
              true);
}

void TMainForm::ExportGPXMenuClick() {
    StoreCheckMarks();
    ExportItems items;
    CheckedItems(hub_->Document(), items);
    // The attribute controls are stored only when at least one item is checked.
    if (!items.Empty()) StoreAttributeControls();
    FormatContext context = Context();
    // The save-reduced check box is passed on as the second argument.
    ExportGpxCommand(context, saveReducedBox_->isChecked());
}

void TMainForm::ExportShapeMenuClick() {
    StoreCheckMarks();
    ExportItems items;
    CheckedItems(hub_->Document(), items);
    if (!items.Empty()) StoreAttributeControls();
    FormatContext context = Context();
    ExportShapeCommand(context, saveReducedBox_->isChecked());
}

void TMainForm::ExportListFileMenuClick(bool csv, ExportKind kind) {
    StoreCheckMarks();
    FormatContext context = Context();
    // Only tracks are thinned; waypoints and routes are written whole.
    const bool reduce = kind == kExportTracks && saveReducedBox_->isChecked();
    if (csv)
        ExportCsvMenuCommand(context, kind, reduce);
    else
        ExportPcx5MenuCommand(context, kind, reduce);
}

void TMainForm::ExportPCX5ButtonClick() {
    StoreCheckMarks();
    FormatContext context = Context();
    // The id of the checked export choice selects what is written.
    ExportPcx5ButtonCommand(context, exportSelectBox_->checkedId(), saveReducedBox_->isChecked());
}

void TMainForm::ExportCSVButtonClick() {
    StoreCheckMarks();
    FormatContext context = Context();
    ExportCsvButtonCommand(context, exportSelectBox_->checkedId(), saveReducedBox_->isChecked());
}

void TMainForm::PrintMenuClick() {
    mapBrowser_->Print();
}

void TMainForm::PrintPreviewMenuClick() {
    mapBrowser_->PrintPreview();
}

void TMainForm::ThumbnailMenuClick() {
    // The menu item's check state is copied straight into the settings.
    hub_->Settings().CreateThumbnail = thumbnailAction_->isChecked();
}

void TMainForm::AssociateMenuClick() {
    const bool on = associateAction_->isChecked();
    hub_->Settings().AssocTourFile = on;
    // Saves the setting, then sets or removes the association using this program's path and
    // folder.
    SetFileAssociation(
        on, FileAssociationPaths::FromSystem(S(QCoreApplication::applicationFilePath()), ProgramFolder()),
        *ui_);
}

void TMainForm::ResetTemplatesMenuClick() {
    ResetTemplates(hub_->Settings(), hub_->Folders(), *ui_);
}

void TMainForm::AboutMenuClick() {
    QDialog about(this);
    about.setObjectName(QStringLiteral("AboutForm"));
    about.setWindowTitle(TrQ("バージョン情報"));
    auto* layout = new QVBoxLayout(&about);
    auto* name = new QLabel(TrQ("トレイルブック"), &about);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    layout->addWidget(name);
    // The build date as "Feb 21 2015" (the compiler pads a one-digit day).
    const QString built = QString::fromLatin1(__DATE__).simplified();
    layout->addWidget(
        new QLabel(QStringLiteral("Version %1 (%2)").arg(QString::fromUtf8(kProgramVersion), built), &about));
    // Each pair becomes a label whose link opens its address in the system's browser.
    for (const auto& [text, url] :
         {std::pair{Tr("オンラインショップ"), kHelpShop}, std::pair{Tr("サポート"), kHelpSupport}}) {
        auto* label = new QLabel(
            QStringLiteral("<a href=\"%1\">%2</a>").arg(QString::fromUtf8(url), QString::fromUtf8(text)),
            &about);
        label->setOpenExternalLinks(true);
        layout->addWidget(label);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    layout->addWidget(buttons);
    // Modal. The dialog lives on the stack, so it and its child widgets are destroyed when the
    // method returns.
    about.exec();
}

}  // namespace tb::app
