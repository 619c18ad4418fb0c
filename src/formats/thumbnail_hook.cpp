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

namespace {

// The document reader lives below the photo code, so it gets its thumbnails
// through this hook, installed wherever the readers are linked.
const bool kThumbnailMakerInstalled = [] {
    TDataFile::SetThumbnailMaker([](TWaypoint& waypoint, const TPreference& preference) {
        MakeWaypointThumbnail(waypoint, ThumbnailReduction(preference.JpegScale));
    });
    return true;
}();

}  // namespace
}  // namespace tb
