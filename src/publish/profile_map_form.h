// The profile map dialog ("高低図（プロフィールマップ）の設定"): what its
// controls show, how OK checks them, and the preview. The window only copies
// this form to and from its controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/bitmap.h"
#include "model/preference.h"
#include "model/profile_map_style.h"
#include "platform/i18n.h"

namespace tb {

class TTrack;
class TWaypointList;

inline constexpr const char* kProfileMapDialogCaption = TrNoop("高低図（プロフィールマップ）の設定");
inline constexpr const char* kMsgBadDistanceRange = TrNoop("距離上限・下限の指定が正しくありません。");
inline constexpr const char* kMsgBadAltitudeRange = TrNoop("高度上限・下限の指定が正しくありません。");
inline constexpr const char* kMsgDivXTooSmall = TrNoop("距離間隔の値が小さすぎます。");
inline constexpr const char* kMsgDivYTooSmall = TrNoop("高度間隔の値が小さすぎます。");
inline constexpr const char* kMsgNegativeInterval = TrNoop("スムージング間隔は正でなければなりません。");
inline constexpr const char* kMsgNoPreviewMemory = TrNoop("メモリが足りないためプレビューを作成できませんでした。");

struct ProfileMapForm {
    // spin boxes: sizes 10-2048 step 10, margins 0-512, line width 1-20
    std::string Width;
    std::string Height;
    std::string MarginLeft;
    std::string MarginTop;
    std::string MarginRight;
    std::string MarginBottom;
    std::string Xmin;  // "距離下限", km
    std::string Xmax;  // "距離上限"
    std::string Ymin;  // "高度下限", m
    std::string Ymax;  // "高度上限"
    bool AutoFit = true;
    bool AutoDivision = true;
    std::string DivX;  // "距離間隔"
    std::string DivY;  // "高度間隔"
    std::int32_t AxisColor = 0;
    std::int32_t ScaleColor = 0;
    std::int32_t LabelColor = 0;
    std::int32_t LineColor = 0;
    std::string Interval;  // "スムージング間隔", m
    std::string LineWidth;
    // The preview needs one track: off when several tracks are edited at once.
    bool PreviewEnabled = true;
};

ProfileMapForm LoadProfileMapForm(const ProfileMapStyle& style, bool severalTracks = false);

// "自動設定" of the range disables the four range fields, that of the steps
// the two step fields.
inline bool RangeFieldsEnabled(const ProfileMapForm& form) {
    return !form.AutoFit;
}
inline bool DivisionFieldsEnabled(const ProfileMapForm& form) {
    return !form.AutoDivision;
}

// Checks the fields in the dialog's order, disabled ones included. On success
// writes the values into style (its AutoSetting is kept) and returns nullopt;
// otherwise returns the error text and leaves style as it was.
std::optional<std::string> StoreProfileMapForm(const ProfileMapForm& form, ProfileMapStyle& style);

struct ProfilePreview {
    std::optional<Bitmap24> Image;
    std::optional<std::string> Error;  // for an error box; the dialog stays
};

// "プレビュー": for a track with points, the image drawn with the form's
// values, after linking the tour's section waypoints to this one track and
// recomputing its statistics. A track without points gives neither image nor
// error.
ProfilePreview PreviewProfileMap(const ProfileMapForm& form, TTrack& track, const TWaypointList& waypoints,
                                 const TPreference& preference);

}  // namespace tb
