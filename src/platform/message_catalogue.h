// A compiled gettext catalogue (.mo) read into memory. gettext itself only
// answers in the process's one language; this answers in a given one, for
// the published page whose language is a setting of its own.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace tb {

class MessageCatalogue {
  public:
    MessageCatalogue() = default;
    // The entries point into the bytes this object holds.
    MessageCatalogue(const MessageCatalogue&) = delete;
    MessageCatalogue& operator=(const MessageCatalogue&) = delete;

    // False (and an empty catalogue) for a file that cannot be read or is no
    // well-formed catalogue.
    bool Load(const std::string& path);
    bool Parse(std::string bytes);
    // The translation, or nullptr when the catalogue has none (or an empty one).
    const char* Find(std::string_view msgid) const;
    std::size_t Size() const { return entries_.size(); }
    template <class F>
    void ForEach(F&& f) const {
        for (const auto& [id, text] : entries_) f(id, std::string_view(text));
    }

  private:
    std::string bytes_;
    std::unordered_map<std::string_view, const char*> entries_;
};

}  // namespace tb
