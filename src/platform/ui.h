// The user-interface seam of the core. Core operations show messages, ask
// questions, pick files and report progress only through this interface; the
// desktop application, trailbook-cli and the tests each implement it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tb {

enum class MessageKind { Error, Warning, Info };
enum class QuestionKind { YesNo, OkCancel };
enum class Answer { Yes, No, Ok, Cancel };
enum class MessageIcon { Error, Warning, Information, Question };

// Box titles and icons as the user sees them.
const char* MessageTitle(MessageKind kind);
MessageIcon MessageIconOf(MessageKind kind);
const char* QuestionTitle(QuestionKind kind);
MessageIcon QuestionIconOf(QuestionKind kind);

struct FileDialogRequest {
    std::string title;
    // Filter in "text|pattern|text|pattern" form, patterns separated by ";".
    std::string filter;
    std::string defaultExt;  // without the dot; added when the typed name has none
    std::string initialDir;
    std::string fileName;
    bool multiSelect = false;
};

// Splits a "text|pattern|text|pattern" filter into (text, patterns) pairs.
struct FileFilterEntry {
    std::string text;
    std::vector<std::string> patterns;
};
std::vector<FileFilterEntry> ParseFileFilter(const std::string& filter);

class UserInterface {
  public:
    virtual ~UserInterface() = default;

    virtual void ShowMessage(MessageKind kind, const std::string& text) = 0;
    // firstDefault: the first button (Yes / OK) is the default one.
    virtual Answer Ask(QuestionKind kind, const std::string& text, bool firstDefault) = 0;

    // Empty result: the dialog was cancelled.
    virtual std::vector<std::string> AskOpenFiles(const FileDialogRequest& request) = 0;
    // Asks before overwriting an existing file.
    virtual std::optional<std::string> AskSaveFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> AskFolder(const std::string& title, const std::string& initialDir) = 0;

    // Status bar panels are numbered from 0.
    virtual void SetStatusText(int panel, const std::string& text) = 0;

    virtual void SetProgressRange(int minimum, int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void SetProgressMarquee(bool on) = 0;
    // End of a long operation: a 200 ms pause, then the bar returns to 0.
    virtual void FinishProgress() = 0;

    virtual void SetBusy(bool busy) = 0;
    // Lets pending window events run inside a long loop.
    virtual void ProcessEvents() = 0;
    // A long operation polls this to learn that the user asked it to stop.
    virtual bool CancelRequested() { return false; }

    // The message functions every command uses.
    void ShowErrorBox(const std::string& text) { ShowMessage(MessageKind::Error, text); }
    void ShowWarningBox(const std::string& text) { ShowMessage(MessageKind::Warning, text); }
    void ShowInfoBox(const std::string& text) { ShowMessage(MessageKind::Info, text); }
    Answer AskYesNo(const std::string& text, bool firstDefault) {
        return Ask(QuestionKind::YesNo, text, firstDefault);
    }
    Answer AskOkCancel(const std::string& text, bool firstDefault) {
        return Ask(QuestionKind::OkCancel, text, firstDefault);
    }
};

// Shows the busy cursor for the lifetime of the object.
class BusyCursor {
  public:
    explicit BusyCursor(UserInterface& ui) : ui_(ui) { ui_.SetBusy(true); }
    ~BusyCursor() { ui_.SetBusy(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    UserInterface& ui_;
};

// A UI that shows nothing and answers every question with its default button.
class SilentUserInterface : public UserInterface {
  public:
    void ShowMessage(MessageKind, const std::string&) override {}
    Answer Ask(QuestionKind kind, const std::string&, bool firstDefault) override;
    std::vector<std::string> AskOpenFiles(const FileDialogRequest&) override { return {}; }
    std::optional<std::string> AskSaveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> AskFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void SetStatusText(int, const std::string&) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override {}
    void SetProgressMarquee(bool) override {}
    void FinishProgress() override {}
    void SetBusy(bool) override {}
    void ProcessEvents() override {}
};

}  // namespace tb
