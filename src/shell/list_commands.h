// The commands of the waypoint, route and track lists, one table for the three:
// their pop-up menus, the buttons under the lists, and what each command does
// to the tour and which lists the window then rebuilds.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/map_views.h"
#include "model/dialogs/property_dialogs.h"
#include "model/tour_commands.h"
#include "model/tour_document.h"
#include "model/tour_history.h"
#include "shell/list_rows.h"

namespace tb {

class UserInterface;

enum class ListKind { Waypoints = 0, Routes = 1, Tracks = 2 };
inline constexpr int kListKinds = 3;

// The commands that are the same work on each kind of list, where the kind has them.
enum class ListCommand {
    Copy,
    Cut,
    Paste,
    Delete,
    Up,
    Down,
    ToWaypoints,
    ToRoute,
    ToTrack,
    Merge,
    SortByName,
    SortByTime,
    SortByStart,
    SortByEnd,
};

// One pop-up menu entry. Its action's object name is the list's prefix and the suffix
// ("Waypoint" + "Delete"); the shortcut is in QKeySequence's portable text.
struct ListMenuItem {
    enum class Kind {
        Command,    // a ListCommand, done by RunListCommand
        Window,     // a command with a window of its own, done by the main window
        Separator,
        Selection,  // the three selection items (select all, none, invert)
    };
    Kind kind;
    const char* suffix = "";
    const char* caption = "";
    const char* shortcut = "";
    ListCommand command = ListCommand::Copy;
};

// The selected items of a list, in row order; rows outside the list are skipped.
TWaypointList SelectedWaypoints(TourDocument& document, const std::vector<int>& rows);
RouteSelection SelectedRoutes(TourDocument& document, const std::vector<int>& rows);
TrackSelection SelectedTracks(TourDocument& document, const std::vector<int>& rows);

// What a list shows of the tour: its columns, rows, cell texts and check marks.
std::span<const ListColumn> ListColumnsOf(ListKind kind);
int ListCount(const TourDocument& document, ListKind kind);
std::string ListCellText(const TourDocument& document, ListKind kind, int row, int column);
bool ListItemChecked(const TourDocument& document, ListKind kind, int row);
void SetListItemChecked(TourDocument& document, ListKind kind, int row, bool checked);

// "Waypoint", "Route" or "Track": the prefix of the list's action and view names.
const char* ListPrefix(ListKind kind);
std::span<const ListMenuItem> ListMenu(ListKind kind);
// The suffixes of the commands that also have a button beside the list, in order.
std::span<const char* const> ListButtons(ListKind kind);

// What a command changed: the lists to rebuild, the row that becomes current in the
// command's own list (-1: none), and whether the counts of the tabs changed.
struct ListChange {
    bool rebuild[kListKinds] = {};
    int currentRow = -1;
    bool counts = false;
    bool Any() const { return rebuild[0] || rebuild[1] || rebuild[2]; }
};

// Carries out a list command on the selected rows (ascending) and the current
// row (-1: none). Commands that do not apply to the kind change nothing.
ListChange RunListCommand(TourDocument& document, ListKind kind, ListCommand command,
                          const std::vector<int>& selected, int current);

// The name of the command's undo step ("地点の削除"); empty for a command that
// leaves the tour as it is (copy).
std::string ListCommandName(ListKind kind, ListCommand command);
// RunListCommand as one step of the history.
ListChange RunListCommand(TourHistory& history, TourDocument& document, ListKind kind, ListCommand command,
                          const std::vector<int>& selected, int current);
// Declares the items at the rows as changed in place by the open step.
void TouchListItems(TourChange& change, TourDocument& document, ListKind kind, const std::vector<int>& rows);
// "地点の編集", "ルートの編集" or "軌跡の編集".
std::string EditCommandName(ListKind kind);

// "編集...": one selected item in its own dialog, several in the group dialog.
// Returns whether anything was changed.
bool EditListItems(TourDocument& document, ListKind kind, const std::vector<int>& selected,
                   PropertyDialogs& dialogs);
// The same as one step of the history.
bool EditListItems(TourHistory& history, TourDocument& document, ListKind kind, const std::vector<int>& selected,
                   PropertyDialogs& dialogs);

// "地図上で修正...": what the map view edits for the selection, after the checks
// and questions of the command (their boxes go through ui); none when the
// command ends there.
struct EditOnMapRequest {
    EditMode mode = EditMode::Waypoints;
    EditTargets targets;
    TBoundingBox bounds;
    int row = 0;  // the row that is current afterwards
};
std::optional<EditOnMapRequest> EditOnMapTargets(TourDocument& document, ListKind kind,
                                                 const std::vector<int>& selected, UserInterface& ui);

}  // namespace tb
