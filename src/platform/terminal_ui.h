// The user interface of trailbook-cli: messages go to stderr prefixed by their
// title, questions take preset answers or their default button, dialogs take
// paths given on the command line. Never blocks on a stdin that is not a terminal.
#pragma once

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace tb {

class TerminalUserInterface : public UserInterface {
  public:
    explicit TerminalUserInterface(std::FILE* err = stderr);

    // Answers for the next questions; without one the default button answers,
    // or the user when stdin is a terminal and prompting is on.
    void PresetAnswer(Answer answer) { answers_.push_back(answer); }
    void SetAlwaysAnswer(std::optional<Answer> answer) { always_ = answer; }
    void SetPrompting(bool on) { prompting_ = on; }
    // Paths the next file dialogs return.
    void PresetOpenFiles(std::vector<std::string> paths) { openFiles_.push_back(std::move(paths)); }
    void PresetSaveFile(std::string path) { saveFiles_.push_back(std::move(path)); }
    void PresetFolder(std::string path) { folders_.push_back(std::move(path)); }
    void SetShowStatus(bool on) { showStatus_ = on; }

    int MessageCount(MessageKind kind) const;

    void ShowMessage(MessageKind kind, const std::string& text) override;
    Answer Ask(QuestionKind kind, const std::string& text, bool firstDefault) override;
    std::vector<std::string> AskOpenFiles(const FileDialogRequest& request) override;
    std::optional<std::string> AskSaveFile(const FileDialogRequest& request) override;
    std::optional<std::string> AskFolder(const std::string& title, const std::string& initialDir) override;
    void SetStatusText(int panel, const std::string& text) override;
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    void SetProgressMarquee(bool) override {}
    void FinishProgress() override;
    void SetBusy(bool) override {}
    void ProcessEvents() override {}

  private:
    std::FILE* err_;
    std::deque<Answer> answers_;
    std::optional<Answer> always_;
    bool prompting_ = true;
    bool showStatus_ = false;
    std::deque<std::vector<std::string>> openFiles_;
    std::deque<std::string> saveFiles_;
    std::deque<std::string> folders_;
    int counts_[3] = {0, 0, 0};
};

}  // namespace tb
