// What the property dialogs of waypoints, routes and tracks show, how their OK
// button checks the boxes, and how the values go back into the item. The
// windows only copy these forms to and from their controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/bitmap.h"
#include "model/datetime.h"
#include "model/profile_map_style.h"
#include "model/records.h"
#include "model/track.h"
#include "model/waypoint.h"
#include "platform/i18n.h"

namespace tb {

// Error texts of the dialogs (all shown in error boxes; the dialog stays open).
inline constexpr const char* kMsgNoLatLon = TrNoop("緯度経度が入力されていません。");
inline constexpr const char* kMsgBadLatLonForm = TrNoop("緯度経度の形式が正しくありません。");
inline constexpr const char* kMsgBadNumber = TrNoop("数値の形式が正しくありません。");
inline constexpr const char* kMsgBadLatitude = TrNoop("緯度の範囲が正しくありません。");
inline constexpr const char* kMsgBadLongitude = TrNoop("経度の範囲が正しくありません。");
inline constexpr const char* kMsgNoName = TrNoop("地点名が入力されていません。");
inline constexpr const char* kMsgFileMissing = TrNoop("ファイルが存在しません。");
inline constexpr const char* kMsgSeveralFiles = TrNoop("複数のファイルはドロップできません。");
inline constexpr const char* kMsgNoThumbnailMemory = TrNoop("メモリが足りないためサムネールを作成できませんでした。");

// Splits a text into items at commas and blanks. A comma may be surrounded by
// blanks; two commas in a row enclose an empty item, and a trailing comma
// adds one. An item in double quotes may hold blanks and commas ("" is a quote).
std::vector<std::string> SplitDelimitedText(std::string_view text);

// A decimal number with optional sign, fraction and exponent, blanks around
// allowed; nothing else (no hex, no inf or nan).
std::optional<double> ParseDecimalNumber(std::string_view text);
// A whole number with optional sign, blanks around allowed.
std::optional<long long> ParseWholeNumber(std::string_view text);

// Round half to even, as the dialogs show fractional values.
int RoundHalfEven(double value);

// ---- new waypoint ("地点の新規作成")

struct NewWaypointForm {
    std::string Name;
    std::string LatLon;  // "latitude, longitude"
    std::string Height;
};

NewWaypointForm LoadNewWaypointForm(const TWaypoint& waypoint);
// The latitude and longitude typed into the box, or the error text.
struct LatLonResult {
    double Latitude = 0.0;
    double Longitude = 0.0;
    std::string Error;  // empty on success
};
LatLonResult ParseLatLonText(std::string_view text);
// Checks the boxes in the dialog's order; on success writes position, height
// and name into the waypoint and returns nullopt, otherwise returns the error
// text and leaves the waypoint as it was.
std::optional<std::string> StoreNewWaypointForm(const NewWaypointForm& form, TWaypoint& waypoint);

// ---- waypoint ("ウェイポイントの編集")

struct WaypointForm {
    bool GroupMode = false;  // only Section, ImageLink and Icon are editable
    std::string Name;
    std::string Latitude;
    std::string Longitude;
    std::string Height;
    std::string Date;
    std::string Time;
    int Icon = 0;
    bool Section = false;
    bool ImageLink = false;
    int Rotation = 0;
    std::string Url;
    std::string Description;
    std::string Image;
    std::string ImageSrc;
    std::string Keywords;
    std::optional<Bitmap24> Thumbnail;  // none: the black rectangle
};

WaypointForm LoadWaypointForm(const TWaypoint& waypoint, bool groupMode = false);
// The template of the group edit: named "無題", otherwise a new waypoint.
std::unique_ptr<TWaypoint> NewGroupTemplateWaypoint();
std::optional<std::string> StoreWaypointForm(const WaypointForm& form, TWaypoint& waypoint);

// A photo was chosen ("参照..." or dropped): the path goes into the image
// source box; for a file that exists the image address box takes its file
// name, otherwise the error text is returned and nothing else changes.
std::optional<std::string> SetPhotoPathOnWaypointForm(WaypointForm& form, const std::string& path);
// Then its shooting time, already corrected by the photo time
// offset, or none when it has no EXIF time): each track whose span holds the
// time moves the position boxes to the nearest point (a later track wins);
// the date and time boxes take the photo time when useCameraTime is set,
// otherwise the point's time. Returns whether any track held the time.
bool PlacePhotoOnWaypointForm(WaypointForm& form, std::optional<TDateTime> photoTime,
                              const TTrackList& tracks, bool useCameraTime);
// "削除": forgets the photo.
void ClearPhotoOnWaypointForm(WaypointForm& form);

// ---- route ("ルートの設定")

struct RouteForm {
    bool GroupMode = false;  // name and keywords disabled
    std::string Name;
    std::int32_t Color = 0x0000FF;
    int Width = 1;           // spin 1-100
    int OpacityPercent = 0;  // spin 0-100
    std::string Keywords;
};

RouteForm LoadRouteForm(const TWaypointList& route);
RouteForm LoadGroupRouteForm(const TRouteProperty& defaults);
void StoreRouteForm(const RouteForm& form, TWaypointList& route);

// ---- track ("トラックの設定")

struct TrackForm {
    bool GroupMode = false;  // name, point count and keywords disabled
    std::string Name;
    std::int32_t Color = 0;
    std::string Width;           // spin 1-100, pixels
    std::string OpacityPercent;  // spin 0-100
    bool DoReduce = false;
    std::string PointCount;    // the track's point count, "0" in group mode
    std::string TargetPoints;  // spin 2-20000
    bool HideInitial = false;
    bool HideFinal = false;
    std::string HiddenRadius;  // spin 0-50000, metres
    bool ProfileAuto = true;   // "自動設定"
    ProfileMapStyle Profile;   // working copy edited by "手動設定..."
    std::string Keywords;
};

TrackForm LoadTrackForm(const TTrack& track);
TrackForm LoadGroupTrackForm(const TTrackProperty& defaults, const ProfileMapStyle& profileDefaults);
// Reads every spin box; a text that is not a number gives the error text and
// leaves the track untouched. Values outside a box's range are clamped to it,
// as the spin control itself does.
std::optional<std::string> StoreTrackForm(const TrackForm& form, TTrack& track);

}  // namespace tb
