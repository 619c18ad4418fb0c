/*
 * The program's user-interface calls are carried out with Qt: message and question boxes, file and
 * folder dialogs, status bar texts, a progress bar and a busy state. When script_ is set, each box
 * and dialog call goes to it instead of opening a window. The constructor puts a progress bar, a
 * hidden cancel button and the text panels into the main window's status bar. SetBusy calls nest;
 * the outermost one clears cancel_, shows the cancel button and installs a filter that drops user
 * input to the window, and the button or Escape then sets cancel_.
 */
#include "app/main/qt_user_interface.h"

#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include "app/main/texts.h"

namespace tb::app {
namespace {

// The explicit size converts the whole string, not just up to a first zero byte.
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}

// A value outside the four listed cases falls through to NoIcon.
QMessageBox::Icon ToQt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Appends the default extension when the chosen name has none.
QString WithDefaultExt(const QString& path, const std::string& ext) {
    // An empty path, an empty extension or a name that already has a suffix comes back unchanged.
    // For example, "route" with "gpx" gives "route.gpx", while "route.txt" stays as it is.
    if (path.isEmpty() || ext.empty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + "." + Q(ext);
}

// While a command is busy the main window takes no input, since the command's
// helper threads may be reading the tour a click would change; only its
// "中止" button and Escape get through, and boxes the command opens work.
class BusyInputFilter : public QObject {
  public:
    // The filter is parented to the window. flag_ refers to the interface's cancel_, which SetBusy
    // outlives the filter by deleting the filter at depth zero.
    BusyInputFilter(QMainWindow* window, QPushButton* cancel, bool& cancelFlag)
        : QObject(window), window_(window), cancel_(cancel), flag_(cancelFlag) {}

  protected:
    // Only the input events listed pass on to the checks below; every other event goes through. An
    // input event is swallowed when its receiver is a widget of the main window other than the
    // cancel button.
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::Drop:
                break;
            default:
                return false;
        }
        auto* widget = qobject_cast<QWidget*>(receiver);
        // window() is the top-level window, so a box or dialog opened by the command is its own
        // window and keeps its input.
        if (!widget || widget->window() != window_) return false;
        if (widget == cancel_) return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            flag_ = true;
        return true;
    }

  private:
    QMainWindow* window_;
    QPushButton* cancel_;
    bool& flag_;
};

}  // namespace

// Each parsed entry becomes "text (p1 p2)" and entries are joined with ";;". For example, entries
// GPX with *.gpx and All with *.* give "GPX (*.gpx);;All (*.*)".
QString QtFileFilter(const std::string& filter) {
    QStringList out;
    for (const auto& entry : ParseFileFilter(filter)) {
        QStringList patterns;
        for (const auto& p : entry.patterns)
            patterns << Q(p);
        out << Q(entry.text) + " (" + patterns.join(' ') + ")";
    }
    return out.join(";;");
}

QtUserInterface::QtUserInterface(QMainWindow* window, int statusPanels) : window_(window) {
    QStatusBar* bar = window->statusBar();
    progress_ = new QProgressBar(bar);
    progress_->setObjectName(QStringLiteral("StatusProgressBar"));
    progress_->setTextVisible(false);
    progress_->setFixedWidth(150);
    progress_->setValue(0);
    bar->addWidget(progress_);
    cancelButton_ = new QPushButton(TrQ("中止"), bar);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    cancelButton_->setFocusPolicy(Qt::NoFocus);
    cancelButton_->hide();
    QObject::connect(cancelButton_, &QPushButton::clicked, bar, [this] { cancel_ = true; });
    bar->addWidget(cancelButton_);
    // Panels 1 to 3: texts of running operations, the counts, the save stamp.
    static const int widths[] = {470, 230, 80};
    // Panel 0 is the progress bar, so labels are made for panels 1 to statusPanels - 1 and stored
    // at index panel - 1. A count of 1 or less makes none. Panel 1 takes the stretch, and panels
    // past 3 get a width of 80.
    for (int i = 1; i < statusPanels; ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setMinimumWidth(i <= 3 ? widths[i - 1] : 80);
        // The save stamp panel is wide enough for its "yyyy/mm/dd hh:nn:ss".
        if (i == 3)
            label->setMinimumWidth(
                std::max(80, label->fontMetrics().horizontalAdvance("0000/00/00 00:00:00") + 12));
        bar->addWidget(label, i == 1 ? 1 : 0);
        panels_.push_back(label);
    }
}

QWidget* QtUserInterface::Owner() const {
    // A box asked for by an open dialog belongs over that dialog.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return window_;
}

void QtUserInterface::ShowMessage(MessageKind kind, const std::string& text) {
    if (script_) return script_->ShowMessage(kind, text);
    QMessageBox box(ToQt(MessageIconOf(kind)), Q(MessageTitle(kind)), Q(text), QMessageBox::Ok, Owner());
    box.raise();
    box.activateWindow();
    box.exec();
}

// YesNo kinds get Yes and No buttons, and all others get Ok and Cancel. firstDefault picks which
// one Enter chooses. Any result other than the first button, including closing the box, counts as
// No or Cancel.
Answer QtUserInterface::Ask(QuestionKind kind, const std::string& text, bool firstDefault) {
    if (script_) return script_->Ask(kind, text, firstDefault);
    const bool yesNo = kind == QuestionKind::YesNo;
    const auto first = yesNo ? QMessageBox::Yes : QMessageBox::Ok;
    const auto second = yesNo ? QMessageBox::No : QMessageBox::Cancel;
    QMessageBox box(ToQt(QuestionIconOf(kind)), Q(QuestionTitle(kind)), Q(text), first | second, Owner());
    box.setDefaultButton(firstDefault ? first : second);
    box.raise();
    box.activateWindow();
    const bool isFirst = box.exec() == first;
    if (yesNo) return isFirst ? Answer::Yes : Answer::No;
    return isFirst ? Answer::Ok : Answer::Cancel;
}

// A cancelled dialog returns an empty vector.
std::vector<std::string> QtUserInterface::AskOpenFiles(const FileDialogRequest& request) {
    if (script_) return script_->AskOpenFiles(request);
    QFileDialog dialog(Owner(), Q(request.title), Q(request.initialDir), QtFileFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.defaultExt.empty()) dialog.setDefaultSuffix(Q(request.defaultExt));
    if (!request.fileName.empty()) dialog.selectFile(Q(request.fileName));
    std::vector<std::string> paths;
    if (dialog.exec() == QDialog::Accepted) {
        for (const QString& f : dialog.selectedFiles())
            paths.push_back(S(f));
    }
    return paths;
}

std::optional<std::string> QtUserInterface::AskSaveFile(const FileDialogRequest& request) {
    if (script_) return script_->AskSaveFile(request);
    QFileDialog dialog(Owner(), Q(request.title), Q(request.initialDir), QtFileFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // With this option cleared, the dialog asks before overwriting an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!request.defaultExt.empty()) dialog.setDefaultSuffix(Q(request.defaultExt));
    if (!request.fileName.empty()) dialog.selectFile(Q(request.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // The extension is appended only when the returned name still has no suffix after the dialog's
    // own default suffix.
    return S(WithDefaultExt(dialog.selectedFiles().front(), request.defaultExt));
}

std::optional<std::string> QtUserInterface::AskFolder(const std::string& title,
                                                      const std::string& initialDir) {
    if (script_) return script_->AskFolder(title, initialDir);
    // A cancelled folder dialog returns an empty string, which becomes nullopt.
    const QString dir = QFileDialog::getExistingDirectory(Owner(), Q(title), Q(initialDir));
    if (dir.isEmpty()) return std::nullopt;
    return S(dir);
}

// Panels 0 and 1 both go to the first label, and panel 2 goes to index 1. Panels past the last
// label are ignored.
void QtUserInterface::SetStatusText(int panel, const std::string& text) {
    // Panel 0 holds the progress bar; texts for it go to the first label.
    const std::size_t index = panel <= 1 ? 0 : static_cast<std::size_t>(panel - 1);
    if (index < panels_.size()) panels_[index]->setText(Q(text));
}

std::string QtUserInterface::StatusText(int panel) const {
    const std::size_t index = panel <= 1 ? 0 : static_cast<std::size_t>(panel - 1);
    return index < panels_.size() ? S(panels_[index]->text()) : std::string();
}

void QtUserInterface::SetProgressRange(int minimum, int maximum) {
    progress_->setRange(minimum, maximum);
}

void QtUserInterface::SetProgressPosition(int position) {
    progress_->setValue(position);
}

// A 0 to 0 range makes the bar a busy indicator. Turning it off sets 0 to 100 and does not restore
// the earlier range.
void QtUserInterface::SetProgressMarquee(bool on) {
    if (on) {
        progress_->setRange(0, 0);
    } else {
        progress_->setRange(0, 100);
    }
}

// Events are handled for about 200 ms, in slices of up to 20 ms with 10 ms sleeps, so the last
// position stays visible before the reset. A marquee bar (maximum 0) is given 0 to 100 first.
void QtUserInterface::FinishProgress() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    if (progress_->maximum() == 0) progress_->setRange(0, 100);
    progress_->setValue(progress_->minimum());
}

// Each call pushes or pops one wait cursor, so calls must come in pairs. A call with busy false at
// depth 0 is ignored. Without window_, no filter is installed and no button is shown.
void QtUserInterface::SetBusy(bool busy) {
    if (busy) {
        if (++busyDepth_ == 1) {
            cancel_ = false;
            if (window_) {
                inputFilter_ = new BusyInputFilter(window_, cancelButton_, cancel_);
                qApp->installEventFilter(inputFilter_);
                cancelButton_->show();
            }
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busyDepth_ > 0) {
        if (--busyDepth_ == 0) {
            delete inputFilter_;  // also uninstalls it
            inputFilter_ = nullptr;
            if (window_) cancelButton_->hide();
        }
        QApplication::restoreOverrideCursor();
    }
}

// This lets pending events, including clicks on the cancel button, run during a long command.
void QtUserInterface::ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace tb::app
