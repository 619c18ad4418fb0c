// The editor's interaction and edits: click versus drag, panning, the menus
// and buttons, undo and redo back to the opening state, commit.
#include <gtest/gtest.h>

#include "editor/track_editor.h"
#include "model/conversions.h"

namespace tb {
namespace {

// Times count in days: Line spaces its points one second apart as i / 86400.0, and SetUp starts
// "late" a whole day (1.0) after this.
constexpr double kStart = 42008.375;  // 2015/01/04 09:00:00

// Builds a track of n points along one latitude, each 0.001 degrees of longitude east of the last
// from 139.0, with height 10 m times the index and times one second apart; point 1 of "late" is
// thus at longitude 139.001, height 10.0 and time kStart + 1.0 + 1/86400, the values the drag test
// checks.
std::unique_ptr<TTrack> Line(const std::string& name, double lat, std::size_t n, double startTime) {
    auto track = std::make_unique<TTrack>();
    track->Name = name;
    for (std::size_t i = 0; i < n; ++i)
        track->Points.emplace_back(lat, 139.0 + 0.001 * static_cast<double>(i), 10.0 * i,
                                   startTime + i / 86400.0);
    return track;
}

// Everything that undo must restore.
struct Snapshot {
    // Height, time, colour and Checked are left out, so equal snapshots prove nothing about them;
    // the tests check those one by one where they matter.
    std::vector<std::string> trackNames;
    std::vector<std::vector<std::pair<double, double>>> points;
    std::vector<std::string> waypointNames;
    std::vector<std::pair<double, double>> waypointPositions;
    // With the ids, a waypoint rebuilt under a new Id() compares unequal, since Open gives the
    // editor's copies ids of their own.
    std::vector<std::uint32_t> waypointIds;
    // The defaulted comparison checks all five vectors in order, so the order of tracks, points
    // and waypoints counts too.
    bool operator==(const Snapshot&) const = default;
};
// Reads the editor's working copies, never the document, so it sees edits before Commit.
Snapshot Take(const TTrackEditor& e) {
    Snapshot s;
    for (const auto& t : e.EditorTracks) {
        s.trackNames.push_back(t->Name);
        auto& pts = s.points.emplace_back();
        for (const TTrackPoint& p : t->Points)
            pts.emplace_back(p.Latitude, p.Longitude);
    }
    for (const TWaypoint& w : e.EditorWaypoints) {
        s.waypointNames.push_back(w.Name);
        s.waypointPositions.emplace_back(w.Latitude, w.Longitude);
        s.waypointIds.push_back(w.Id());
    }
    return s;
}

// Counts each EditWaypoint and EditTrack call; with ok true it changes the item and returns true,
// with ok false it leaves the item alone and returns false, as a cancelled dialog would.
// NewWaypoint and EditRoute are not counted and always refuse.
class FakeDialogs : public PropertyDialogs {
  public:
    bool ok = true;
    int calls = 0;
    bool NewWaypoint(TWaypoint&) override { return false; }
    bool EditWaypoint(TWaypoint& w, bool) override {
        ++calls;
        if (ok) w.Name = "edited";
        return ok;
    }
    bool EditRoute(TWaypointList&, bool) override { return false; }
    bool EditTrack(TTrack& t, bool) override {
        ++calls;
        if (ok) {
            t.Name = "renamed";
            // A colour unlike the one undo must bring back at the end of the double-click test.
            t.Color = 0x123456;
        }
        return ok;
    }
};

class TrackEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // "late" goes in first although it starts a day later, so the editor's track 0 is the
        // three-point "late" and track 1 the five-point "early"; the order after a split or Commit
        // is checked against this.
        document.Tracks.Add(Line("late", 35.0, 3, kStart + 1.0));
        document.Tracks.Add(Line("early", 35.004, 5, kStart));
        auto w = std::make_unique<TWaypoint>();
        w->Name = "summit";
        w->Latitude = 35.002;
        w->Longitude = 139.001;
        document.Waypoints.Add(std::move(w));
        editor.Open(document.Tracks, document.Waypoints);
    }
    // Goes through the current view, so it must be called again after any zoom or pan rather than
    // reusing an older result.
    EditorPixel PixelOf(std::size_t track, std::size_t point) const {
        const TTrackPoint& p = editor.EditorTracks[track][point];
        return editor.View.ToPixel(p.Latitude, p.Longitude);
    }
    // A press and release with the drag timer running in between.
    void Press(EditorPixel at, EditorPixel release, std::int64_t heldMs) {
        // The move comes first so the hover state belongs to the pressed pixel.
        editor.MouseMove(at.X, at.Y);
        editor.MouseDown(at.X, at.Y, 1000);
        // Ticks every 10 ms from 1010 until the hold ends or the timer stops; the tests expect a
        // 300 ms hold to stay a click and a 600 ms hold to drag, so with 500 passed in, only holds
        // whose ticks reach 1500 start a drag.
        for (std::int64_t t = 1010; t <= 1000 + heldMs && editor.DragTimerRunning(); t += 10)
            editor.DragTimer(t, 500);
        // Moving before the release lets a drag see its end point.
        editor.MouseMove(release.X, release.Y);
        editor.MouseUp(release.X, release.Y);
    }

    TourDocument document;
    TTrackEditor editor;
    FakeDialogs dialogs;
};

TEST_F(TrackEditorTest, OpeningCopiesAndFits) {
    EXPECT_EQ(editor.EditorTracks.Count(), 2u);
    EXPECT_NE(&editor.EditorTracks[0], &document.Tracks[0]);
    EXPECT_EQ(editor.EditorWaypoints.Count(), 1);
    EXPECT_NE(editor.EditorWaypoints[0].Id(), document.Waypoints[0].Id());
    EXPECT_EQ(editor.View.EditorZoomStep, 0);
    EXPECT_EQ(editor.Highlighted(), -1);
    // Fitted: all points inside the margins.
    for (std::size_t t = 0; t < 2; ++t) {
        for (std::size_t i = 0; i < editor.EditorTracks[t].Count(); ++i) {
            const EditorPixel px = PixelOf(t, i);
            EXPECT_GE(px.X, 19);
            EXPECT_LE(px.X, 631);
        }
    }
    EXPECT_FALSE(editor.DrawList().HitItems.empty());
}

TEST_F(TrackEditorTest, ShortClickSelectsAndLongPressDragsThePoint) {
    const EditorPixel p = PixelOf(0, 1);
    const auto before = Take(editor);
    // Released 40 and 30 pixels away after only 300 ms: a click, not a drag, so the data stay as
    // they were.
    Press(p, {p.X + 40, p.Y + 30}, 300);  // too short to drag
    EXPECT_EQ(Take(editor), before);
    Press(p, p, 300);
    EXPECT_EQ(editor.SelectedTrack, 0);
    EXPECT_EQ(editor.Highlighted(), 0);
    EXPECT_EQ(Take(editor), before);
    EXPECT_EQ(editor.Cursor, EditorCursor::Hand);  // still over the point

    // The target comes from the view before the drag, since the drag moves the point, not the map.
    const TSpherical target = editor.View.ToPoint(p.X + 40, p.Y + 30);
    Press(p, {p.X + 40, p.Y + 30}, 600);
    const TTrackPoint& moved = editor.EditorTracks[0][1];
    EXPECT_DOUBLE_EQ(moved.Latitude, target.Latitude);
    EXPECT_DOUBLE_EQ(moved.Longitude, target.Longitude);
    EXPECT_DOUBLE_EQ(moved.Height, 10.0);  // height and time stay
    EXPECT_DOUBLE_EQ(moved.Time, kStart + 1.0 + 1 / 86400.0);
    EXPECT_FALSE(editor.Dragging());

    // Held long but released where pressed: nothing moves.
    const auto afterMove = Take(editor);
    const EditorPixel w =
        editor.View.ToPixel(editor.EditorWaypoints[0].Latitude, editor.EditorWaypoints[0].Longitude);
    // A long hold on the waypoint released in place must push no undo step: the single Undo below
    // goes straight back to before, past only the point move.
    Press(w, w, 900);
    EXPECT_EQ(Take(editor), afterMove);

    ASSERT_TRUE(editor.Undo());
    EXPECT_EQ(Take(editor), before);
    ASSERT_TRUE(editor.Redo());
    EXPECT_EQ(Take(editor), afterMove);
}

TEST_F(TrackEditorTest, PanningAndReleaseAtThePressedPixel) {
    // Held only 100 ms, so it is a click and selects track 1.
    Press(PixelOf(1, 2), PixelOf(1, 2), 100);
    ASSERT_EQ(editor.SelectedTrack, 1);
    // Empty canvas, released where pressed: the highlight goes.
    Press({5, 5}, {5, 5}, 100);
    EXPECT_EQ(editor.SelectedTrack, -1);
    EXPECT_EQ(editor.Highlighted(), -1);

    // Dragging the empty canvas moves the map with the mouse.
    const TSpherical under = editor.View.ToPoint(100, 600);
    // After panning, the map position that was under the press must sit under the release pixel,
    // within one pixel of rounding.
    Press({100, 600}, {160, 560}, 800);
    const EditorPixel now = editor.View.ToPixel(under.Latitude, under.Longitude);
    EXPECT_NEAR(now.X, 160, 1);
    EXPECT_NEAR(now.Y, 560, 1);
    EXPECT_FALSE(editor.Panning());
    EXPECT_FALSE(editor.CanUndo());  // the view is no edit
}

TEST_F(TrackEditorTest, DoubleClickOnEmptyCanvasCentresAndZooms) {
    const TSpherical under = editor.View.ToPoint(200, 100);
    const double scale = editor.View.ViewScale;
    Press({200, 100}, {200, 100}, 50);
    // The double click follows the first click's press and release; the press after it belongs to
    // the double click and must not start the drag timer.
    editor.DoubleClick(200, 100, dialogs);
    editor.MouseDown(200, 100, 2000);
    EXPECT_FALSE(editor.DragTimerRunning());
    editor.MouseUp(200, 100);
    // The point under the clicked pixel becomes the centre, and the smaller ViewScale goes with
    // the higher zoom step.
    EXPECT_DOUBLE_EQ(editor.View.ViewCentre.Latitude, under.Latitude);
    EXPECT_GT(editor.View.EditorZoomStep, 0);
    EXPECT_LT(editor.View.ViewScale, scale);
}

TEST_F(TrackEditorTest, DoubleClickOnItemsOpensTheirDialogs) {
    const EditorPixel w =
        editor.View.ToPixel(editor.EditorWaypoints[0].Latitude, editor.EditorWaypoints[0].Longitude);
    editor.DoubleClick(w.X, w.Y, dialogs);
    EXPECT_EQ(editor.EditorWaypoints[0].Name, "edited");
    // The track is selected first; its highlight stays after the dialog.
    Press(PixelOf(1, 0), PixelOf(1, 0), 50);
    editor.DoubleClick(PixelOf(1, 0).X, PixelOf(1, 0).Y, dialogs);
    EXPECT_EQ(editor.EditorTracks[1].Name, "renamed");
    EXPECT_EQ(editor.Highlighted(), 1);
    dialogs.ok = false;
    // A refused dialog still counts as a call, three in all, but adds no undo step, so two undos
    // empty the history below.
    editor.DoubleClick(w.X, w.Y, dialogs);
    EXPECT_EQ(dialogs.calls, 3);
    ASSERT_TRUE(editor.Undo());
    EXPECT_EQ(editor.EditorTracks[1].Name, "early");
    // The colour "early" had before EditTrack set 0x123456.
    EXPECT_EQ(editor.EditorTracks[1].Color, 0xFF0000);
    ASSERT_TRUE(editor.Undo());
    EXPECT_EQ(editor.EditorWaypoints[0].Name, "summit");
    EXPECT_FALSE(editor.CanUndo());
}

TEST_F(TrackEditorTest, SplitOfAThreePointTrackAndItsUndo) {
    // Unchecked so the test sees what the halves and undo do with Checked, which Snapshot leaves
    // out.
    editor.EditorTracks[0].Checked = false;
    const auto before = Take(editor);
    bool right = false;
    const EditorPixel middle = PixelOf(0, 1);
    ASSERT_EQ(editor.ContextMenu(middle.X, middle.Y, right), EditorMenu::Track);
    // The out value is expected true exactly when the pixel lies left of x 325.
    EXPECT_EQ(right, middle.X < 325);
    editor.SplitAtPopup();
    // "late", split at point 1 of 3, becomes halves of 2 and 2 points sharing that point at
    // longitude 139.001, and the list then holds "early" first with the halves after it.
    ASSERT_EQ(editor.EditorTracks.Count(), 3u);
    EXPECT_EQ(editor.EditorTracks[0].Name, "early");
    const TTrack& first = editor.EditorTracks[1];
    const TTrack& second = editor.EditorTracks[2];
    EXPECT_EQ(first.Name, "late");
    EXPECT_EQ(first.Count(), 2u);
    EXPECT_EQ(second.Count(), 2u);
    // Both halves come out checked though the track was not; undo must bring the unchecked state
    // back.
    EXPECT_TRUE(first.Checked && second.Checked);
    EXPECT_DOUBLE_EQ(first.Points.back().Longitude, second.Points.front().Longitude);
    EXPECT_DOUBLE_EQ(first.Points.back().Longitude, 139.001);
    EXPECT_EQ(editor.SelectedTrack, -1);
    const auto split = Take(editor);

    // An end point cannot split a track.
    const EditorPixel end = PixelOf(1, 1);
    // Point 1 of the first two-point half is its end, so nothing splits and no undo step is made:
    // one Undo below reaches the state before the split.
    ASSERT_EQ(editor.ContextMenu(end.X, end.Y, right), EditorMenu::Track);
    editor.SplitAtPopup();
    EXPECT_EQ(Take(editor), split);

    ASSERT_TRUE(editor.Undo());
    EXPECT_EQ(Take(editor), before);
    EXPECT_FALSE(editor.EditorTracks[0].Checked);
    ASSERT_TRUE(editor.Redo());
    EXPECT_EQ(Take(editor), split);
}

TEST_F(TrackEditorTest, DeletionsAndTheirUndoBackToTheOpeningState) {
    const auto opening = Take(editor);
    bool right;
    // A point, a waypoint made from a point, the waypoint, a whole track.
    EditorPixel px = PixelOf(1, 2);
    // "early" has five points at 139.000 to 139.004; deleting index 2 leaves four, and index 2
    // then holds the old index 3 at 139.003.
    ASSERT_EQ(editor.ContextMenu(px.X, px.Y, right), EditorMenu::Track);
    editor.DeletePopupPoint();
    EXPECT_EQ(editor.EditorTracks[1].Count(), 4u);
    EXPECT_DOUBLE_EQ(editor.EditorTracks[1][2].Longitude, 139.003);

    // Index 3 is now the old point 4, so the new waypoint is numbered 4 counting from 1 and takes
    // height 10 × 4 = 40.
    px = PixelOf(1, 3);
    editor.ContextMenu(px.X, px.Y, right);
    editor.CreateWaypointFromPopup();
    ASSERT_EQ(editor.EditorWaypoints.Count(), 2);
    EXPECT_EQ(editor.EditorWaypoints[1].Name, "early No.4");
    EXPECT_DOUBLE_EQ(editor.EditorWaypoints[1].Height, 40.0);

    const EditorPixel w =
        editor.View.ToPixel(editor.EditorWaypoints[0].Latitude, editor.EditorWaypoints[0].Longitude);
    ASSERT_EQ(editor.ContextMenu(w.X, w.Y, right), EditorMenu::Waypoint);
    editor.DeletePopupWaypoint();
    ASSERT_EQ(editor.EditorWaypoints.Count(), 1);
    EXPECT_EQ(editor.EditorWaypoints[0].Name, "early No.4");

    px = PixelOf(0, 0);
    editor.ContextMenu(px.X, px.Y, right);
    // Deletes "late", the track under the pixel, and the hover information goes with it.
    editor.DeletePopupTrack();
    ASSERT_EQ(editor.EditorTracks.Count(), 1u);
    EXPECT_FALSE(editor.Info.has_value());

    // Last point of a track: the track stays, empty.
    editor.EditorTracks[0].TargetPoints = 2;
    // Setting TargetPoints adds no undo step, and with SelectedTrack still -1 the button form does
    // nothing; the popup form below acts on the track under the pixel.
    editor.ReduceSelectedTrack();  // nothing selected: nothing happens
    EXPECT_EQ(editor.EditorTracks[0].Count(), 4u);
    px = PixelOf(0, 0);
    editor.ContextMenu(px.X, px.Y, right);
    editor.ReducePopupTrack();
    EXPECT_EQ(editor.EditorTracks[0].Count(), 2u);

    int undone = 0;
    while (editor.Undo())
        ++undone;
    // Point delete, waypoint creation, waypoint delete, track delete and reduction make five
    // steps.
    EXPECT_EQ(undone, 5);
    EXPECT_EQ(Take(editor), opening);
    int redone = 0;
    while (editor.Redo())
        ++redone;
    EXPECT_EQ(redone, 5);
    EXPECT_EQ(editor.EditorTracks.Count(), 1u);
    EXPECT_EQ(editor.EditorTracks[0].Count(), 2u);
}

TEST_F(TrackEditorTest, ANewEditDropsTheRedoHistory) {
    bool right;
    const EditorPixel px = PixelOf(1, 2);
    editor.ContextMenu(px.X, px.Y, right);
    editor.DeletePopupPoint();
    ASSERT_TRUE(editor.Undo());
    EXPECT_TRUE(editor.CanRedo());
    // After the undo the point is back, so the same pixel still hits track 1.
    editor.ContextMenu(px.X, px.Y, right);
    editor.DeletePopupTrack();
    EXPECT_FALSE(editor.CanRedo());
}

TEST_F(TrackEditorTest, ButtonsAndKeysActOnTheSelectedTrack) {
    // With nothing selected the button does nothing.
    editor.DeleteSelectedTrack();
    EXPECT_EQ(editor.EditorTracks.Count(), 2u);
    Press(PixelOf(1, 1), PixelOf(1, 1), 50);
    ASSERT_EQ(editor.SelectedTrack, 1);
    editor.SelectedTrackProperties(dialogs);
    EXPECT_EQ(editor.EditorTracks[1].Name, "renamed");
    EXPECT_EQ(editor.Highlighted(), 1);
    // Tab is not handled, so KeyUp reports false.
    EXPECT_FALSE(editor.KeyUp(EditorKey::Tab));
    EXPECT_TRUE(editor.KeyUp(EditorKey::Z));
    EXPECT_GT(editor.View.EditorZoomStep, 0);
    EXPECT_EQ(editor.Highlighted(), 1);
    // Deletes the selected "early", leaving "late" and clearing the selection.
    EXPECT_TRUE(editor.KeyUp(EditorKey::Delete));
    ASSERT_EQ(editor.EditorTracks.Count(), 1u);
    EXPECT_EQ(editor.EditorTracks[0].Name, "late");
    EXPECT_EQ(editor.SelectedTrack, -1);
    editor.KeyUp(EditorKey::Home);
    EXPECT_EQ(editor.View.EditorZoomStep, 0);
}

TEST_F(TrackEditorTest, OnlyEveryThirdWheelEventOverTheCanvasZooms) {
    // With the second argument false the event is not handled and nothing zooms.
    EXPECT_FALSE(editor.Wheel(true, false));
    std::vector<int> steps;
    for (int i = 0; i < 7; ++i) {
        editor.Wheel(true, true);
        steps.push_back(editor.View.EditorZoomStep);
    }
    // s is the step after the first event; the expected trace s, s, s, s+1, s+1, s+1, s+2 puts the
    // zooms on the 4th and 7th events.
    const int s = steps[0];
    EXPECT_EQ(steps, (std::vector<int>{s, s, s, s + 1, s + 1, s + 1, s + 2}));
}

TEST_F(TrackEditorTest, HoverShowsPositionAndInformation) {
    const EditorPixel px = PixelOf(0, 2);
    // Two pixels off point 2 of "late" still hits it, and Line2 numbers points from 1, giving
    // "No.3 ".
    editor.MouseMove(px.X + 2, px.Y);
    ASSERT_TRUE(editor.Info.has_value());
    EXPECT_EQ(editor.Info->Line1, "late");
    EXPECT_EQ(editor.Info->Line2.substr(0, 5), "No.3 ");
    EXPECT_EQ(editor.Cursor, EditorCursor::Hand);
    // substr counts bytes; each of the two characters takes three bytes in UTF-8, so 6 bytes are
    // exactly both.
    EXPECT_EQ(editor.StatusText.substr(0, 6), "北緯");
    editor.MouseMove(2, 2);
    EXPECT_FALSE(editor.Info.has_value());
    EXPECT_EQ(editor.Cursor, EditorCursor::Normal);
}

TEST_F(TrackEditorTest, CommitHandsOverSortedTracksWithStatisticsAndLinks) {
    // A section link into the waypoint survives the copies.
    document.Tracks[1][1].Waypoint = document.Waypoints[0].Link();
    // Point 1 of "early" now links to the waypoint, and Open runs again so the editor's copies
    // carry the link.
    editor.Open(document.Tracks, document.Waypoints);
    bool right;
    // Track 0 is "late" again after reopening, so this splits it into two halves of 2 points.
    const EditorPixel px = PixelOf(0, 1);
    editor.ContextMenu(px.X, px.Y, right);
    editor.SplitAtPopup();
    editor.Commit(document);
    ASSERT_EQ(document.Tracks.Count(), 3u);
    // Commit puts "early" first, ahead of the "late" halves.
    EXPECT_EQ(document.Tracks[0].Name, "early");
    EXPECT_EQ(document.Tracks[1].Name, "late");
    EXPECT_EQ(document.Tracks[1].Count(), 2u);
    EXPECT_GT(document.Tracks[0].TrackStatistics.ElapsedTime, 0);
    ASSERT_EQ(document.Waypoints.Count(), 1);
    // The link must resolve to the document's waypoint after the hand-over, although the editor's
    // copies had ids of their own.
    EXPECT_EQ(ResolveWaypointLink(document.Tracks[0][1].Waypoint), &document.Waypoints[0]);
    EXPECT_EQ(editor.EditorTracks.Count(), 0u);
    EXPECT_FALSE(editor.CanUndo());
}

TEST_F(TrackEditorTest, CancelLeavesTheDocumentAlone) {
    // Nothing is selected, so this deletes nothing.
    editor.DeleteSelectedTrack();
    bool right;
    const EditorPixel px = PixelOf(0, 1);
    editor.ContextMenu(px.X, px.Y, right);
    editor.DeletePopupTrack();
    // Cancel drops the working copies, and the document keeps both tracks.
    editor.Cancel();
    EXPECT_EQ(document.Tracks.Count(), 2u);
    EXPECT_EQ(editor.EditorTracks.Count(), 0u);
}

}  // namespace
}  // namespace tb
