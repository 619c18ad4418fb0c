/*
 * Edits deep copies of a document's tracks and waypoints and writes them back only on Commit.
 * Mouse, key and popup-menu handlers turn gestures into EditorEdit objects and pass them to Do,
 * which applies them, resets the hit items of the old picture and pushes them onto the undo stack.
 * Undo and Redo move edits between the two stacks in strict last-in-first-out order, because each
 * edit stores list indices that are valid only in the state it left. Redraw rebuilds the draw list
 * whose HitItems every mouse lookup searches, and the shared cache_ is cleared or invalidated
 * after each edit.
 */
#include "editor/track_editor.h"

#include <cstdio>
#include <unordered_map>
#include <utility>

#include "model/track_filters.h"

namespace tb {

// One undoable change of the editor's lists. Redo applies it (also the first
// time), Undo takes it back; both leave the lists exactly as they were.
class EditorEdit {
  public:
    virtual ~EditorEdit() = default;
    // Edits replay strictly last-in-first-out, so an edit only ever sees the lists in the state it
    // left them, which its stored indices rely on.
    virtual void Redo(TTrackEditor& editor) = 0;
    virtual void Undo(TTrackEditor& editor) = 0;
    // Whether tracks are added or removed (indices of tracks shift).
    virtual bool ChangesTrackList() const { return false; }
    // The track whose points change, or -1.
    virtual int ChangedTrack() const { return -1; }

  protected:
    // The edits in this file reach the editor's two lists only through these helpers.
    static TTrackList& Tracks(TTrackEditor& e) { return e.EditorTracks; }
    static TWaypointList& Waypoints(TTrackEditor& e) { return e.EditorWaypoints; }
};

namespace {

// A track point (track >= 0) or a waypoint moved to a new position.
class MoveEdit : public EditorEdit {
  public:
    // Only latitude and longitude are kept and restored; time, altitude and other fields of the
    // point are untouched. A TTrackPoint argument arrives here converted to TSpherical.
    MoveEdit(int track, int point, TSpherical before, TSpherical after)
        : track_(track), point_(point), before_(before), after_(after) {}
    void Redo(TTrackEditor& e) override { Set(e, after_); }
    void Undo(TTrackEditor& e) override { Set(e, before_); }
    int ChangedTrack() const override { return track_; }

  private:
    // Because a waypoint binds to a TTrackPoint reference here, TWaypoint must derive from
    // TTrackPoint, so one setter serves both cases.
    void Set(TTrackEditor& e, const TSpherical& p) {
        TTrackPoint& target =
            track_ >= 0 ? Tracks(e)[static_cast<std::size_t>(track_)][static_cast<std::size_t>(point_)]
                        : Waypoints(e)[point_];
        target.Latitude = p.Latitude;
        target.Longitude = p.Longitude;
    }
    int track_, point_;
    TSpherical before_, after_;
};

// Keeps a full copy of the removed point, so Undo puts back the same values at the same index.
class DeletePointEdit : public EditorEdit {
  public:
    DeletePointEdit(int track, int point, const TTrackPoint& value)
        : track_(track), point_(point), value_(value) {}
    void Redo(TTrackEditor& e) override {
        Tracks(e)[static_cast<std::size_t>(track_)].Delete(static_cast<std::size_t>(point_));
    }
    void Undo(TTrackEditor& e) override {
        auto& points = Tracks(e)[static_cast<std::size_t>(track_)].Points;
        points.insert(points.begin() + point_, value_);
    }
    int ChangedTrack() const override { return track_; }

  private:
    int track_, point_;
    TTrackPoint value_;
};

// A waypoint that appears (adds) or disappears (!adds) at an index. The
// waypoint is held here while it is out of the list, keeping its identity.
class WaypointPresenceEdit : public EditorEdit {
  public:
    // For an addition, held is the new waypoint; for a removal it starts null and Redo fills it.
    // While the waypoint is in the list, held_ is empty, because Insert moves it out.
    WaypointPresenceEdit(int index, bool adds, std::unique_ptr<TWaypoint> held)
        : index_(index), adds_(adds), held_(std::move(held)) {}
    void Redo(TTrackEditor& e) override { adds_ ? Insert(e) : Remove(e); }
    void Undo(TTrackEditor& e) override { adds_ ? Remove(e) : Insert(e); }

  private:
    void Insert(TTrackEditor& e) { Waypoints(e).Insert(index_, std::move(held_)); }
    void Remove(TTrackEditor& e) { held_ = Waypoints(e).Extract(index_); }
    int index_;
    bool adds_;
    std::unique_ptr<TWaypoint> held_;
};

// Tracks [removeAt, removeAt + n) leave the list and the new ones enter at
// insertAt (counted after the removal). Whatever is out of the list is held.
class ReplaceTracksEdit : public EditorEdit {
  public:
    // Redo records insertedCount_ because Put empties inserted_. Undo uses that count to take the
    // new tracks back out. Example: deleting track 2 of 5 is (2, 1, 0, none): Redo leaves 4
    // tracks, and Undo takes nothing from index 0 and puts the old track back at 2.
    ReplaceTracksEdit(std::size_t removeAt, std::size_t removeCount, std::size_t insertAt,
                      std::vector<std::unique_ptr<TTrack>> inserted)
        : removeAt_(removeAt),
          removeCount_(removeCount),
          insertAt_(insertAt),
          inserted_(std::move(inserted)) {}
    void Redo(TTrackEditor& e) override {
        removed_ = Take(Tracks(e), removeAt_, removeCount_);
        insertedCount_ = inserted_.size();
        Put(Tracks(e), insertAt_, inserted_);
    }
    void Undo(TTrackEditor& e) override {
        inserted_ = Take(Tracks(e), insertAt_, insertedCount_);
        Put(Tracks(e), removeAt_, removed_);
    }
    bool ChangesTrackList() const override { return true; }

  private:
    // Extracting n times at the same index works because each extraction shifts the later tracks
    // down one place.
    static std::vector<std::unique_ptr<TTrack>> Take(TTrackList& list, std::size_t at, std::size_t n) {
        std::vector<std::unique_ptr<TTrack>> out;
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(list.Extract(at));
        return out;
    }
    // Inserting at at + i keeps the held tracks in their order; clear drops the moved-from
    // pointers.
    static void Put(TTrackList& list, std::size_t at, std::vector<std::unique_ptr<TTrack>>& tracks) {
        for (std::size_t i = 0; i < tracks.size(); ++i)
            list.Insert(at + i, std::move(tracks[i]));
        tracks.clear();
    }
    std::size_t removeAt_, removeCount_, insertAt_, insertedCount_ = 0;
    std::vector<std::unique_ptr<TTrack>> inserted_;
    std::vector<std::unique_ptr<TTrack>> removed_;
};

// Track index split at point k into two tracks appended at the end. The
// points move between the original and its halves, so the history holds no
// second copy of a long track.
class SplitEdit : public EditorEdit {
  public:
    // Example: n = 5, k = 2. The second half gets points 2..4, and the original keeps 0..2, which
    // move into the first half. Point k is in both halves. Undo appends the second half from its
    // index 1, so 3 + 2 = 5 points come back with no duplicate.
    SplitEdit(std::size_t index, std::size_t k) : index_(index), k_(k) {}
    void Redo(TTrackEditor& e) override {
        TTrackList& list = Tracks(e);
        std::unique_ptr<TTrack> original = list.Extract(index_);
        // Saved so Undo can restore the flag that the halves overwrite with true.
        checked_ = original->Checked;
        std::unique_ptr<TTrack> first = TTrack::PropertyCopy(*original);
        std::unique_ptr<TTrack> second = TTrack::PropertyCopy(*original);
        first->Checked = second->Checked = true;
        first->ForgetRecordedClimb();
        second->ForgetRecordedClimb();
        const auto at = static_cast<std::ptrdiff_t>(k_);
        second->Points.assign(original->Points.begin() + at, original->Points.end());
        original->Points.resize(k_ + 1);
        first->Points = std::move(original->Points);
        list.Add(std::move(first));
        list.Add(std::move(second));
    }
    void Undo(TTrackEditor& e) override {
        TTrackList& list = Tracks(e);
        // Relies on the two halves still being the last two tracks, which last-in-first-out replay
        // guarantees. The first half's object becomes the restored track.
        std::unique_ptr<TTrack> second = list.Extract(list.Count() - 1);
        std::unique_ptr<TTrack> original = list.Extract(list.Count() - 1);
        original->Points.insert(original->Points.end(), second->Points.begin() + 1, second->Points.end());
        original->Checked = checked_;
        list.Insert(index_, std::move(original));
    }
    bool ChangesTrackList() const override { return true; }

  private:
    std::size_t index_, k_;
    bool checked_ = true;
};

class TrackPropertiesEdit : public EditorEdit {
  public:
    // Holds property-only copies; CopyPropertiesFrom leaves the points alone. This edit reports no
    // track-list change and no changed track, so AfterEdit leaves the draw cache as it is.
    TrackPropertiesEdit(int track, std::unique_ptr<TTrack> before, std::unique_ptr<TTrack> after)
        : track_(track), before_(std::move(before)), after_(std::move(after)) {}
    void Redo(TTrackEditor& e) override {
        Tracks(e)[static_cast<std::size_t>(track_)].CopyPropertiesFrom(*after_);
    }
    void Undo(TTrackEditor& e) override {
        Tracks(e)[static_cast<std::size_t>(track_)].CopyPropertiesFrom(*before_);
    }

  private:
    int track_;
    std::unique_ptr<TTrack> before_, after_;
};

class WaypointValuesEdit : public EditorEdit {
  public:
    // Redo and Undo assign the stored values into the waypoint at index_; the list keeps the same
    // element object.
    WaypointValuesEdit(int index, const TWaypoint& before, const TWaypoint& after)
        : index_(index), before_(before), after_(after) {}
    void Redo(TTrackEditor& e) override { Waypoints(e)[index_] = after_; }
    void Undo(TTrackEditor& e) override { Waypoints(e)[index_] = before_; }

  private:
    int index_;
    TWaypoint before_, after_;
};

}  // namespace

TTrackEditor::TTrackEditor() = default;
TTrackEditor::~TTrackEditor() = default;

void TTrackEditor::Open(const TTrackList& tracks, const TWaypointList& waypoints) {
    // Clears the previous session's history, lists and view state first.
    Cancel();
    CopyTrackList(EditorTracks, tracks);
    CopyWaypointList(EditorWaypoints, waypoints);
    // The copies are new waypoints with ids of their own: links of the copied
    // track points must name the copies, or they would be lost on commit.
    std::unordered_map<std::uint32_t, std::uint32_t> ids;
    // Maps each source waypoint's id to the id of its copy at the same index. Links whose id is
    // not in the map stay as they are.
    for (int i = 0; i < waypoints.Count(); ++i)
        ids[waypoints[i].Id()] = EditorWaypoints[i].Id();
    for (auto& track : EditorTracks) {
        for (TTrackPoint& p : track->Points) {
            if (p.Waypoint.empty()) continue;
            if (auto it = ids.find(p.Waypoint.id); it != ids.end()) p.Waypoint.id = it->second;
        }
    }
    ShowTracks = ShowWaypoints = true;
    // Runs after the copies exist, so the view covers the new data.
    Fit();
}

void TTrackEditor::Resize(int width, int height) {
    // Both sizes are clamped to at least one pixel; the redraw keeps the current highlight.
    View.Width = std::max(width, 1);
    View.Height = std::max(height, 1);
    Redraw(highlight_);
}

void TTrackEditor::Redraw(int highlight) {
    // Remembered so that Resize can redraw with the same highlight.
    highlight_ = highlight;
    drawList_ =
        BuildDrawList(EditorTracks, EditorWaypoints, View, {ShowTracks, ShowWaypoints, highlight}, cache_);
}

void TTrackEditor::Fit() {
    // The box covers the tracks, widened by the waypoints; with no data it falls back to
    // kEditorDefaultBox.
    TBoundingBox box = EditorTracks.BoundingBox();
    if (!EditorWaypoints.Empty()) box.Widen(WaypointListBoundingBox(EditorWaypoints));
    View.Fit(IsEmptyBoundingBox(box) ? kEditorDefaultBox : box);
    // Positions on screen change, so the old hover item and info box no longer apply; the
    // highlight is dropped as well.
    hover_.reset();
    HideInfo();
    Redraw(-1);
}

void TTrackEditor::ZoomIn() {
    // Redraws only when the view reports that the zoom actually changed.
    if (View.ZoomIn()) Redraw(SelectedTrack);
}

void TTrackEditor::ZoomOut() {
    if (View.ZoomOut()) Redraw(SelectedTrack);
}

void TTrackEditor::Scroll(ScrollDirection direction) {
    View.Scroll(direction);
    Redraw(SelectedTrack);
}

void TTrackEditor::SetShowTracks(bool on) {
    ShowTracks = on;
    Redraw(SelectedTrack);
}

void TTrackEditor::SetShowWaypoints(bool on) {
    ShowWaypoints = on;
    Redraw(SelectedTrack);
}

void TTrackEditor::HideInfo() {
    Info.reset();
}

// Looks up the item under the mouse in the last draw list. The cursor changes only when no pan or
// drag is under way, so a gesture keeps its own cursor.
void TTrackEditor::MouseMove(int x, int y) {
    const TSpherical p = View.ToPoint(x, y);
    StatusText = PositionText(p.Latitude, p.Longitude);
    const int found = FindHoverItem(drawList_.HitItems, x, y);
    if (found < 0) {
        hover_.reset();
        HideInfo();
        if (!panning_ && !dragging_) Cursor = EditorCursor::Normal;
        return;
    }
    hover_ = drawList_.HitItems[static_cast<std::size_t>(found)];
    Info = MakeInfoBox(*hover_, EditorTracks, EditorWaypoints, View);
    if (!panning_ && !dragging_) Cursor = EditorCursor::Hand;
}

void TTrackEditor::MouseDown(int x, int y, std::int64_t tickMs) {
    downTick_ = tickMs;
    // A press that follows DoubleClick consumes its flag and does not arm the drag timer.
    if (doubleClicked_)
        doubleClicked_ = false;
    else
        dragTimer_ = true;
    pressed_ = {x, y};
    const int found = FindHoverItem(drawList_.HitItems, x, y);
    // An empty spot starts panning. On an item, the item is only noted as a drag candidate;
    // dragging starts later in DragTimer.
    if (found < 0) {
        hover_.reset();
        panning_ = true;
        Cursor = EditorCursor::MoveAll;
    } else {
        hover_ = drawList_.HitItems[static_cast<std::size_t>(found)];
        drag_ = hover_;
        dragging_ = false;
    }
}

void TTrackEditor::DragTimer(std::int64_t tickMs, int doubleClickMs) {
    // Dragging starts only once the button has been held longer than the double-click time.
    // Example: pressed at 1000 ms, limit 500 → the tick at 1501 starts the drag; an earlier
    // release counts as a click.
    if (drag_ && !dragging_ && tickMs - downTick_ > doubleClickMs) {
        dragging_ = true;
        Cursor = EditorCursor::Cross;
    }
}

void TTrackEditor::MouseUp(int x, int y) {
    dragTimer_ = false;
    if (panning_) {
        // A release at the press pixel is a click on empty map and clears the selection. Otherwise
        // the centre shifts by the drag vector: pressed x 100, released x 130, centre x 200 →
        // CentreOn(170), so the map follows the mouse.
        if (x == pressed_.X && y == pressed_.Y)
            SelectedTrack = -1;
        else
            View.CentreOn(pressed_.X + View.CentreX() - x, pressed_.Y + View.CentreY() - y);
        panning_ = false;
    } else if (dragging_ && drag_) {
        const TSpherical target = View.ToPoint(x, y);
        // Released where it was pressed: nothing moves.
        if (x != pressed_.X || y != pressed_.Y) {
            // Any hit that is not a track point is treated as a waypoint, whose index is in Point.
            if (drag_->Kind == HitKind::TrackPoint) {
                const TTrackPoint& p = EditorTracks[static_cast<std::size_t>(drag_->Track)]
                                                   [static_cast<std::size_t>(drag_->Point)];
                Do(std::make_unique<MoveEdit>(drag_->Track, drag_->Point, p, target));
            } else {
                Do(std::make_unique<MoveEdit>(-1, drag_->Point, EditorWaypoints[drag_->Point], target));
            }
        }
        dragging_ = false;
    } else if (hover_ && hover_->Kind == HitKind::TrackPoint) {
        SelectedTrack = hover_->Track;
    }
    drag_.reset();
    Redraw(SelectedTrack);
    Cursor = EditorCursor::Normal;
    // The picture changed under the mouse: the hover follows it.
    MouseMove(x, y);
}

void TTrackEditor::DoubleClick(int x, int y, PropertyDialogs& dialogs) {
    dragTimer_ = false;
    doubleClicked_ = true;
    const int found = FindHoverItem(drawList_.HitItems, x, y);
    // A double-click on empty map centres on that spot and zooms in one step.
    if (found < 0) {
        View.CentreOn(x, y);
        View.ZoomIn();
        return;
    }
    const HitItem item = drawList_.HitItems[static_cast<std::size_t>(found)];
    if (item.Kind == HitKind::Waypoint) {
        EditWaypointAt(item.Point, dialogs);
    } else if (SelectedTrack >= 0) {
        TrackProperties(SelectedTrack, dialogs, SelectedTrack);
    }
}

bool TTrackEditor::Wheel(bool forward, bool overCanvas) {
    if (!overCanvas) return false;
    // Only every third event zooms: counts 0, 3 and 6 act, and 1, 2, 4 and 5 are ignored. The
    // return value tells whether the event was used.
    if (wheelEvents_++ % 3 != 0) return false;
    forward ? ZoomIn() : ZoomOut();
    return true;
}

EditorMenu TTrackEditor::ContextMenu(int x, int y, bool& rightAligned) {
    // True when the click is left of the view's centre.
    rightAligned = x < View.CentreX();
    const int found = FindHoverItem(drawList_.HitItems, x, y);
    if (found < 0) {
        popup_.reset();
        return EditorMenu::None;
    }
    // Remembered so that the popup commands act on this item after the menu closes.
    popup_ = drawList_.HitItems[static_cast<std::size_t>(found)];
    return popup_->Kind == HitKind::TrackPoint ? EditorMenu::Track : EditorMenu::Waypoint;
}

const HitItem* TTrackEditor::PopupTrackPoint() const {
    // Checks that popup_ still indexes an existing track point. The returned pointer lives in
    // popup_, and AfterEdit resets popup_, so callers read its fields before Do runs.
    if (!popup_ || popup_->Kind != HitKind::TrackPoint) return nullptr;
    if (popup_->Track < 0 || static_cast<std::size_t>(popup_->Track) >= EditorTracks.Count()) return nullptr;
    const TTrack& track = EditorTracks[static_cast<std::size_t>(popup_->Track)];
    if (popup_->Point < 0 || static_cast<std::size_t>(popup_->Point) >= track.Count()) return nullptr;
    return &*popup_;
}

void TTrackEditor::DeletePopupPoint() {
    const HitItem* item = PopupTrackPoint();
    if (!item) return;
    const TTrack& track = EditorTracks[static_cast<std::size_t>(item->Track)];
    // The point's full value goes into the edit so Undo can reinsert it.
    Do(std::make_unique<DeletePointEdit>(item->Track, item->Point,
                                         track[static_cast<std::size_t>(item->Point)]));
    popup_.reset();
    Redraw(-1);
    HideInfo();
}

void TTrackEditor::CreateWaypointFromPopup() {
    const HitItem* item = PopupTrackPoint();
    if (!item) return;
    const TTrack& track = EditorTracks[static_cast<std::size_t>(item->Track)];
    // Starts from the track point's values, so it gets that point's position and other data.
    auto waypoint = std::make_unique<TWaypoint>(track[static_cast<std::size_t>(item->Point)]);
    // A new waypoint is not yet any point's section mark.
    waypoint->Waypoint.clear();
    char suffix[32];
    // The name is Utf8Prefix of the track name with 12, plus the 1-based point number: point index
    // 4 gives " No.5".
    std::snprintf(suffix, sizeof suffix, " No.%d", item->Point + 1);
    waypoint->Name = Utf8Prefix(track.Name, 12) + suffix;
    // Appended at the current end of the list.
    Do(std::make_unique<WaypointPresenceEdit>(EditorWaypoints.Count(), true, std::move(waypoint)));
    Redraw(-1);
    HideInfo();
}

void TTrackEditor::SplitAtPopup() {
    const HitItem* item = PopupTrackPoint();
    if (!item) return;
    const std::size_t index = static_cast<std::size_t>(item->Track);
    const TTrack& track = EditorTracks[index];
    const std::size_t n = track.Count();
    const std::size_t k = static_cast<std::size_t>(item->Point);
    // Needs at least 3 points and an interior split point. Example: with n = 3, only k = 1 passes.
    if (n <= 2 || k == 0 || k >= n - 1) return;
    Do(std::make_unique<SplitEdit>(index, k));
    popup_.reset();
    SelectedTrack = -1;
    Redraw(-1);
    HideInfo();
}

void TTrackEditor::DeleteTrack(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= EditorTracks.Count()) return;
    // Nothing is inserted, so the insert position 0 has no effect.
    Do(std::make_unique<ReplaceTracksEdit>(static_cast<std::size_t>(index), 1, 0,
                                           std::vector<std::unique_ptr<TTrack>>{}));
    popup_.reset();
    SelectedTrack = -1;
    HideInfo();
    Redraw(-1);
}

void TTrackEditor::DeletePopupTrack() {
    if (const HitItem* item = PopupTrackPoint()) DeleteTrack(item->Track);
}

void TTrackEditor::ReduceTrackAt(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= EditorTracks.Count()) return;
    const std::size_t i = static_cast<std::size_t>(index);
    // Thinning may raise the source's target count; the undo keeps the source as it was.
    auto source = TTrack::PropertyCopy(EditorTracks[i]);
    source->Points = EditorTracks[i].Points;
    std::vector<std::unique_ptr<TTrack>> reduced;
    reduced.push_back(ReduceTrack(*source));
    // The reduced track replaces the original at the same index; the original object is held by
    // the edit for Undo.
    Do(std::make_unique<ReplaceTracksEdit>(i, 1, i, std::move(reduced)));
    Redraw(SelectedTrack);
}

void TTrackEditor::ReducePopupTrack() {
    if (const HitItem* item = PopupTrackPoint()) ReduceTrackAt(item->Track);
}

void TTrackEditor::TrackProperties(int index, PropertyDialogs& dialogs, int highlightAfter) {
    if (index < 0 || static_cast<std::size_t>(index) >= EditorTracks.Count()) return;
    TTrack& track = EditorTracks[static_cast<std::size_t>(index)];
    auto before = TTrack::PropertyCopy(track);
    // The dialog edits the track in place; when it returns false, nothing is recorded.
    if (!dialogs.EditTrack(track, false)) return;
    auto after = TTrack::PropertyCopy(track);
    // Puts the old values back so that the change is applied only by the edit's Redo, keeping Undo
    // consistent.
    track.CopyPropertiesFrom(*before);
    Do(std::make_unique<TrackPropertiesEdit>(index, std::move(before), std::move(after)));
    Redraw(highlightAfter);
}

void TTrackEditor::PopupTrackProperties(PropertyDialogs& dialogs) {
    if (const HitItem* item = PopupTrackPoint()) TrackProperties(item->Track, dialogs, -1);
}

void TTrackEditor::EditWaypointAt(int index, PropertyDialogs& dialogs) {
    if (index < 0 || index >= EditorWaypoints.Count()) return;
    TWaypoint& waypoint = EditorWaypoints[index];
    const TWaypoint before(waypoint);
    if (!dialogs.EditWaypoint(waypoint, false)) return;
    const TWaypoint after(waypoint);
    // The same pattern as TrackProperties: restore first, then apply the values through the edit.
    waypoint = before;
    Do(std::make_unique<WaypointValuesEdit>(index, before, after));
    Redraw(-1);
    HideInfo();
}

void TTrackEditor::DeletePopupWaypoint() {
    if (!popup_ || popup_->Kind != HitKind::Waypoint) return;
    if (popup_->Point < 0 || popup_->Point >= EditorWaypoints.Count()) return;
    // Passes no waypoint; Redo extracts the list's waypoint and holds it for Undo.
    Do(std::make_unique<WaypointPresenceEdit>(popup_->Point, false, nullptr));
    popup_.reset();
    Redraw(-1);
    HideInfo();
}

void TTrackEditor::EditPopupWaypoint(PropertyDialogs& dialogs) {
    if (!popup_ || popup_->Kind != HitKind::Waypoint) return;
    EditWaypointAt(popup_->Point, dialogs);
}

void TTrackEditor::DeleteSelectedTrack() {
    DeleteTrack(SelectedTrack);
}

void TTrackEditor::ReduceSelectedTrack() {
    ReduceTrackAt(SelectedTrack);
}

void TTrackEditor::SelectedTrackProperties(PropertyDialogs& dialogs) {
    TrackProperties(SelectedTrack, dialogs, SelectedTrack);
}

bool TTrackEditor::KeyUp(EditorKey key) {
    // Tab is the only key that returns false; every other key, including Other, returns true.
    switch (key) {
        case EditorKey::Tab:
            return false;
        case EditorKey::Home:
        case EditorKey::F:
            Fit();
            break;
        case EditorKey::Up:
            Scroll(ScrollDirection::Up);
            break;
        case EditorKey::Right:
            Scroll(ScrollDirection::Right);
            break;
        case EditorKey::Down:
            Scroll(ScrollDirection::Down);
            break;
        case EditorKey::Left:
            Scroll(ScrollDirection::Left);
            break;
        case EditorKey::Delete:
            DeleteSelectedTrack();
            break;
        case EditorKey::X:
        case EditorKey::NumpadMinus:
            ZoomOut();
            break;
        case EditorKey::Z:
        case EditorKey::NumpadPlus:
            ZoomIn();
            break;
        case EditorKey::Other:
            break;
    }
    return true;
}

void TTrackEditor::Do(std::unique_ptr<EditorEdit> edit) {
    // The edit's first application goes through Redo, the same path as a later redo.
    edit->Redo(*this);
    AfterEdit(*edit);
    undo_.push_back(std::move(edit));
    // A new edit clears the redo stack, because those edits' indices assume the state before it.
    redo_.clear();
}

void TTrackEditor::AfterEdit(const EditorEdit& edit) {
    // Track-list edits shift track indices and objects, so the whole cache goes. A point edit
    // invalidates only its own track, found by address.
    if (edit.ChangesTrackList()) {
        cache_.Clear();
    } else if (edit.ChangedTrack() >= 0) {
        cache_.Invalidate(&EditorTracks[static_cast<std::size_t>(edit.ChangedTrack())]);
    }
    // Items of the old picture may name points that moved or vanished.
    hover_.reset();
    popup_.reset();
    drag_.reset();
    dragging_ = false;
}

bool TTrackEditor::Undo() {
    if (undo_.empty()) return false;
    std::unique_ptr<EditorEdit> edit = std::move(undo_.back());
    undo_.pop_back();
    edit->Undo(*this);
    AfterEdit(*edit);
    // After a track-list change, the selected index could name a different track, so the selection
    // is cleared.
    if (edit->ChangesTrackList()) SelectedTrack = -1;
    redo_.push_back(std::move(edit));
    HideInfo();
    Redraw(SelectedTrack);
    return true;
}

bool TTrackEditor::Redo() {
    if (redo_.empty()) return false;
    std::unique_ptr<EditorEdit> edit = std::move(redo_.back());
    redo_.pop_back();
    edit->Redo(*this);
    AfterEdit(*edit);
    if (edit->ChangesTrackList()) SelectedTrack = -1;
    undo_.push_back(std::move(edit));
    HideInfo();
    Redraw(SelectedTrack);
    return true;
}

void TTrackEditor::Commit(TourDocument& document) {
    // The editor's lists are the deep copies: they move over whole, so links
    // of their track points keep naming their waypoints.
    // The document's lists stay the same objects and empty themselves through
    // Clear, so an open history step keeps what they held.
    document.Tracks.Clear();
    // Ownership moves track by track; the assignment afterwards discards the list of moved-from
    // pointers.
    for (auto& track : EditorTracks.Items())
        document.Tracks.Add(std::move(track));
    EditorTracks = TTrackList();
    document.Waypoints.Clear();
    // Each raw pointer gets its single owner in the document. Clearing RawItems afterwards lets
    // the editor's list forget them without deleting them.
    for (TWaypoint* waypoint : EditorWaypoints.RawItems())
        document.Waypoints.Add(std::unique_ptr<TWaypoint>(waypoint));
    EditorWaypoints.RawItems().clear();
    // Sorted by start time and given fresh statistics; Cancel then drops the history, whose edits
    // refer to the editor's lists.
    SortTrackList(document.Tracks, TrackSortKey::StartTime);
    for (auto& track : document.Tracks)
        document.ComputeStatistics(*track);
    Cancel();
}

void TTrackEditor::Cancel() {
    // Resets every piece of session state, including the wheel counter, so the next Open starts
    // its zoom count at 0.
    undo_.clear();
    redo_.clear();
    EditorTracks.Clear();
    EditorWaypoints.Clear();
    cache_.Clear();
    drawList_ = EditorDrawList();
    hover_.reset();
    popup_.reset();
    drag_.reset();
    Info.reset();
    SelectedTrack = -1;
    highlight_ = -1;
    panning_ = dragging_ = doubleClicked_ = dragTimer_ = false;
    wheelEvents_ = 0;
}

}  // namespace tb
