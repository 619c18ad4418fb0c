/*
 * Turns the script and style templates into the published map's files. Simple placeholders are
 * replaced across the whole text, while line placeholders are found in a list of lines and swapped
 * for generated JavaScript statements. FillMapScript first translates the template's quoted texts,
 * then fills the map settings, then splices in waypoint, route and track lines in that order. When
 * markers need their draw call, it joins the lines and splits them again once. One bounding box of
 * all points sets the map's view and also drives the preview's thinning. The Write functions read
 * a template, fill it, save it and report failures through the UserInterface.
 */
#include "publish/map_script.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "formats/export_support.h"
#include "formats/format_common.h"
#include "model/conversions.h"
#include "model/waypoint.h"
#include "photos/page_images.h"
#include "platform/ui.h"
#include "publish/page_text.h"
#include "platform/i18n.h"

namespace tb {
namespace {

// The level of detail of the preview's track lines: a point is written only
// when it leaves the cell (the tour's box over the detail) around the last
// one written, as the editor skips a point on the pixel of the one before.
// The ends always stay; a detail of 0 keeps every point.
class PreviewDetail {
  public:
    // Both cells stay 0, which Thin reads as keeping every point, for a detail of 0 or less or an
    // empty box. side is the larger of the box's height and its width scaled by cosLat, and
    // dividing by cosLat widens the cell in longitude. Example: a side of 1.2 with detail 8192
    // gives cellLat_ of about 0.000146; with cosLat at 0.8, cellLon_ is about 0.000183.
    PreviewDetail(const TBoundingBox& box, int detail) {
        if (detail <= 0 || IsEmptyBoundingBox(box)) return;
        // The floor of 0.01 keeps the longitude cell finite near the poles, at most 100 times the
        // latitude cell.
        const double cosLat = std::max(std::cos(rad * (box.MinLatitude + box.MaxLatitude) / 2), 0.01);
        const double side =
            std::max(box.MaxLatitude - box.MinLatitude, (box.MaxLongitude - box.MinLongitude) * cosLat);
        cellLat_ = side / detail;
        cellLon_ = cellLat_ / cosLat;
    }

    // Clears entries of visible in place, so visible must hold one entry per track point. A point
    // is dropped when it lies within one cell of the last kept point in both directions. Distances
    // are therefore measured from kept points, not from the dropped point just before.
    void Thin(const TTrack& track, std::vector<bool>& visible) const {
        // The negated test also treats a NaN cell as no thinning.
        if (!(cellLat_ > 0.0)) return;
        // final is one past the last visible point. Stopping the loop before final - 1 keeps that
        // point, and the first visible point stays because last starts null.
        std::size_t final = visible.size();
        while (final > 0 && !visible[final - 1])
            --final;
        const TTrackPoint* last = nullptr;
        for (std::size_t i = 0; i + 1 < final; ++i) {
            if (!visible[i]) continue;
            const TTrackPoint& p = track.Points[i];
            if (last && std::fabs(p.Latitude - last->Latitude) < cellLat_ &&
                std::fabs(p.Longitude - last->Longitude) < cellLon_) {
                visible[i] = false;
                continue;
            }
            last = &p;
        }
    }

  private:
    double cellLat_ = 0.0;
    double cellLon_ = 0.0;
};

const char* Bool(bool b) {
    return b ? "true" : "false";
}

// Six decimals; a NaN or infinite coordinate is written as 0 so the statement stays valid script.
std::string LatLng(double latitude, double longitude) {
    return Sprintf("new google.maps.LatLng(%.6f, %.6f)", FiniteNumber(latitude), FiniteNumber(longitude));
}

// Style numbers 1 to 3 pick the named controls; any other number falls back to DEFAULT.
const char* NavigationControlText(int type) {
    switch (type) {
        case 1:
            return "google.maps.NavigationControlStyle.ZOOM_PAN";
        case 2:
            return "google.maps.NavigationControlStyle.SMALL";
        case 3:
            return "google.maps.NavigationControlStyle.ANDROID";
        default:
            return "google.maps.NavigationControlStyle.DEFAULT";
    }
}

// Map types 1 to 3 pick satellite, hybrid and terrain; any other number gives the road map.
const char* MapTypeText(int type) {
    switch (type) {
        case 1:
            return "google.maps.MapTypeId.SATELLITE";
        case 2:
            return "google.maps.MapTypeId.HYBRID";
        case 3:
            return "google.maps.MapTypeId.TERRAIN";
        default:
            return "google.maps.MapTypeId.ROADMAP";
    }
}

// The photo folder address as the page refers to it.
std::string PhotoBase(const TExportStyle& style, const std::string& pageFile) {
    // ImagePath is used as SafeLinkUrl returns it, with no slash added. When that result is empty,
    // the companion folder named after the page file is used instead, encoded and followed by a
    // slash.
    const std::string given = SafeLinkUrl(style.ImagePath);
    return given.empty() ? UrlPathEncode(ImageFolderName(pageFile)) + "/" : given;
}

// "https://..." rather than a file name.
bool HasScheme(const std::string& address) {
    const std::size_t stop = address.find_first_of(":/?#\\");
    return stop != std::string::npos && address[stop] == ':';
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Splits on LF and drops one CR before it, so CR LF templates give the same lines. A trailing
// newline gives a last empty line and empty text gives one empty line, which lets JoinLines
// restore the text without its CRs.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

// The first line that is exactly the placeholder (any letter case); it is
// removed and its index returned, or npos.
std::size_t TakeLinePlaceholder(std::vector<std::string>& lines, const std::string& placeholder) {
    // The whole line must match, so a placeholder with indentation or other text on its line is
    // not found.
    const std::string wanted = Lower(placeholder);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (Lower(lines[i]) == wanted) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            return i;
        }
    }
    return std::string::npos;
}

// index moves past the new line, so repeated calls with the same index keep their lines in call
// order.
void InsertLine(std::vector<std::string>& lines, std::size_t& index, std::string line) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
    ++index;
}

TBoundingBox AllPointsBox(const std::vector<TTrack*>& tracks, const std::vector<TWaypointList*>& routes,
                          const TWaypointList& waypoints) {
    TBoundingBox box;
    for (const TWaypoint& w : waypoints)
        box.Widen(w);
    for (const TWaypointList* route : routes)
        for (const TWaypoint& w : *route)
            box.Widen(w);
    for (const TTrack* track : tracks)
        for (const TTrackPoint& p : track->Points)
            box.Widen(p);
    // With no points at all the box is all zeros, so the map is centred or fitted on 0, 0 rather
    // than on an empty box's values.
    if (IsEmptyBoundingBox(box)) return TBoundingBox{0.0, 0.0, 0.0, 0.0};
    return box;
}

int PopupWidth(const TExportStyle& style) {
    // Wide enough for the popup's image plus 20: an ImageSize of 400 gives 420, while 280 or less,
    // or CreateImage off, gives 300.
    return style.CreateImage && style.ImageSize > 280 ? style.ImageSize + 20 : 300;
}

}  // namespace

// An empty image name gives empty text. A name with a scheme passes through SafeLinkUrl, which
// empties every scheme but http, https and mailto. Otherwise the encoded file name is appended to
// the photo folder's address.
std::string PhotoAddress(const TExportStyle& style, const std::string& pageFile, const std::string& image) {
    if (image.empty()) return {};
    if (HasScheme(image)) return SafeLinkUrl(image);
    return PhotoBase(style, pageFile) + UrlPathEncode(image);
}

// Same steps, but a relative name is first turned into its large copy's name by LargeImageName; a
// full address serves for both sizes.
std::string LargePhotoAddress(const TExportStyle& style, const std::string& pageFile,
                              const std::string& image) {
    if (image.empty()) return {};
    if (HasScheme(image)) return SafeLinkUrl(image);
    return PhotoBase(style, pageFile) + UrlPathEncode(LargeImageName(image));
}

std::string FillStyleSheet(const std::string& templateText, const TExportStyle& style) {
    // Every occurrence of the width placeholder is replaced, and nothing else in the template is
    // touched.
    return ReplaceAll(templateText, "/*<PopupWindowWidth>*/", Sprintf("width: %dpx;", PopupWidth(style)));
}

void WriteMarkerInfoLines(const TWaypointList& points, std::vector<std::string>& lines, std::size_t& index,
                          const TExportStyle& style, const std::string& pageFile) {
    // Each point becomes one push statement, in list order, inserted at index. Photo addresses are
    // attribute-escaped and the name and description text-escaped before JsLiteral wraps them, so
    // the literals already hold escaped markup.
    for (const TWaypoint& w : points) {
        std::string photo;
        if (style.ShowImage) photo = HtmlAttribute(PhotoAddress(style, pageFile, w.Image));
        std::string large;
        // The large copy is linked only when a photo is shown and the point asks for the link.
        if (!photo.empty() && w.ImageLink) large = HtmlAttribute(LargePhotoAddress(style, pageFile, w.Image));
        std::string line =
            Sprintf("\twaypoints.push(new MarkerInfo(%.6f, %.6f, %d, ", FiniteNumber(w.Latitude),
                    FiniteNumber(w.Longitude), TruncatedInt(w.Height));
        line += JsLiteral(FormatDateText(w.Time)) + ", " + JsLiteral(FormatTimeText(w.Time)) + ", ";
        line += std::to_string(static_cast<int>(w.Icon)) + ", " + JsLiteral(HtmlText(w.Name)) + ", " +
                JsLiteral(photo) + ", " + JsLiteral(HtmlAttribute(SafeLinkUrl(w.Url))) + ", " +
                JsLiteral(HtmlText(w.Description)) + ", " + JsLiteral(large) + "));";
        InsertLine(lines, index, std::move(line));
    }
}

std::string TranslateScriptTexts(const std::string& script, Language language) {
    // Japanese is the template's own language, so the script is returned unchanged.
    if (language == Language::Japanese) return script;
    std::string out;
    out.reserve(script.size());
    std::size_t pos = 0;
    // Copies the script through each closing quote, then may rewrite the literal just copied at
    // the tail of out.
    while (true) {
        const std::size_t open = script.find('\'', pos);
        if (open == std::string::npos) break;
        std::size_t end = open + 1;
        bool plain = true;  // no escapes: the literal is its own message id
        while (end < script.size() && script[end] != '\'' && script[end] != '\n') {
            // A backslash skips the next character, so an escaped quote does not end the literal;
            // it also marks the literal as not plain, which leaves it untranslated.
            if (script[end] == '\\') plain = false, ++end;
            ++end;
        }
        // A quote left open at the end of the script stops the scan; the rest is copied unchanged
        // after the loop.
        if (end >= script.size()) break;
        out.append(script, pos, end + 1 - pos);
        pos = end + 1;
        // A quote with no partner on its line is an apostrophe (in a comment).
        if (script[end] == '\n' || !plain) continue;
        const std::string body = script.substr(open + 1, end - open - 1);
        // Only the template's Japanese texts; names and keys stay as they are.
        if (std::all_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            continue;
        const char* text = TrIn(language, body.c_str());
        // A translation is used only when TrIn returns a pointer other than the body's own. It
        // replaces the body just before the copied closing quote. Example: a 6-byte body makes out
        // end with those 6 bytes and the quote, so the body starts at size - 7.
        if (text != body.c_str()) out.replace(out.size() - body.size() - 1, body.size(), EscapeJsString(text));
    }
    out.append(script, pos, std::string::npos);
    return out;
}

std::string FillMapScript(const std::string& templateText, const TExportStyle& style,
                          const std::vector<TTrack*>& tracks, const std::vector<TWaypointList*>& routes,
                          const TWaypointList& waypoints, const std::string& pageFile, int lineDetail,
                          Language language) {
    // Before the tour's own texts go in: they are never translated.
    std::string text = TranslateScriptTexts(templateText, language);
    text =
        ReplaceAll(text, "/*<VersionInfo>*/",
                   Sprintf("// JavaScript generated by %s%s Version %s", kProductName, "", kProductVersion));
    text = ReplaceAll(text, "/*<NavigationControlStyle>*/", NavigationControlText(style.MapControlType));
    text = ReplaceAll(text, "/*<ScaleControl>*/", Bool(style.ShowScale));
    // Built once from waypoints, routes and tracks, and used both for the map's view and for
    // thinning the track lines.
    const TBoundingBox box = AllPointsBox(tracks, routes, waypoints);
    // With AutoZoom only FitBounds is filled; otherwise Center and Zoom are, with the centre at
    // the middle of the box. The other branch's placeholders stay in the text.
    if (style.AutoZoom) {
        text = ReplaceAll(text, "/*<FitBounds>*/",
                          "map.fitBounds(new google.maps.LatLngBounds(" +
                              LatLng(box.MinLatitude, box.MinLongitude) + ", " +
                              LatLng(box.MaxLatitude, box.MaxLongitude) + "));");
    } else {
        text = ReplaceAll(
            text, "/*<Center>*/",
            "center: " +
                LatLng((box.MinLatitude + box.MaxLatitude) / 2, (box.MinLongitude + box.MaxLongitude) / 2) +
                ",");
        text = ReplaceAll(text, "/*<Zoom>*/", Sprintf("zoom: %d,", style.ZoomLevel));
    }
    text = ReplaceAll(text, "/*<MapTypeId>*/", MapTypeText(style.InitialMapType));
    text = ReplaceAll(text, "/*<OverviewMapControl>*/", Bool(style.OverviewMap));
    // The template uses it as the disabling option.
    text = ReplaceAll(text, "/*<DoubleClickZoom>*/", Bool(!style.DoubleClickZoom));
    text = ReplaceAll(text, "/*<ScrollWheel>*/", Bool(style.WheelZoom));
    // The pointer image sits in the companion folder; its encoded path is also escaped for the
    // single-quoted literal it lands in.
    text =
        ReplaceAll(text, "/*<PointerIconImage>*/",
                   "'" + EscapeJsString(UrlPathEncode(ImageFolderName(pageFile))) + "/center_pointer.png'");

    // From here on the template is a list of lines, so one line placeholder can give way to any
    // number of statements.
    std::vector<std::string> lines = SplitLines(text);
    std::size_t at = TakeLinePlaceholder(lines, "/*<ShowMeterPanel>*/");
    if (at != std::string::npos)
        InsertLine(lines, at, Sprintf("var showMeterPanel = %s;", Bool(style.ShowMeterPanel)));
    at = TakeLinePlaceholder(lines, "/*<RealTimePlay>*/");
    if (at != std::string::npos)
        InsertLine(lines, at, Sprintf("var realTimePlay = %s;", Bool(style.RealTimePlay)));

    // Records whether any MarkerInfo line was written, since DrawWaypoints is filled only then.
    bool markers = false;
    if (!waypoints.Empty()) {
        at = TakeLinePlaceholder(lines, "/*<WaypointList>*/");
        if (at != std::string::npos) {
            WriteMarkerInfoLines(waypoints, lines, at, style, pageFile);
            markers = true;
        }
    }
    if (!routes.empty()) {
        at = TakeLinePlaceholder(lines, "/*<RouteList>*/");
        if (at != std::string::npos) {
            // For each route: with ShowRoutePoint, a blank line and its points as markers. Then
            // come a blank line, one route.push per point, the drawRoute call, and route = [] so
            // the next route starts empty.
            for (const TWaypointList* route : routes) {
                if (style.ShowRoutePoint) {
                    InsertLine(lines, at, "");
                    WriteMarkerInfoLines(*route, lines, at, style, pageFile);
                    markers = markers || !route->Empty();
                }
                InsertLine(lines, at, "");
                for (const TWaypoint& w : *route)
                    InsertLine(lines, at, "\troute.push(" + LatLng(w.Latitude, w.Longitude) + ");");
                InsertLine(lines, at,
                           Sprintf("\tdrawRoute('%s', %d, %.2f)", ColorToHtml(route->Color).c_str(),
                                   route->Width, FiniteNumber(route->Opacity)));
                InsertLine(lines, at, "\troute = [];");
            }
        }
    }
    // DrawWaypoints may sit anywhere inside a line, so the lines are joined, the text replaced and
    // the lines split again; the list comes back unchanged apart from the replaced text.
    if (markers) {
        text = JoinLines(lines);
        text = ReplaceAll(text, "/*<DrawWaypoints>*/",
                          Sprintf("drawWaypoints(%s, %s, %s, %s);", Bool(style.ShowDate),
                                  Bool(style.ShowTime), Bool(style.ShowLocation), Bool(style.ShowHeight)));
        lines = SplitLines(text);
    }

    if (!tracks.empty()) {
        at = TakeLinePlaceholder(lines, "/*<TrackList>*/");
        if (at != std::string::npos) {
            // Built apart and put in at once: a million lines inserted one by
            // one would each move the rest of the template.
            std::vector<std::string> block;
            // The insertion index inside block, advanced by InsertLine just as at is for the
            // template's lines.
            std::size_t end = 0;
            const PreviewDetail detail(box, lineDetail);
            for (std::size_t j = 0; j < tracks.size(); ++j) {
                // Declared inside the loop, so it lives for the whole iteration in which track is
                // used.
                std::unique_ptr<TTrack> reduced;
                const TTrack& track = TrackToWrite(*tracks[j], true, reduced);
                // One entry per point of track; Thin clears more entries only when lineDetail is
                // above 0.
                std::vector<bool> visible = VisiblePoints(track);
                detail.Thin(track, visible);
                InsertLine(block, end, "");
                InsertLine(block, end, Sprintf("\ttrack[%zu] = new Array();", j));
                for (std::size_t i = 0; i < track.Points.size(); ++i) {
                    if (!visible[i]) continue;
                    const TTrackPoint& p = track.Points[i];
                    // Training values are written only with ShowTraining, and negative ones as 0.
                    const int heartRate = style.ShowTraining && p.HeartRate >= 0 ? p.HeartRate : 0;
                    const int cadence = style.ShowTraining && p.Cadence >= 0 ? p.Cadence : 0;
                    // Distance is written scaled by 0.001 with three decimals, and height with no
                    // decimals.
                    InsertLine(block, end,
                               Sprintf("\ttrack[%zu].push(new TrackPoint(%.6f, %.6f, %.3f, %.0f, %d, %d, ", j,
                                       FiniteNumber(p.Latitude), FiniteNumber(p.Longitude),
                                       FiniteNumber(p.Distance * 0.001), FiniteNumber(p.Height), heartRate,
                                       cadence) +
                                   JsLiteral(FormatScriptTime(p.Time)) + "));");
                }
                InsertLine(block, end,
                           Sprintf("\tdrawTrack(%zu, '%s', %d, %.2f);", j, ColorToHtml(track.Color).c_str(),
                                   track.Width, FiniteNumber(track.Opacity)));
            }
            // The whole block goes in with one insert at the placeholder's index.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(block.begin()),
                         std::make_move_iterator(block.end()));
        }
    }
    text = JoinLines(lines);
    // The time line is started only when there are tracks to play.
    if (style.ShowTimeLine && !tracks.empty())
        text = ReplaceAll(text, "/*<InitTimeLine>*/", "initTimeLine();");
    return text;
}

// Nothing is written when the template cannot be read. Each failure shows its own error box and
// returns false; WritePageFile's reason is not asked for.
bool WriteStyleSheet(const std::string& cssFile, const std::string& styleTemplate, const TExportStyle& style,
                     UserInterface& ui) {
    std::string text;
    if (!ReadTemplateFile(styleTemplate, text)) {
        ui.ShowErrorBox(Tr("スタイルシートのテンプレートが見つかりません。"));
        return false;
    }
    if (!WritePageFile(cssFile, FillStyleSheet(text, style))) {
        ui.ShowErrorBox(
            Tr("CSSファイルが他のアプリケーションで開かれています。ファイルを閉じてから保存してください。"));
        return false;
    }
    return true;
}

// The same steps as WriteStyleSheet, with FillMapScript producing the text from the tour's items.
bool WriteMapScript(const std::string& jsFile, const std::string& scriptTemplate, const TExportStyle& style,
                    const std::vector<TTrack*>& tracks, const std::vector<TWaypointList*>& routes,
                    const TWaypointList& waypoints, const std::string& pageFile, UserInterface& ui,
                    int lineDetail, Language language) {
    std::string text;
    if (!ReadTemplateFile(scriptTemplate, text)) {
        ui.ShowErrorBox(Tr("JavaScriptのテンプレートが見つかりません。"));
        return false;
    }
    if (!WritePageFile(jsFile, FillMapScript(text, style, tracks, routes, waypoints, pageFile, lineDetail, language))) {
        ui.ShowErrorBox(
            Tr("JavaScriptファイルが他のアプリケーションで開かれています。ファイルを閉じてから保存してください"
            "。"));
        return false;
    }
    return true;
}

}  // namespace tb
