#include "formats/thumbnail_hook.h"

#include "model/preference.h"
#include "model/waypoint.h"
#include "photos/thumbnail.h"
#include "platform/ui.h"
#include "storage/data_file.h"

namespace tb {

void MakeWaypointThumbnail(TWaypoint& waypoint, int scale, UserInterface* ui) {
    SilentUserInterface silent;
    MakeThumbnail(waypoint, scale, ui ? *ui : silent);
}

void MakeWaypointThumbnails(const std::vector<TWaypoint*>& waypoints, int scale, UserInterface* ui) {
    SilentUserInterface silent;
    MakeThumbnails(waypoints, scale, ui ? *ui : silent);
}

namespace {

// The document reader lives below the photo code, so it gets its thumbnails
// through this hook, installed wherever the readers are linked.
const bool kThumbnailMakerInstalled = [] {
    TDataFile::SetThumbnailMaker(
        [](const std::vector<TWaypoint*>& waypoints, const TPreference& preference, UserInterface& ui) {
            MakeThumbnails(waypoints, ThumbnailReduction(preference.JpegScale), ui);
        });
    return true;
}();

}  // namespace
}  // namespace tb
