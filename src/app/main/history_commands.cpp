// Undo and redo of the tour's changes, the unsaved-changes mark and the
// recovery file written while there are such changes.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include "app/main/list_models.h"
#include "app/main/main_window.h"
#include "storage/document_commands.h"
#include "app/main/texts.h"

namespace tb::app {

namespace {

constexpr int kRecoveryIntervalMs = 30'000;
// After a command the file follows within this time, however many commands come.
constexpr int kRecoveryThrottleMs = 3'000;

QString HistoryCaption(const char* plain, const char* prefix, const std::string& name) {
    if (name.empty()) return QString::fromUtf8(plain);
    return QString::fromUtf8(prefix) + QString::fromStdString(name);
}

}  // namespace

void TMainForm::BuildHistoryItems(QMenu* edit) {
    undoAction_ = new QAction(TrQ("元に戻す(&U)"), this);
    undoAction_->setObjectName(QStringLiteral("UndoMenu"));
    undoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undoAction_, &QAction::triggered, this, &TMainForm::UndoMenuClick);
    redoAction_ = new QAction(TrQ("やり直し(&R)"), this);
    redoAction_->setObjectName(QStringLiteral("RedoMenu"));
    redoAction_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    connect(redoAction_, &QAction::triggered, this, &TMainForm::RedoMenuClick);
    edit->addAction(undoAction_);
    edit->addAction(redoAction_);
    edit->addSeparator();

    recovery_ = std::make_unique<RecoveryFile>(hub_->Folders().RecoveryFolder);
    recoveryTimer_ = new QTimer(this);
    recoveryTimer_->setInterval(kRecoveryIntervalMs);
    connect(recoveryTimer_, &QTimer::timeout, this, &TMainForm::WriteRecovery);
    recoveryThrottle_ = new QTimer(this);
    recoveryThrottle_->setSingleShot(true);
    recoveryThrottle_->setInterval(kRecoveryThrottleMs);
    connect(recoveryThrottle_, &QTimer::timeout, this, &TMainForm::WriteRecovery);
    History().SetListener([this] { HistoryChanged(); });
    HistoryChanged();
}

void TMainForm::HistoryChanged() {
    if (!undoAction_) return;
    TourHistory& history = History();
    undoAction_->setText(HistoryCaption(Tr("元に戻す(&U)"), Tr("元に戻す: "), history.UndoName()));
    undoAction_->setEnabled(history.CanUndo());
    redoAction_->setText(HistoryCaption(Tr("やり直し(&R)"), Tr("やり直し: "), history.RedoName()));
    redoAction_->setEnabled(history.CanRedo());
    UpdateCaption();
    if (!recovery_ || !recovery_->Usable()) return;
    if (history.Modified()) {
        if (!recoveryTimer_->isActive()) recoveryTimer_->start();
        // Soon after a command, but not after each of a quick run of them.
        if (!recoveryThrottle_->isActive()) recoveryThrottle_->start();
    } else {
        recoveryTimer_->stop();
        recoveryThrottle_->stop();
        recovery_->Discard();
    }
}

void TMainForm::WriteRecovery() {
    if (!recovery_ || !History().Modified()) return;
    // A command that lets events through while it works (or waits in its
    // dialog) finishes first.
    if (ui_->Busy() || History().Changing()) {
        recoveryThrottle_->start();
        return;
    }
    std::string error;
    if (!recovery_->Write(hub_->Document(), &error)) ShowProgressText(Format(Tr("復元用ファイルを書き込めませんでした: {1}"), {error}));
}

void TMainForm::TourReplaced() {
    History().Clear();
}

void TMainForm::UndoMenuClick() {
    StoreCheckMarks();
    const std::optional<ChangePlace> place = History().Undo(hub_->Document());
    RebuildAllLists();
    ShowDocumentCounts();
    LoadStyleControls();
    LoadAttributeControls();
    if (place) ShowChangePlace(*place);
}

void TMainForm::RedoMenuClick() {
    StoreCheckMarks();
    const std::optional<ChangePlace> place = History().Redo(hub_->Document());
    RebuildAllLists();
    ShowDocumentCounts();
    LoadStyleControls();
    LoadAttributeControls();
    if (place) ShowChangePlace(*place);
}

void TMainForm::ShowChangePlace(const ChangePlace& place) {
    if (place.list < 0 || place.list >= kListKinds) {
        // The tour's attributes and style: the settings tab.
        for (int i = 0; i < upperTabs_->count(); ++i)
            if (upperTabs_->tabText(i) == TrQ("設定と記録")) upperTabs_->setCurrentIndex(i);
        return;
    }
    // The lists are tabs 2, 3 and 4 of the lower tabs.
    lowerTabs_->setCurrentIndex(2 + place.list);
    QTreeView* view = listViews_[place.list];
    QAbstractItemModel* model = view->model();
    view->clearSelection();
    bool current = false;
    for (int row : place.rows) {
        if (row < 0 || row >= model->rowCount()) continue;
        const QModelIndex index = model->index(row, 0);
        if (!current) {
            view->setCurrentIndex(index);
            current = true;
        }
        view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    view->setFocus();
}

QString TMainForm::AttributeSignature() const {
    return QStringList{titleEdit_->text(), descriptionEdit_->toPlainText(), authorEdit_->text(),
                       keywordsEdit_->text(), QString::number(zoneHourBox_->currentIndex()),
                       QString::number(zoneMinuteBox_->currentIndex())}
        .join(QChar(0));
}

QString TMainForm::StyleSignature() const {
    QStringList values{subjectEdit_->text(), QString::number(mapWidthSpin_->value()),
                       QString::number(mapHeightSpin_->value()), QString::number(imageSizeSpin_->value())};
    for (const QCheckBox* box : styleChecks_)
        values << (box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    return values.join(QChar(0));
}

void TMainForm::WatchSettingsEdits() {
    // Typing in the description becomes one step once it pauses.
    auto* typing = new QTimer(this);
    typing->setSingleShot(true);
    typing->setInterval(1000);
    connect(typing, &QTimer::timeout, this, &TMainForm::SettingsEdited);
    connect(descriptionEdit_, &QPlainTextEdit::textChanged, typing, qOverload<>(&QTimer::start));
    for (QLineEdit* edit : {titleEdit_, authorEdit_, keywordsEdit_, subjectEdit_})
        connect(edit, &QLineEdit::editingFinished, this, &TMainForm::SettingsEdited);
    for (QComboBox* box : {zoneHourBox_, zoneMinuteBox_})
        connect(box, &QComboBox::activated, this, &TMainForm::SettingsEdited);
    for (QSpinBox* spin : {mapWidthSpin_, mapHeightSpin_, imageSizeSpin_})
        connect(spin, &QSpinBox::editingFinished, this, &TMainForm::SettingsEdited);
    for (QCheckBox* box : styleChecks_)
        connect(box, &QCheckBox::clicked, this, &TMainForm::SettingsEdited);
}

void TMainForm::SettingsEdited() {
    // Only what the user changed since the tab was loaded: storing also
    // resets values the tab does not show, which is no edit of the user's.
    const bool attributes = AttributeSignature() != attributesShown_;
    const bool style = StyleSignature() != styleShown_;
    if (!attributes && !style) return;
    TourChange change(History(), hub_->Document(), attributes ? Tr("ツアーの属性の変更") : Tr("表示スタイルの変更"),
                      ChangePlace{-1, {}});
    if (attributes) StoreAttributeControls();
    if (style) StoreStyleControls();
    attributesShown_ = AttributeSignature();
    styleShown_ = StyleSignature();
}

void TMainForm::OfferRecovery() {
    const std::string folder = hub_->Folders().RecoveryFolder;
    for (const AbandonedTour& tour : FindAbandonedTours(folder)) {
        // One question: the newest tour; older leftovers go with it.
        if (ui_->AskYesNo(Tr(kRestoreQuestion), true) == Answer::Yes) {
            AppSettings& settings = hub_->Settings();
            const std::string dataDir = settings.DataDir;
            if (OpenTourDocumentFile(hub_->Document(), settings, *ui_, tour.path)) {
                // Named after its own file, and unsaved until it is saved there.
                hub_->Document().FileName = tour.originalName;
                settings.DataDir = dataDir;
                TourReplaced();
                History().MarkModified();
                ShowSaveStamp(kUnsavedStamp);
                photos_.clear();
                RefreshPhotoList();
                RebuildAllLists();
                LoadStyleControls();
                LoadAttributeControls();
                ShowDocumentCounts();
                // The preview of the start showed the empty tour: the whole restored one now.
                PreviewWholeTour();
                // Written under this run's name before the old file goes.
                WriteRecovery();
            } else {
                return;  // kept for a later start
            }
        }
        for (const AbandonedTour& old : FindAbandonedTours(folder))
            RemoveAbandonedTour(old);
        return;
    }
}

}  // namespace tb::app
