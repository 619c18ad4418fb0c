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
// IMG_01.JPG gives IMG_01_L.jpg; a page image's name gives its large copy's.
std::string LargeImageName(const std::string& sourcePath);
// The style's ImagePath when set, else the companion folder name + "/".
std::string PhotoBaseAddress(const TExportStyle& style, const std::string& pageFile);
// The folder beside the page that holds its files (page "a.html": "a_files").
std::string CompanionFolder(const std::string& pageFile);

void PreparePageImage(TWaypoint& waypoint, const std::string& pageFile, const TExportStyle& style,
                      int jpegScale, UserInterface& ui);
// Photos sharing a file name from different folders get distinct page image
// names (Image); the large copy of each is LargeImageName(Image).
// showProgress: drive the progress bar (the KML export runs without one).
void PreparePageImages(TWaypointList& waypoints, const std::string& pageFile, const TExportStyle& style,
                       int jpegScale, UserInterface& ui, bool showProgress = true);

}  // namespace tb
