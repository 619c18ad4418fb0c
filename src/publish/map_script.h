// The two generated companions of the page: the style sheet from style.tpl
// and the map script from googlemaps.tpl, with settings and the tour's items
// filled in as JavaScript statements.
#pragma once

#include <string>
#include <vector>

#include "platform/i18n.h"

namespace tb {

class TTrack;
class TWaypointList;
class UserInterface;
struct TExportStyle;

inline constexpr const char* kProductName = "TrailBook";
inline constexpr const char* kProductVersion = "2.84";

// Where the page finds a photo: an http(s) address as given; a file name
// under the style's ImagePath when that is a safe address, else under the
// companion folder. Empty for an address no visitor should follow.
std::string PhotoAddress(const TExportStyle& style, const std::string& pageFile, const std::string& image);
// The same for the photo's large copy (an address as given stays itself).
std::string LargePhotoAddress(const TExportStyle& style, const std::string& pageFile,
                              const std::string& image);

// The template text with its one placeholder filled.
std::string FillStyleSheet(const std::string& templateText, const TExportStyle& style);
// The preview's track lines keep what shows across 8,192 pixels of the
// tour: three zoom levels into a pane a thousand pixels wide.
inline constexpr int kPreviewLineDetail = 8192;

// The template text with every placeholder filled. lineDetail above 0 thins
// the track lines to that many cells across the tour (the preview's). The
// template's own texts are in the given language.
std::string FillMapScript(const std::string& templateText, const TExportStyle& style,
                          const std::vector<TTrack*>& tracks, const std::vector<TWaypointList*>& routes,
                          const TWaypointList& waypoints, const std::string& pageFile, int lineDetail = 0,
                          Language language = Language::Japanese);

// The texts of a script: every single-quoted literal the catalogue knows is
// put in the language (the template's literals are its message ids).
std::string TranslateScriptTexts(const std::string& script, Language language);

// Inserts one MarkerInfo line per point at lines[index] and moves index past them.
void WriteMarkerInfoLines(const TWaypointList& points, std::vector<std::string>& lines, std::size_t& index,
                          const TExportStyle& style, const std::string& pageFile);

// Read the template, fill it and save it as UTF-8 with BOM and CR LF. Failures
// are shown in error boxes; false when nothing was written.
bool WriteStyleSheet(const std::string& cssFile, const std::string& styleTemplate, const TExportStyle& style,
                     UserInterface& ui);
bool WriteMapScript(const std::string& jsFile, const std::string& scriptTemplate, const TExportStyle& style,
                    const std::vector<TTrack*>& tracks, const std::vector<TWaypointList*>& routes,
                    const TWaypointList& waypoints, const std::string& pageFile, UserInterface& ui,
                    int lineDetail = 0, Language language = Language::Japanese);

}  // namespace tb
