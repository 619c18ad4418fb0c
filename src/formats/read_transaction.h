// The document side of a streaming read. Readers append new items as they go;
// the lists that are not to be kept are emptied only when the read is over,
// so a file found broken at its end can leave the document as it was.
#pragma once

#include <cstddef>

#include "model/records.h"

namespace tb {

class TourDocument;

class ReadTransaction {
  public:
    ReadTransaction(TourDocument& document, int keepMask);

    // Remembers the document as it is now.
    void Begin();
    bool Begun() const { return begun_; }

    // Counts as the reader sees them: items of lists to be emptied do not count.
    int WaypointCount() const;
    std::size_t TrackCount() const;

    // The read is over, completely or ended by an error: the lists that are
    // not kept lose their old items.
    void Commit();
    // The file is broken: new items go, the records are put back.
    void Rollback();

  private:
    TourDocument& doc_;
    int keepMask_;
    bool begun_ = false;
    int oldWaypoints_ = 0;
    int oldRoutes_ = 0;
    std::size_t oldTracks_ = 0;
    TDocumentProperty property_;
    TExportStyle style_;
    tb::KmlOptions kml_;
};

}  // namespace tb
