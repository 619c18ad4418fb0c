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
class CollectingUserInterface : public SilentUserInterface {
  public:
    struct Message {
        MessageKind kind;
        std::string text;
    };
    std::vector<Message> messages;
    std::vector<std::pair<int, std::string>> statusTexts;  // panel, text

    void ShowMessage(MessageKind kind, const std::string& text) override { messages.push_back({kind, text}); }
    void SetStatusText(int panel, const std::string& text) override { statusTexts.emplace_back(panel, text); }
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
