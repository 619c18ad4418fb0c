/*
 * Turns the tour's waypoints, routes and tracks into the texts of the main window's list cells,
 * tab captions, status panel and window caption. The column tables fix each list's headers,
 * widths, alignment and fixed-form samples. The cell functions pick a text by column index in the
 * same order as those tables, so a column added to a table needs a matching case.
 * LongestNumberCells asks a cell callback for every row of each right-aligned column that has no
 * sample, so the window can size that column.
 */
#include "shell/list_rows.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "model/conversions.h"
#include "platform/i18n.h"

namespace tb {
namespace {

// The order matches the cases of WaypointCell. Latitude and longitude carry samples with a sign
// and six decimals; height has no sample, so LongestNumberCells measures it.
constexpr std::array kWaypointColumns{
    ListColumn{TrNoop("地点名"), 350, false},
    ListColumn{TrNoop("緯度"), 80, true, "-00.000000"},
    ListColumn{TrNoop("経度"), 80, true, "-000.000000"},
    ListColumn{TrNoop("高度"), 60, true},
    ListColumn{TrNoop("日付"), 70, false, "0000/00/00"},
    ListColumn{TrNoop("時刻"), 70, false, "00:00:00"},
};
constexpr std::array kRouteColumns{
    ListColumn{TrNoop("ルート名"), 350, false},
    ListColumn{TrNoop("ポイント数"), 65, true},
};
// The order matches TrackCell. Columns 1 and 4 to 7 are right-aligned and have no sample, so their
// widths come from LongestNumberCells.
constexpr std::array kTrackColumns{
    ListColumn{TrNoop("トラック名"), 350, false},
    ListColumn{TrNoop("ポイント数"), 65, true},
    ListColumn{TrNoop("開始日時"), 120, false, "0000/00/00 00:00:00"},
    ListColumn{TrNoop("終了日時"), 120, false, "0000/00/00 00:00:00"},
    ListColumn{TrNoop("距離"), 70, true},
    ListColumn{TrNoop("平均速度"), 70, true},
    ListColumn{TrNoop("最高速度"), 70, true},
    ListColumn{TrNoop("総上昇量"), 70, true},
};
constexpr std::array kPhotoColumns{ListColumn{TrNoop("ファイル名"), 600, false}};

// printf forms; the program keeps LC_NUMERIC at "C", so "." is the separator.
template <class... Args>
std::string Format(const char* format, Args... args) {
    char buffer[64];
    // snprintf returns the length the whole text would need. When that is 64 or more, the text is
    // cut to the 63 characters the buffer holds. A negative result gives an empty string.
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0) return {};
    return std::string(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

}  // namespace

std::span<const ListColumn> WaypointColumns() {
    return kWaypointColumns;
}
std::span<const ListColumn> RouteColumns() {
    return kRouteColumns;
}
std::span<const ListColumn> TrackColumns() {
    return kTrackColumns;
}
std::span<const ListColumn> PhotoColumns() {
    return kPhotoColumns;
}

std::string WaypointCell(const TWaypoint& w, int column) {
    switch (column) {
        case 0:
            return w.Name;
        case 1:
            return Format("%.6f", w.Latitude);
        case 2:
            return Format("%.6f", w.Longitude);
        case 3:
            // Rounded to whole metres: 123.6 gives "124m".
            return Format("%.0fm", w.Height);
        case 4:
            return FormatDateText(w.Time);
        case 5:
            return FormatTimeText(w.Time);
        default:
            return {};
    }
}

std::string RouteCell(const TWaypointList& route, int column) {
    switch (column) {
        case 0:
            return route.Name;
        case 1:
            return std::to_string(route.Count());
        default:
            return {};
    }
}

std::string TrackCell(const TTrack& track, int column) {
    const TrackStatistics& s = track.TrackStatistics;
    switch (column) {
        case 0:
            return track.Name;
        case 1:
            return std::to_string(track.Count());
        case 2:
            return FormatDateTimeText(track.StartTime());
        case 3:
            return FormatDateTimeText(track.EndTime());
        case 4:
            // Multiplied by 0.001 for kilometres: 12345 gives "12.345km".
            return Format("%.3fkm", s.MovingSurfaceDistance * 0.001);
        case 5:
            return Format("%.1fkm/h", s.MovingAverageSpeed);
        case 6:
            return Format("%.1fkm/h", s.MaxSpeed);
        case 7:
            // With a negative RecordedClimb only the computed climb is shown, truncated toward
            // zero by the cast: 123.9 gives "123m".
            if (track.RecordedClimb >= 0)
                return Format(Tr("{1}m (記録 {2}m)"),
                              {std::to_string(s.TotalClimb), std::to_string(track.RecordedClimb)});
            return Format("%dm", static_cast<int>(s.TotalClimb));
        default:
            return {};
    }
}

std::string DocumentCountsText(const TourDocument& document) {
    return Format(Tr("{1}地点　{2}ルート　{3}軌跡"), {std::to_string(document.Waypoints.Count()),
                                                   std::to_string(document.Routes.Count()),
                                                   std::to_string(document.Tracks.Count())});
}

std::string WaypointTabCaption(int count) {
    return Format(Tr("地点({1})"), {std::to_string(count)});
}
std::string RouteTabCaption(int count) {
    return Format(Tr("ルート({1})"), {std::to_string(count)});
}
std::string TrackTabCaption(int count) {
    return Format(Tr("軌跡({1})"), {std::to_string(count)});
}

int CountTabIcon(int page, int count) {
    // Images 2/3 for waypoints, 4/5 for routes, 6/7 for tracks.
    return 2 * (page - 1) + (count > 0 ? 1 : 0);
}

std::vector<std::string> LongestNumberCells(std::span<const ListColumn> columns, int rows,
                                            const std::function<std::string(int row, int column)>& cell) {
    std::vector<std::string> longest(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // Left-aligned columns and columns with a sample keep an empty text, so for waypoints only
        // the height column is measured. Only a strictly longer text replaces the kept one, so
        // among texts of equal length the first row's wins. Zero rows leave every entry empty.
        if (!columns[c].alignRight || columns[c].sample) continue;
        for (int r = 0; r < rows; ++r) {
            std::string text = cell(r, static_cast<int>(c));
            if (text.size() > longest[c].size()) longest[c] = std::move(text);
        }
    }
    return longest;
}

std::string WindowCaption(const std::string& fileName, bool modified) {
    // Only the last part of the path is shown: "tours/a.tbk" gives "a.tbk". An empty name stands
    // for a tour never saved.
    const std::string name =
        fileName.empty() ? std::string(Tr("新規ツアー")) : std::filesystem::path(fileName).filename().string();
    return Format(Tr("トレイルブック - {1}"), {name}) + (modified ? " *" : "");
}

std::string SaveStampNow() {
    // Uses the same date-time form as the start and end cells of the track list.
    return FormatDateTimeText(Now());
}

}  // namespace tb
