// The two height commands: heights of the checked tracks, routes and
// waypoints from the terrain. A point the terrain does not cover keeps its
// recorded height; the statistics of every changed track are recomputed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terrain/elevation_source.h"
#include "platform/i18n.h"

namespace tb {

class TourDocument;
class UserInterface;

enum class TerrainHeightMode {
    FillMissing,  // only points without a height (0 m, what readers give a point without one)
    ReplaceAll,   // every point the terrain covers
};

struct TrackClimbChange {
    std::string name;
    std::int32_t recordedClimb = 0, recordedDescent = 0;
    std::int32_t terrainClimb = 0, terrainDescent = 0;
};

struct TerrainHeightResult {
    std::size_t considered = 0;  // points of the checked objects the mode concerns
    std::size_t changed = 0;     // points that got a terrain height
    std::size_t uncovered = 0;   // points the terrain gave no height (kept as they were)
    std::vector<TrackClimbChange> tracks;  // the checked tracks, before and after
    std::vector<std::string> problems;
};

// Each command changes the tour through this one call (the heights are
// worked out first, then set in one step). Problems are shown as one warning,
// the count in status panel 0.
TerrainHeightResult FillMissingHeights(TourDocument& document, ElevationSource& source, UserInterface& ui);
TerrainHeightResult ReplaceHeightsFromTerrain(TourDocument& document, ElevationSource& source, UserInterface& ui);

// The work of both: the terrain heights of the concerned points, then applied.
TerrainHeightResult ApplyTerrainHeights(TourDocument& document, ElevationSource& source, TerrainHeightMode mode,
                                        UserInterface& ui);

inline constexpr const char* kMessageNoHeightTargets = TrNoop("標高を設定するチェックされたトラック・ルート・ウェイポイントがありません。");

}  // namespace tb
