/*
 * Turns tracks, waypoints and a view into the pixel lists the editor paints, plus hit items for
 * hovering. Each track is covered by a TrackSpatialIndex, a tree of bounding boxes that
 * TrackIndexCache keeps per track address and rebuilds when the point buffer moves or resizes;
 * AppendPath walks it, skipping boxes off the canvas and taking a box on one pixel as one point.
 * Hit items are appended in drawing order, tracks before waypoints, so FindHoverItem's backward
 * search finds what is painted on top, and MakeInfoBox turns that item into text.
 */
#include "editor/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/conversions.h"

namespace tb {

namespace {

// Segments per leaf and children per inner node.
constexpr std::size_t kLeafSegments = 32;
// Node n at level L spans 32 × 16^L segments; 1000 points give 999 segments, 32 leaves, 2 nodes
// above them and one root.
constexpr std::size_t kFanOut = 16;
// Lines reach this far past a point (the highlight is 3 pixels wide).
constexpr int kLineMargin = 4;

// Waypoint circles and the information box, 0x00BBGGRR.
constexpr std::int32_t kWaypointFrame = 0x00DFB08A;
constexpr std::int32_t kWaypointFill = 0x00FFECE1;
constexpr std::int32_t kTrackPointFrame = 0x005058FF;
constexpr std::int32_t kTrackPointFill = 0x00C8D4FF;

// The integer part of a height for the information box; a broken value reads 0.
int WholeMetres(double v) {
    // Clamping before the cast keeps the conversion defined; the cast truncates toward zero, so
    // 1234.9 gives 1234 and -3.7 gives -3.
    return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0e9, 1.0e9)) : 0;
}

}  // namespace

void TrackSpatialIndex::Build(const std::vector<TTrackPoint>& points) {
    levels_.clear();
    data_ = points.data();
    size_ = points.size();
    if (points.empty()) return;
    // Leaf i covers points [32 i, 32 i + 32]: neighbouring leaves share a
    // point, so every segment lies inside one leaf's box.
    const std::size_t segments = points.size() > 1 ? points.size() - 1 : 1;
    // Ceiling of segments / 32: 100 points make 99 segments and 4 leaves, the last covering points
    // 96 to 99. A single point counts as one segment, so it gets one leaf holding just itself.
    std::vector<TBoundingBox> leaves((segments + kLeafSegments - 1) / kLeafSegments);
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const std::size_t first = i * kLeafSegments;
        const std::size_t last = std::min(first + kLeafSegments, points.size() - 1);
        for (std::size_t p = first; p <= last; ++p)
            leaves[i].Widen(points[p]);
    }
    levels_.push_back(std::move(leaves));
    while (levels_.back().size() > 1) {
        const std::vector<TBoundingBox>& below = levels_.back();
        std::vector<TBoundingBox> level((below.size() + kFanOut - 1) / kFanOut);
        for (std::size_t i = 0; i < below.size(); ++i)
            level[i / kFanOut].Widen(below[i]);
        levels_.push_back(std::move(level));
    }
}

struct TrackSpatialIndex::Walker {
    const TrackSpatialIndex& index;
    const std::vector<TTrackPoint>& points;
    const TEditorView& view;
    const EditorProjection project;
    int track;
    TrackPath& path;
    std::vector<HitItem>& hits;
    std::vector<EditorPixel> run;
    EditorPixel last;
    bool haveLast = false;

    // Ends the current run; a run of one pixel draws no line and is dropped, and clearing haveLast
    // lets the next point start a fresh run even on the same pixel.
    void Break() {
        if (run.size() > 1) path.Runs.push_back(std::move(run));
        run.clear();
        haveLast = false;
    }

    // Drops a point on the pixel just emitted. Pixels off the canvas still join the run so the
    // line keeps its direction across the edge, but only pixels inside get a hit item.
    void Emit(std::size_t p, EditorPixel px) {
        if (haveLast && px == last) return;
        run.push_back(px);
        last = px;
        haveLast = true;
        if (view.Inside(px)) hits.push_back({px.X, px.Y, HitKind::TrackPoint, track, static_cast<int>(p)});
    }

    void Visit(std::size_t level, std::size_t node) {
        const std::size_t span = kLeafSegments * Power(level);
        // The node's points: at level 1, node 1 spans 512 segments, points 512 to 1024, clipped to
        // the last point.
        const std::size_t first = node * span;
        const std::size_t last = std::min(first + span, points.size() - 1);
        const TBoundingBox& box = index.levels_[level][node];
        // The projection is monotonic in each axis, so the box's corners bound
        // the pixels of every point inside it.
        const EditorPixel low = project(box.MinLatitude, box.MinLongitude);
        const EditorPixel high = project(box.MaxLatitude, box.MaxLongitude);
        // Y grows southward, so low (south-west) has the smallest X but the largest Y; the box
        // misses the canvas, widened by kLineMargin, when it lies wholly left, right, above or
        // below it. Skipping it breaks the run so no line crosses the gap.
        if (high.X < -kLineMargin || low.X >= view.Width + kLineMargin || low.Y < -kLineMargin ||
            high.Y >= view.Height + kLineMargin) {
            Break();
            return;
        }
        if (low == high) {
            Emit(first, low);
            return;
        }
        if (level == 0) {
            // A leaf's first point is the previous leaf's last; when the previous leaf was drawn,
            // that pixel was the last one emitted and Emit drops it.
            for (std::size_t p = first; p <= last; ++p)
                Emit(p, project(points[p].Latitude, points[p].Longitude));
            return;
        }
        const std::size_t children = index.levels_[level - 1].size();
        for (std::size_t c = node * kFanOut; c < std::min(children, node * kFanOut + kFanOut); ++c)
            Visit(level - 1, c);
    }

    static std::size_t Power(std::size_t level) {
        std::size_t r = 1;
        for (std::size_t i = 0; i < level; ++i)
            r *= kFanOut;
        return r;
    }
};

void TrackSpatialIndex::AppendPath(const std::vector<TTrackPoint>& points, const TEditorView& view,
                                   int trackIndex, TrackPath& path, std::vector<HitItem>& hits) const {
    if (points.empty() || levels_.empty()) return;
    Walker walker{*this, points, view, view.Projection(), trackIndex, path, hits, {}, {}, false};
    const std::size_t top = levels_.size() - 1;
    for (std::size_t node = 0; node < levels_[top].size(); ++node)
        walker.Visit(top, node);
    // A track of one point, or one whose points share a pixel, is a single
    // point: hit-testable, though a polyline of it draws nothing.
    walker.Break();
}

const TrackSpatialIndex& TrackIndexCache::Get(const TTrack& track) {
    auto [it, added] = cache_.try_emplace(&track);
    // Entries are keyed by the track's address; a new entry, or one whose vector has reallocated
    // or changed length, is rebuilt before use.
    if (added || it->second.Data() != track.Points.data() || it->second.Size() != track.Points.size())
        it->second.Build(track.Points);
    return it->second;
}

EditorDrawList BuildDrawList(const TTrackList& tracks, const TWaypointList& waypoints,
                             const TEditorView& view, const DrawOptions& options, TrackIndexCache& cache) {
    EditorDrawList list;
    list.Width = view.Width;
    list.Height = view.Height;
    if (options.ShowTracks) {
        list.Tracks.reserve(tracks.Count());
        for (std::size_t t = 0; t < tracks.Count(); ++t) {
            const TTrack& track = tracks[t];
            TrackPath& path = list.Tracks.emplace_back();
            path.Track = static_cast<int>(t);
            path.Color = track.Color;
            path.Highlight = static_cast<int>(t) == options.Highlight;
            cache.Get(track).AppendPath(track.Points, view, path.Track, path, list.HitItems);
        }
    }
    if (options.ShowWaypoints) {
        EditorPixel previous;
        bool havePrevious = false;
        for (int i = 0; i < waypoints.Count(); ++i) {
            const EditorPixel px = view.ToPixel(waypoints[i].Latitude, waypoints[i].Longitude);
            // Only the previously drawn waypoint is compared, so duplicates elsewhere in the list
            // are still drawn; the hit item keeps the index into the full list.
            if (!view.Inside(px) || (havePrevious && px == previous)) continue;
            list.Waypoints.push_back(px);
            list.HitItems.push_back({px.X, px.Y, HitKind::Waypoint, -1, i});
            previous = px;
            havePrevious = true;
        }
    }
    // Fixed geometry: origin 20 px from the left and bottom edges (y 630 on a 650 canvas), a 100
    // px bar of width 2, end marks 8 px high and nine marks every 10 px, 5 px high.
    const EditorPixel origin{20, view.Height - 20};
    list.ScaleBar.push_back({origin, {origin.X + 100, origin.Y}, 2});
    list.ScaleBar.push_back({origin, {origin.X, origin.Y - 8}, 1});
    list.ScaleBar.push_back({{origin.X + 100, origin.Y}, {origin.X + 100, origin.Y - 8}, 1});
    for (int i = 1; i <= 9; ++i)
        list.ScaleBar.push_back({{origin.X + 10 * i, origin.Y}, {origin.X + 10 * i, origin.Y - 5}, 1});
    list.ScaleLabel = ScaleBarLabel(view.ViewScale);
    list.ScaleLabelCentre = {origin.X + 50, origin.Y - 22};
    return list;
}

int FindHoverItem(const std::vector<HitItem>& items, int x, int y) {
    // Searching from the end returns the item drawn last, which lies on top; the squared distance
    // is compared with 25, so no root is taken.
    for (std::size_t i = items.size(); i-- > 0;) {
        const long dx = items[i].X - x;
        const long dy = items[i].Y - y;
        if (dx * dx + dy * dy <= 25) return static_cast<int>(i);
    }
    return -1;
}

std::string Utf8Prefix(const std::string& text, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lead byte starts a character; continuation bytes are 10xxxxxx.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Returns at the lead byte of character n + 1: for "あいう" (3 bytes each) and n = 2 the
            // cut is at byte 6. A text of n or fewer characters comes back whole.
            if (count == n) return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

InfoBox MakeInfoBox(const HitItem& item, const TTrackList& tracks, const TWaypointList& waypoints,
                    const TEditorView& view) {
    InfoBox box;
    box.Pointer = {item.X, item.Y};
    box.Top = item.Y;
    // Left of centre the 210-wide box starts 10 px right of the item; otherwise it ends 10 px left
    // of it (x - 220 + 210).
    box.Left = item.X < view.CentreX() ? item.X + 10 : item.X - 220;
    char text[256];
    if (item.Kind == HitKind::Waypoint) {
        if (item.Point < 0 || item.Point >= waypoints.Count()) return box;
        const TWaypoint& w = waypoints[item.Point];
        box.FrameColor = kWaypointFrame;
        box.FillColor = kWaypointFill;
        box.Line1 = w.Name;
        std::snprintf(text, sizeof text, "%s %s %dm", FormatDateText(w.Time).c_str(),
                      FormatTimeText(w.Time).c_str(), WholeMetres(w.Height));
    } else {
        if (item.Track < 0 || static_cast<std::size_t>(item.Track) >= tracks.Count()) return box;
        const TTrack& track = tracks[static_cast<std::size_t>(item.Track)];
        if (item.Point < 0 || static_cast<std::size_t>(item.Point) >= track.Count()) return box;
        const TTrackPoint& p = track[static_cast<std::size_t>(item.Point)];
        box.FrameColor = kTrackPointFrame;
        box.FillColor = kTrackPointFill;
        box.Line1 = Utf8Prefix(track.Name, 16);
        std::snprintf(text, sizeof text, "No.%d  %s %s %dm", item.Point + 1, FormatDateText(p.Time).c_str(),
                      FormatTimeText(p.Time).c_str(), WholeMetres(p.Height));
    }
    box.Line2 = text;
    return box;
}

}  // namespace tb
