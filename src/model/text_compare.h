// Case-insensitive name comparison in the collation of the user's language,
// used to sort tracks, waypoints and routes by name.
#pragma once

#include <memory>
#include <string_view>

namespace tb {

class NameCollator {
  public:
    NameCollator();
    ~NameCollator();
    NameCollator(const NameCollator&) = delete;
    NameCollator& operator=(const NameCollator&) = delete;

    // <0, 0, >0 like strcmp; texts are UTF-8.
    int Compare(std::string_view a, std::string_view b) const;
    bool Less(std::string_view a, std::string_view b) const { return Compare(a, b) < 0; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

int CompareNamesCaseInsensitive(std::string_view a, std::string_view b);

}  // namespace tb
