/*
 * Implements UserInterface for tests by appending every call to public vectors and answering
 * questions and dialogs from the front of scripted deques. An empty deque stands in for the
 * default button or a cancelled dialog. The query helpers read only the recorded messages and
 * status texts.
 */
#include "recording_ui.h"

namespace tb::test {

std::vector<std::string> RecordingUserInterface::Texts() const {
    std::vector<std::string> out;
    for (const auto& m : messages)
        out.push_back(m.text);
    return out;
}

std::vector<std::string> RecordingUserInterface::TextsTitled(const std::string& title) const {
    std::vector<std::string> out;
    for (const auto& m : messages)
        if (m.title == title) out.push_back(m.text);
    return out;
}

// Filters through TextsTitled with the error title, so warnings and questions never count, and
// takes the latest.
std::string RecordingUserInterface::LastError() const {
    const std::vector<std::string> errors = TextsTitled("エラー");
    return errors.empty() ? std::string() : errors.back();
}

std::string RecordingUserInterface::LastStatus(int panel) const {
    // Scans from the newest entry, so the most recent text for that panel wins.
    for (auto it = statusTexts.rbegin(); it != statusTexts.rend(); ++it)
        if (it->first == panel) return it->second;
    return {};
}

// Clears only the recordings. The scripted deques, the busy counters and processEventsCalls keep
// their values.
void RecordingUserInterface::Clear() {
    messages.clear();
    openRequests.clear();
    saveRequests.clear();
    folderRequests.clear();
    statusTexts.clear();
    progress.clear();
}

void RecordingUserInterface::ShowMessage(MessageKind kind, const std::string& text) {
    messages.push_back({MessageTitle(kind), MessageIconOf(kind), text, false, false});
}

// The scripted answer is reduced to the buttons this kind of question has. For YesNo, Yes or Ok
// gives Yes and anything else gives No; for other kinds the same split gives Ok or Cancel.
// Example: a scripted Ok on a YesNo question returns Yes. Unscripted, firstDefault true gives Yes,
// or Ok for other kinds.
Answer RecordingUserInterface::Ask(QuestionKind kind, const std::string& text, bool firstDefault) {
    messages.push_back({QuestionTitle(kind), QuestionIconOf(kind), text, true, firstDefault});
    const bool yesNo = kind == QuestionKind::YesNo;
    Answer answer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    } else {
        answer = firstDefault ? Answer::Yes : Answer::No;
    }
    const bool first = answer == Answer::Yes || answer == Answer::Ok;
    if (yesNo) return first ? Answer::Yes : Answer::No;
    return first ? Answer::Ok : Answer::Cancel;
}

std::vector<std::string> RecordingUserInterface::AskOpenFiles(const FileDialogRequest& request) {
    openRequests.push_back(request);
    // An empty list is a cancelled open dialog.
    if (openFiles.empty()) return {};
    auto r = std::move(openFiles.front());
    openFiles.pop_front();
    return r;
}

std::optional<std::string> RecordingUserInterface::AskSaveFile(const FileDialogRequest& request) {
    saveRequests.push_back(request);
    // A scripted nullopt entry also cancels, but it uses up its turn in the deque.
    if (saveFiles.empty()) return std::nullopt;
    auto r = std::move(saveFiles.front());
    saveFiles.pop_front();
    return r;
}

// The initial folder is ignored; only the title is recorded.
std::optional<std::string> RecordingUserInterface::AskFolder(const std::string& title, const std::string&) {
    folderRequests.push_back(title);
    if (folders.empty()) return std::nullopt;
    auto r = std::move(folders.front());
    folders.pop_front();
    return r;
}

void RecordingUserInterface::SetStatusText(int panel, const std::string& text) {
    statusTexts.emplace_back(panel, text);
}

void RecordingUserInterface::SetProgressRange(int minimum, int maximum) {
    // Range keeps minimum and maximum in a and b, Position and Marquee use only a (Marquee as 1 or
    // 0), and Finish uses neither.
    progress.push_back({RecordedProgress::Range, minimum, maximum});
}

void RecordingUserInterface::SetProgressPosition(int position) {
    progress.push_back({RecordedProgress::Position, position, 0});
}

void RecordingUserInterface::SetProgressMarquee(bool on) {
    progress.push_back({RecordedProgress::Marquee, on ? 1 : 0, 0});
}

void RecordingUserInterface::FinishProgress() {
    progress.push_back({RecordedProgress::Finish, 0, 0});
}

void RecordingUserInterface::SetBusy(bool busy) {
    // SetBusy(true) and SetBusy(false) nest as a depth. maxBusyDepth keeps the highest level
    // reached, for checks on nesting.
    busyDepth += busy ? 1 : -1;
    if (busyDepth > maxBusyDepth) maxBusyDepth = busyDepth;
}

}  // namespace tb::test
