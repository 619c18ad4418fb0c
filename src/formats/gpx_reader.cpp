/*
 * Streams a GPX file through the XmlStreamHandler callbacks into a TourDocument. OnStart decides
 * for each element, by its depth, whether to descend into it, collect its whole subtree as a node,
 * or skip it. OnCollected then turns the collected metadata, root extensions, waypoints and route
 * or track parts into document items, and OnPlainElement takes simple trkpt elements straight from
 * the bytes. Every change goes through a ReadTransaction that is begun only when the gpx root is
 * seen; Commit and Rollback do nothing before that. route_ and track_ point at the item being
 * filled between its start and end tags.
 */
#include <cmath>
#include <cstring>
#include <optional>

#include "formats/format_common.h"
#include "formats/gpx.h"
#include "formats/near_waypoints.h"
#include "formats/read_transaction.h"
#include "formats/thumbnail_hook.h"
#include "formats/xml_stream.h"
#include "model/conversions.h"
#include "platform/ui.h"
#include "storage/plausible_values.h"
#include "platform/i18n.h"

namespace tb {

namespace {

// A point element without its position cannot be dropped quietly: it ends
// the read (unlike a ConversionError, which drops one item).
class MissingPositionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// tz is passed through unchanged: metadata time uses the preference zone, and items use the zone
// the file has set so far.
TDateTime GpxTime(std::string_view text, double tz) {
    return ParseGpxTime(text, tz);
}

// A missing attribute raises MissingPositionError, which is not a ConversionError. Callers read
// lat and lon before their try blocks, so this error escapes the per-item catches and ends the
// read.
const std::string& Attribute(XmlNode node, const char* name) {
    const std::string* value = node.attribute(name);
    if (!value) throw MissingPositionError(Format(Tr("<{1}> に {2} 属性がありません。"), {node.name(), name}));
    return *value;
}

// Waypoint description: every line break becomes CR LF, then "\n" as well.
std::string WaypointDescription(const std::string& text) {
    return UnescapeLineBreaks(NormalizeLineBreaks(text));
}

std::int32_t ProfileInt(XmlNode n) {
    return ParseInteger(n.text());
}

// Each child is matched against every name, so unknown children are ignored and a repeated name
// overwrites the earlier value. Nothing here catches a parse failure; it leaves through
// ReadTrackExtensions and OnCollected.
void ReadProfileMapStyle(XmlNode element, ProfileMapStyle& style) {
    for (XmlNode c : element.children()) {
        const std::string& n = c.name();
        if (n == "gtr:Width") style.Width = ProfileInt(c);
        if (n == "gtr:Height") style.Height = ProfileInt(c);
        if (n == "gtr:MarginLeft") style.MarginLeft = ProfileInt(c);
        if (n == "gtr:MarginTop") style.MarginTop = ProfileInt(c);
        if (n == "gtr:MarginRight") style.MarginRight = ProfileInt(c);
        if (n == "gtr:MarginBottom") style.MarginBottom = ProfileInt(c);
        if (n == "gtr:RangeLeft") style.RangeLeft = ParseDecimal(c.text());
        if (n == "gtr:RangeTop") style.RangeTop = ParseDecimal(c.text());
        if (n == "gtr:RangeRight") style.RangeRight = ParseDecimal(c.text());
        if (n == "gtr:RangeBottom") style.RangeBottom = ParseDecimal(c.text());
        if (n == "gtr:DivX") style.DivX = ParseDecimal(c.text());
        if (n == "gtr:DivY") style.DivY = ParseDecimal(c.text());
        if (n == "gtr:LineColor") style.LineColor = ProfileInt(c);
        if (n == "gtr:LineWidth") style.LineWidth = ProfileInt(c);
        if (n == "gtr:AxisColor") style.AxisColor = ProfileInt(c);
        if (n == "gtr:ScaleColor") style.ScaleColor = ProfileInt(c);
        if (n == "gtr:LabelColor") style.LabelColor = ProfileInt(c);
        if (n == "gtr:AutoFit") style.AutoFit = ParseFlag(c.text());
        if (n == "gtr:AutoDivision") style.AutoDivision = ParseFlag(c.text());
        if (n == "gtr:AutoSetting") style.AutoSetting = ParseFlag(c.text());
        if (n == "gtr:Interval") style.Interval = ParseDecimal(c.text());
    }
}

// The item extension rows shared by waypoints, routes and tracks.
struct ItemFields {
    std::string* url = nullptr;
    std::string* imageSrc = nullptr;
    std::int32_t* color = nullptr;
    std::int32_t* width = nullptr;
    double* opacity = nullptr;
    std::string* keywords = nullptr;
};

// A null pointer in ItemFields means the item has no such field, so the matching element is
// ignored. Waypoints pass a null width, so gtr:Width is skipped for them.
void ReadItemExtension(XmlNode c, const ItemFields& f) {
    const std::string& n = c.name();
    if (n == "gtr:Url" && f.url) *f.url = c.text();
    if (n == "gtr:ImageSrc" && f.imageSrc) *f.imageSrc = c.text();
    if (n == "gtr:Color" && f.color) *f.color = ParseInteger(c.text());
    if (n == "gtr:Width" && f.width) *f.width = ParseInteger(c.text());
    if (n == "gtr:Opacity" && f.opacity) *f.opacity = ParseDecimal(c.text());
    if (n == "gtr:Keywords" && f.keywords) *f.keywords = c.text();
}

class GpxHandler : public XmlStreamHandler {
  public:
    // tx_ is built here but is not begun until OnStart meets the root.
    GpxHandler(TourDocument& document, const GpxReadOptions& options)
        : doc_(document), options_(options), tx_(document, options.keepMask) {}

    // The kind mask bits 1, 2 and 4 are the kKeepWaypoints, kKeepRoutes and kKeepTracks values.
    // route_ and track_ are never set together, because each is cleared at its depth-1 end tag
    // before the next rte or trk can start.
    XmlAction OnStart(int depth, const char* name, const char**) override {
        if (depth == 0) {
            // This is thrown before Begin, so Commit and Rollback return early and the document is
            // untouched.
            if (std::strcmp(name, "gpx") != 0) throw FileIoError(Tr(kMessageNotGpx));
            Begin();
            return XmlAction::Descend;
        }
        if (depth == 1) {
            if (!std::strcmp(name, "metadata") || !std::strcmp(name, "extensions")) return XmlAction::Collect;
            if (!std::strcmp(name, "wpt"))
                return options_.kindMask & 1 ? XmlAction::Collect : XmlAction::Skip;
            if (!std::strcmp(name, "rte")) {
                if (!(options_.kindMask & 2)) return XmlAction::Skip;
                // The route is added before its points are read. Unlike an empty track, it stays
                // in the document even when none of its points survive.
                route_ = &doc_.Routes.Add(doc_.NewRoute());
                return XmlAction::Descend;
            }
            if (!std::strcmp(name, "trk")) {
                if (!(options_.kindMask & 4)) return XmlAction::Skip;
                StartTrack();
                return XmlAction::Descend;
            }
            return XmlAction::Skip;
        }
        if (route_ && depth == 2) {
            if (!std::strcmp(name, "name") || !std::strcmp(name, "desc") ||
                !std::strcmp(name, "extensions") || !std::strcmp(name, "rtept"))
                return XmlAction::Collect;
            return XmlAction::Skip;
        }
        if (track_ && depth == 2) {
            // The segment is descended into so its points arrive at depth 3. All segments of a trk
            // are appended to the same track.
            if (!std::strcmp(name, "trkseg")) return XmlAction::Descend;
            if (!std::strcmp(name, "name") || !std::strcmp(name, "desc") ||
                !std::strcmp(name, "extensions") || !std::strcmp(name, "trkpt"))
                return XmlAction::Collect;
            return XmlAction::Skip;
        }
        if (track_ && depth == 3 && !std::strcmp(name, "trkpt")) return XmlAction::Collect;
        return XmlAction::Skip;
    }

    // At depth 1 only root children are handled; deeper nodes belong to whichever of route_ and
    // track_ is open.
    void OnCollected(int depth, XmlNode e) override {
        const std::string& name = e.name();
        if (depth == 1) {
            if (name == "metadata") ReadMetadata(e);
            if (name == "extensions") ReadRootExtensions(e);
            if (name == "wpt") ReadWaypoint(e);
            return;
        }
        if (route_) {
            if (name == "name") route_->Name = e.text();
            // Route and track descriptions are only unescaped, while waypoint descriptions are
            // also normalized first.
            if (name == "desc") route_->Description = UnescapeLineBreaks(e.text());
            if (name == "extensions") {
                ItemFields f{&route_->Url,   &route_->ImageSrc, &route_->Color,
                             &route_->Width, &route_->Opacity,  &route_->Keywords};
                for (XmlNode c : e.children())
                    ReadItemExtension(c, f);
            }
            if (name == "rtept") ReadRoutePoint(e);
            return;
        }
        if (track_) {
            if (name == "name") track_->Name = e.text();
            if (name == "desc") track_->Description = UnescapeLineBreaks(e.text());
            if (name == "extensions") ReadTrackExtensions(e);
            // Point extensions are read only for points inside a trkseg (depth 3). A trkpt placed
            // directly under trk loses its heart rate and cadence.
            if (name == "trkpt") ReadTrackPoint(e, depth == 3);
        }
    }

    // Only depth-1 end tags matter: they close the open route or track.
    void OnEnd(int depth, const char* name) override {
        if (depth != 1) return;
        if (route_ && !std::strcmp(name, "rte")) route_ = nullptr;
        if (track_ && !std::strcmp(name, "trk")) FinishTrack();
    }

    // Reports whole percent: 250 of 1000 bytes gives 25, and a total of 0 gives 100. Nothing is
    // reported before the root has begun the transaction.
    void OnProgress(long long consumed, long long total) override {
        if (!options_.progress || !tx_.Begun()) return;
        options_.progress->SetProgressPosition(total > 0 ? static_cast<int>(consumed * 100 / total) : 100);
        options_.progress->ProcessEvents();
    }

    // The read is over, completely or ended by an error.
    void Commit() {
        if (!tx_.Begun()) return;
        // FinishTrack is not run here, so a track left open by an error keeps its points even when
        // it is empty.
        if (track_) {
            // Ended inside a track: its statistics still describe what it holds.
            doc_.ComputeStatistics(*track_);
            track_ = nullptr;
        }
        tx_.Commit();
        // After the read, so that the photos are read side by side.
        MakeWaypointThumbnails(photoWaypoints_, doc_.Preference.JpegScale + 1, options_.progress);
        photoWaypoints_.clear();
        Finish();
    }

    // The file turned out not to be well-formed: the document stays as it was.
    void Rollback() {
        if (!tx_.Begun()) return;
        tx_.Rollback();
        photoWaypoints_.clear();  // gone with the rollback
        Finish();
    }

  private:
    // timeZone_ starts from the document's zone. readStartUtc_ fixes one moment, so every undated
    // item in the file shares the same base time.
    void Begin() {
        tx_.Begin();
        timeZone_ = doc_.DocumentProperty.TimeZone;
        readStartUtc_ = UtcNow();
        if (options_.progress) {
            options_.progress->SetProgressRange(0, 100);
            options_.progress->SetProgressPosition(0);
        }
    }

    void Finish() {
        if (options_.progress) options_.progress->FinishProgress();
    }

    // The metadata time uses the preference zone, not timeZone_. An author with child elements
    // takes its name child; otherwise it takes its text. A missing bound attribute is handed to
    // ParseDecimal as empty text.
    void ReadMetadata(XmlNode m) {
        TDocumentProperty& p = doc_.DocumentProperty;
        for (XmlNode c : m.children()) {
            const std::string& n = c.name();
            if (n == "name") p.Title = c.text();
            if (n == "desc") p.Description = c.text();
            if (n == "author") {
                if (!c.hasChildElements()) {
                    p.Author = c.text();
                } else {
                    for (XmlNode a : c.children())
                        if (a.name() == "name") p.Author = a.text();
                }
            }
            if (n == "keywords") p.Keywords = c.text();
            if (n == "time") p.Time = GpxTime(c.text(), doc_.Preference.TimeZone);
            if (n == "bounds") {
                auto value = [&](const char* a) {
                    const std::string* v = c.attribute(a);
                    return ParseDecimal(v ? *v : std::string());
                };
                p.Bounds.MinLatitude = value("minlat");
                p.Bounds.MinLongitude = value("minlon");
                p.Bounds.MaxLatitude = value("maxlat");
                p.Bounds.MaxLongitude = value("maxlon");
            }
        }
    }

    // ShowImage is set for every child, so any non-empty extensions element turns it on, even one
    // without gtr: children. An implausible gtr:TimeZone raises a ConversionError that nothing
    // here catches, which ends the read. A valid one changes the zone for every item after it and
    // the document's zone.
    void ReadRootExtensions(XmlNode x) {
        TExportStyle& s = doc_.ExportStyle;
        for (XmlNode c : x.children()) {
            s.ShowImage = true;
            const std::string& n = c.name();
            // Names without the gtr: prefix are skipped after ShowImage is set.
            if (n.compare(0, 4, "gtr:") != 0) continue;
            const std::string& t = c.text();
            auto flag = [&](const char* key, bool& field) {
                if (n == key) field = ParseFlag(t);
            };
            auto integer = [&](const char* key, std::int32_t& field) {
                if (n == key) field = ParseInteger(t);
            };
            auto text = [&](const char* key, std::string& field) {
                if (n == key) field = t;
            };
            if (n == "gtr:TimeZone") {
                timeZone_ = ParseDecimal(t);
                if (!IsPlausibleTimeZone(timeZone_)) throw ConversionError(Tr(kMessageBadNumber));
                doc_.DocumentProperty.TimeZone = timeZone_;
            }
            text("gtr:APIKey", s.APIKey);
            text("gtr:Subject", s.Subject);
            integer("gtr:MapWidth", s.MapWidth);
            integer("gtr:MapHeight", s.MapHeight);
            integer("gtr:ZoomLevel", s.ZoomLevel);
            flag("gtr:AutoZoom", s.AutoZoom);
            integer("gtr:MapControlType", s.MapControlType);
            integer("gtr:InitialMapType", s.InitialMapType);
            integer("gtr:MarkerListWidth", s.MarkerListWidth);
            integer("gtr:ContentWidthExtent", s.ContentWidthExtent);
            flag("gtr:ShowScale", s.ShowScale);
            flag("gtr:DoubleClickZoom", s.DoubleClickZoom);
            flag("gtr:WheelZoom", s.WheelZoom);
            flag("gtr:OverviewMap", s.OverviewMap);
            flag("gtr:ShowMarkerList", s.ShowMarkerList);
            flag("gtr:ShowDate", s.ShowDate);
            flag("gtr:ShowTime", s.ShowTime);
            flag("gtr:ShowLocation", s.ShowLocation);
            flag("gtr:ShowHeight", s.ShowHeight);
            flag("gtr:RoutePlay", s.RoutePlay);
            flag("gtr:ShowMeterPanel", s.ShowMeterPanel);
            flag("gtr:RealTimePlay", s.RealTimePlay);
            flag("gtr:ShowProfileMap", s.ShowProfileMap);
            flag("gtr:ShowTimeLine", s.ShowTimeLine);
            flag("gtr:ShowTraining", s.ShowTraining);
            flag("gtr:ShowAnalysis", s.ShowAnalysis);
            flag("gtr:ShowSectionAnalysis", s.ShowSectionAnalysis);
            flag("gtr:ShowReport", s.ShowReport);
            flag("gtr:CreateImage", s.CreateImage);
            integer("gtr:ImageSize", s.ImageSize);
            text("gtr:ImagePath", s.ImagePath);
            integer("gtr:JPEGQuality", s.JPEGQuality);
            flag("gtr:ShowRoutePoint", s.ShowRoutePoint);
            flag("gtr:LinkGPX", s.LinkGPX);
            integer("gtr:AltitudeMode", doc_.KmlOptions.AltitudeMode);
            integer("gtr:Tessellate", doc_.KmlOptions.Tessellate);
            integer("gtr:Extrude", doc_.KmlOptions.Extrude);
        }
    }

    // lat and lon are read outside the try, so missing ones end the read, while a bad number
    // inside drops only this waypoint. The time defaults to ReadStart.
    void ReadWaypoint(XmlNode e) {
        const std::string& lat = Attribute(e, "lat");
        const std::string& lon = Attribute(e, "lon");
        try {
            auto w = std::make_unique<TWaypoint>();
            w->Time = ReadStart();
            w->Latitude = ParseDecimal(lat);
            w->Longitude = ParseDecimal(lon);
            for (XmlNode c : e.children()) {
                const std::string& n = c.name();
                if (n == "ele") w->Height = std::trunc(ParseDecimal(c.text()));
                if (n == "time") w->Time = GpxTime(c.text(), timeZone_);
                if (n == "name") {
                    w->Name = c.text();
                    // Only a name element that is present but empty gets a generated name. For
                    // example, WaypointCount() returning 11 gives WP0012.
                    if (w->Name.empty()) {
                        char buffer[32];
                        std::snprintf(buffer, sizeof buffer, "WP%04d", tx_.WaypointCount() + 1);
                        w->Name = buffer;
                    }
                }
                // Both desc and cmt fill Description, and the later one wins. Each is compared
                // only with the name read so far, so a name that comes after it is not checked.
                if ((n == "desc" || n == "cmt") && !c.hasChildElements()) {
                    std::string d = WaypointDescription(c.text());
                    if (d != w->Name) w->Description = std::move(d);
                }
                if (n == "extensions") ReadWaypointExtensions(c, *w);
            }
            // A point that is not plausible is dropped silently.
            if (!IsPlausiblePoint(w->Latitude, w->Longitude, w->Height)) return;
            // The index is built on first use from the document's waypoints, and only when
            // waypoints are kept. Each added waypoint joins it, so a second near copy in the same
            // file is also dropped.
            if (options_.keepMask & kKeepWaypoints) {
                if (!nearBuilt_) {
                    near_.AddAll(doc_.Waypoints);
                    nearBuilt_ = true;
                }
                if (near_.HasNear(*w)) return;
            }
            TWaypoint& added = doc_.Waypoints.Add(std::move(w));
            if (nearBuilt_) near_.Add(added);
            if (options_.createThumbnail && !added.ImageSrc.empty()) photoWaypoints_.push_back(&added);
        } catch (const ConversionError&) {
            // this waypoint only
        }
    }

    static void ReadWaypointExtensions(XmlNode x, TWaypoint& w) {
        ItemFields f{&w.Url, &w.ImageSrc, &w.Color, nullptr, &w.Opacity, &w.Keywords};
        for (XmlNode c : x.children()) {
            ReadItemExtension(c, f);
            const std::string& n = c.name();
            if (n == "gtr:Image") w.Image = c.text();
            if (n == "gtr:Rotation") w.Rotation = ParseInteger(c.text());
            if (n == "gtr:Section") w.Section = ParseFlag(c.text());
            if (n == "gtr:Icon") w.Icon = static_cast<std::uint8_t>(ParseInteger(c.text()));
            if (n == "gtr:ImageLink") w.ImageLink = ParseFlag(c.text());
        }
    }

    // Only ele, time and name are read for a route point. Missing lat or lon ends the read; a bad
    // number drops only this point.
    void ReadRoutePoint(XmlNode e) {
        const std::string& lat = Attribute(e, "lat");
        const std::string& lon = Attribute(e, "lon");
        try {
            auto p = std::make_unique<TWaypoint>();
            p->Time = ReadStart();
            p->Latitude = ParseDecimal(lat);
            p->Longitude = ParseDecimal(lon);
            for (XmlNode c : e.children()) {
                const std::string& n = c.name();
                if (n == "ele") p->Height = std::trunc(ParseDecimal(c.text()));
                if (n == "time") p->Time = GpxTime(c.text(), timeZone_);
                if (n == "name") p->Name = c.text();
            }
            if (!IsPlausiblePoint(p->Latitude, p->Longitude, p->Height)) return;
            route_->Add(std::move(p));
        } catch (const ConversionError&) {
            // this route point only
        }
    }

    // The default name holds TrackCount with three digits, so a count of 2 gives NEWTRACK002. A
    // name element read later replaces it. trackStart_ records the byte offset used for the
    // reserve estimate.
    void StartTrack() {
        track_ = &doc_.Tracks.Add(doc_.NewTrack());
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "NEWTRACK%03zu", tx_.TrackCount());
        track_->Name = buffer;
        trackStart_ = CurrentByte();
    }

    void ReadTrackExtensions(XmlNode x) {
        TTrack& t = *track_;
        ItemFields f{&t.Url, &t.ImageSrc, &t.Color, &t.Width, &t.Opacity, &t.Keywords};
        for (XmlNode c : x.children()) {
            ReadItemExtension(c, f);
            const std::string& n = c.name();
            if (n == "gtr:Reduce") t.DoReduce = ParseFlag(c.text());
            if (n == "gtr:TargetPoints") t.TargetPoints = ParseInteger(c.text());
            if (n == "gtr:HiddenRadius") t.HiddenRadius = ParseInteger(c.text());
            if (n == "gtr:HideInitial") t.HideInitial = ParseFlag(c.text());
            if (n == "gtr:HideFinal") t.HideFinal = ParseFlag(c.text());
            if (n == "gtr:ProfileMapStyle") ReadProfileMapStyle(c, t.ProfileMapStyle);
        }
    }

    // Missing lat or lon ends the read. A ConversionError, or a child that rejects the point,
    // drops only this point.
    void ReadTrackPoint(XmlNode e, bool inSegment) {
        const std::string& lat = Attribute(e, "lat");
        const std::string& lon = Attribute(e, "lon");
        try {
            TTrackPoint p = NewTrackPoint(lat, lon);
            bool timed = false;
            for (XmlNode c : e.children()) {
                const std::string& n = c.name();
                if (!ReadTrackPointChild(n, c.text(), p, timed)) return;
                if (n == "extensions" && inSegment) ReadTrackPointExtensions(c, p);
            }
            AddTrackPoint(p, timed);
        } catch (const ConversionError&) {
            // this track point only
        }
    }

    // Most points of a large log come this way, read straight from the
    // file's bytes; the result is that of ReadTrackPoint.
    const char* PlainElementName() const override { return "trkpt"; }
    // Returning false hands the element back to the collecting path. That happens outside a track,
    // inside a route, at other depths, or for other names. Returning true means it was handled,
    // even when the point was dropped.
    bool OnPlainElement(int depth, const XmlPlainElement& e) override {
        if (!track_ || route_ || (depth != 2 && depth != 3) || e.Name() != "trkpt") return false;
        std::string_view lat, lon;
        bool hasLat = false, hasLon = false;
        e.ForEachAttribute([&](std::string_view name, std::string_view value) {
            // When an attribute repeats, the last one wins.
            if (name == "lat") lat = value, hasLat = true;
            if (name == "lon") lon = value, hasLon = true;
        });
        if (!hasLat) throw MissingPositionError(Tr("<trkpt> に lat 属性がありません。"));
        if (!hasLon) throw MissingPositionError(Tr("<trkpt> に lon 属性がありません。"));
        try {
            TTrackPoint p = NewTrackPoint(lat, lon);
            bool keep = true, timed = false;
            // children holding text only: their extensions hold nothing
            e.ForEachChild([&](std::string_view name, std::string_view text) {
                // Once a child rejects the point, the remaining children are not read.
                if (keep) keep = ReadTrackPointChild(name, text, p, timed);
            });
            if (keep) AddTrackPoint(p, timed);
        } catch (const ConversionError&) {
            // this track point only
        }
        return true;
    }

    TTrackPoint NewTrackPoint(std::string_view lat, std::string_view lon) const {
        return TTrackPoint(ParseDecimal(lat), ParseDecimal(lon), 0.0, 0.0);
    }

    // false: the point is dropped. timed: it has a time of its own.
    bool ReadTrackPointChild(std::string_view n, std::string_view text, TTrackPoint& p, bool& timed) const {
        // Heights are rounded to the nearest value here but truncated for waypoints and route
        // points: 12.6 becomes 13 here and 12 there. An empty time element is ignored and leaves
        // the point untimed.
        if (n == "ele") p.Height = std::nearbyint(ParseDecimal(text));
        if (n == "time" && !text.empty()) {
            p.Time = GpxTime(text, timeZone_);
            timed = true;
        }
        if (n == "speed") {
            const double speed = ParseDecimal(text);
            // An implausible speed drops the whole point rather than only its speed.
            if (!IsPlausibleSpeed(speed)) return false;
            p.Speed = static_cast<float>(speed);
        }
        return true;
    }

    // Count() counts only points already added, so dropped points do not advance the default time.
    // For example, an untimed point after two added ones gets the read start plus 20 s (20/86400
    // days).
    void AddTrackPoint(TTrackPoint& p, bool timed) {
        // without one, 10 s a point from the read start
        if (!timed) p.Time = IncDays(ReadStart(), 10.0 * static_cast<double>(track_->Count()) / kSecondsPerDay);
        if (!IsPlausiblePoint(p.Latitude, p.Longitude, p.Height)) return;
        // The reserve is estimated per point from how many bytes this track has taken so far
        // compared with the whole file.
        ReserveByFileSize(track_->Points, trackStart_, CurrentByte(), TotalBytes());
        track_->Add(p);
    }

    // Heart rate and cadence come from either the gpxtpx:TrackPointExtension children or the gtr:
    // elements; whichever comes later wins.
    static void ReadTrackPointExtensions(XmlNode x, TTrackPoint& p) {
        for (XmlNode c : x.children()) {
            const std::string& n = c.name();
            if (n == "gpxtpx:TrackPointExtension") {
                for (XmlNode v : c.children()) {
                    if (v.name() == "gpxtpx:hr") p.HeartRate = ParseInteger16(v.text());
                    if (v.name() == "gpxtpx:cad") p.Cadence = ParseInteger16(v.text());
                }
            }
            if (n == "gtr:HeartRate") p.HeartRate = ParseInteger16(c.text());
            if (n == "gtr:Cadence") p.Cadence = ParseInteger16(c.text());
        }
    }

    void FinishTrack() {
        TTrack* track = track_;
        track_ = nullptr;
        if (track->Name.empty()) track->Name = Tr("無題");
        // an estimate too large for a track that was followed by others
        if (track->Points.capacity() > track->Count() + track->Count() / 4 + 4096)
            track->Points.shrink_to_fit();
        doc_.ComputeStatistics(*track);
        // The empty track is removed as the last item of the list. That holds because StartTrack
        // appended it and no other track is added before its end tag.
        if (track->Empty()) doc_.Tracks.Delete(doc_.Tracks.Count() - 1);
    }

    TourDocument& doc_;
    GpxReadOptions options_;
    ReadTransaction tx_;
    // The zone for item times: it starts from the document and changes when gtr:TimeZone is read.
    double timeZone_ = 0.0;
    // The time of items that come without one: the start of the read in the
    // tour's zone (a zone the file sets counts from there on).
    TDateTime ReadStart() const { return LocalFromUtc(readStartUtc_, timeZone_); }
    TDateTime readStartUtc_ = 0.0;
    TWaypointList* route_ = nullptr;
    TTrack* track_ = nullptr;
    // The byte offset where the current trk began, used by ReserveByFileSize.
    long long trackStart_ = 0;
    std::vector<TWaypoint*> photoWaypoints_;  // waiting for their thumbnails
    NearWaypointIndex near_;                  // the waypoints so far, for the 1 m rule
    bool nearBuilt_ = false;
};

}  // namespace

// A missing file or one that cannot be opened is reported before any handler exists, so the
// document stays unchanged.
void ReadGpxFile(TourDocument& document, const std::string& fileName, const GpxReadOptions& options) {
    RequireRegularFile(fileName, Tr(kMessageFileNotFound), Tr(kMessageCannotOpen));
    GpxHandler handler(document, options);
    ParseXmlFileInto(fileName, handler);
}

}  // namespace tb
