/*
 * Builds a resizable dialog around a QWebEngineView and a WebMapHost, with an accept button routed
 * to the subclass's Confirm and a cancel button that rejects. RunPage clears pageReady_, schedules
 * the page load for after exec() has shown the dialog, and returns exec()'s result. The two
 * subclasses differ only in the page file, in what they fill in once the page is ready and in how
 * Confirm turns the page's state into changes. Each Run keeps its arguments in members just for
 * the length of the modal run.
 */
#include "app/web/map_view_dialogs.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "app/web/web_map_host.h"
#include "model/datetime.h"
#include "platform/ui.h"
#include "app/main/texts.h"

namespace tb::app {

MapViewDialog::MapViewDialog(const char* name, const QString& caption, const QString& acceptText,
                             UserInterface& ui, QWidget* parent)
    : QDialog(parent), ui_(ui) {
    setObjectName(QString::fromUtf8(name));
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("MapView"));
    layout->addWidget(view_, 1);
    host_ = new WebMapHost(view_, ui, this);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* accept = buttons->addButton(acceptText, QDialogButtonBox::AcceptRole);
    accept->setObjectName(QStringLiteral("ConfirmButton"));
    // Neither button is auto-default, so pressing Enter inside the map view does not close the
    // dialog.
    accept->setAutoDefault(false);
    QPushButton* cancel = buttons->addButton(TrQ("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setAutoDefault(false);
    layout->addWidget(buttons);
    // Accept does not close the dialog directly; Confirm decides the result and passes it to
    // done().
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Confirm(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(900, 680);
}

int MapViewDialog::RunPage(const std::filesystem::path& page, std::function<void()> filled) {
    pageReady_ = false;
    // The page is loaded once the view is on screen, so the wait can be watched.
    QTimer::singleShot(0, this, [this, page, filled = std::move(filled)] {
        // WaitForPage runs inside the timer callback, after exec() has entered its event loop.
        const bool ready = WaitForPage(*host_, page, ui_);
        // Ready for the buttons once the objects are on the map.
        if (ready && filled) filled();
        // pageReady_ is set only after filled has run, so Confirm sees a ready page only once the
        // objects are on the map.
        pageReady_ = ready;
    });
    // exec() returns the code Confirm passed to done(), or Rejected from the cancel button.
    return exec();
}

TCreateCourseDialog::TCreateCourseDialog(UserInterface& ui, QWidget* parent)
    : MapViewDialog("CreateCourseDialog", TrQ("コース作成"), TrQ("データを取り込む"),
                    ui, parent) {}

bool TCreateCourseDialog::Run(const std::string& programFolder, TourDocument& document) {
    // The pointer is set only during RunPage and cleared afterwards, so a Confirm outside a run
    // returns without touching any document.
    document_ = &document;
    const bool ok =
        RunPage(std::filesystem::path(programFolder) / kCreateCoursePageFile) == QDialog::Accepted;
    document_ = nullptr;
    return ok;
}

void TCreateCourseDialog::Confirm() {
    if (!document_) return;
    // Any result other than ViewResult::Ok still closes the dialog, as rejected, so Run returns
    // false.
    done(ImportCourse(pageReady_, Host(), *document_, Now(), ui_) == ViewResult::Ok ? QDialog::Accepted
                                                                                    : QDialog::Rejected);
}

TEditOnMapDialog::TEditOnMapDialog(UserInterface& ui, QWidget* parent)
    : MapViewDialog("EditOnMapDialog", TrQ("地図上で修正"), TrQ("編集確定"), ui,
                    parent) {}

bool TEditOnMapDialog::Run(const std::string& programFolder, EditMode mode, EditTargets targets,
                           const TBoundingBox& bounds, const TPreference& preference) {
    mode_ = mode;
    targets_ = std::move(targets);
    preference_ = preference;
    // bounds is captured by value because the filler runs later from the timer; mode_ and targets_
    // are read from members, which hold until RunPage returns.
    const int result = RunPage(std::filesystem::path(programFolder) / kEditOnMapPageFile,
                               [this, bounds] { FillEditOnMap(Host(), mode_, targets_, bounds); });
    // The targets are emptied so the dialog keeps no objects after Run.
    targets_ = {};
    return result == QDialog::Accepted;
}

void TEditOnMapDialog::Confirm() {
    // As in the course dialog, a result other than Ok closes the dialog as rejected.
    done(ConfirmEditOnMap(pageReady_, mode_, Host(), targets_, preference_, ui_) == ViewResult::Ok
             ? QDialog::Accepted
             : QDialog::Rejected);
}

}  // namespace tb::app
