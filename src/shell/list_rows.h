// What the main window's lists, tabs, status panels and caption show, as
// plain texts, so that the window only places them.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/tour_document.h"
#include "platform/i18n.h"

namespace tb {

struct ListColumn {
    const char* caption;
    int width;  // pixels at 100 % scaling
    bool alignRight;
    // The widest text of a fixed form the column shows (null for free text):
    // a font wider than the one the widths were made for must not cut it.
    const char* sample = nullptr;
};

std::span<const ListColumn> WaypointColumns();
std::span<const ListColumn> RouteColumns();
std::span<const ListColumn> TrackColumns();
std::span<const ListColumn> PhotoColumns();

// The text of one cell; empty for a column outside the list.
std::string WaypointCell(const TWaypoint& waypoint, int column);
std::string RouteCell(const TWaypointList& route, int column);
std::string TrackCell(const TTrack& track, int column);

// For each number column of free length (right-aligned, no fixed-form sample),
// the longest text a row shows; empty for the other columns. Digits are of one
// width, so the longest text is the widest and the window can fit the column to it.
std::vector<std::string> LongestNumberCells(std::span<const ListColumn> columns, int rows,
                                            const std::function<std::string(int row, int column)>& cell);

// Status panel 2: "%d地点　%dルート　%d軌跡".
std::string DocumentCountsText(const TourDocument& document);
// The lower tabs with counts (pages 2, 3 and 4).
std::string WaypointTabCaption(int count);
std::string RouteTabCaption(int count);
std::string TrackTabCaption(int count);
// Icon index of tab page 2, 3 or 4: the "filled" image when the list has items.
int CountTabIcon(int page, int count);

// "トレイルブック - <file name>", or "- 新規ツアー" for a tour never saved.
// " *" follows the name while the tour has unsaved changes.
std::string WindowCaption(const std::string& fileName, bool modified = false);

inline constexpr const char* kUnsavedStamp = TrNoop("未保存");
// The save stamp of status panel 3: the local time now, "yyyy/mm/dd hh:nn:ss".
std::string SaveStampNow();

}  // namespace tb
