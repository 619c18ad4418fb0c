/*
 * Writes a tour as a web page: the page itself from a template, plus a companion folder holding
 * the style sheet, the map script, an optional GPX copy, profile images, photos and the map
 * library. WriteMapPage drives it. It links section waypoints, builds PublishedTracks (copies of
 * tracks whose start or end is hidden), adds temporary START and GOAL markers, and computes
 * statistics. It then writes the companion files and fills the template's placeholders through
 * FillPage, whose helpers each return one HTML fragment. The START and GOAL markers live only
 * until WriteMapPage returns, so every file written before then sees them. MakePreviewPage and
 * ExportHtml call WriteMapPage for the preview pane and for a file the user picks.
 */
#include "publish/web_page.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "formats/export_support.h"
#include "formats/format_common.h"
#include "formats/gpx.h"
#include "model/conversions.h"
#include "model/waypoint.h"
#include "photos/page_images.h"
#include "platform/folders.h"
#include "publish/map_script.h"
#include "publish/page_text.h"
#include "publish/preview_graph_script.h"
#include "publish/profile_map.h"
#include "storage/core_form.h"
#include "storage/settings.h"
#include "platform/i18n.h"

namespace tb {
namespace fs = std::filesystem;
namespace {

constexpr const char* kHtmlFilter = TrNoop("HTMLファイル(*.html;*.htm)|*.html;*.htm");

// Width of the map and the marker list side by side.
// The page's own texts in the page's language (user data is never translated).
const char* PageText(Language language, const char* msgid) { return TrIn(language, msgid); }

// "1時間02分03秒": the Japanese page keeps its exact form.
std::string Duration(Language language, std::int64_t seconds) {
    // 'J' is passed for the Japanese page. Other languages pad minutes and seconds to two digits
    // and leave hours unpadded: 3723 s gives hours 3723/3600 = 1, minutes 3723%3600/60 = 2 → "02",
    // seconds 3723%60 = 3 → "03".
    if (language == Language::Japanese) return FormatDuration(seconds, 'J');
    return Format(PageText(language, "{1}時間{2}分{3}秒"),
                  {std::to_string(seconds / 3600), Sprintf("%02lld", static_cast<long long>(seconds % 3600 / 60)),
                   Sprintf("%02lld", static_cast<long long>(seconds % 60))});
}

// The width the timeline box and the page's content are measured against; the list adds its width
// only when it is shown, e.g. 600 + 200 = 800 px.
int MapAndListWidth(const TExportStyle& style) {
    return style.ShowMarkerList ? style.MapWidth + style.MarkerListWidth : style.MapWidth;
}

// START and GOAL markers for the page, linked to the tracks' end points while
// the page is written; the destructor unlinks and frees them on every path.
class TemporaryEndMarkers {
  public:
    TemporaryEndMarkers() = default;
    TemporaryEndMarkers(const TemporaryEndMarkers&) = delete;
    TemporaryEndMarkers& operator=(const TemporaryEndMarkers&) = delete;
    // A point is unlinked only if it still holds this marker's link, so a link set on it meanwhile
    // is left alone. The markers themselves are freed after this body, once no point refers to
    // them. The points must outlive this object: in WriteMapPage it is declared after
    // PublishedTracks, so it is destroyed before the copies that own some of the points.
    ~TemporaryEndMarkers() {
        for (auto& [point, marker] : markers_)
            if (point->Waypoint == marker->Link()) point->Waypoint.clear();
    }
    // The marker is built from the point and is not a section point. ElevationProfiles therefore
    // leaves it out of its marks, but TakeSectionPoints still lists it, so START and GOAL appear
    // in the section table.
    void Mark(TTrackPoint& point, const char* name) {
        auto w = std::make_unique<TWaypoint>(point);
        w->Name = name;
        w->Section = false;
        point.Waypoint = w->Link();
        markers_.emplace_back(&point, std::move(w));
    }

  private:
    // Owns each marker together with the point it was linked to; copying is deleted because two
    // owners would free the markers twice.
    std::vector<std::pair<TTrackPoint*, std::unique_ptr<TWaypoint>>> markers_;
};

// Lists the waypoints first and then, only with ShowRoutePoint, every route's points. The running
// index passed to popupMarker counts the entries in that same order, starting at 0. The box is as
// tall as the map.
std::string MarkerListBox(Language language, const TExportStyle& style, const ExportItems& items) {
    std::string s = Sprintf("\t\t<div id=\"markerlistbox\" style=\"width: %dpx; height: %dpx\">\n",
                            style.MarkerListWidth, style.MapHeight);
    s += std::string("\t\t\t<div class=\"markerlist_header\">") + PageText(language, "地点の一覧") + "</div>\n";
    s += "\t\t\t<ul class=\"markerlist\">\n";
    int index = 0;
    auto line = [&](const TWaypoint& w) {
        s += Sprintf("\t\t\t\t<li><a href=\"javascript:void(0)\" onClick=\"popupMarker(%d)\">", index++) +
             HtmlText(w.Name) + "</a></li>\n";
    };
    for (const TWaypoint& w : items.waypoints)
        line(w);
    if (style.ShowRoutePoint)
        for (const TWaypointList* route : items.routes)
            for (const TWaypoint& w : *route)
                line(w);
    s += "\t\t\t</ul>\n";
    s += "\t\t</div>\n";
    return s;
}

std::string PlayerForm(Language language, const TExportStyle& style) {
    std::string s = "\t\t<form class=\"playroute\">\n";
    const char* const buttons[][2] = {{TrNoop("トラック再生"), "playRoute()"},
                                      {TrNoop("停止"), "stopRoute()"},
                                      {TrNoop("先頭トラック"), "rewindRoute()"},
                                      {TrNoop("前トラック"), "prevTrack()"},
                                      {TrNoop("次トラック"), "nextTrack()"}};
    for (const auto& b : buttons)
        s += Sprintf("\t\t\t<input type=\"button\" value=\"%s\" class=\"playbuttons\" onClick=\"%s\" />\n",
                     PageText(language, b[0]), b[1]);
    s += "\t\t\t<select id=\"playSpeed\" class=\"playbuttons\">\n";
    // Real-time play offers speed multipliers with 100 preselected, and 1 is labelled as real
    // time. Otherwise the choices are points per second, with 5 preselected.
    if (style.RealTimePlay) {
        for (int v : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}) {
            const std::string label =
                v == 1 ? PageText(language, "実時間") : Format(PageText(language, "{1}倍速"), {std::to_string(v)});
            s += Sprintf("\t\t\t\t<option value=\"%d\"%s>%s</option>\n", v, v == 100 ? " selected" : "",
                         label.c_str());
        }
    } else {
        for (int v : {1, 2, 5, 10, 20, 50})
            s += Sprintf("\t\t\t\t<option value=\"%d\"%s>", v, v == 5 ? " selected" : "") +
                 Format(PageText(language, "{1}ポイント/秒"), {std::to_string(v)}) + "</option>\n";
    }
    s += "\t\t\t</select>\n";
    s += "\t\t</form>\n";
    return s;
}

// The select and the chart box carry the track's index i in their ids, so drawTimeLine(i, ...)
// finds the box of the same track.
std::string TimeLineForm(Language language, const TExportStyle& style, int timeLineHeight, std::size_t i) {
    std::string s = "\t\t<form class=\"timelineform\">\n";
    s += Sprintf("\t\t\t<select id=\"chartType%zu\" onChange=\"drawTimeLine(%zu, this.value)\">\n", i, i);
    const char* const charts[][2] = {
        {"height", TrNoop("時間－高度")},
        {"speed", TrNoop("時間－速度")},
        {"distance", TrNoop("時間－距離")},
        {"height_speed", TrNoop("時間－高度＆速度")},
        {"heartrate", TrNoop("時間－心拍数")},
        {"cadence", TrNoop("時間－ケイデンス")},
        {"cad_hr", TrNoop("時間－ケイデンス＆心拍数")},
        {"height_hr", TrNoop("時間－高度＆心拍数")},
        {"height_cad", TrNoop("時間－高度＆ケイデンス")},
        {"speed_hr", TrNoop("時間－速度＆心拍数")},
        {"speed_cad", TrNoop("時間－速度＆ケイデンス")},
    };
    // The first four charts are always offered. ShowTraining adds the seven heart-rate and cadence
    // charts, which is why they come last in the table. The entry at index 2, "distance", is
    // preselected.
    const std::size_t count = style.ShowTraining ? 11 : 4;
    for (std::size_t k = 0; k < count; ++k)
        s += Sprintf("\t\t\t\t<option value=\"%s\"%s>%s</option>\n", charts[k][0], k == 2 ? " selected" : "",
                     PageText(language, charts[k][1]));
    s += "\t\t\t</select>\n";
    s += "\t\t</form>\n";
    // The 40 px taken off matches the 20 px left and right margins, e.g. map and list of 800 px
    // give a 760 px chart.
    s +=
        Sprintf("\t\t<div id=\"timeLine%zu\" style=\"width: %dpx; height: %dpx; margin: 10px 20px\"></div>\n",
                i, MapAndListWidth(style) - 40, timeLineHeight);
    return s;
}

std::string Row(const std::string& cells) {
    return "\t\t\t\t<tr>\n" + cells + "\t\t\t\t</tr>\n";
}

// Fills one table row with two name/value pairs; the values are inserted as given, so callers
// format them fully.
std::string Cells(const char* name1, const std::string& value1, const char* name2,
                  const std::string& value2) {
    return Sprintf(
        "\t\t\t\t\t<td class=\"itemname\">%s</td><td class=\"itemvalue\">%s</td><td "
        "class=\"itemname\">%s</td><td class=\"itemvalue\">%s</td>\n",
        name1, value1.c_str(), name2, value2.c_str());
}

// Reads the first and last points, so the track must not be empty; TrackSections skips empty
// tracks before calling here. Distances are stored in metres and shown in km, e.g. 12340 m →
// "12.34km".
std::string LogAnalysis(Language language, const TTrack& track) {
    auto Pt = [language](const char* msgid) { return PageText(language, msgid); };
    const TrackStatistics& st = track.TrackStatistics;
    const TTrackPoint& first = track.Points.front();
    const TTrackPoint& last = track.Points.back();
    std::string s = "\t\t<div class=\"loganalysis\">\n\t\t\t<h3>" + std::string(Pt("GPSログ解析")) + "</h3>\n";
    s += "\t\t\t<table border=\"0\" cellspacing=\"2\">\n";
    s += Row(Cells(Pt("開始日時"), FormatDateText(first.Time) + " " + FormatTimeText(first.Time), Pt("終了日時"),
                   FormatDateText(last.Time) + " " + FormatTimeText(last.Time)));
    s += Row(Cells(Pt("水平距離"), Sprintf("%.2fkm", FiniteNumber(st.MovingHorizontalDistance * 0.001)),
                   Pt("沿面距離"), Sprintf("%.2fkm", FiniteNumber(st.MovingSurfaceDistance * 0.001))));
    s += Row(Cells(Pt("経過時間"), Duration(language, st.ElapsedTime), Pt("移動時間"),
                   Duration(language, st.MovingTime)));
    s += Row(Cells(Pt("全体平均速度"), Sprintf("%.2fkm/h", FiniteNumber(st.AverageSpeed)), Pt("移動平均速度"),
                   Sprintf("%.2fkm/h", FiniteNumber(st.MovingAverageSpeed))));
    // The up-and-down total is climb plus descent, widened to long long before adding.
    s += Row(Cells(Pt("最高速度"), Sprintf("%.2fkm/h", FiniteNumber(st.MaxSpeed)), Pt("昇降量合計"),
                   Sprintf("%lldm", static_cast<long long>(st.TotalClimb) + st.TotalDescent)));
    // Heights the terrain replaced: the climb of the recorded ones beside.
    auto climb = [&](std::int32_t now, std::int32_t recorded) {
        // A negative recorded value means the heights were not replaced, so only the current
        // figure is shown.
        return recorded < 0 ? Sprintf("%dm", now)
                            : Format(Pt("{1}m (記録 {2}m)"), {std::to_string(now), std::to_string(recorded)});
    };
    s += Row(Cells(Pt("総上昇量"), climb(st.TotalClimb, track.RecordedClimb), Pt("総下降量"),
                   climb(st.TotalDescent, track.RecordedDescent)));
    s += Row(Cells(Pt("最高高度"), Sprintf("%dm", st.MaxHeight), Pt("最低高度"), Sprintf("%dm", st.MinHeight)));
    s += "\t\t\t</table>\n\t\t</div>\n";
    return s;
}

// A section point of one track as the page shows it: the cumulative values
// at that track's point (a waypoint in two tracks has its own in each), and
// the waypoint's height, or the track's where the waypoint has none.
struct SectionPoint {
    // Points at the waypoint and does not own it.
    const TWaypoint* waypoint = nullptr;
    TPointStatistics at;
    double height = 0.0;
};
using SectionPoints = std::vector<SectionPoint>;

// Right after the track's statistics were computed.
SectionPoints TakeSectionPoints(const TTrack& track) {
    // Takes every point with a resolvable link, section waypoint or temporary marker alike, in
    // track order. The statistics are copied out of the waypoint as they stand now. The call must
    // therefore follow this track's computation and come before another track sharing the waypoint
    // is computed.
    SectionPoints points;
    for (const TTrackPoint& p : track.Points)
        if (const TWaypoint* w = ResolveWaypointLink(p.Waypoint))
            points.push_back({w, w->PointStatistics, w->Height != 0.0 ? w->Height : p.Height});
    return points;
}

std::string SectionAnalysis(Language language, const SectionPoints& points) {
    auto Pt = [language](const char* msgid) { return std::string(PageText(language, msgid)); };
    std::string s = "\t\t<div class=\"sectionanalysis\">\n\t\t\t<h3>" + Pt("区間解析") + "</h3>\n";
    s += "\t\t\t<table border=\"0\" cellspacing=\"2\">\n";
    s += Row("\t\t\t\t\t<th>" + Pt("地点名") + "</th><th>" + Pt("通過時刻") + "<br />" + Pt("移動時間") + "</th><th>" +
             Pt("累積距離") + "<br />" + Pt("区間距離") + "</th><th>" + Pt("平均速度") + "</th><th>" + Pt("高度") +
             "<br />" + Pt("高度差") + "</th><th>" + Pt("平均勾配") + "</th>\n");
    // previous starts default-constructed, but it is never used for a row: the first point only
    // prints its own row.
    bool first = true;
    TPointStatistics previous;
    double previousHeight = 0.0;
    for (const SectionPoint& point : points) {
        const TWaypoint* w = point.waypoint;
        const TPointStatistics& now = point.at;
        const double dTime = static_cast<double>(now.MovingTime) - previous.MovingTime;
        const double dDist = now.SurfaceDistance - previous.SurfaceDistance;
        const double dHor = now.HorizontalDistance - previous.HorizontalDistance;
        const double dAlt = point.height - previousHeight;
        // An interval row needs time passed, at least 10 of surface distance and horizontal
        // progress. This rules out division by zero in speed and gradient, and skips points that
        // are nearly on top of each other. The distance the row shows is horizontal even though
        // the threshold is on the surface distance.
        if (!first && dTime > 0 && dDist >= 10 && dHor > 0) {
            const char* arrow = dAlt >= 0 ? "↑" : "↓";
            s += "\t\t\t\t<tr class=\"interval\">\n";
            // Speed converts m/s to km/h: 1800 m in 600 s is 3 m/s → 10.8 km/h. The gradient is
            // the height change over horizontal distance: 90 m over 1800 m → 5.00%. The arrow
            // carries the sign, so both figures are printed as absolute values.
            s += "\t\t\t\t\t<td class=\"place\">&nbsp;</td><td class=\"time\">" +
                 FormatDuration(static_cast<std::int64_t>(dTime), 'S') + "</td>" +
                 Sprintf(
                     "<td class=\"distance\">%.2fkm</td><td class=\"avespeed\">%.1fkm/h</td><td "
                     "class=\"height\">%s%dm</td><td class=\"avegrad\">%s%.2f%%</td>\n",
                     FiniteNumber(dHor * 0.001), FiniteNumber(dHor / dTime * 3.6), arrow,
                     std::abs(TruncatedInt(dAlt)), arrow, FiniteNumber(std::fabs(dAlt / dHor * 100)));
            s += "\t\t\t\t</tr>\n";
        }
        s += "\t\t\t\t<tr class=\"point\">\n";
        // A point row shows the cumulative horizontal distance and the height truncated to whole
        // metres; the speed and gradient cells stay blank.
        s += "\t\t\t\t\t<td class=\"place\">" + HtmlText(w->Name) + "</td><td class=\"time\">" +
             FormatTimeText(w->Time) + "</td>" +
             Sprintf(
                 "<td class=\"distance\">%.2fkm</td><td class=\"avespeed\">&nbsp;</td><td "
                 "class=\"height\">%dm</td><td class=\"avegrad\">&nbsp;</td>\n",
                 FiniteNumber(now.HorizontalDistance * 0.001), TruncatedInt(point.height));
        s += "\t\t\t\t</tr>\n";
        previous = now;
        previousHeight = point.height;
        first = false;
    }
    s += "\t\t\t</table>\n\t\t</div>\n";
    return s;
}

// What the page shows of the tour's tracks: the points outside the privacy
// radius (copies where a radius hides some), and per track its section points.
struct PublishedTracks {
    // Owns the trimmed copies; tracks points either to these or to the tour's own tracks.
    std::vector<std::unique_ptr<TTrack>> copies;
    std::vector<TTrack*> tracks;
    // Parallel to tracks: sections[i] belongs to tracks[i].
    std::vector<SectionPoints> sections;
};

std::string TrackSections(Language language, const TExportStyle& style, const TPreference& preference,
                          const PublishedTracks& published, const std::string& pageFile) {
    std::string s;
    // Returns nothing when none of the four per-track parts is enabled, so no track headings are
    // written either.
    if (!style.ShowAnalysis && !style.ShowSectionAnalysis && !style.ShowProfileMap && !style.ShowTimeLine)
        return s;
    const std::string folder = UrlPathEncode(ImageFolderName(pageFile));
    const std::string stem = UrlPathEncode(FileNameStem(pageFile));
    // The loop index names the profile image and the timeline ids. An empty track is skipped but
    // still uses up its index, so the numbers stay aligned with published.tracks and sections.
    for (std::size_t i = 0; i < published.tracks.size(); ++i) {
        const TTrack& track = *published.tracks[i];
        if (track.Empty()) continue;
        s += "\t\t<h2 style=\"border-color: " + ColorToHtml(track.Color) + "\">" + HtmlText(track.Name) +
             "</h2>\n";
        if (style.ShowProfileMap) {
            const std::string heading = PageText(language, "高低図");
            s += "\t\t<div class=\"profilemap\">\n\t\t\t<h3>" + heading + "</h3>\n";
            // The image path is built from the URL-encoded companion folder and page stem, and its
            // size is the track's own profile style size.
            s += Sprintf("\t\t\t<img src=\"%s/%s_prf%zu.png\" width=\"%d\" height=\"%d\" alt=\"%s ",
                         HtmlAttribute(folder).c_str(), HtmlAttribute(stem).c_str(), i,
                         track.ProfileMapStyle.Width, track.ProfileMapStyle.Height, heading.c_str()) +
                 HtmlAttribute(track.Name) + "\" />\n";
            s += "\t\t</div>\n";
        }
        if (style.ShowTimeLine) s += TimeLineForm(language, style, preference.TimeLineHeight, i);
        if (style.ShowAnalysis) s += LogAnalysis(language, track);
        if (style.ShowSectionAnalysis) s += SectionAnalysis(language, published.sections[i]);
    }
    return s;
}

// The tour at a glance, above the map: the log analysis's numbers over the
// published tracks. Distances here, on the profile and in the section table
// are horizontal, and the page says so.
std::string TourSummary(Language language, const std::vector<TTrack*>& tracks) {
    double distance = 0.0;
    long long elapsed = 0, moving = 0, climb = 0, descent = 0;
    long long recordedClimb = 0, recordedDescent = 0;
    bool replaced = false;  // some heights came from the terrain
    int highest = 0, lowest = 0;
    const TTrack* first = nullptr;
    for (const TTrack* track : tracks) {
        // Tracks with fewer than two points count for nothing, not even the date or the height
        // range.
        if (track->Count() < 2) continue;
        const TrackStatistics& st = track->TrackStatistics;
        // The first counted track sets highest and lowest outright, so a tour entirely below zero
        // still reports its true maximum.
        highest = first ? std::max(highest, st.MaxHeight) : st.MaxHeight;
        lowest = first ? std::min(lowest, st.MinHeight) : st.MinHeight;
        // The date shown is the start of the earliest counted track.
        if (!first || track->StartTime() < first->StartTime()) first = track;
        distance += st.MovingHorizontalDistance;
        elapsed += st.ElapsedTime;
        moving += st.MovingTime;
        climb += st.TotalClimb;
        descent += st.TotalDescent;
        // If any track had its heights replaced, every total gets a recorded figure. Tracks
        // without one contribute their computed climb and descent to that figure.
        replaced = replaced || track->RecordedClimb >= 0;
        recordedClimb += track->RecordedClimb >= 0 ? track->RecordedClimb : st.TotalClimb;
        recordedDescent += track->RecordedDescent >= 0 ? track->RecordedDescent : st.TotalDescent;
    }
    // With no counted track, the summary placeholder is replaced by an empty string.
    if (!first) return {};
    // data-value holds the raw number for the script, e.g. distance in metres to three decimals.
    // The visible text is formatted, e.g. 12340 m → "12.34 km".
    auto item = [language](const char* name, const char* key, const std::string& value, const std::string& text) {
        return Sprintf("\t\t\t<div class=\"summaryitem\"><dt>%s</dt><dd data-key=\"%s\" data-value=\"%s\">",
                       PageText(language, name), key, value.c_str()) +
               text + "</dd></div>\n";
    };
    std::string s = "<div class=\"toursummary\">\n\t\t<dl>\n";
    s += item(TrNoop("日付"), "date", FormatDateText(first->StartTime()), FormatDateText(first->StartTime()));
    s += item(TrNoop("距離"), "distance", Sprintf("%.3f", FiniteNumber(distance)),
              Sprintf("%.2f km", FiniteNumber(distance * 0.001)));
    s += item(TrNoop("経過時間"), "elapsed", std::to_string(elapsed), Duration(language, elapsed));
    s += item(TrNoop("移動時間"), "moving", std::to_string(moving), Duration(language, moving));
    auto recorded = [&](long long value) {
        return replaced ? " " + Format(PageText(language, "(記録 {1} m)"), {std::to_string(value)}) : std::string();
    };
    s += item(TrNoop("総上昇量"), "climb", std::to_string(climb), Sprintf("%lld m", climb) + recorded(recordedClimb));
    s += item(TrNoop("総下降量"), "descent", std::to_string(descent),
              Sprintf("%lld m", descent) + recorded(recordedDescent));
    s += item(TrNoop("最高地点"), "highest", std::to_string(highest), Sprintf("%d m", highest));
    s += item(TrNoop("最低地点"), "lowest", std::to_string(lowest), Sprintf("%d m", lowest));
    s += std::string("\t\t</dl>\n\t\t<p class=\"summarynote\">") +
         PageText(language, "距離は水平距離（地図上の距離、停止中を除く）です。高低図と区間解析も同じ距離で表します。") +
         "</p>\n\t</div>";
    return s;
}

// The interactive profile of each track, under the map; the script draws it
// into the box from the track's points and marks the section points listed.
std::string ElevationProfiles(Language language, const PublishedTracks& published) {
    std::string s;
    for (std::size_t i = 0; i < published.tracks.size(); ++i) {
        const TTrack& track = *published.tracks[i];
        // Tracks with fewer than two points get no profile, but the ids keep the index i so they
        // match the script's numbering.
        if (track.Count() < 2) continue;
        const std::string title = PageText(language, "高低図") + (" " + track.Name);
        s += "<div class=\"elevationprofile\">\n";
        s += "\t<h3>" + HtmlText(title) + "</h3>\n";
        s += Sprintf("\t<div id=\"profileChart%zu\" class=\"profilechart\" role=\"img\" aria-label=\"", i) +
             HtmlAttribute(title) + "\"></div>\n";
        s += Sprintf("\t<p id=\"profileInfo%zu\" class=\"profileinfo\" aria-live=\"polite\"></p>\n", i);
        s += Sprintf("\t<ol id=\"profileMarks%zu\" class=\"profilemarks\" hidden>\n", i);
        // Only real section waypoints are listed as marks, each at its cumulative horizontal
        // distance in km. START and GOAL markers are left out.
        for (const SectionPoint& point : published.sections[i])
            if (point.waypoint->Section)
                s += Sprintf("\t\t<li data-km=\"%.3f\">", FiniteNumber(point.at.HorizontalDistance * 0.001)) +
                     HtmlText(point.waypoint->Name) + "</li>\n";
        s += "\t</ol>\n</div>\n";
    }
    return s;
}

// The tour's photos as small pictures; the script opens each large in a
// viewer that steps through them.
std::string PhotoGallery(Language language, const TExportStyle& style, const ExportItems& items, const std::string& pageFile) {
    std::string s;
    int index = 0;
    // A waypoint without a photo address is skipped. data-index counts only the photos shown, so
    // the viewer can step 0, 1, 2… without gaps.
    for (const TWaypoint& w : items.waypoints) {
        const std::string src = PhotoAddress(style, pageFile, w.Image);
        if (src.empty()) continue;
        // Without ImageLink the viewer opens the same small picture.
        const std::string full = w.ImageLink ? LargePhotoAddress(style, pageFile, w.Image) : src;
        s += Sprintf(
                 "\t\t<figure><button type=\"button\" class=\"galleryphoto\" data-index=\"%d\" data-full=\"",
                 index++) +
             HtmlAttribute(full) + "\"><img src=\"" + HtmlAttribute(src) + "\" loading=\"lazy\" alt=\"" +
             HtmlAttribute(w.Name) + "\" /></button><figcaption>" + HtmlText(w.Name) +
             "</figcaption></figure>\n";
    }
    // No photos means no gallery and no heading.
    if (s.empty()) return s;
    return "<div class=\"photogallery\">\n\t<h3>" + std::string(PageText(language, "写真")) +
           "</h3>\n\t<div class=\"gallerygrid\">\n" + s +
           "\t</div>\n</div>\n";
}

// Returns an HTML comment for the page's reader: an iframe snippet sized to the map, with a
// translated placeholder text where the page's URL goes.
std::string UsageDescription(Language language, const TExportStyle& style) {
    std::string s = "<!--\n";
    s += "\t" + std::string(PageText(language, "下記のIFRAMEタグをコピーしてブログ本文に貼り付けて下さい。")) + "\n";
    s += Sprintf(
        "\t<iframe src=\"%s\" frameborder=\"0\" style=\"width: %dpx; height: %dpx; border: "
        "1px "
        "solid gray\"></iframe>\n",
        PageText(language, "このファイルのURL"), style.MapWidth, style.MapHeight);
    s += "\t" + std::string(PageText(language, "枠を付けたくないときはborderプロパティを変更して下さい。")) + "\n";
    s += Sprintf("\tPowered by %s  %s\n", kProductName, kProductPage);
    s += "-->\n";
    return s;
}

std::string PhotoReport(Language language, const TExportStyle& style, const ExportItems& items,
                        const std::string& pageFile) {
    std::string s = "\t\t<div class=\"report\">\n\t\t\t<h3>" + std::string(PageText(language, "写真レポート")) +
                    "</h3>\n\t\t\t<hr />\n";
    // Every waypoint gets its time and name in the report, with or without a photo; only the image
    // is conditional.
    for (const TWaypoint& w : items.waypoints) {
        const std::string src = HtmlAttribute(PhotoAddress(style, pageFile, w.Image));
        if (!src.empty()) {
            // A size not known is left to the browser rather than written as 0.
            const std::string size = w.ImageWidth > 0 && w.ImageHeight > 0
                                         ? "\" width=\"" + std::to_string(w.ImageWidth) + "\" height=\"" +
                                               std::to_string(w.ImageHeight)
                                         : std::string();
            const std::string img =
                "<img src=\"" + src + size + "\" alt=\"" + HtmlAttribute(w.Name) + "\" />";
            if (w.ImageLink)
                s += "\t\t\t\t<a href=\"" + HtmlAttribute(LargePhotoAddress(style, pageFile, w.Image)) +
                     "\" target=\"largeImage\">" + img + "</a>\n";
            else
                s += "\t\t\t\t" + img + "\n";
        }
        s += "\t\t\t\t<p>" + FormatDateText(w.Time) + " " + FormatTimeText(w.Time) + "</p>\n";
        s += "\t\t\t\t<h4>" + HtmlText(w.Name) + "</h4>\n";
        if (!w.Description.empty()) s += "\t\t\t\t<p>" + HtmlText(w.Description) + "</p>\n";
        s += "\t\t\t\t<br style=\"clear: left\" />\n\t\t\t<hr />\n";
    }
    s += "\t\t</div>\n";
    return s;
}

// The content is as wide as the map and the list, or the widest non-empty track's profile image
// when profiles are shown, plus ContentWidthExtent. It is summed in long long and clamped to
// 0…1000000 so it fits in int.
int ContentWidth(const TExportStyle& style, const std::vector<TTrack*>& tracks) {
    long long width = MapAndListWidth(style);
    if (style.ShowProfileMap)
        for (const TTrack* track : tracks)
            if (!track->Empty()) width = std::max<long long>(width, track->ProfileMapStyle.Width);
    width += style.ContentWidthExtent;
    return static_cast<int>(std::clamp<long long>(width, 0, 1000000));
}

// Copies the pointer image and the map library into the companion folder.
void CopyProgramFiles(const std::string& programFolder, const std::string& folder) {
    // Copy errors are not reported. ec is cleared after each library file so one failure does not
    // end the loop; an error while advancing the directory does end it.
    std::error_code ec;
    fs::copy_file(JoinPath(programFolder, kPointerImage), JoinPath(folder, kPointerImage),
                  fs::copy_options::overwrite_existing, ec);
    const fs::path library = JoinPath(programFolder, kWebLibraryFolder);
    for (fs::directory_iterator it(library, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        fs::copy_file(it->path(), fs::path(folder) / it->path().filename(),
                      fs::copy_options::overwrite_existing, ec);
        ec.clear();
    }
}

// Each placeholder is replaced wherever it occurs. Most optional parts are replaced only when
// their option is on; otherwise the HTML comment stays in the page and shows nothing. The report
// placeholder is always replaced, by an empty string when the report is off.
std::string FillPage(std::string text, const PublishContext& context, const ExportItems& items,
                     const PublishedTracks& published, const std::string& pageFile) {
    const TExportStyle& style = context.document.ExportStyle;
    const Language language = PageLanguageOf(context.settings);
    const std::string folder = UrlPathEncode(ImageFolderName(pageFile));
    // The program's own template names its language; a template of the user's own is left as it is.
    if (language != Language::Japanese)
        text = ReplaceAll(text, "<html lang=\"ja\">", Sprintf("<html lang=\"%s\">", LanguageCode(language)));
    text =
        ReplaceAll(text, "<!--VersionInfo-->",
                   Sprintf("<!-- HTML generated by %s%s Version %s -->", kProductName, "", kProductVersion));
    // Without a subject the tour's own name titles the page.
    const std::string& subject =
        style.Subject.empty() ? context.document.DocumentProperty.Title : style.Subject;
    // With neither a subject nor a tour title, the page title falls back to a generated text and
    // no page header is written.
    text = ReplaceAll(
        text, "<!--PageTitle-->",
        subject.empty() ? Sprintf("Google Maps generated by %s", kProductName) : HtmlText(subject));
    text = ReplaceAll(text, "%StyleSheetUrl%", HtmlAttribute(folder + "/style.css"));
    text = ReplaceAll(text, "%GoogleMapsScriptUrl%", HtmlAttribute(folder + "/googlemaps.js"));
    text = ReplaceAll(text, kCompanionFolderPlaceholder, HtmlAttribute(folder));
    if (style.ShowTimeLine)
        text = ReplaceAll(
            text, "/*<AnnotatedTimeLine>*/",
            Sprintf("google.load('visualization', '1', {packages: ['annotatedtimeline'], language: '%s'});",
                    LanguageCode(language)));
    // Two pixels are added to the content width computed above.
    text =
        ReplaceAll(text, "%ContentStyle%", Sprintf("width: %dpx", ContentWidth(style, published.tracks) + 2));
    if (!subject.empty()) text = ReplaceAll(text, "<!--PageHeader-->", "<h1>" + HtmlText(subject) + "</h1>");
    text = ReplaceAll(text, "<!--TourSummary-->", TourSummary(language, published.tracks));
    if (style.ShowProfileMap)
        text = ReplaceAll(text, "<!--ElevationProfile-->", ElevationProfiles(language, published));
    if (style.ShowImage) text = ReplaceAll(text, "<!--PhotoGallery-->", PhotoGallery(language, style, items, pageFile));
    text = ReplaceAll(text, "<!--GoogleMapsBox-->",
                      Sprintf("<div id=\"map\" style=\"width: %dpx; height: %dpx\"></div>", style.MapWidth,
                              style.MapHeight));
    if (style.ShowMarkerList) text = ReplaceAll(text, "<!--MarkerListBox-->", MarkerListBox(language, style, items));
    if (style.LinkGPX)
        text = ReplaceAll(text, "<!--GPXFileLink-->",
                          "\t\t<div id=\"gpxlinkbox\"><a href=\"" + HtmlAttribute(folder) + "/" +
                              HtmlAttribute(UrlPathEncode(FileNameStem(pageFile) + ".gpx")) +
                              "\" download=\"" + HtmlAttribute(FileNameStem(pageFile) + ".gpx") +
                              "\" target=\"_blank\">download GPX</a> " + PageText(language, "（右クリックで名前を付けて保存）") +
                              "</div>");
    // The player panel needs at least one track to play.
    if (style.RoutePlay && !items.tracks.empty())
        text = ReplaceAll(text, "<!--RoutePlayPanel-->", PlayerForm(language, style));
    text = ReplaceAll(text, "<!--TrackData-->",
                      TrackSections(language, style, context.document.Preference, published, pageFile));
    text = ReplaceAll(text, "<!--UsageDescription-->", UsageDescription(language, style));
    text = ReplaceAll(text, "<!--ReportBody-->", style.ShowReport ? PhotoReport(language, style, items, pageFile) : "");
    return text;
}

}  // namespace

bool WriteMapPage(PublishContext& context, const std::string& pageFile, const std::string& templateFile,
                  ExportItems& items, int lineDetail) {
    UserInterface& ui = context.ui;
    const TExportStyle& style = context.document.ExportStyle;
    const TPreference& preference = context.document.Preference;

    // The page fails at once if its companion folder neither exists nor can be made, before
    // anything is linked or written.
    const std::string folder = CompanionFolder(pageFile);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        ui.ShowErrorBox(Tr("画像その他ファイル保存用フォルダを作成できませんでした。"));
        return false;
    }

    // Section waypoints are linked on the tour's own tracks before any copy is made, so the copies
    // carry the links with their points.
    for (TTrack* track : items.tracks)
        LinkSectionWaypoints(items.waypoints, *track);

    // Everything the page, its script, the GPX copy and the profiles say
    // comes from the points that are published.
    PublishedTracks published;
    TemporaryEndMarkers endMarkers;
    for (TTrack* track : items.tracks) {
        TTrack* shown = track;
        // A hidden start or end gives a copy holding only the visible points. Its hide flags are
        // cleared and its statistics reset, so everything published is computed from those points
        // alone.
        if (track->HideInitial || track->HideFinal) {
            std::unique_ptr<TTrack> copy = TTrack::PropertyCopy(*track);
            const std::vector<bool> visible = VisiblePoints(*track);
            for (std::size_t i = 0; i < track->Count(); ++i)
                if (visible[i]) copy->Add((*track)[i]);
            copy->HideInitial = copy->HideFinal = false;
            copy->TrackStatistics = {};
            copy->ForgetRecordedClimb();  // it was the whole track's
            shown = copy.get();
            published.copies.push_back(std::move(copy));
        }
        published.tracks.push_back(shown);
        // An end point without a linked waypoint gets a temporary START or GOAL marker. An empty
        // track gets neither markers nor statistics but still gets an empty section list, so the
        // parallel vectors stay aligned.
        if (!shown->Empty()) {
            if (!ResolveWaypointLink(shown->Points.front().Waypoint))
                endMarkers.Mark(shown->Points.front(), "START");
            if (!ResolveWaypointLink(shown->Points.back().Waypoint))
                endMarkers.Mark(shown->Points.back(), "GOAL");
            ComputeTrackStatistics(*shown, preference);
        }
        // Taken before the next track is computed; see TakeSectionPoints.
        published.sections.push_back(TakeSectionPoints(*shown));
    }
    // The tour's own tracks keep their full statistics.
    for (TTrack* track : items.tracks)
        if (track->HideInitial || track->HideFinal) ComputeTrackStatistics(*track, preference);

    // The remaining files are written in order: profile images, photos, GPX, style sheet, map
    // script and the page last. The GPX, style sheet and script results are folded into stepsDone.
    // A failure in them does not stop the page from being written, but the function then returns
    // false.
    CopyProgramFiles(context.folders.ProgramFolder, folder);

    if (style.ShowProfileMap)
        WriteProfileImages(pageFile, published.tracks, style, preference.ProfileMapAspect, ui);

    if (style.ShowImage && style.CreateImage) {
        ui.SetStatusText(kStatusPanel, Tr("画像を縮小しています。しばらくお待ちください。"));
        PreparePageImages(items.waypoints, pageFile, style, preference.JpegScale, ui, context.progress);
        ui.SetStatusText(kStatusPanel, "");
    }

    bool stepsDone = true;
    if (style.LinkGPX) {
        ui.SetStatusText(kStatusPanel, Tr("GPXファイルを作成しています。しばらくお待ちください。"));
        stepsDone &= WriteGpxFile(context.document, JoinPath(folder, FileNameStem(pageFile) + ".gpx"),
                                  &items.waypoints, ui, false, false, GpxWriteMode::gmExport,
                                  &published.tracks, &items.routes);
        ui.SetStatusText(kStatusPanel, "");
    }

    stepsDone &= WriteStyleSheet(JoinPath(folder, "style.css"), context.settings.StyleTemplate, style, ui);
    stepsDone &= WriteMapScript(JoinPath(folder, "googlemaps.js"), context.folders.PreviewTemplatePath, style,
                                published.tracks, items.routes, items.waypoints, pageFile, ui, lineDetail,
                                PageLanguageOf(context.settings));

    std::string text;
    // A missing template ends the export after the companion files have already been written.
    if (!ReadTemplateFile(templateFile, text)) {
        ui.ShowErrorBox(Tr("テンプレートファイルが見つかりません。"));
        return false;
    }
    std::string reason;
    const bool written =
        WritePageFile(pageFile, FillPage(std::move(text), context, items, published, pageFile), &reason);
    // The reason from WritePageFile, when there is one, is appended on its own line.
    if (!written)
        ui.ShowErrorBox(
            Tr("HTMLファイルが他のアプリケーションで開かれています。ファイルを閉じてから保存してください。") +
            (reason.empty() ? std::string() : "\n" + reason));
    // The done status is shown even when the page could not be written.
    ui.SetStatusText(kStatusPanel, Tr(kDoneStatus));
    return written && stepsDone;
}

void ApplyTemplateFallbacks(AppSettings& settings, const HubFolders& folders) {
    if (!FileExists(settings.TemplateFile))
        settings.TemplateFile = JoinPath(folders.ProgramFolder, "template.html");
    if (!FileExists(settings.StyleTemplate))
        settings.StyleTemplate = JoinPath(folders.ProgramFolder, "style.tpl");
}

std::string MakePreviewPage(PublishContext& context, ExportItems& items) {
    // WriteMapPage's result is not checked; the path is returned whether or not the page was
    // written.
    ApplyTemplateFallbacks(context.settings, context.folders);
    BusyCursor busy(context.ui);
    const std::string& page = context.folders.PreviewPagePath;
    WriteMapPage(context, page, context.settings.TemplateFile, items, kPreviewLineDetail);
    // In the window the map fills the pane; the rest of the page is above and below it.
    // (A template of the user's own may end without "</body>".)
    std::string text;
    // The fit and graph scripts go before the last "</body>". If there is none, they go at the
    // very end of the text.
    if (ReadTemplateFile(page, text)) {
        const std::size_t body = text.rfind("</body>");
        text.insert(body == std::string::npos ? text.size() : body,
                    std::string(kPreviewFitScript) + kPreviewGraphScript);
        WritePageFile(page, text);
    }
    return page;
}

std::optional<std::string> ExportHtml(PublishContext& context, ExportItems& items, UploadOffer* offer) {
    UserInterface& ui = context.ui;
    // Nothing to export: an info box, and no file dialog is shown.
    if (items.Empty()) {
        ui.ShowInfoBox(Tr(kNoDataMessage));
        return std::nullopt;
    }
    FileDialogRequest request;
    request.filter = Tr(kHtmlFilter);
    request.defaultExt = "html";
    request.initialDir = context.settings.ExportHTMLDir;
    const std::optional<std::string> chosen = ui.AskSaveFile(request);
    if (!chosen) return std::nullopt;
    ApplyTemplateFallbacks(context.settings, context.folders);
    {
        BusyCursor busy(ui);
        WriteMapPage(context, *chosen, context.settings.TemplateFile, items);
    }
    // The chosen folder is remembered even if writing failed. Success is judged only by the file
    // existing afterwards; only then is the upload offered and the path returned.
    context.settings.ExportHTMLDir = ExportFolderOf(*chosen);
    if (!FileExists(*chosen)) return std::nullopt;
    if (offer) offer->Offer(*chosen);
    return chosen;
}

bool ResetTemplates(AppSettings& settings, const HubFolders& folders, UserInterface& ui) {
    // The question defaults to No; on any answer but Yes the settings are untouched.
    if (ui.AskYesNo(Tr("テンプレートをデフォルトに戻します。よろしいですか？"), false) != Answer::Yes)
        return false;
    settings.TemplateFile = JoinPath(folders.ProgramFolder, "template.html");
    settings.StyleTemplate = JoinPath(folders.ProgramFolder, "style.tpl");
    return true;
}

// "ja" and "en" fix the page language; any other value, including empty, follows the program's
// current language.
Language PageLanguageOf(const AppSettings& settings) {
    if (settings.PageLanguage == "ja") return Language::Japanese;
    if (settings.PageLanguage == "en") return Language::English;
    return CurrentLanguage();
}

TemplateForm LoadTemplateForm(const AppSettings& settings) {
    return {settings.TemplateFile, settings.StyleTemplate, settings.PageLanguage};
}

FileDialogRequest HtmlTemplateDialogRequest(const AppSettings& settings) {
    FileDialogRequest request;
    request.filter = Tr(kHtmlFilter);
    request.defaultExt = "html";
    request.initialDir = settings.TemplateDir;
    return request;
}

FileDialogRequest CssTemplateDialogRequest(const AppSettings& settings) {
    FileDialogRequest request;
    request.filter = Tr("テンプレートファイル(*.tpl)|*.tpl");
    request.defaultExt = "tpl";
    request.initialDir = settings.TemplateDir;
    return request;
}

void RememberTemplateFolder(AppSettings& settings, const std::string& chosenFile) {
    settings.TemplateDir = ExportFolderOf(chosenFile);
}

// The HTML template is checked before the CSS one, and each missing file has its own message.
// Nothing is stored unless both exist.
std::optional<std::string> StoreTemplateForm(const TemplateForm& form, AppSettings& settings) {
    if (!FileExists(form.HtmlTemplate)) return Tr("HTMLテンプレートが見つかりません。");
    if (!FileExists(form.CssTemplate)) return Tr("CSSテンプレートが見つかりません。");
    settings.TemplateFile = form.HtmlTemplate;
    settings.StyleTemplate = form.CssTemplate;
    settings.PageLanguage = form.PageLanguage;
    return std::nullopt;
}

}  // namespace tb
