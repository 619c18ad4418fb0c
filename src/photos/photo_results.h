// The result list of the photo commands and the texts of its two windows.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include "platform/i18n.h"

namespace tb {

// Ordered (key, value) pairs, value "OK" or "NG". A key occurs once: setting
// it again replaces the value in place; keys compare without letter case.
class PhotoResultList {
  public:
    void Set(const std::string& key, const std::string& value);
    void Set(const std::string& key, bool ok) { Set(key, std::string(ok ? "OK" : "NG")); }
    const std::vector<std::pair<std::string, std::string>>& Items() const { return items_; }
    int Count() const { return static_cast<int>(items_.size()); }
    int Successes() const;
    void Clear() {
        items_.clear();
        index_.clear();
    }

  private:
    std::vector<std::pair<std::string, std::string>> items_;
    std::unordered_map<std::string, std::size_t> index_;  // case-folded key -> item
};

// "○" or "×", a full-width space, the key.
std::vector<std::string> ResultLines(const PhotoResultList& results);
// "%d 個中 %d 個成功しました。"
std::string ResultSummary(const PhotoResultList& results);

inline constexpr const char* kMatchResultCaption = TrNoop("撮影時刻とログのマッチング結果");
inline constexpr const char* kGeotagResultCaption = TrNoop("ジオタグ付加の結果");
inline constexpr const char* kResultFont = "ＭＳ ゴシック";
// Help lines under the list, in order.
extern const std::vector<std::string> kMatchResultHelp;
extern const std::vector<std::string> kGeotagResultHelp;

}  // namespace tb
