// The page-image pass of the web page and the KML exports: a downscaled copy
// of every waypoint photo in the page's companion folder.
#pragma once

#include <string>

namespace tb {

class TWaypoint;
class TWaypointList;
class UserInterface;
struct TExportStyle;

// IMG_01.JPG gives IMG_01.jpg.
std::string PageImageName(const std::string& sourcePath);
// IMG_01.JPG gives IMG_01_L.jpg.
std::string LargeImageName(const std::string& sourcePath);
// The style's ImagePath when set, else the companion folder name + "/".
std::string PhotoBaseAddress(const TExportStyle& style, const std::string& pageFile);
// The folder beside the page that holds its files (page "a.html": "a_files").
std::string CompanionFolder(const std::string& pageFile);

void PreparePageImage(TWaypoint& waypoint, const std::string& pageFile, const TExportStyle& style,
                      int jpegScale, UserInterface& ui);
// showProgress: drive the progress bar (the KML export runs without one).
void PreparePageImages(TWaypointList& waypoints, const std::string& pageFile, const TExportStyle& style,
                       int jpegScale, UserInterface& ui, bool showProgress = true);

}  // namespace tb
