// The transfers' GPX files bound to the tour: downloads read into the
// document, uploads write the chosen lists.
#pragma once

#include <memory>

#include "formats/gpx.h"
#include "gps/transfer.h"

namespace tb {

// The upload data: each list built only for a chosen kind, holding the
// document's ticked items (never owning them).
struct UploadLists {
    std::unique_ptr<TWaypointList> waypoints;
    std::unique_ptr<RouteSelection> routes;
    std::unique_ptr<TrackSelection> tracks;
};
UploadLists CheckedUploadLists(TourDocument& document, int dataMask);

class DocumentTransferFiles : public GpxTransferFiles {
  public:
    DocumentTransferFiles(TourDocument& document, UserInterface& ui, bool createThumbnail = false)
        : document_(document), ui_(ui), createThumbnail_(createThumbnail) {}
    void SetUpload(const UploadLists* lists) { upload_ = lists; }

    GpxReadResult Read(const std::string& path, int keepMask, int kindMask) override;
    int UploadKinds() const override;
    int FilledUploadKinds() const override;
    bool Write(const std::string& path, DeviceGpxMode mode, int kindMask, bool reduce) override;

  private:
    TourDocument& document_;
    UserInterface& ui_;
    bool createThumbnail_;
    const UploadLists* upload_ = nullptr;
};

}  // namespace tb
