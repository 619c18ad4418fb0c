// The seam between the tour commands and the property dialog windows. Each
// call shows its dialog on the item and writes into the item only when the
// user pressed OK (returning true); Cancel leaves the item as it was.
#pragma once

#include "model/track.h"
#include "model/waypoint.h"

namespace tb {

class PropertyDialogs {
  public:
    virtual ~PropertyDialogs() = default;
    // "地点の新規作成"
    virtual bool NewWaypoint(TWaypoint& waypoint) = 0;
    // "ウェイポイントの編集"; in group mode only Section, ImageLink and Icon can change.
    virtual bool EditWaypoint(TWaypoint& waypoint, bool groupMode) = 0;
    // "ルートの設定"; in group mode name and keywords are disabled.
    virtual bool EditRoute(TWaypointList& route, bool groupMode) = 0;
    // "トラックの設定"; in group mode name, point count and keywords are disabled.
    virtual bool EditTrack(TTrack& track, bool groupMode) = 0;
};

}  // namespace tb
