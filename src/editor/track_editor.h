// The track editor without its window: the editor's own copies of the tour's
// tracks and waypoints, the view, the mouse and key handling, the edits of the
// two context menus and the buttons, and undo / redo back to the state at
// opening. The window forwards its events here and paints DrawList().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/draw_list.h"
#include "editor/editor_view.h"
#include "model/dialogs/property_dialogs.h"
#include "model/tour_document.h"

namespace tb {

enum class EditorCursor { Normal, Hand, MoveAll, Cross };
enum class EditorMenu { None, Track, Waypoint };
enum class EditorKey { Tab, Home, F, Up, Down, Left, Right, Delete, X, Z, NumpadMinus, NumpadPlus, Other };

class EditorEdit;

class TTrackEditor {
  public:
    TTrackList EditorTracks;
    TWaypointList EditorWaypoints{true};
    TEditorView View;
    bool ShowTracks = true;     // "軌跡"
    bool ShowWaypoints = true;  // "地点"
    int SelectedTrack = -1;

    // What the window shows besides the canvas.
    std::string StatusText;
    std::optional<InfoBox> Info;  // none: the box and the pointer are off the canvas
    EditorCursor Cursor = EditorCursor::Normal;

    TTrackEditor();
    ~TTrackEditor();
    TTrackEditor(const TTrackEditor&) = delete;
    TTrackEditor& operator=(const TTrackEditor&) = delete;

    // Deep copies of the document's lists; section links of the copied track
    // points follow the copied waypoints. Then fit, both boxes checked.
    void Open(const TTrackList& tracks, const TWaypointList& waypoints);
    void Resize(int width, int height);

    const EditorDrawList& DrawList() const { return drawList_; }
    // The track drawn highlighted, or -1.
    int Highlighted() const { return highlight_; }
    void Redraw(int highlight);

    // View commands: "全体表示" / Home / F, "拡大", "縮小", the arrows.
    void Fit();
    void ZoomIn();
    void ZoomOut();
    void Scroll(ScrollDirection direction);
    void SetShowTracks(bool on);
    void SetShowWaypoints(bool on);

    // Mouse, left button. A double-click arrives as DoubleClick followed by
    // MouseDown (the second press), then MouseUp.
    void MouseMove(int x, int y);
    void MouseDown(int x, int y, std::int64_t tickMs);
    // The drag timer (every 10 ms while DragTimerRunning()).
    void DragTimer(std::int64_t tickMs, int doubleClickMs);
    bool DragTimerRunning() const { return dragTimer_; }
    bool Dragging() const { return dragging_; }
    bool Panning() const { return panning_; }
    void MouseUp(int x, int y);
    void DoubleClick(int x, int y, PropertyDialogs& dialogs);
    // Every third wheel event over the canvas zooms. Returns whether it did.
    bool Wheel(bool forward, bool overCanvas);
    // Right button: which menu opens at (x, y), if any; rightAligned tells
    // the menu's alignment at the mouse.
    EditorMenu ContextMenu(int x, int y, bool& rightAligned);

    // Track menu (on the item of the last ContextMenu).
    void DeletePopupPoint();                              // "ポイントを削除"
    void CreateWaypointFromPopup();                       // "地点を作成"
    void SplitAtPopup();                                  // "軌跡を分割"
    void DeletePopupTrack();                              // "軌跡を削除"
    void ReducePopupTrack();                              // "軌跡を間引く"
    void PopupTrackProperties(PropertyDialogs& dialogs);  // "軌跡のプロパティ..."
    // Waypoint menu.
    void DeletePopupWaypoint();                        // "削除"
    void EditPopupWaypoint(PropertyDialogs& dialogs);  // "地点の編集..."

    // Right-hand buttons, on SelectedTrack.
    void DeleteSelectedTrack();
    void ReduceSelectedTrack();
    void SelectedTrackProperties(PropertyDialogs& dialogs);

    // Keys on release. Returns whether the focus leaves the buttons (any key but Tab).
    bool KeyUp(EditorKey key);

    // Ctrl+Z / Ctrl+Y.
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    bool Undo();
    bool Redo();

    // "編集を確定": the document takes the edited lists; its tracks are then
    // sorted by start time and their statistics recomputed. The editor is empty afterwards.
    void Commit(TourDocument& document);
    // "編集をキャンセル" or closing the window: the copies are thrown away.
    void Cancel();

  private:
    friend class EditorEdit;
    void Do(std::unique_ptr<EditorEdit> edit);
    void HideInfo();
    void AfterEdit(const EditorEdit& edit);
    const HitItem* PopupTrackPoint() const;
    void DeleteTrack(int index);
    void ReduceTrackAt(int index);
    void TrackProperties(int index, PropertyDialogs& dialogs, int highlightAfter);
    void EditWaypointAt(int index, PropertyDialogs& dialogs);

    EditorDrawList drawList_;
    TrackIndexCache cache_;
    int highlight_ = -1;
    std::optional<HitItem> hover_;
    std::optional<HitItem> popup_;
    std::optional<HitItem> drag_;
    EditorPixel pressed_;
    bool panning_ = false;
    bool dragging_ = false;
    bool doubleClicked_ = false;
    bool dragTimer_ = false;
    std::int64_t downTick_ = 0;
    int wheelEvents_ = 0;
    std::vector<std::unique_ptr<EditorEdit>> undo_;
    std::vector<std::unique_ptr<EditorEdit>> redo_;
};

}  // namespace tb
