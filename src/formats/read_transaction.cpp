/*
 * Records the document's list lengths and its property, export style and KML options when a read
 * starts, so a reader can append items and then either drop the old items of the lists not kept or
 * undo the whole read. Begin must come first: Commit and Rollback each do nothing unless begun_ is
 * set, and both clear it, so a second call is harmless. Because readers only append, the old items
 * always sit at the front of each list and the new ones after them.
 */
#include "formats/read_transaction.h"

#include "formats/gpx.h"
#include "model/tour_document.h"

namespace tb {

ReadTransaction::ReadTransaction(TourDocument& document, int keepMask)
    : doc_(document), keepMask_(keepMask) {}

void ReadTransaction::Begin() {
    begun_ = true;
    oldWaypoints_ = doc_.Waypoints.Count();
    oldRoutes_ = doc_.Routes.Count();
    oldTracks_ = doc_.Tracks.Count();
    property_ = doc_.DocumentProperty;
    style_ = doc_.ExportStyle;
    kml_ = doc_.KmlOptions;
}

int ReadTransaction::WaypointCount() const {
    // With 5 waypoints before the read and waypoints not kept, 3 read ones give Count 8 minus 5,
    // so the reader sees 3; when waypoints are kept it sees 8.
    return doc_.Waypoints.Count() - (keepMask_ & kKeepWaypoints ? 0 : oldWaypoints_);
}

std::size_t ReadTransaction::TrackCount() const {
    return doc_.Tracks.Count() - (keepMask_ & kKeepTracks ? 0 : oldTracks_);
}

void ReadTransaction::Commit() {
    if (!begun_) return;
    begun_ = false;
    if (!(keepMask_ & kKeepWaypoints)) {
        auto& items = doc_.Waypoints.RawItems();
        // The old waypoints are the first oldWaypoints_ entries; each is deleted before its slot
        // is erased from the raw items.
        for (int i = 0; i < oldWaypoints_; ++i)
            delete items[static_cast<std::size_t>(i)];
        items.erase(items.begin(), items.begin() + oldWaypoints_);
    }
    if (!(keepMask_ & kKeepRoutes)) {
        auto& items = doc_.Routes.RawItems();
        items.erase(items.begin(), items.begin() + oldRoutes_);
    }
    if (!(keepMask_ & kKeepTracks)) {
        auto& items = doc_.Tracks.Items();
        items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(oldTracks_));
    }
}

void ReadTransaction::Rollback() {
    if (!begun_) return;
    begun_ = false;
    // Deleting from the end down to the remembered count removes exactly the items this read
    // appended.
    while (doc_.Waypoints.Count() > oldWaypoints_)
        doc_.Waypoints.Delete(doc_.Waypoints.Count() - 1);
    while (doc_.Routes.Count() > oldRoutes_)
        doc_.Routes.Delete(doc_.Routes.Count() - 1);
    while (doc_.Tracks.Count() > oldTracks_)
        doc_.Tracks.Delete(doc_.Tracks.Count() - 1);
    // A reader may set these records from the file, so they are put back as Begin saw them.
    doc_.DocumentProperty = property_;
    doc_.ExportStyle = style_;
    doc_.KmlOptions = kml_;
}

}  // namespace tb
