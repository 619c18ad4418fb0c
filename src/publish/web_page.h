// The published web page: the page generator, the map preview page, the
// page export command and the template settings.
#pragma once

#include <optional>
#include <string>

#include "formats/import_dispatch.h"
#include "platform/i18n.h"
#include "platform/ui.h"

namespace tb {

struct AppSettings;
struct HubFolders;

// What follows a page export: the FTP upload offer, or nothing.
class UploadOffer {
  public:
    virtual ~UploadOffer() = default;
    virtual void Offer(const std::string& pageFile) = 0;
};

// Everything the page commands need from their caller.
struct PublishContext {
    TourDocument& document;
    AppSettings& settings;
    UserInterface& ui;
    const HubFolders& folders;
    bool progress = true;  // drive the progress bar
};

// The page's own placeholder for the folder of the library files.
inline constexpr const char* kCompanionFolderPlaceholder = "%CompanionFolder%";
// Files copied into every companion folder: the pointer image, and every
// plain file of this folder of the program folder (the map library).
inline constexpr const char* kPointerImage = "center_pointer.png";
inline constexpr const char* kWebLibraryFolder = "web";
inline constexpr const char* kProductPage = "https://trailbook.example.org/";

// Writes the page, its companion folder and everything in it for the items.
// Problems are shown in message boxes; returns whether the page file and
// every generated file of its folder were written. Section links and
// statistics of the tracks stay updated; the temporary START and GOAL
// waypoints are gone afterwards. lineDetail: as FillMapScript's.
bool WriteMapPage(PublishContext& context, const std::string& pageFile, const std::string& templateFile,
                  ExportItems& items, int lineDetail = 0);

// Missing template files fall back to the program's own.
void ApplyTemplateFallbacks(AppSettings& settings, const HubFolders& folders);

// What the preview page adds to the published one: the map is as wide and as
// tall as the pane and is scrolled into it; the page's heading and summary
// stay above it and its tables below.
inline constexpr const char* kPreviewFitScript =
    "<style>#content{width:auto !important} #map{width:100% !important}</style>\n"
    "<script>(function () {\n"
    "    function fit(scroll) {\n"
    "        var m = document.getElementById('map');\n"
    "        if (!m) return;\n"
    "        m.style.setProperty('height', Math.max(200, window.innerHeight) + 'px', 'important');\n"
    "        if (window.map && window.map.invalidateSize) window.map.invalidateSize();\n"
    "        if (scroll) window.scrollTo(0, m.getBoundingClientRect().top + window.scrollY);\n"
    "    }\n"
    "    fit(false);  // before the page's map is made, so that it fits the tour to this size\n"
    "    window.addEventListener('resize', function () { fit(false); });\n"
    "    window.addEventListener('load', function () { fit(true); });\n"
    "})();</script>\n";

// The map preview's page in the temporary folder, with the map filling the
// window's pane; returns its path.
std::string MakePreviewPage(PublishContext& context, ExportItems& items);

// "Google Maps HTML...": asks for the file, writes the page and then offers
// the upload (when an offer is given). Returns the page written, if any.
std::optional<std::string> ExportHtml(PublishContext& context, ExportItems& items, UploadOffer* offer);

// "テンプレートを初期化": after the confirmation, the program's own templates.
bool ResetTemplates(AppSettings& settings, const HubFolders& folders, UserInterface& ui);

// The language of the page's own texts: the setting, or the program's.
Language PageLanguageOf(const AppSettings& settings);

// The template dialog ("テンプレートの設定").
struct TemplateForm {
    std::string HtmlTemplate;  // "HTMLテンプレート"
    std::string CssTemplate;   // "CSSテンプレート"
    std::string PageLanguage;  // "ページの言語": "", "ja" or "en"
};
TemplateForm LoadTemplateForm(const AppSettings& settings);
// The two "参照..." buttons' file dialogs.
FileDialogRequest HtmlTemplateDialogRequest(const AppSettings& settings);
FileDialogRequest CssTemplateDialogRequest(const AppSettings& settings);
// A file chosen with the HTML button: its folder is remembered.
void RememberTemplateFolder(AppSettings& settings, const std::string& chosenFile);
// OK: both files must exist (the HTML one first); on success the paths are
// stored, otherwise the error text is returned and nothing changes.
std::optional<std::string> StoreTemplateForm(const TemplateForm& form, AppSettings& settings);

}  // namespace tb
