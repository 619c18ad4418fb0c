/*
 * Implements UserInterface for the command line by writing to err_ and answering from queues
 * filled beforehand. Ask takes the next preset answer, else the always answer, else a typed reply
 * when prompting is on and stdin is a terminal, else the default button. Each file dialog pops the
 * next preset path, and an empty queue acts as a cancelled dialog.
 */
#include "platform/terminal_ui.h"

#include <unistd.h>

#include <iostream>

namespace tb {

TerminalUserInterface::TerminalUserInterface(std::FILE* err) : err_(err) {}

int TerminalUserInterface::MessageCount(MessageKind kind) const {
    // counts_ holds one slot per MessageKind, indexed by the enum's value (Error 0, Warning 1,
    // Info 2).
    return counts_[static_cast<int>(kind)];
}

void TerminalUserInterface::ShowMessage(MessageKind kind, const std::string& text) {
    ++counts_[static_cast<int>(kind)];
    std::fprintf(err_, "%s: %s\n", MessageTitle(kind), text.c_str());
    std::fflush(err_);
}

Answer TerminalUserInterface::Ask(QuestionKind kind, const std::string& text, bool firstDefault) {
    const bool yesNo = kind == QuestionKind::YesNo;
    const Answer first = yesNo ? Answer::Yes : Answer::Ok;
    const Answer second = yesNo ? Answer::No : Answer::Cancel;
    // A queued preset, when present, overrides the always answer and is used up by this one
    // question.
    std::optional<Answer> answer = always_;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    std::fprintf(err_, "%s: %s\n", QuestionTitle(kind), text.c_str());
    // Only when nothing answered yet; a piped or redirected stdin is never read.
    if (!answer && prompting_ && isatty(STDIN_FILENO)) {
        std::fprintf(err_, yesNo ? "[%s] " : "[%s] ",
                     firstDefault ? (yesNo ? "Y/n" : "OK/cancel") : (yesNo ? "y/N" : "ok/CANCEL"));
        std::fflush(err_);
        std::string line;
        if (std::getline(std::cin, line) && !line.empty()) {
            // OR with 0x20 lower-cases ASCII letters, so "Y", "yes" and "OK" pick the first button
            // and any other non-empty reply picks the second; an empty line or end of input falls
            // through to the default.
            const char c = static_cast<char>(line[0] | 0x20);
            answer = (c == 'y' || c == 'o') ? first : second;
        }
    }
    if (!answer) answer = firstDefault ? first : second;
    // Map a preset of the other question kind onto this one.
    if (*answer == Answer::Yes || *answer == Answer::Ok) return first;
    return second;
}

std::vector<std::string> TerminalUserInterface::AskOpenFiles(const FileDialogRequest&) {
    // Each preset serves one dialog; with none left the result is empty, which callers read as
    // cancelled.
    if (openFiles_.empty()) return {};
    auto paths = std::move(openFiles_.front());
    openFiles_.pop_front();
    return paths;
}

std::optional<std::string> TerminalUserInterface::AskSaveFile(const FileDialogRequest&) {
    if (saveFiles_.empty()) return std::nullopt;
    auto path = std::move(saveFiles_.front());
    saveFiles_.pop_front();
    return path;
}

std::optional<std::string> TerminalUserInterface::AskFolder(const std::string&, const std::string&) {
    if (folders_.empty()) return std::nullopt;
    auto path = std::move(folders_.front());
    folders_.pop_front();
    return path;
}

void TerminalUserInterface::SetStatusText(int, const std::string& text) {
    // Status lines are printed only when enabled, and empty texts (a status being cleared) are
    // skipped.
    if (showStatus_ && !text.empty()) {
        std::fprintf(err_, "%s\n", text.c_str());
        std::fflush(err_);
    }
}

// Progress has no terminal output; these calls are ignored.
void TerminalUserInterface::SetProgressRange(int, int) {}
void TerminalUserInterface::SetProgressPosition(int) {}
void TerminalUserInterface::FinishProgress() {}

}  // namespace tb
