/*
 * Holds the parts shared by every UserInterface: translated box titles and icons per message or
 * question kind, the splitting of "text|pattern" filter strings into entries, and the default
 * answers of SilentUserInterface.
 */
#include "platform/ui.h"

#include "platform/i18n.h"

namespace tb {

const char* MessageTitle(MessageKind kind) {
    switch (kind) {
        case MessageKind::Error:
            return Tr("エラー");
        case MessageKind::Warning:
            return Tr("警告");
        case MessageKind::Info:
            return Tr("情報");
    }
    // Reached only for a value outside the enum.
    return "";
}

MessageIcon MessageIconOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Error:
            return MessageIcon::Error;
        case MessageKind::Warning:
            return MessageIcon::Warning;
        case MessageKind::Info:
            return MessageIcon::Information;
    }
    return MessageIcon::Information;
}

const char* QuestionTitle(QuestionKind) {
    return Tr("確認");
}

MessageIcon QuestionIconOf(QuestionKind kind) {
    // Ok/Cancel questions show the warning icon; only Yes/No ones show the question icon.
    return kind == QuestionKind::YesNo ? MessageIcon::Question : MessageIcon::Warning;
}

std::vector<FileFilterEntry> ParseFileFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    // Using <= keeps a trailing empty part: "A|*.a|" splits into "A", "*.a" and "".
    while (start <= filter.size()) {
        auto bar = filter.find('|', start);
        if (bar == std::string::npos) bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<FileFilterEntry> entries;
    // Parts are taken in pairs; an odd last part has no partner and is dropped, so "A|*.a|" yields
    // one entry.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilterEntry entry{parts[i], {}};
        const std::string& pat = parts[i + 1];
        std::string::size_type p = 0;
        while (p <= pat.size()) {
            auto semi = pat.find(';', p);
            if (semi == std::string::npos) semi = pat.size();
            // Empty patterns from ";;" or a trailing ";" are skipped; blanks around patterns are
            // kept as written.
            if (semi > p) entry.patterns.push_back(pat.substr(p, semi - p));
            p = semi + 1;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Picks the default button of the kind asked: Yes or No, Ok or Cancel.
Answer SilentUserInterface::Ask(QuestionKind kind, const std::string&, bool firstDefault) {
    if (kind == QuestionKind::YesNo) return firstDefault ? Answer::Yes : Answer::No;
    return firstDefault ? Answer::Ok : Answer::Cancel;
}

}  // namespace tb
