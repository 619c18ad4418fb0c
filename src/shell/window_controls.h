// The settings tab's two groups and the GPS tab's drive box as plain values:
// what the controls show, and what storing them does to the tour.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/records.h"
#include "storage/preferences.h"
#include "platform/i18n.h"

namespace tb {

// Group "表示スタイル".
struct StyleControls {
    std::string Subject;  // "ページの表題"
    int MapWidth = 640;   // 10 ... 2048, step 10
    int MapHeight = 480;
    int ImageSize = 280;  // long side of balloon images, 10 ... 1024
    bool WheelZoom = true;
    bool OverviewMap = true;
    bool RoutePlay = true;        // "軌跡再生パネルを表示"
    bool ShowMeterPanel = false;  // "リアルタイム情報を表示"
    bool ShowProfileMap = true;
    bool ShowAnalysis = true;
    bool ShowSectionAnalysis = false;
    bool RealTimePlay = false;
    bool ShowTimeLine = false;
    bool ShowTraining = false;
    bool LinkGPX = false;
    bool ShowDate = true;
    bool ShowTime = true;
    bool ShowLocation = true;
    bool ShowHeight = true;
    friend bool operator==(const StyleControls&, const StyleControls&) = default;
};

StyleControls LoadStyleControls(const TExportStyle& style);
// The controls into the style; every field without a control gets its fixed
// value (ZoomLevel 12, JPEGQuality 85, APIKey empty ...), whatever it held.
void StoreStyleControls(const StyleControls& controls, TExportStyle& style);

// Group "ツアーの属性".
struct AttributeControls {
    std::string Title;
    std::string Description;
    std::string Author;
    std::string Keywords;
    TimeZoneIndexes TimeZone;  // "一時タイムゾーン"
    friend bool operator==(const AttributeControls&, const AttributeControls&) = default;
};

AttributeControls LoadAttributeControls(const TDocumentProperty& property);
// The texts and the zone into the property; its Time is reset to zero.
void StoreAttributeControls(const AttributeControls& controls, TDocumentProperty& property);

inline constexpr const char* kDriveBoxFirstItem = TrNoop("選択して下さい");

// One rescan of the removable drives for the drive box.
struct DriveBoxUpdate {
    std::vector<std::string> items;  // "選択して下さい" then the drives
    int selected = 0;
};
// Nothing when the number of drives is what the box shows. Otherwise the new
// items; when drives were added, the first whose name holds "garmin" (device
// kind 2) or "magellan" (kind 3), ignoring case, is selected; else the
// previous index if it still exists, or 0.
std::optional<DriveBoxUpdate> RescanDriveBox(int itemCount, int selectedIndex,
                                             const std::vector<std::string>& driveNames, int connectionKind);

// The drive of the selected drive box item: empty for the first item or an
// item without a "(...)" part.
std::string SelectedDriveText(int selectedIndex, const std::string& itemText);

// The device box change: which controls a connection kind enables.
struct DeviceControlsEnabled {
    bool serialPort = false;  // port box, detect and device-manager buttons
    bool drive = false;       // drive box
};
DeviceControlsEnabled DeviceControlsFor(int connectionKind);

inline constexpr const char* kTimeLineWarning =
    TrNoop("オンにするとWindows XPでマップ描画を行った場合にエラーが発生します。\n"
    "ただしHTMLをエクスポートして外部のブラウザで閲覧する場合は問題ありません。");
inline constexpr const char* kExitQuestion =
    TrNoop("トレイルブックを終了してもよろしいですか？\n（未保存のツアーがある場合は失われます）");
// The same questions when the tour has changes not yet saved.
inline constexpr const char* kExitQuestionUnsaved =
    TrNoop("ツアーに未保存の変更があります。\nトレイルブックを終了してもよろしいですか？\n（保存していない変更は失われます）");
inline constexpr const char* kNewTourQuestionUnsaved =
    TrNoop("ツアーに未保存の変更があります。\nこの操作を行うと未保存の変更はすべて消去されます。\n本当に実行しますか？");
inline constexpr const char* kOpenQuestionUnsaved =
    TrNoop("ツアーに未保存の変更があります。\n別のツアーを開くと未保存の変更は失われます。\n本当に実行しますか？");
inline constexpr const char* kAlreadyRunningMessage =
    TrNoop("別のトレイルブックがすでに開かれています。\nいったん閉じてから起動し直してください。");
inline constexpr const char* kSplashText = TrNoop("ただいまデータを読み込んでいます。しばらくお待ち下さい。");
inline constexpr const char* kProgramVersion = "2.84";

}  // namespace tb
