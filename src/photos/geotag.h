// Placing photos on the tour by their shooting time: waypoints made from
// photos, geotagged copies of photos, and photos that carry a geotag already.
#pragma once

#include <string>
#include <vector>

#include "photos/photo_results.h"

namespace tb {

class TourDocument;
class TWaypoint;
class UserInterface;

// Settings of the hub that the photo commands use besides the preferences.
struct PhotoSettings {
    bool createThumbnail = true;
    int timeCorrection = 0;  // PhotoTimeCorrection: seconds added to camera times
};

// sign × (hours × 3600 + minutes × 60 + seconds).
int PhotoTimeCorrection(bool minus, int hours, int minutes, int seconds);

// outputFolder + stem + "_geotag.jpg", or + the file name itself when the stem
// already ends in "_geotag".
std::string GeotagFileName(const std::string& sourcePath, const std::string& outputFolder);

// One waypoint per photo and matching track, carrying the photo. Returns false
// when there was nothing to match (an information box said so); otherwise the
// caller shows the results under kMatchResultCaption.
bool MatchPhotos(TourDocument& document, const std::vector<std::string>& photoPaths,
                 const PhotoSettings& settings, UserInterface& ui, PhotoResultList& results);

// Threads for writing the geotagged copies of these photos: one when a copy
// would land on another photo's copy or source (the same name from two
// folders, a photo listed twice), since the order of the writes then decides
// what the files hold.
unsigned GeotagThreads(const std::vector<std::string>& sources, const std::string& outputFolder);

// Geotagged copies of the photos at the first matching track point.
void GeotagFromTracks(const TourDocument& document, const std::vector<std::string>& photoPaths,
                      const std::string& outputFolder, int timeCorrection, UserInterface& ui,
                      PhotoResultList& results);
// The photo tab's command: checks, folder choice, then GeotagFromTracks.
// False when it stopped before writing.
bool AddGeoTagCommand(const TourDocument& document, const std::vector<std::string>& photoPaths,
                      int timeCorrection, UserInterface& ui, PhotoResultList& results);

// Geotagged copies of the waypoints' photos at the waypoints' positions;
// replaceSource points the waypoints at the copies.
void GeotagFromWaypoints(const std::vector<TWaypoint*>& waypoints, const std::string& outputFolder,
                         UserInterface& ui, PhotoResultList& results, bool replaceSource);
// The waypoint tab's command on the checked waypoints.
bool AddGeoTagFromWaypointsCommand(TourDocument& document, UserInterface& ui, PhotoResultList& results);

// A waypoint from a photo's existing geotag (when EnableGeoTag is on).
bool AddPhotoWaypoint(TourDocument& document, const std::string& photoPath, const PhotoSettings& settings,
                      UserInterface& ui);
// Adds existing files to the photo list, making waypoints from geotagged
// JPEGs. Returns whether any waypoint was made.
bool AddPhotoFiles(TourDocument& document, const std::vector<std::string>& files,
                   std::vector<std::string>& photoList, const PhotoSettings& settings, UserInterface& ui);
// "写真追加...": the open dialog in imageDir (remembered), then AddPhotoFiles.
bool AddImageCommand(TourDocument& document, std::vector<std::string>& photoList, std::string& imageDir,
                     const PhotoSettings& settings, UserInterface& ui);

}  // namespace tb
