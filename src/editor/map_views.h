// The program's side of the two browser map pages: waiting for a page to
// load, filling the edit-on-map page, and reading back what the user drew or
// moved (the comma texts the pages return).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/datetime.h"
#include "model/tour_document.h"
#include "platform/i18n.h"

namespace tb {

class UserInterface;

inline constexpr const char* kCreateCoursePageFile = "create_course.html";
inline constexpr const char* kEditOnMapPageFile = "edit_on_map.html";
inline constexpr const char* kMapPagesScriptFile = "map_pages.js";
inline constexpr const char* kPageTimeoutMessage = TrNoop("サーバへのリクエストがタイムアウトしました。");
inline constexpr const char* kMapLoadFailedMessage = TrNoop("Google Mapsの読み込みに失敗しましたので終了します。");
inline constexpr const char* kMapDataBrokenMessage =
    TrNoop("データが壊れている可能性があります。\n編集を破棄して終了します。");
inline constexpr int kPageWaitLimitMs = 10000;
inline constexpr int kPageWaitStepMs = 20;
// The map area before any command chose one.
inline constexpr TBoundingBox kDefaultInitialBounds{24.0, 123.0, 46.0, 146.0};

// The script that lets both pages and their map script speak the language:
// "window.TB_TEXTS = {...};" with the translations of the Japanese texts in
// the page files of the program folder; empty for Japanese, the pages' own.
std::string MapPageTextsScript(Language language, const std::string& programFolder);

// The browser control of a map view and the script functions of its page.
class MapPageHost {
  public:
    virtual ~MapPageHost() = default;
    virtual void Open(const std::filesystem::path& page) = 0;
    virtual bool Busy() = 0;
    virtual int ReadyState() = 0;  // 4: complete
    // Sleeps; pending window events run through the UserInterface.
    virtual void Sleep(int ms) = 0;
    virtual std::int64_t NowMs() = 0;
    // Runs one script, e.g. the one that puts all objects on the map.
    virtual void Run(const std::string& script) = 0;
    // Runs one script whose value is an array of texts; none when the page
    // gave no array (a script error, or no answer in time).
    virtual std::optional<std::vector<std::string>> RunForTexts(const std::string& script) = 0;
};

// Opens the page and waits (10 s for each stage) until it is loaded. The
// messages go through ui; returns what becomes PageReady.
bool WaitForPage(MapPageHost& host, const std::filesystem::path& page, UserInterface& ui);

// Fields of a comma text: commas separate, a field may be double-quoted
// ("" inside quotes is one quote), and outside quotes a blank separates too.
std::vector<std::string> SplitCommaText(std::string_view text);
// A decimal number filling the whole field; none for anything else.
bool ReadCommaNumber(const std::string& field, double& value);

enum class EditMode { Waypoints = 0, Route = 1, Track = 2 };
enum class ViewResult { Ok, Cancel };

// The objects an edit-on-map session works on, changed in place.
struct EditTargets {
    std::vector<TWaypoint*> Waypoints;  // mode 0
    TWaypointList* Route = nullptr;     // mode 1
    TTrack* Track = nullptr;            // mode 2
};

// The area the map opens on: one waypoint gets a box of about 1.85 km by
// 0.025 degrees around it; otherwise the objects' bounding box.
TBoundingBox InitialBounds(EditMode mode, const EditTargets& targets);
// One script that fits the map to the bounds, calls the page's add function
// for every object and draws the line; empty when there is nothing to show.
std::string EditOnMapFillScript(EditMode mode, const EditTargets& targets, const TBoundingBox& bounds);
void FillEditOnMap(MapPageHost& host, EditMode mode, const EditTargets& targets, const TBoundingBox& bounds);

// A page's list: the function giving the count and the one giving item i.
struct PageList {
    const char* Count;
    const char* Item;
};
// One script returning, for each list in turn, its count and then its items
// as texts, all in one array.
std::string ReadListsScript(const std::vector<PageList>& lists);
// The items of each list from that array; none when it does not fit the lists.
std::optional<std::vector<std::vector<std::string>>> SplitListTexts(const std::vector<std::string>& texts,
                                                                    std::size_t lists);

// "編集確定": the page's positions go into the objects.
ViewResult ConfirmEditOnMap(bool pageReady, EditMode mode, MapPageHost& host, EditTargets& targets,
                            const TPreference& preference, UserInterface& ui);

// "データを取り込む": new waypoints, a route "NEWROUTE%03d" and a track
// "NEWTRACK%03d" from the page are appended to the document. now: the local
// time the new items get (track points 10 s apart).
ViewResult ImportCourse(bool pageReady, MapPageHost& host, TourDocument& document, TDateTime now,
                        UserInterface& ui);

}  // namespace tb
