// A copy of what the map preview shows, so that its page can be written on a
// thread of its own while the window goes on working with the tour.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/import_dispatch.h"
#include "model/tour_document.h"
#include "platform/ui.h"
#include "storage/core_form.h"
#include "storage/settings.h"

namespace tb {

// Takes what it is told, shows nothing; the messages and status texts are
// shown later by the window, on its own thread.
class CollectingUserInterface : public UserInterface {
  public:
    struct Message {
        MessageKind kind;
        std::string text;
    };
    std::vector<Message> messages;
    std::vector<std::pair<int, std::string>> statusTexts;  // panel, text

    void ShowMessage(MessageKind kind, const std::string& text) override { messages.push_back({kind, text}); }
    Answer Ask(QuestionKind, const std::string&, bool firstDefault) override {
        return firstDefault ? Answer::Yes : Answer::No;
    }
    std::vector<std::string> AskOpenFiles(const FileDialogRequest&) override { return {}; }
    std::optional<std::string> AskSaveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> AskFolder(const std::string&, const std::string&) override { return std::nullopt; }
    void SetStatusText(int panel, const std::string& text) override { statusTexts.emplace_back(panel, text); }
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override {}
    void SetProgressMarquee(bool) override {}
    void FinishProgress() override {}
    void SetBusy(bool) override {}
    void ProcessEvents() override {}
    bool CancelRequested() override { return false; }
};

struct PreviewSnapshot {
    TourDocument document;
    AppSettings settings;
    HubFolders folders;
    ExportItems items;
    CollectingUserInterface ui;
};

// Copies the items (objects of document) with the records the page uses.
// settings: after the template fallbacks were applied to them.
std::unique_ptr<PreviewSnapshot> TakePreviewSnapshot(const TourDocument& document, const ExportItems& items,
                                                     const AppSettings& settings, const HubFolders& folders);

}  // namespace tb
