// TOpeningWindowForm: the splash window shown while a document named on the
// command line is read. Its progress bar takes the reading's progress; every
// message still goes to the main window's boxes.
#pragma once

#include <QWidget>

#include "platform/ui.h"

class QProgressBar;

namespace tb::app {

class TOpeningWindowForm : public QWidget, public UserInterface {
    Q_OBJECT
  public:
    // messages: where boxes, questions and dialogs go.
    explicit TOpeningWindowForm(UserInterface& messages);

    void ShowMessage(MessageKind kind, const std::string& text) override {
        messages_.ShowMessage(kind, text);
    }
    Answer Ask(QuestionKind kind, const std::string& text, bool firstDefault) override {
        return messages_.Ask(kind, text, firstDefault);
    }
    std::vector<std::string> AskOpenFiles(const FileDialogRequest& r) override {
        return messages_.AskOpenFiles(r);
    }
    std::optional<std::string> AskSaveFile(const FileDialogRequest& r) override {
        return messages_.AskSaveFile(r);
    }
    std::optional<std::string> AskFolder(const std::string& t, const std::string& d) override {
        return messages_.AskFolder(t, d);
    }
    void SetStatusText(int, const std::string&) override {}
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    void SetProgressMarquee(bool on) override;
    void FinishProgress() override;
    void SetBusy(bool busy) override { messages_.SetBusy(busy); }
    void ProcessEvents() override;

  private:
    UserInterface& messages_;
    QProgressBar* progress_ = nullptr;
};

}  // namespace tb::app
