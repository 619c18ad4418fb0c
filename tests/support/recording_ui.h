// A user interface for tests: scripted answers, every call recorded.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace tb::test {

struct RecordedMessage {
    std::string title;  // "エラー", "警告", "情報" or "確認"
    MessageIcon icon;
    std::string text;
    bool question = false;
    bool firstDefault = false;
};

struct RecordedProgress {
    enum Kind { Range, Position, Marquee, Finish } kind;
    int a = 0;
    int b = 0;
};

class RecordingUserInterface : public UserInterface {
  public:
    // Scripted results, consumed in order. Without a script, questions take
    // their default button and dialogs are cancelled.
    std::deque<Answer> answers;
    std::deque<std::vector<std::string>> openFiles;
    std::deque<std::optional<std::string>> saveFiles;
    std::deque<std::optional<std::string>> folders;
    bool cancel = false;

    // What happened.
    std::vector<RecordedMessage> messages;
    std::vector<FileDialogRequest> openRequests;
    std::vector<FileDialogRequest> saveRequests;
    std::vector<std::string> folderRequests;
    std::vector<std::pair<int, std::string>> statusTexts;
    std::vector<RecordedProgress> progress;
    int busyDepth = 0;
    int maxBusyDepth = 0;
    int processEventsCalls = 0;

    // Texts of all messages (questions included), in order.
    std::vector<std::string> Texts() const;
    // Texts of the messages with the given title only.
    std::vector<std::string> TextsTitled(const std::string& title) const;
    // The text of the last error box ("エラー"), or empty.
    std::string LastError() const;
    // The last text shown in a status panel, or empty.
    std::string LastStatus(int panel) const;
    void Clear();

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
    void ProcessEvents() override { ++processEventsCalls; }
    bool CancelRequested() override { return cancel; }
};

}  // namespace tb::test
