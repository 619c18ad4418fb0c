/*
 * Backs the three item lists of the main window (waypoints, routes and tracks). It holds each
 * list's context menu and button names, accessors for cell text and check state, and the list
 * commands. RunListCommand applies a command straight to the document and reports in ListChange
 * which lists to rebuild, whether counts changed and a new current row. The TourHistory overload
 * wraps the same call in a TourChange named by ListCommandName and cancels it when nothing was
 * reported. EditListItems and EditOnMapTargets split single from multiple selections. Each
 * ListKind-indexed table relies on the enum order Waypoints, Routes, Tracks.
 */
#include "shell/list_commands.h"

#include <array>

#include "model/tour_commands.h"
#include "model/track_filters.h"
#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {
namespace {

using Item = ListMenuItem;
using K = ListMenuItem::Kind;
using C = ListCommand;

// The aggregate order is Kind, suffix, caption, shortcut, command; Win items leave the command at
// its default since they open a window instead.
constexpr Item Cmd(const char* suffix, const char* caption, C command, const char* shortcut = "") {
    return Item{K::Command, suffix, caption, shortcut, command};
}
constexpr Item Win(const char* suffix, const char* caption, const char* shortcut = "") {
    return Item{K::Window, suffix, caption, shortcut};
}
// Separators and the selection slot carry only their Kind; every other field is value-initialised.
constexpr Item kSeparator{K::Separator};
constexpr Item kSelection{K::Selection};

// TrNoop leaves captions untranslated in these constexpr tables. Copy, Cut and Paste appear only
// in this menu, matching RunListCommand, which ignores them for other lists.
constexpr std::array kWaypointMenu{
    Cmd("Copy", TrNoop("コピー"), C::Copy, "Ctrl+C"),
    Cmd("Cut", TrNoop("切り取り"), C::Cut, "Ctrl+X"),
    Cmd("Paste", TrNoop("貼り付け"), C::Paste, "Ctrl+V"),
    Cmd("Delete", TrNoop("削除"), C::Delete, "Del"),
    kSeparator,
    Cmd("Up", TrNoop("上へ"), C::Up),
    Cmd("Down", TrNoop("下へ"), C::Down),
    kSeparator,
    kSelection,
    kSeparator,
    Cmd("ToRoute", TrNoop("ルートに変換"), C::ToRoute),
    Cmd("ToTrack", TrNoop("軌跡に変換"), C::ToTrack),
    Win("Geotag", TrNoop("ジオタグ付加...")),
    kSeparator,
    Cmd("SortByName", TrNoop("名前順にソート"), C::SortByName),
    Cmd("SortByTime", TrNoop("日時順にソート"), C::SortByTime),
    kSeparator,
    Win("New", TrNoop("新規作成..."), "Ctrl+N"),
    Win("Edit", TrNoop("編集..."), "Return"),
    Win("EditOnMap", TrNoop("地図上で修正..."), "Ctrl+E"),
};

// Routes offer only sorting by name; Sort rejects the other keys for routes.
constexpr std::array kRouteMenu{
    Cmd("Delete", TrNoop("削除"), C::Delete, "Del"),
    kSeparator,
    Cmd("Up", TrNoop("上へ"), C::Up),
    Cmd("Down", TrNoop("下へ"), C::Down),
    kSeparator,
    kSelection,
    kSeparator,
    Cmd("ToWaypoints", TrNoop("地点に変換"), C::ToWaypoints),
    Cmd("ToTrack", TrNoop("軌跡に変換"), C::ToTrack),
    kSeparator,
    Cmd("SortByName", TrNoop("名前順にソート"), C::SortByName),
    kSeparator,
    Win("Edit", TrNoop("編集..."), "Return"),
    Win("EditOnMap", TrNoop("地図上で修正..."), "Ctrl+E"),
};

// Only tracks offer Merge and the start and end time sorts, which Sort maps to TrackSortKey
// values.
constexpr std::array kTrackMenu{
    Cmd("Delete", TrNoop("削除"), C::Delete, "Del"),
    kSeparator,
    Cmd("Up", TrNoop("上へ"), C::Up),
    Cmd("Down", TrNoop("下へ"), C::Down),
    kSeparator,
    kSelection,
    kSeparator,
    Cmd("Merge", TrNoop("連結"), C::Merge),
    Win("NoiseFilter", TrNoop("ノイズフィルタ...")),
    Cmd("ToWaypoints", TrNoop("地点に変換"), C::ToWaypoints),
    Cmd("ToRoute", TrNoop("ルートに変換"), C::ToRoute),
    kSeparator,
    Cmd("SortByName", TrNoop("名前順にソート"), C::SortByName),
    Cmd("SortByStart", TrNoop("開始日時順にソート"), C::SortByStart),
    Cmd("SortByEnd", TrNoop("終了日時順にソート"), C::SortByEnd),
    kSeparator,
    Win("Edit", TrNoop("編集..."), "Return"),
    Win("EditOnMap", TrNoop("地図上で修正..."), "Ctrl+E"),
    Win("AutoCompose", TrNoop("自動作曲...(&C)")),
};

// The button names are the same strings as suffixes in the matching menu; the array sizes are
// given because std::array cannot deduce them from these brace lists of pointers.
constexpr std::array<const char*, 5> kWaypointButtons{"Up", "Down", "Delete", "Edit", "EditOnMap"};
constexpr std::array<const char*, 5> kRouteButtons{"Up", "Down", "Delete", "Edit", "EditOnMap"};
constexpr std::array<const char*, 7> kTrackButtons{"Up",   "Down",      "Delete",     "Merge",
                                                   "Edit", "EditOnMap", "AutoCompose"};

// Returns the model move function's answer, which RunListCommand needs before it rebuilds and
// moves the current row.
bool Move(TourDocument& doc, ListKind kind, int row, bool up) {
    switch (kind) {
        case ListKind::Waypoints: return up ? MoveWaypointUp(doc, row) : MoveWaypointDown(doc, row);
        case ListKind::Routes: return up ? MoveRouteUp(doc, row) : MoveRouteDown(doc, row);
        case ListKind::Tracks: return up ? MoveTrackUp(doc, row) : MoveTrackDown(doc, row);
    }
    return false;
}

// A conversion of the selection into items of another list.
bool Convert(TourDocument& doc, ListKind from, ListKind to, const std::vector<int>& rows) {
    // Each branch builds its selection first and gives up on an empty one. A target equal to the
    // source converts nothing and returns false. The last branch treats any other source as
    // tracks.
    if (from == ListKind::Waypoints) {
        const TWaypointList selected = SelectedWaypoints(doc, rows);
        if (selected.Empty()) return false;
        if (to == ListKind::Routes) WaypointsToRoute(doc, selected);
        if (to == ListKind::Tracks) WaypointsToTrack(doc, selected);
        return to != ListKind::Waypoints;
    }
    if (from == ListKind::Routes) {
        const RouteSelection selected = SelectedRoutes(doc, rows);
        if (selected.empty()) return false;
        if (to == ListKind::Waypoints) RoutesToWaypoints(doc, selected);
        if (to == ListKind::Tracks) RoutesToTracks(doc, selected);
        return to != ListKind::Routes;
    }
    const TrackSelection selected = SelectedTracks(doc, rows);
    if (selected.empty()) return false;
    if (to == ListKind::Waypoints) TracksToWaypoints(doc, selected);
    if (to == ListKind::Routes) TracksToRoutes(doc, selected);
    return to != ListKind::Tracks;
}

// True only for a sort key the list offers, so an unsupported key causes no rebuild.
bool Sort(TourDocument& doc, ListKind kind, ListCommand command) {
    switch (kind) {
        case ListKind::Waypoints:
            if (command == C::SortByName) SortWaypointsByName(doc.Waypoints);
            else if (command == C::SortByTime) SortWaypointsByTime(doc.Waypoints);
            else return false;
            return true;
        case ListKind::Routes:
            if (command != C::SortByName) return false;
            SortRoutesByName(doc.Routes);
            return true;
        case ListKind::Tracks:
            if (command == C::SortByName) SortTrackList(doc.Tracks, TrackSortKey::Name);
            else if (command == C::SortByStart) SortTrackList(doc.Tracks, TrackSortKey::StartTime);
            else if (command == C::SortByEnd) SortTrackList(doc.Tracks, TrackSortKey::EndTime);
            else return false;
            return true;
    }
    return false;
}

}  // namespace

// Rows keep their given order, out-of-range rows are skipped and duplicated rows are added twice.
TWaypointList SelectedWaypoints(TourDocument& doc, const std::vector<int>& rows) {
    TWaypointList list(false);
    for (int r : rows) {
        if (r >= 0 && r < doc.Waypoints.Count()) list.AddReference(doc.Waypoints[r]);
    }
    return list;
}

// Holds pointers into doc.Routes, in row order, for the in-range rows.
RouteSelection SelectedRoutes(TourDocument& doc, const std::vector<int>& rows) {
    RouteSelection list;
    for (int r : rows) {
        if (r >= 0 && r < doc.Routes.Count()) list.push_back(&doc.Routes[r]);
    }
    return list;
}

// r >= 0 is tested first, so only non-negative rows are cast to the size type of doc.Tracks.
TrackSelection SelectedTracks(TourDocument& doc, const std::vector<int>& rows) {
    TrackSelection list;
    for (int r : rows) {
        if (r >= 0 && static_cast<std::size_t>(r) < doc.Tracks.Count())
            list.push_back(&doc.Tracks[static_cast<std::size_t>(r)]);
    }
    return list;
}

// An unknown kind gives an empty span, as do the other kind switches below.
std::span<const ListColumn> ListColumnsOf(ListKind kind) {
    switch (kind) {
        case ListKind::Waypoints: return WaypointColumns();
        case ListKind::Routes: return RouteColumns();
        case ListKind::Tracks: return TrackColumns();
    }
    return {};
}

// The track count is cast to int so that all three lists compare with int rows.
int ListCount(const TourDocument& doc, ListKind kind) {
    switch (kind) {
        case ListKind::Waypoints: return doc.Waypoints.Count();
        case ListKind::Routes: return doc.Routes.Count();
        case ListKind::Tracks: return static_cast<int>(doc.Tracks.Count());
    }
    return 0;
}

// An out-of-range row gives empty text; the column is passed on to the cell function without a
// check.
std::string ListCellText(const TourDocument& doc, ListKind kind, int row, int column) {
    if (row < 0 || row >= ListCount(doc, kind)) return {};
    switch (kind) {
        case ListKind::Waypoints: return WaypointCell(doc.Waypoints[row], column);
        case ListKind::Routes: return RouteCell(doc.Routes[row], column);
        case ListKind::Tracks: return TrackCell(doc.Tracks[static_cast<std::size_t>(row)], column);
    }
    return {};
}

// Rows outside the list read as unchecked, and SetListItemChecked ignores them.
bool ListItemChecked(const TourDocument& doc, ListKind kind, int row) {
    if (row < 0 || row >= ListCount(doc, kind)) return false;
    switch (kind) {
        case ListKind::Waypoints: return doc.Waypoints[row].Checked;
        case ListKind::Routes: return doc.Routes[row].Checked;
        case ListKind::Tracks: return doc.Tracks[static_cast<std::size_t>(row)].Checked;
    }
    return false;
}

void SetListItemChecked(TourDocument& doc, ListKind kind, int row, bool checked) {
    if (row < 0 || row >= ListCount(doc, kind)) return;
    switch (kind) {
        case ListKind::Waypoints: doc.Waypoints[row].Checked = checked; break;
        case ListKind::Routes: doc.Routes[row].Checked = checked; break;
        case ListKind::Tracks: doc.Tracks[static_cast<std::size_t>(row)].Checked = checked; break;
    }
}

// Indexed by the enum value, so the entries must stay in ListKind order.
const char* ListPrefix(ListKind kind) {
    static constexpr const char* kPrefixes[] = {"Waypoint", "Route", "Track"};
    return kPrefixes[static_cast<int>(kind)];
}

// The spans refer to the static tables above, so they stay valid for the whole run.
std::span<const ListMenuItem> ListMenu(ListKind kind) {
    switch (kind) {
        case ListKind::Waypoints: return kWaypointMenu;
        case ListKind::Routes: return kRouteMenu;
        case ListKind::Tracks: return kTrackMenu;
    }
    return {};
}

std::span<const char* const> ListButtons(ListKind kind) {
    switch (kind) {
        case ListKind::Waypoints: return kWaypointButtons;
        case ListKind::Routes: return kRouteButtons;
        case ListKind::Tracks: return kTrackButtons;
    }
    return {};
}

ListChange RunListCommand(TourDocument& doc, ListKind kind, ListCommand command, const std::vector<int>& selected,
                          int current) {
    ListChange change;
    // Marks one list, by its kind's index, for rebuilding in the view.
    auto rebuild = [&](ListKind k) { change.rebuild[static_cast<int>(k)] = true; };
    switch (command) {
        case C::Copy:
            // Copy changes no list, so it reports nothing and, having no name, never enters the
            // history.
            if (kind == ListKind::Waypoints) CopyWaypoints(doc, SelectedWaypoints(doc, selected));
            break;
        case C::Cut:
            if (kind != ListKind::Waypoints) break;
            CutWaypoints(doc, selected);
            rebuild(kind);
            change.counts = true;
            break;
        case C::Paste: {
            if (kind != ListKind::Waypoints) break;
            // A negative current row pastes at the end; otherwise items go before that row. counts
            // is set even when nothing was pasted.
            const int pasted = current < 0 ? PasteWaypointsAtEnd(doc) : PasteWaypointsBefore(doc, current);
            if (pasted > 0) rebuild(kind);
            change.counts = true;
            break;
        }
        case C::Delete:
            // The rows go to the delete functions unchecked, and the rebuild is reported without
            // looking at their result.
            if (selected.empty()) break;
            if (kind == ListKind::Waypoints) DeleteWaypoints(doc, selected);
            if (kind == ListKind::Routes) DeleteRoutes(doc, selected);
            if (kind == ListKind::Tracks) DeleteTracks(doc, selected);
            rebuild(kind);
            change.counts = true;
            break;
        case C::Up:
        case C::Down: {
            const bool up = command == C::Up;
            // The current row follows the moved item, e.g. row 3 moved up gives currentRow 2;
            // nothing is reported when the row is invalid or the move refused.
            if (current >= 0 && current < ListCount(doc, kind) && Move(doc, kind, current, up)) {
                rebuild(kind);
                change.currentRow = up ? current - 1 : current + 1;
            }
            break;
        }
        case C::ToWaypoints:
        case C::ToRoute:
        case C::ToTrack: {
            const ListKind to = command == C::ToWaypoints ? ListKind::Waypoints
                                : command == C::ToRoute   ? ListKind::Routes
                                                          : ListKind::Tracks;
            // Only the target list is rebuilt, e.g. waypoints to a track rebuilds the track list;
            // counts changes as well.
            if (to != kind && Convert(doc, kind, to, selected)) {
                rebuild(to);
                change.counts = true;
            }
            break;
        }
        case C::Merge: {
            // At least two selected rows are needed; out-of-range ones are then dropped, and
            // MergeTracks decides whether the remaining rows are enough.
            if (kind != ListKind::Tracks || selected.size() < 2) break;
            std::vector<std::size_t> rows;
            for (int r : selected) {
                if (r >= 0 && static_cast<std::size_t>(r) < doc.Tracks.Count())
                    rows.push_back(static_cast<std::size_t>(r));
            }
            if (MergeTracks(doc.Tracks, rows, doc.Preference)) {
                rebuild(kind);
                change.counts = true;
            }
            break;
        }
        case C::SortByName:
        case C::SortByTime:
        case C::SortByStart:
        case C::SortByEnd:
            // A key the list does not offer leaves the change empty.
            if (Sort(doc, kind, command)) rebuild(kind);
            break;
    }
    return change;
}

std::string ListCommandName(ListKind kind, ListCommand command) {
    // Whole names per list, so each language words them as a whole.
    static constexpr const char* kEdits[kListKinds][5] = {
        {TrNoop("地点の切り取り"), TrNoop("地点の貼り付け"), TrNoop("地点の削除"), TrNoop("地点を上へ移動"),
         TrNoop("地点を下へ移動")},
        {TrNoop("ルートの切り取り"), TrNoop("ルートの貼り付け"), TrNoop("ルートの削除"), TrNoop("ルートを上へ移動"),
         TrNoop("ルートを下へ移動")},
        {TrNoop("軌跡の切り取り"), TrNoop("軌跡の貼り付け"), TrNoop("軌跡の削除"), TrNoop("軌跡を上へ移動"),
         TrNoop("軌跡を下へ移動")}};
    const auto& edits = kEdits[static_cast<int>(kind)];
    switch (command) {
        // An empty name marks a command that takes no history entry.
        case C::Copy: return {};
        case C::Cut: return Tr(edits[0]);
        case C::Paste: return Tr(edits[1]);
        case C::Delete: return Tr(edits[2]);
        case C::Up: return Tr(edits[3]);
        case C::Down: return Tr(edits[4]);
        case C::ToWaypoints: return Tr("地点に変換");
        case C::ToRoute: return Tr("ルートに変換");
        case C::ToTrack: return Tr("軌跡に変換");
        case C::Merge: return Tr("軌跡の連結");
        case C::SortByName: return Tr("名前順にソート");
        case C::SortByTime: return Tr("日時順にソート");
        case C::SortByStart: return Tr("開始日時順にソート");
        case C::SortByEnd: return Tr("終了日時順にソート");
    }
    return {};
}

// One name per list, indexed like kEdits.
std::string EditCommandName(ListKind kind) {
    static constexpr const char* kNames[kListKinds] = {TrNoop("地点の編集"), TrNoop("ルートの編集"), TrNoop("軌跡の編集")};
    return Tr(kNames[static_cast<int>(kind)]);
}

void TouchListItems(TourChange& change, TourDocument& doc, ListKind kind, const std::vector<int>& rows) {
    // Each in-range item is handed to change.Touch; the callers do this before the edit runs.
    for (int r : rows) {
        if (r < 0 || r >= ListCount(doc, kind)) continue;
        if (kind == ListKind::Waypoints) change.Touch(doc.Waypoints[r]);
        if (kind == ListKind::Routes) change.Touch(doc.Routes[r]);
        if (kind == ListKind::Tracks) change.Touch(doc.Tracks[static_cast<std::size_t>(r)]);
    }
}

// With an empty name (Copy) the command runs outside the history. Otherwise the place is the
// selection, or the current row when nothing is selected, as for Up, Down and Paste. A command
// that reports no change is cancelled, leaving no history entry.
ListChange RunListCommand(TourHistory& history, TourDocument& doc, ListKind kind, ListCommand command,
                          const std::vector<int>& selected, int current) {
    const std::string name = ListCommandName(kind, command);
    if (name.empty()) return RunListCommand(doc, kind, command, selected, current);
    std::vector<int> place = selected;
    if (place.empty() && current >= 0) place.push_back(current);
    TourChange change(history, doc, name, ChangePlace{static_cast<int>(kind), place});
    // Merging appends to the first selected track.
    if (command == C::Merge && kind == ListKind::Tracks && !selected.empty())
        TouchListItems(change, doc, kind, {selected.front()});
    const ListChange result = RunListCommand(doc, kind, command, selected, current);
    if (!result.Any()) change.Cancel();
    return result;
}

bool EditListItems(TourHistory& history, TourDocument& doc, ListKind kind, const std::vector<int>& selected,
                   PropertyDialogs& dialogs) {
    // The change is opened and the items touched before the dialogs run; it is cancelled when the
    // dialogs report no change.
    TourChange change(history, doc, EditCommandName(kind), ChangePlace{static_cast<int>(kind), selected});
    TouchListItems(change, doc, kind, selected);
    const bool changed = EditListItems(doc, kind, selected, dialogs);
    if (!changed) change.Cancel();
    return changed;
}

bool EditListItems(TourDocument& doc, ListKind kind, const std::vector<int>& selected, PropertyDialogs& dialogs) {
    // one requires exactly one in-range row; a single out-of-range row falls through every branch
    // and returns false.
    const bool one = selected.size() == 1 && selected[0] >= 0 && selected[0] < ListCount(doc, kind);
    switch (kind) {
        case ListKind::Waypoints:
            if (one) return EditWaypoint(dialogs, doc.Waypoints[selected[0]]);
            if (selected.size() > 1) {
                // Multi-selections use the group dialogs; SelectedWaypoints and the other builders
                // drop out-of-range rows first.
                TWaypointList group = SelectedWaypoints(doc, selected);
                return EditWaypointsTogether(dialogs, group);
            }
            return false;
        case ListKind::Routes:
            if (one) return EditRoute(dialogs, doc.Routes[selected[0]]);
            if (selected.size() > 1) return EditRoutesTogether(doc, dialogs, SelectedRoutes(doc, selected));
            return false;
        case ListKind::Tracks:
            if (one) return EditTrack(dialogs, doc.Tracks[static_cast<std::size_t>(selected[0])]);
            if (selected.size() > 1) return EditTracksTogether(doc, dialogs, SelectedTracks(doc, selected));
            return false;
    }
    return false;
}

std::optional<EditOnMapRequest> EditOnMapTargets(TourDocument& doc, ListKind kind, const std::vector<int>& selected,
                                                 UserInterface& ui) {
    EditOnMapRequest request;
    switch (kind) {
        case ListKind::Waypoints: {
            // Waypoints accept one or more rows, routes and tracks exactly one valid row. If every
            // selected waypoint row is out of range, nothing is returned and no message is shown.
            if (selected.empty()) {
                ui.ShowInfoBox(Tr("地点を１つ以上選択して下さい。"));
                return std::nullopt;
            }
            request.mode = EditMode::Waypoints;
            for (int row : selected) {
                if (row >= 0 && row < doc.Waypoints.Count()) request.targets.Waypoints.push_back(&doc.Waypoints[row]);
            }
            if (request.targets.Waypoints.empty()) return std::nullopt;
            break;
        }
        case ListKind::Routes:
            if (selected.size() != 1 || selected[0] < 0 || selected[0] >= doc.Routes.Count()) {
                ui.ShowInfoBox(Tr("ルートを１つだけ選択して下さい。"));
                return std::nullopt;
            }
            request.mode = EditMode::Route;
            request.targets.Route = &doc.Routes[selected[0]];
            break;
        case ListKind::Tracks: {
            if (selected.size() != 1 || selected[0] < 0 || static_cast<std::size_t>(selected[0]) >= doc.Tracks.Count()) {
                ui.ShowInfoBox(Tr("軌跡を１つだけ選択して下さい。"));
                return std::nullopt;
            }
            TTrack& track = doc.Tracks[static_cast<std::size_t>(selected[0])];
            // Only tracks with more than 100 points ask first, and anything but OK cancels.
            if (track.Count() > 100 &&
                ui.AskOkCancel(Tr("【注】ポイント数が多いため、事前に以下をご確認ください。\n(1) "
                               "修正画面が表示されるまで時間がかかります。\n(2) "
                               "修正画面が表示されるまでの間は一切の操作が行えません。\n(3) "
                               "動作が重くなり過ぎ、表示や修正が困難になる場合があります。\n(4) "
                               "ソフトウェアがフリーズする場合があります。"),
                               true) != Answer::Ok)
                return std::nullopt;
            request.mode = EditMode::Track;
            request.targets.Track = &track;
            break;
        }
    }
    // selected is never empty here, since each case returned on an empty selection; bounds depend
    // on the mode and targets just filled in.
    request.row = selected.front();
    request.bounds = InitialBounds(request.mode, request.targets);
    return request;
}

}  // namespace tb
