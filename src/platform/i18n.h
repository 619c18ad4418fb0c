// The language of the program's own texts. Japanese is the language the texts
// are written in and the default; English comes from the gettext catalogue
// "trailbook" (po/en.po). User data is never translated.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tb {

enum class Language { Japanese, English };

// What the locale asks for: LANGUAGE (when the locale is not C), then LC_ALL,
// LC_MESSAGES and LANG. An English entry gives English; Japanese, C, POSIX
// and every other language give Japanese.
Language LanguageFromEnvironment();
// The same rule over given values (empty or null: not set).
Language LanguageFrom(const char* languageList, const char* lcAll, const char* lcMessages, const char* lang);

// Chooses the language of Tr(); catalogues are looked up in localeDir
// ("<dir>/en/LC_MESSAGES/trailbook.mo"). An English catalogue that cannot be
// found leaves the texts Japanese.
void SetLanguage(Language language, const std::string& localeDir);
// The program's own choice: LanguageFromEnvironment() with the catalogues
// beside the program data.
void SetLanguageFromEnvironment();
Language CurrentLanguage();
// "ja" or "en", for a page's lang attribute and such.
const char* LanguageCode(Language language);

// The text of a message id (its Japanese text) in the current language.
const char* Tr(const char* msgid);
// The same in a given language, whatever the program speaks (a page written
// in another language than the windows'). Safe from any thread.
const char* TrIn(Language language, const char* msgid);
// Every message id of the language's catalogue that occurs in the text, with
// its translation, in id order (what a page of ours needs to speak it).
std::vector<std::pair<std::string, std::string>> TranslationsWithin(Language language, std::string_view text);
// The English catalogue TrIn reads: "<dir>/en/LC_MESSAGES/trailbook.mo";
// by default the one beside the program data. Call before the first TrIn.
void SetCatalogueFolder(const std::string& localeDir);
// Marks a text for the catalogue where it is translated later (tables).
constexpr const char* TrNoop(const char* msgid) { return msgid; }

// Fills the placeholders {1} … {9} of a translated pattern, so each language
// puts the values where its grammar wants them.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace tb
