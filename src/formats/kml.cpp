/*
 * Builds a KML document from waypoints, routes and tracks with pugixml and writes it to a file in
 * one call. WriteKmlFile gives each kind its own folder. Waypoints become point placemarks with an
 * HTML balloon from KmlBalloon. Each route becomes a folder of optional point placemarks plus one
 * styled line, and each track a styled line over its visible points. A Progress object steps once
 * per point written. ExportKml asks for the file name and then calls WriteKmlFile.
 */
#include "formats/kml.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <sstream>

#include "formats/export_support.h"
#include "formats/format_common.h"
#include "model/conversions.h"
#include "model/tour_document.h"
#include "model/track.h"
#include "model/waypoint.h"
#include "photos/page_images.h"
#include "platform/atomic_file.h"
#include "platform/text_encoding.h"
#include "platform/ui.h"
#include "storage/settings.h"
#include "platform/i18n.h"

namespace tb {
namespace {

constexpr const char* kKmlNamespace = "http://earth.google.com/kml/2.2";
constexpr const char* kProductUrl = "https://trailbook.example.org/";

// Text fit for an XML document: valid UTF-8 without control characters.
std::string XmlSafe(std::string_view text) {
    std::string s = SanitizeUtf8(text);
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        out.push_back(c);
    }
    return out;
}

// KML's order: longitude, then latitude, then height as an integer from TruncatedInt, separated by
// commas with no spaces.
std::string PointCoordinates(const TSpherical& p) {
    return FixedString(p.Longitude, 6) + "," + FixedString(p.Latitude, 6) + "," +
           std::to_string(TruncatedInt(p.Height));
}

std::string LineCoordinate(const TSpherical& p) {
    return PointCoordinates(p) + "\n";
}

std::string LowerExtension(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Mode 1 is relative and mode 2 absolute; 0 and any other value fall back to clampToGround.
const char* AltitudeModeText(int mode) {
    switch (mode) {
        case 1:
            return "relativeToGround";
        case 2:
            return "absolute";
        default:
            return "clampToGround";
    }
}

// Text children are escaped by pugixml on save. AddCdata wraps the text in CDATA instead, so the
// HTML of balloons and names stays literal markup.
void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).append_child(pugi::node_pcdata).set_value(XmlSafe(text).c_str());
}

void AddCdata(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).append_child(pugi::node_cdata).set_value(XmlSafe(text).c_str());
}

// Each line placemark carries its own inline style: the colour combined with the alpha byte that
// KmlAlpha derives from opacity.
void AddLineStyle(pugi::xml_node placemark, std::int32_t color, double opacity, std::int32_t width) {
    pugi::xml_node line = placemark.append_child("Style").append_child("LineStyle");
    AddText(line, "color", ColorToKml(color, static_cast<std::uint8_t>(KmlAlpha(opacity))));
    AddText(line, "width", std::to_string(width));
}

// Counts steps from zero against the range set by Start. When off, it touches neither range nor
// position. Step still processes pending events in that case, so the window keeps responding
// during a long write.
class Progress {
  public:
    Progress(UserInterface& ui, bool on) : ui_(ui), on_(on) {}
    void Start(int maximum) {
        if (!on_) return;
        ui_.SetProgressRange(0, maximum);
        ui_.SetProgressPosition(0);
    }
    void Step() {
        if (on_) ui_.SetProgressPosition(++position_);
        ui_.ProcessEvents();
    }
    void Finish() {
        if (on_) ui_.FinishProgress();
    }

  private:
    UserInterface& ui_;
    bool on_;
    int position_ = 0;
};

}  // namespace

// Maps opacity from 0 to 1 onto an alpha byte. Zero or less, and NaN (which fails the comparison),
// give 0; 1 or more gives 255. Otherwise it rounds to nearest under FE_TONEAREST and then restores
// the caller's rounding mode. For example, 0.5 gives 127.5, which rounds to the even value 128.
int KmlAlpha(double opacity) {
    if (!(opacity > 0)) return 0;
    if (opacity >= 1) return 255;
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double a = std::nearbyint(opacity * 255.0);
    std::fesetround(saved);
    return static_cast<int>(a);
}

// Joins up to five div blocks, each only when its style switch or field asks for it: date and
// time, position, height in metres, the image or file link, the URL link and the description.
std::string KmlBalloon(const TWaypoint& w, const TExportStyle& style, const std::string& imageBase) {
    std::string html;
    if (style.ShowDate || style.ShowTime) {
        html += "<div>";
        if (style.ShowDate) html += FormatDateText(w.Time);
        if (style.ShowDate && style.ShowTime) html += " ";
        if (style.ShowTime) html += FormatTimeText(w.Time);
        html += "</div>";
    }
    if (style.ShowLocation || style.ShowHeight) {
        html += "<div>";
        if (style.ShowLocation) {
            // A negative coordinate takes S or W and its absolute value, so latitude -35.5 shows
            // as S followed by 35.5; zero counts as N or E.
            html += std::string("(") + (w.Latitude >= 0 ? 'N' : 'S') + FixedString(std::fabs(w.Latitude), 6) +
                    ", " + (w.Longitude >= 0 ? 'E' : 'W') + FixedString(std::fabs(w.Longitude), 6) + ")";
        }
        if (style.ShowLocation && style.ShowHeight) html += " ";
        if (style.ShowHeight) html += std::to_string(TruncatedInt(w.Height)) + "m";
        html += "</div>";
    }
    if (style.ShowImage && !w.Image.empty()) {
        const std::string source = imageBase + w.Image;
        const std::string ext = LowerExtension(w.Image);
        // Only these picture extensions, compared in lower case, are shown inline; any other file
        // becomes a plain link.
        if (ext == ".jpg" || ext == ".jpeg" || ext == ".gif" || ext == ".png") {
            // With ImageLink, the small picture links to the large image name under the same base,
            // opened in a window named largeImage.
            if (w.ImageLink) {
                html += "<div><a href=\"" + imageBase + LargeImageName(w.Image) +
                        "\" target=\"largeImage\"><img src=\"" + source + "\" border=\"0\" /></a></div>";
            } else {
                html += "<div><img src=\"" + source + "\" border=\"0\" /></div>";
            }
        } else {
            html += "<div><a href=\"" + source + "\">関連ファイル</a></div>";
        }
    }
    if (!w.Url.empty()) html += "<div><a href=\"" + w.Url + "\">関連リンク</a></div>";
    if (!w.Description.empty()) html += "<div>" + ToHtmlText(w.Description) + "</div>";
    return html;
}

bool WriteKmlFile(TourDocument& document, const std::string& fileName, TWaypointList& waypoints,
                  const std::vector<TWaypointList*>& routes, const std::vector<TTrack*>& tracks,
                  UserInterface& ui, bool statusPanel, bool progress) {
    const TExportStyle& style = document.ExportStyle;
    const KmlOptions& options = document.KmlOptions;
    // Status text goes to the panel only when statusPanel is set; the progress bar is governed
    // separately by progress.
    auto status = [&](const std::string& text) {
        if (statusPanel) ui.SetStatusText(kStatusPanel, text);
    };

    pugi::xml_document xml;
    pugi::xml_node decl = xml.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node kml = xml.append_child("kml");
    kml.append_attribute("xmlns") = kKmlNamespace;
    pugi::xml_node doc = kml.append_child("Document");
    // An empty subject gets a fixed untitled caption. Otherwise the subject is HTML-escaped,
    // because it lands inside the CDATA description as markup.
    const std::string subject =
        style.Subject.empty() ? std::string("無題ドキュメント") : ToHtmlText(style.Subject);
    AddCdata(doc, "description",
             "<p>" + subject + "</p><p>Generated by <a href=\"" + kProductUrl +
                 "\">TrailBook</a> Version 2.84</p>");

    const std::string altitudeMode = AltitudeModeText(options.AltitudeMode);
    const std::string extrude = std::to_string(options.Extrude);
    const std::string tessellate = std::to_string(options.Tessellate);

    // Runs before any placemark is built, because the balloons read the image names that this pass
    // writes into the waypoints. The status text is cleared when it ends.
    if (style.ShowImage && style.CreateImage) {
        status(Tr("画像を縮小しています。しばらくお待ちください。"));
        PreparePageImages(waypoints, fileName, style, document.Preference.JpegScale, ui, progress);
        status("");
    }

    status(Tr("KMLファイルを作成しています。しばらくお待ちください。"));
    Progress bar(ui, progress);
    // The range counts every waypoint, route point and track point, an upper bound on the steps
    // taken below.
    int total = waypoints.Count();
    for (const TWaypointList* r : routes)
        total += r->Count();
    for (const TTrack* t : tracks)
        total += static_cast<int>(t->Count());
    bar.Start(total);

    const std::string imageBase = PhotoBaseAddress(style, fileName);
    if (!waypoints.Empty()) {
        pugi::xml_node folder = doc.append_child("Folder");
        AddText(folder, "name", "Waypoints");
        for (const TWaypoint& w : waypoints) {
            pugi::xml_node placemark = folder.append_child("Placemark");
            AddCdata(placemark, "description", KmlBalloon(w, style, imageBase));
            AddCdata(placemark, "name", w.Name);
            pugi::xml_node point = placemark.append_child("Point");
            AddText(point, "extrude", extrude);
            AddText(point, "altitudeMode", altitudeMode);
            AddText(point, "coordinates", PointCoordinates(w));
            bar.Step();
        }
    }

    if (!routes.empty()) {
        pugi::xml_node folder = doc.append_child("Folder");
        AddText(folder, "name", "routes");
        for (const TWaypointList* route : routes) {
            pugi::xml_node routeFolder = folder.append_child("Folder");
            AddCdata(routeFolder, "name", route->Name);
            // Each route point steps the bar once: here when point placemarks are written,
            // otherwise in the coordinate loop below.
            if (style.ShowRoutePoint) {
                for (const TWaypoint& w : *route) {
                    pugi::xml_node placemark = routeFolder.append_child("Placemark");
                    AddCdata(placemark, "name", w.Name);
                    pugi::xml_node point = placemark.append_child("Point");
                    AddText(point, "extrude", extrude);
                    AddText(point, "altitudeMode", altitudeMode);
                    AddText(point, "coordinates", PointCoordinates(w));
                    bar.Step();
                }
            }
            pugi::xml_node placemark = routeFolder.append_child("Placemark");
            AddCdata(placemark, "name", route->Name);
            AddLineStyle(placemark, route->Color, route->Opacity, route->Width);
            pugi::xml_node line = placemark.append_child("LineString");
            AddText(line, "extrude", extrude);
            AddText(line, "tessellate", tessellate);
            AddText(line, "altitudeMode", altitudeMode);
            std::string coordinates = "\n";
            for (const TWaypoint& w : *route) {
                coordinates += LineCoordinate(w);
                if (!style.ShowRoutePoint) bar.Step();
            }
            AddText(line, "coordinates", coordinates);
        }
    }

    if (!tracks.empty()) {
        pugi::xml_node folder = doc.append_child("Folder");
        AddText(folder, "name", "tracks");
        for (TTrack* source : tracks) {
            // An empty track is skipped before its first and last points are read.
            if (source->Empty()) continue;
            std::unique_ptr<TTrack> reduced;
            // reduced is declared in the loop body so that track, which may refer to it, stays
            // valid until the line is built.
            const TTrack& track = TrackToWrite(*source, true, reduced);
            pugi::xml_node trackFolder = folder.append_child("Folder");
            AddCdata(trackFolder, "name", track.Name);
            pugi::xml_node placemark = trackFolder.append_child("Placemark");
            const TTrackPoint& first = track[0];
            const TTrackPoint& last = track[track.Count() - 1];
            // The time span from the first to the last point, each given as date and time, joined
            // by ～.
            AddText(placemark, "description",
                    FormatDateText(first.Time) + " " + FormatTimeText(first.Time) + "～" +
                        FormatDateText(last.Time) + " " + FormatTimeText(last.Time));
            AddCdata(placemark, "name", track.Name);
            AddLineStyle(placemark, track.Color, track.Opacity, track.Width);
            pugi::xml_node line = placemark.append_child("LineString");
            AddText(line, "extrude", extrude);
            AddText(line, "tessellate", tessellate);
            AddText(line, "altitudeMode", altitudeMode);
            // Only points marked visible enter the line and step the bar.
            const std::vector<bool> visible = VisiblePoints(track);
            std::string coordinates = "\n";
            for (std::size_t i = 0; i < track.Count(); ++i) {
                if (!visible[i]) continue;
                coordinates += LineCoordinate(track[i]);
                bar.Step();
            }
            AddText(line, "coordinates", coordinates);
        }
    }

    std::ostringstream text;
    // The whole document is serialized to memory with tab indentation and handed to
    // WriteFileAtomically as one string. On failure, the reason it gives is shown under the fixed
    // message.
    xml.save(text, "\t", pugi::format_indent, pugi::encoding_utf8);
    std::string reason;
    const bool saved = WriteFileAtomically(fileName, text.str(), &reason);
    if (!saved) {
        ui.ShowErrorBox(SaveFailureText(
            TrNoop("KMLファイルが他のアプリケーションで開かれています。ファイルを閉じてから保存してください。"),
            reason));
    }
    // The bar and status are finished whether or not the save succeeded, and the result goes back
    // to the caller.
    bar.Finish();
    status(Tr(kDoneStatus));
    return saved;
}

void ExportKml(TourDocument& document, AppSettings& settings, UserInterface& ui, TWaypointList& waypoints,
               const std::vector<TWaypointList*>& routes, const std::vector<TTrack*>& tracks,
               bool statusPanel, bool progress) {
    // RunTextExport gets whether there is anything to export, the KML filter and default
    // extension, and the last export folder from settings. The lambda writes to the path the user
    // chooses.
    RunTextExport(waypoints.Empty() && routes.empty() && tracks.empty(),
                  {TrNoop("KMLファイル(*.kml)|*.kml"), "kml", nullptr}, settings.ExportKMLDir, ui, statusPanel,
                  [&](const std::string& chosen) {
                      WriteKmlFile(document, chosen, waypoints, routes, tracks, ui, statusPanel, progress);
                  });
}

}  // namespace tb
