/*
 * Moves values between the tour's export style and document property and the plain control values
 * of the settings tab, and works out the GPS tab's drive box and device controls. The Load
 * functions copy only the fields that have a control. StoreStyleControls writes those back and
 * overwrites every other style field with a fixed value, so a Load then Store round trip does not
 * keep what those fields held. The drive box helpers take the box's current item count and index
 * and return what it should show next.
 */
#include "shell/window_controls.h"

#include <algorithm>
#include <cctype>

#include "platform/removable_drives.h"
#include "platform/i18n.h"

namespace tb {

StyleControls LoadStyleControls(const TExportStyle& s) {
    StyleControls c;
    c.Subject = s.Subject;
    c.MapWidth = s.MapWidth;
    c.MapHeight = s.MapHeight;
    c.ImageSize = s.ImageSize;
    c.WheelZoom = s.WheelZoom;
    c.OverviewMap = s.OverviewMap;
    c.RoutePlay = s.RoutePlay;
    c.ShowMeterPanel = s.ShowMeterPanel;
    c.ShowProfileMap = s.ShowProfileMap;
    c.ShowAnalysis = s.ShowAnalysis;
    c.ShowSectionAnalysis = s.ShowSectionAnalysis;
    c.RealTimePlay = s.RealTimePlay;
    c.ShowTimeLine = s.ShowTimeLine;
    c.ShowTraining = s.ShowTraining;
    c.LinkGPX = s.LinkGPX;
    c.ShowDate = s.ShowDate;
    c.ShowTime = s.ShowTime;
    c.ShowLocation = s.ShowLocation;
    c.ShowHeight = s.ShowHeight;
    return c;
}

void StoreStyleControls(const StyleControls& c, TExportStyle& s) {
    s.APIKey.clear();
    s.Subject = c.Subject;
    s.MapWidth = c.MapWidth;
    s.MapHeight = c.MapHeight;
    s.ZoomLevel = 12;
    s.AutoZoom = true;
    s.MapControlType = 0;
    s.InitialMapType = 0;
    s.MarkerListWidth = 160;
    s.ContentWidthExtent = 0;
    s.ShowScale = true;
    s.DoubleClickZoom = true;
    s.WheelZoom = c.WheelZoom;
    s.OverviewMap = c.OverviewMap;
    s.ShowMarkerList = true;
    s.ShowDate = c.ShowDate;
    s.ShowTime = c.ShowTime;
    s.ShowLocation = c.ShowLocation;
    s.ShowHeight = c.ShowHeight;
    s.RoutePlay = c.RoutePlay;
    s.ShowMeterPanel = c.ShowMeterPanel;
    s.RealTimePlay = c.RealTimePlay;
    s.ShowProfileMap = c.ShowProfileMap;
    s.ShowTimeLine = c.ShowTimeLine;
    s.ShowTraining = c.ShowTraining;
    s.ShowAnalysis = c.ShowAnalysis;
    s.ShowSectionAnalysis = c.ShowSectionAnalysis;
    s.ShowReport = false;
    s.CreateImage = true;
    s.ImageSize = c.ImageSize;
    s.ImagePath.clear();
    s.JPEGQuality = 85;
    s.ShowImage = true;
    s.ShowRoutePoint = false;
    s.LinkGPX = c.LinkGPX;
}

AttributeControls LoadAttributeControls(const TDocumentProperty& p) {
    return AttributeControls{p.Title, p.Description, p.Author, p.Keywords, TimeZoneToIndexes(p.TimeZone)};
}

void StoreAttributeControls(const AttributeControls& c, TDocumentProperty& p) {
    p.Title = c.Title;
    p.Description = c.Description;
    p.Author = c.Author;
    p.Keywords = c.Keywords;
    p.TimeZone = TimeZoneFromIndexes(c.TimeZone);
    p.Time = 0.0;
}

namespace {

bool ContainsIgnoringCase(std::string text, const std::string& lowerWord) {
    // The cast to unsigned char keeps tolower defined for bytes above 127. Only the text is
    // lowered and the word is not, so callers must pass the word in lower case.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text.find(lowerWord) != std::string::npos;
}

}  // namespace

std::optional<DriveBoxUpdate> RescanDriveBox(int itemCount, int selectedIndex,
                                             const std::vector<std::string>& driveNames, int connectionKind) {
    const int drives = static_cast<int>(driveNames.size());
    // The +1 is the placeholder item. Only counts are compared, so if one drive is swapped for
    // another and the number stays the same, there is no update.
    if (itemCount == drives + 1) return std::nullopt;
    DriveBoxUpdate update;
    update.items.reserve(driveNames.size() + 1);
    update.items.emplace_back(Tr(kDriveBoxFirstItem));
    update.items.insert(update.items.end(), driveNames.begin(), driveNames.end());
    int chosen = -1;
    // True only when drives were added, because the box held itemCount-1 drives. The loop starts
    // at 1 so that a match is already the box index past the placeholder. Kinds other than 2 and 3
    // leave word null, and the loop is skipped.
    if (drives > itemCount - 1) {
        const char* word = connectionKind == 2 ? "garmin" : connectionKind == 3 ? "magellan" : nullptr;
        for (int i = 1; word && i <= drives; ++i) {
            if (ContainsIgnoringCase(update.items[static_cast<std::size_t>(i)], word)) {
                chosen = i;
                break;
            }
        }
    }
    // Example: a box of 4 items at index 3 with one drive left gives 3 > 1, so the placeholder 0
    // is chosen. With 2 items before, 2 drives now, kind 2 and the second drive named "GARMIN
    // (E:)", index 2 was already chosen above.
    if (chosen < 0) chosen = selectedIndex >= 0 && selectedIndex <= drives ? selectedIndex : 0;
    update.selected = chosen;
    return update;
}

std::string SelectedDriveText(int selectedIndex, const std::string& itemText) {
    // Index 0 is the placeholder and -1 means no selection; both give an empty drive.
    if (selectedIndex <= 0) return {};
    return MountPointFromDisplayText(itemText);
}

DeviceControlsEnabled DeviceControlsFor(int connectionKind) {
    // Kind 1 enables the serial-port controls, kinds 2 and 3 enable the drive box, and any other
    // kind enables neither.
    return DeviceControlsEnabled{connectionKind == 1, connectionKind == 2 || connectionKind == 3};
}

}  // namespace tb
