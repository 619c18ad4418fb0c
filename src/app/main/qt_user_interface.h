// The desktop implementation of the core's user-interface seam.
#pragma once

#include <QPointer>
#include <QString>
#include <vector>

#include "platform/ui.h"

class QLabel;
class QMainWindow;
class QObject;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tb::app {

// Converts a "text|pattern;pattern|..." filter to Qt's "text (pattern pattern);;..." form.
QString QtFileFilter(const std::string& filter);

class QtUserInterface : public UserInterface {
  public:
    // The window owns the status bar; panels and the progress bar are created in it.
    explicit QtUserInterface(QMainWindow* window, int statusPanels = 4);

    void ShowMessage(MessageKind kind, const std::string& text) override;
    Answer Ask(QuestionKind kind, const std::string& text, bool firstDefault) override;
    std::vector<std::string> AskOpenFiles(const FileDialogRequest& request) override;
    std::optional<std::string> AskSaveFile(const FileDialogRequest& request) override;
    std::optional<std::string> AskFolder(const std::string& title, const std::string& initialDir) override;
    void SetStatusText(int panel, const std::string& text) override;
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    void SetProgressMarquee(bool on) override;
    void FinishProgress() override;
    void SetBusy(bool busy) override;
    void ProcessEvents() override;
    // While a command is busy, Escape or the status bar's "中止" asks it to stop.
    bool CancelRequested() override { return cancel_; }

    // A command holds the busy cursor.
    bool Busy() const { return busyDepth_ > 0; }
    // The text a status panel shows now.
    std::string StatusText(int panel) const;
    // Tests: messages, questions and file dialogs go to this interface
    // instead of boxes on the screen (null: the boxes again).
    void SetDialogScript(UserInterface* script) { script_ = script; }

    void RequestCancel() { cancel_ = true; }
    void ResetCancel() { cancel_ = false; }

  private:
    QWidget* Owner() const;
    QPointer<QMainWindow> window_;
    std::vector<QLabel*> panels_;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPointer<QObject> inputFilter_;
    UserInterface* script_ = nullptr;
    bool cancel_ = false;
    int busyDepth_ = 0;
};

}  // namespace tb::app
