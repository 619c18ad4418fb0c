/*
 * Picks the interface language from the locale variables and turns Japanese message ids into
 * English, the Japanese text itself serving as the id. Tr goes through gettext for the
 * process-wide language that SetLanguage sets, while TrIn and TranslationsWithin read the English
 * .mo catalogue directly, loading it once from the folder SetCatalogueFolder named before their
 * first use. Format fills the numbered {1} to {9} placeholders.
 */
#include "platform/i18n.h"

#include <libintl.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/folders.h"
#include "platform/message_catalogue.h"

namespace tb {

namespace {

constexpr const char* kDomain = "trailbook";
// Read by Tr and CurrentLanguage without a lock; stays Japanese until SetLanguage chooses English.
std::atomic<Language> current{Language::Japanese};

std::mutex catalogueMutex;
std::string catalogueFolder;  // empty: beside the program data

const MessageCatalogue& EnglishCatalogue() {
    static std::once_flag once;
    static MessageCatalogue catalogue;
    // Loaded once for the whole process, so a folder set through SetCatalogueFolder after the
    // first TrIn or TranslationsWithin call has no effect.
    std::call_once(once, [] {
        std::string folder;
        {
            std::lock_guard lock(catalogueMutex);
            folder = catalogueFolder.empty() ? ProgramFolder() + "locale" : catalogueFolder;
        }
        catalogue.Load(folder + "/en/LC_MESSAGES/" + kDomain + ".mo");
    });
    return catalogue;
}

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

// "C", "POSIX" and "C.UTF-8" ask for no language at all.
bool IsNeutral(std::string_view locale) {
    return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

// An entry counts only when the two letters end it or are followed by a territory, codeset or
// modifier: "en_GB.UTF-8" and "ja" match, "eng" does not.
std::optional<Language> LanguageOfEntry(std::string_view entry) {
    if (entry.starts_with("en") && (entry.size() == 2 || entry[2] == '_' || entry[2] == '.' || entry[2] == '@'))
        return Language::English;
    if (entry.starts_with("ja") && (entry.size() == 2 || entry[2] == '_' || entry[2] == '.' || entry[2] == '@'))
        return Language::Japanese;
    return std::nullopt;
}

}  // namespace

Language LanguageFrom(const char* languageList, const char* lcAll, const char* lcMessages, const char* lang) {
    const char* locale = Set(lcAll) ? lcAll : Set(lcMessages) ? lcMessages : Set(lang) ? lang : "C";
    // Under a neutral locale LANGUAGE is never looked at, so LANG=C with LANGUAGE=en still gives
    // Japanese.
    if (IsNeutral(locale)) return Language::Japanese;
    // LANGUAGE is a list of preferences; the first one we have a text for wins.
    if (Set(languageList)) {
        std::string_view list(languageList);
        while (!list.empty()) {
            const auto colon = list.find(':');
            // Entries for other languages are passed over, so "fr:en" gives English; with no known
            // entry the locale decides: en_US.UTF-8 gives English, de_DE gives Japanese.
            if (auto language = LanguageOfEntry(list.substr(0, colon))) return *language;
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    return LanguageOfEntry(locale).value_or(Language::Japanese);
}

Language LanguageFromEnvironment() {
    return LanguageFrom(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                        std::getenv("LANG"));
}

void SetLanguage(Language language, const std::string& localeDir) {
    SetCatalogueFolder(localeDir);
    if (language == Language::Japanese) {
        current = Language::Japanese;
        return;
    }
    std::error_code ec;
    // Without the English catalogue file, a request for English falls back to Japanese.
    if (!std::filesystem::exists(localeDir + "/en/LC_MESSAGES/trailbook.mo", ec)) {
        current = Language::Japanese;
        return;
    }
    bindtextdomain(kDomain, localeDir.c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    // gettext ignores LANGUAGE under the C locale, and en_US.UTF-8 need not be
    // installed: C.UTF-8 always is, and with it LANGUAGE picks the catalogue.
    const char* messages = std::setlocale(LC_MESSAGES, "");
    if (messages == nullptr || IsNeutral(messages)) std::setlocale(LC_MESSAGES, "C.UTF-8");
    // Overwritten so that gettext looks in the English catalogue, whatever list the user had.
    setenv("LANGUAGE", "en", 1);
    current = Language::English;
}

void SetLanguageFromEnvironment() {
    SetLanguage(LanguageFromEnvironment(), ProgramFolder() + "locale");
}

Language CurrentLanguage() { return current; }

const char* LanguageCode(Language language) { return language == Language::English ? "en" : "ja"; }

const char* Tr(const char* msgid) {
    // Null and empty ids are returned unchanged, since gettext maps an empty id to the catalogue
    // header.
    if (current == Language::Japanese || msgid == nullptr || *msgid == '\0') return msgid;
    return dgettext(kDomain, msgid);
}

const char* TrIn(Language language, const char* msgid) {
    if (language == Language::Japanese || msgid == nullptr || *msgid == '\0') return msgid;
    const char* text = EnglishCatalogue().Find(msgid);
    return text ? text : msgid;
}

std::vector<std::pair<std::string, std::string>> TranslationsWithin(Language language, std::string_view text) {
    std::vector<std::pair<std::string, std::string>> found;
    if (language == Language::Japanese) return found;
    EnglishCatalogue().ForEach([&](std::string_view id, std::string_view translation) {
        if (text.find(id) != std::string_view::npos) found.emplace_back(id, translation);
    });
    // Sorted by id, so the order does not depend on the catalogue's own order.
    std::sort(found.begin(), found.end());
    return found;
}

void SetCatalogueFolder(const std::string& localeDir) {
    std::lock_guard lock(catalogueMutex);
    catalogueFolder = localeDir;
}

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Only a single digit from 1 to 9 between braces is a placeholder: "{1}" with one value is
        // replaced, while "{2}" with one value, "{0}" and "{10}" are copied as they stand.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '1' &&
            pattern[i + 1] <= '9') {
            const std::size_t index = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (index < values.size()) {
                out += *(values.begin() + index);
                i += 2;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace tb
