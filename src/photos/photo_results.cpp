/*
 * Keeps each photo command's per-file outcome in first-seen order and renders it as result-window
 * lines, a count summary and fixed help texts. Set finds an entry through index_, which maps a
 * case-folded key to its position in items_, so the two containers must change together.
 */
#include "photos/photo_results.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include "platform/i18n.h"

namespace tb {

namespace {

// ICU case folding makes keys that differ only in letter case, non-ASCII included, share one index
// entry.
std::string Folded(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).foldCase().toUTF8String(out);
    return out;
}

}  // namespace

void PhotoResultList::Set(const std::string& key, const std::string& value) {
    // When the folded key exists, emplace adds nothing and returns that entry: Set("a.jpg", NG)
    // then Set("A.JPG", OK) leaves one item, "a.jpg" with OK.
    const auto [it, added] = index_.emplace(Folded(key), items_.size());
    if (added)
        items_.emplace_back(key, value);
    else
        items_[it->second].second = value;
}

int PhotoResultList::Successes() const {
    // Only the exact value "OK" counts; any other value is a failure.
    return static_cast<int>(
        std::count_if(items_.begin(), items_.end(), [](const auto& i) { return i.second == "OK"; }));
}

std::vector<std::string> ResultLines(const PhotoResultList& results) {
    std::vector<std::string> lines;
    for (const auto& [key, value] : results.Items())
        lines.push_back(std::string(value == "OK" ? "○" : "×") + "　" + key);
    return lines;
}

std::string ResultSummary(const PhotoResultList& results) {
    char text[128];
    std::snprintf(text, sizeof text, Tr("%d 個中 %d 個成功しました。"), results.Count(), results.Successes());
    return text;
}

const std::vector<std::string> kMatchResultHelp = {
    TrNoop("○：成功　×：失敗"),
    TrNoop("マッチングに失敗した写真については、以下の点をご確認ください。"),
    TrNoop("・写真を撮影した時刻が、GPSでログを記録した時間の範囲内にない。"),
    TrNoop("　（写真を撮影したときに、GPSのログが記録されていなかった）"),
    TrNoop("・画像編集ソフトで写真を加工したため、画像に含まれるExif情報が欠落してしまった。"),
};

const std::vector<std::string> kGeotagResultHelp = {
    TrNoop("○：成功　×：失敗"),
    TrNoop("ジオタグ付加に成功した場合、元のファイル名の末尾に\"_"
    "geotag\"を付加したファイルが指定したフォルダに作成されます。"),
    TrNoop("写真の撮影時刻がログの開始と終了の間に含まれない場合、ジオタグは付加されません。カメラの時刻が正しく合っ"
    "ていることをご確認ください。"),
    TrNoop("写真の撮影時刻とは関係なく強制的にジオタグを付加したい場合は、軌跡エディタを使用して軌跡上に新規の地点を"
    "作成し、[ウェイポイントの編集]ダイアログで画像ソースを指定してから地点タブ内の[ジオタグ付加]"
    "を実行してください。"),
};

}  // namespace tb
