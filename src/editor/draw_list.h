// What the track editor's canvas shows for one view: track paths in pixels,
// waypoint circles, the scale bar and the items the mouse can hit. The window
// only paints this list.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/editor_view.h"
#include "model/track.h"
#include "model/waypoint.h"

namespace tb {

enum class HitKind : int { Waypoint = 1, TrackPoint = 3 };

struct HitItem {
    int X = 0;
    int Y = 0;
    HitKind Kind = HitKind::TrackPoint;
    int Track = -1;  // -1 for a waypoint
    int Point = -1;  // track point index, or the waypoint's index
    friend bool operator==(const HitItem&, const HitItem&) = default;
};

// One track: its colour and the pixel runs of its polyline. Stretches that
// cannot touch the canvas are left out, which splits the line into runs.
struct TrackPath {
    int Track = -1;
    std::int32_t Color = 0;  // 0x00BBGGRR
    bool Highlight = false;  // drawn first in black, width 3
    std::vector<std::vector<EditorPixel>> Runs;
};

struct ScaleBarLine {
    EditorPixel From;
    EditorPixel To;
    int Width = 1;
};

struct EditorDrawList {
    int Width = 0;
    int Height = 0;
    std::vector<TrackPath> Tracks;       // in list order
    std::vector<EditorPixel> Waypoints;  // circle centres; 6 x 6, black outline, aqua fill
    std::vector<ScaleBarLine> ScaleBar;  // bar first, then the marks
    std::string ScaleLabel;
    EditorPixel ScaleLabelCentre;   // x centre of the label, y its top
    std::vector<HitItem> HitItems;  // in drawing order
};

// A hierarchy of boxes over runs of consecutive points, so that a redraw
// visits only the parts of a track that reach the canvas and takes a part
// that falls on one pixel as a single point.
class TrackSpatialIndex {
  public:
    void Build(const std::vector<TTrackPoint>& points);
    // Appends the track's pixel runs and hit items; same result as projecting
    // every point and skipping those on the pixel of the previous one.
    void AppendPath(const std::vector<TTrackPoint>& points, const TEditorView& view, int trackIndex,
                    TrackPath& path, std::vector<HitItem>& hits) const;

    // What the index was built from (a cheap staleness check).
    const TTrackPoint* Data() const { return data_; }
    std::size_t Size() const { return size_; }

  private:
    struct Walker;
    std::vector<std::vector<TBoundingBox>> levels_;  // levels_[0]: leaves
    const TTrackPoint* data_ = nullptr;
    std::size_t size_ = 0;
};

// Spatial indices of the tracks, built on first use. Whoever changes a
// track's points invalidates its entry.
class TrackIndexCache {
  public:
    const TrackSpatialIndex& Get(const TTrack& track);
    void Invalidate(const TTrack* track) { cache_.erase(track); }
    void Clear() { cache_.clear(); }

  private:
    std::unordered_map<const TTrack*, TrackSpatialIndex> cache_;
};

struct DrawOptions {
    bool ShowTracks = true;     // "軌跡"
    bool ShowWaypoints = true;  // "地点"
    int Highlight = -1;         // track index, or -1
};

EditorDrawList BuildDrawList(const TTrackList& tracks, const TWaypointList& waypoints,
                             const TEditorView& view, const DrawOptions& options, TrackIndexCache& cache);

// The last hit item within 5 pixels of (x, y), searching backwards; -1 if none.
int FindHoverItem(const std::vector<HitItem>& items, int x, int y);

// The information box beside a hovered item.
struct InfoBox {
    EditorPixel Pointer;  // centre of the 3 x 3 pointer square
    int Left = 0;
    int Top = 0;
    int Width = 210;
    int Height = 33;
    std::int32_t FrameColor = 0;  // 0x00BBGGRR
    std::int32_t FillColor = 0;
    std::string Line1;
    std::string Line2;
};
InfoBox MakeInfoBox(const HitItem& item, const TTrackList& tracks, const TWaypointList& waypoints,
                    const TEditorView& view);

// The first n characters (code points) of a UTF-8 text.
std::string Utf8Prefix(const std::string& text, std::size_t n);

}  // namespace tb
