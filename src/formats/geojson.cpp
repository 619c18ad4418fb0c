/*
 * Reads GeoJSON into the tour document and writes selected waypoints, routes and tracks out as
 * GeoJSON text. ReadGeoJsonFile loads the whole file, ParseGeoJson builds the DOM through
 * BoundedJsonBuilder, which limits depth and locates errors, and IsGeoJsonRoot checks the root
 * before any change is made. GeoJsonReader then walks features inside a ReadTransaction: a
 * ConversionError drops only the point or waypoint it concerns, and any other exception rolls the
 * whole read back. GeoJsonText builds the output by hand using the property names the reader looks
 * for (name, desc, time, _gpxType, coordTimes, heartRates), so its files read back.
 */
#include "formats/geojson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "formats/export_support.h"
#include "formats/format_common.h"
#include "formats/gpx.h"
#include "formats/input_limits.h"
#include "formats/read_transaction.h"
#include "formats/xml_stream.h"
#include "model/conversions.h"
#include "model/tour_document.h"
#include "platform/ui.h"
#include "storage/plausible_values.h"
#include "storage/settings.h"
#include "platform/i18n.h"

namespace tb {

namespace {

using Json = nlohmann::json;

// ---- reading ----

int Digits(std::string_view s, std::size_t at, std::size_t n) {
    // Refuses a field that runs past the end or holds anything but digits; no sign is taken.
    // Digits("2015-05-02", 0, 4) gives 2015.
    if (at + n > s.size()) throw ConversionError(Tr(kMessageBadNumber));
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') throw ConversionError(Tr(kMessageBadNumber));
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// An ISO 8601 date and time ("2015-05-02T08:30:00Z", fractions and a
// "+09:00" offset allowed; none means UTC) as local time of zone tz.
TDateTime IsoTime(std::string_view s, double tz) {
    // The fixed positions are those of "2015-05-02T08:30:00", 19 characters, with 'T' or a space
    // between date and time.
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') || s[13] != ':' ||
        s[16] != ':')
        throw ConversionError(Tr(kMessageBadNumber));
    TDateTime t;
    // The encoded value is only a check that the fields form a time TryEncodeDateTime accepts; the
    // returned time comes from ParseGpxTime.
    if (!TryEncodeDateTime(Digits(s, 0, 4), Digits(s, 5, 2), Digits(s, 8, 2), Digits(s, 11, 2),
                           Digits(s, 14, 2), Digits(s, 17, 2), 0, t))
        throw ConversionError(Tr(kMessageBadNumber));
    std::size_t at = 19;
    // Any number of fraction digits is skipped here.
    if (at < s.size() && s[at] == '.') {
        ++at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9')
            ++at;
    }
    if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
        ++at;
    } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        // the shared parser takes +hh:mm, +hhmm and +hh; anything else is refused here
        const std::string_view rest = s.substr(at + 1);
        // A result of 0 is accepted only when the rest literally spells zero, so "+09:00" passes
        // as a nonzero offset while "+9x" is refused; the offset is taken to run to the end.
        if (GpxTimeOffsetMinutes(s) == 0 && rest != "00" && rest != "0000" && rest != "00:00")
            throw ConversionError(Tr(kMessageBadNumber));
        at = s.size();
    }
    // Anything else after the seconds, such as trailing text, is refused.
    if (at != s.size()) throw ConversionError(Tr(kMessageBadNumber));
    return ParseGpxTime(s, tz);
}

// A non-object or a missing key gives nullptr, so callers can probe any value, arrays and null
// included, without an exception.
const Json* Member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Null or absent gives empty text. A number or object gives its compact JSON, so a name of 42
// becomes "42", and invalid UTF-8 is replaced rather than raising.
std::string TextProperty(const Json& properties, const char* key) {
    const Json* v = Member(properties, key);
    if (!v || v->is_null()) return {};
    // Control characters would make the name unwritable in XML formats.
    if (v->is_string()) return XmlStreamWriter::WritableText(v->get<std::string>());
    return v->dump(-1, ' ', false, Json::error_handler_t::replace);
}

double Number(const Json& v) {
    // A number written as a string, such as "12", is refused rather than converted.
    if (!v.is_number()) throw ConversionError(Tr(kMessageBadNumber));
    const double d = v.get<double>();
    if (!std::isfinite(d)) throw ConversionError(Tr(kMessageBadNumber));
    return d;
}

// A position [longitude, latitude, height?]; a height of none is NaN.
TSpherical Position(const Json& c, bool& hasHeight) {
    // GeoJSON order is longitude first; elements after the third are ignored.
    if (!c.is_array() || c.size() < 2) throw ConversionError(Tr(kMessageBadNumber));
    TSpherical p;
    p.Longitude = Number(c[0]);
    p.Latitude = Number(c[1]);
    if (!IsPlausiblePosition(p.Latitude, p.Longitude)) throw ConversionError(Tr(kMessageBadNumber));
    // A missing or null third value gives hasHeight false and a height of 0, so callers can fall
    // back to other sources.
    hasHeight = c.size() >= 3 && !c[2].is_null();
    p.Height = hasHeight ? Number(c[2]) : 0.0;
    if (!IsPlausibleHeight(p.Height)) throw ConversionError(Tr(kMessageBadNumber));
    return p;
}

// One reader serves one Read call. It adds to doc_ only between the Begin and the Commit of tx_.
class GeoJsonReader {
  public:
    GeoJsonReader(TourDocument& document, const GeoJsonReadOptions& options)
        : doc_(document), options_(options), tx_(document, options.keepMask) {}

    // Begin must come before anything is added and Commit after all of it, so that the Rollback in
    // the catch can undo a partial read; per-item ConversionErrors are caught lower down and never
    // reach it.
    void Read(const Json& root) {
        tx_.Begin();
        readStart_ = Now();
        timeZone_ = doc_.DocumentProperty.TimeZone;
        if (options_.progress) {
            options_.progress->SetProgressRange(0, 100);
            options_.progress->SetProgressPosition(0);
        }
        try {
            const std::string type = TextProperty(root, "type");
            if (type == "FeatureCollection") {
                // Dereferenced without a check because IsGeoJsonRoot has already required
                // "features" to be an array before Read is called.
                const Json& features = *Member(root, "features");
                for (std::size_t i = 0; i < features.size(); ++i) {
                    Feature(features[i]);
                    if (options_.progress) {
                        // Percent of features done: after the 2nd of 3 features, 2 * 100 / 3 gives
                        // 66.
                        options_.progress->SetProgressPosition(
                            static_cast<int>((i + 1) * 100 / features.size()));
                        options_.progress->ProcessEvents();
                    }
                }
            } else if (type == "Feature") {
                Feature(root);
            } else {
                // A bare geometry gets an empty properties object, so every property lookup finds
                // nothing.
                static const Json none = Json::object();
                Geometry(root, none);
            }
        } catch (...) {
            tx_.Rollback();
            throw;
        }
        tx_.Commit();
        if (options_.progress) options_.progress->FinishProgress();
    }

  private:
    // A feature without "geometry" adds nothing; missing properties fall back to an empty object.
    void Feature(const Json& feature) {
        const Json* geometry = Member(feature, "geometry");
        if (!geometry) return;
        static const Json none = Json::object();
        const Json* properties = Member(feature, "properties");
        Geometry(*geometry, properties ? *properties : none);
    }

    // A collection hands its own properties to every member. Polygon, MultiPolygon and unknown
    // types fall through without adding anything.
    void Geometry(const Json& g, const Json& properties, int depth = 0) {
        const std::string type = TextProperty(g, "type");
        const Json* c = Member(g, "coordinates");
        if (type == "GeometryCollection") {
            // Collections inside collections are not meant to nest (RFC 7946
            // 3.1.8); a deep pile of them is not followed down.
            if (depth >= 8) return;
            if (const Json* all = Member(g, "geometries"); all && all->is_array())
                for (const Json& one : *all)
                    Geometry(one, properties, depth + 1);
            return;
        }
        if (!c || !c->is_array()) return;
        // A Point's coordinates are a single position; each element of a MultiPoint is one.
        if (type == "Point") Waypoint(*c, properties);
        if (type == "MultiPoint")
            for (const Json& p : *c)
                Waypoint(p, properties);
        if (type == "LineString" || type == "MultiLineString") {
            const bool multi = type == "MultiLineString";
            // Only "_gpxType" equal to "rte" makes a route; any other value, or none, makes a
            // track. A kind switched off in kindMask is skipped whole.
            const bool route = TextProperty(properties, "_gpxType") == "rte";
            if (route ? !(options_.kindMask & kKeepRoutes) : !(options_.kindMask & kKeepTracks)) return;
            if (route)
                Route(*c, multi, properties);
            else
                Track(*c, multi, properties);
        }
    }

    void Waypoint(const Json& coordinates, const Json& properties) {
        // Any ConversionError (bad position, time or "ele") drops this waypoint alone.
        if (!(options_.kindMask & kKeepWaypoints)) return;
        try {
            auto w = std::make_unique<TWaypoint>();
            bool hasHeight;
            const TSpherical p = Position(coordinates, hasHeight);
            w->Latitude = p.Latitude;
            w->Longitude = p.Longitude;
            // A height in the coordinates wins over an "ele" property. An implausible "ele" drops
            // the waypoint silently, and either height loses its fraction: 12.9 becomes 12.
            if (hasHeight) {
                w->Height = std::trunc(p.Height);
            } else if (const Json* ele = Member(properties, "ele"); ele && !ele->is_null()) {
                w->Height = std::trunc(Number(*ele));
                if (!IsPlausibleHeight(w->Height)) return;
            }
            const std::string time = TextProperty(properties, "time");
            if (!time.empty()) w->Time = IsoTime(time, timeZone_);
            w->Name = TextProperty(properties, "name");
            if (w->Name.empty()) {
                char buffer[32];
                // Unnamed waypoints are numbered from the transaction's count plus one, so a count
                // of 4 gives "WP0005".
                std::snprintf(buffer, sizeof buffer, "WP%04d", tx_.WaypointCount() + 1);
                w->Name = buffer;
            }
            std::string d = TextProperty(properties, "desc");
            // "desc" is tried before "description", and a description equal to the name is not
            // stored.
            if (d.empty()) d = TextProperty(properties, "description");
            d = UnescapeLineBreaks(NormalizeLineBreaks(d));
            if (d != w->Name) w->Description = std::move(d);
            // When existing waypoints are kept, one that FindWaypointNear matches among them is
            // not added a second time.
            if ((options_.keepMask & kKeepWaypoints) && FindWaypointNear(doc_.Waypoints, *w) >= 0) return;
            doc_.Waypoints.Add(std::move(w));
        } catch (const ConversionError&) {
            // this waypoint only
        }
    }

    // The lines of a LineString (one) or a MultiLineString (each).
    static std::vector<const Json*> Lines(const Json& c, bool multi) {
        // A LineString's coordinates are its one line. In a MultiLineString, elements that are not
        // arrays are skipped.
        std::vector<const Json*> lines;
        if (!multi) {
            lines.push_back(&c);
        } else {
            for (const Json& line : c)
                if (line.is_array()) lines.push_back(&line);
        }
        return lines;
    }

    void Route(const Json& c, bool multi, const Json& properties) {
        // The route is added before its points, so it stays in the document even when no point is
        // valid. A point without height gets 0.
        TWaypointList& route = doc_.Routes.Add(doc_.NewRoute());
        route.Name = TextProperty(properties, "name");
        route.Description = UnescapeLineBreaks(TextProperty(properties, "desc"));
        for (const Json* line : Lines(c, multi)) {
            for (const Json& position : *line) {
                try {
                    bool hasHeight;
                    const TSpherical p = Position(position, hasHeight);
                    auto w = std::make_unique<TWaypoint>();
                    w->Latitude = p.Latitude;
                    w->Longitude = p.Longitude;
                    w->Height = std::trunc(p.Height);
                    route.Add(std::move(w));
                } catch (const ConversionError&) {
                    // this route point only
                }
            }
        }
    }

    // The i-th value of a per-point array (one array per line for a
    // MultiLineString), or null.
    static const Json* PerPoint(const Json* values, bool multi, std::size_t line, std::size_t i) {
        if (!values || !values->is_array()) return nullptr;
        if (multi) {
            if (line >= values->size() || !(*values)[line].is_array()) return nullptr;
            values = &(*values)[line];
        }
        return i < values->size() ? &(*values)[i] : nullptr;
    }

    void Track(const Json& c, bool multi, const Json& properties) {
        TTrack& track = doc_.Tracks.Add(doc_.NewTrack());
        track.Name = TextProperty(properties, "name");
        if (track.Name.empty()) {
            char buffer[32];
            // Unnamed tracks take the transaction's track count, so 2 gives "NEWTRACK002".
            std::snprintf(buffer, sizeof buffer, "NEWTRACK%03zu", tx_.TrackCount());
            track.Name = buffer;
        }
        track.Description = UnescapeLineBreaks(TextProperty(properties, "desc"));
        const Json* coordinateProperties = Member(properties, "coordinateProperties");
        // Times come from "coordTimes" or else "coordinateProperties.times", and heart rates from
        // "heartRates" or else "coordinateProperties.heart"; the lines of a MultiLineString join
        // into one track.
        const Json* times = Member(properties, "coordTimes");
        if (!times && coordinateProperties) times = Member(*coordinateProperties, "times");
        const Json* hearts = Member(properties, "heartRates");
        if (!hearts && coordinateProperties) hearts = Member(*coordinateProperties, "heart");
        const std::vector<const Json*> lines = Lines(c, multi);
        std::size_t lineIndex = 0;
        for (const Json* line : lines) {
            track.Points.reserve(track.Count() + line->size());
            for (std::size_t i = 0; i < line->size(); ++i) {
                try {
                    bool hasHeight;
                    const TSpherical p = Position((*line)[i], hasHeight);
                    // The default time is the read start plus 10 seconds per point already in the
                    // track (the 4th point, Count 3, is 30 s later), so a track without times
                    // still gets increasing times; height is rounded to whole metres.
                    TTrackPoint point(
                        p.Latitude, p.Longitude, std::nearbyint(p.Height),
                        IncDays(readStart_, 10.0 * static_cast<double>(track.Count()) / kSecondsPerDay));
                    if (const Json* t = PerPoint(times, multi, lineIndex, i); t && t->is_string())
                        point.Time = IsoTime(t->get_ref<const std::string&>(), timeZone_);
                    if (const Json* h = PerPoint(hearts, multi, lineIndex, i); h && h->is_number()) {
                        const double rate = Number(*h);
                        // Rates outside 0..32767 are ignored, and the cast drops the fraction, so
                        // 72.8 becomes 72.
                        if (rate >= 0.0 && rate <= 32767.0) point.HeartRate = static_cast<std::int16_t>(rate);
                    }
                    track.Add(point);
                } catch (const ConversionError&) {
                    // this track point only
                }
            }
            ++lineIndex;
        }
        doc_.ComputeStatistics(track);
        // The track just added is the last one, so an empty track, whose every point was refused,
        // is deleted again after its statistics are computed.
        if (track.Empty()) doc_.Tracks.Delete(doc_.Tracks.Count() - 1);
    }

    TourDocument& doc_;
    // options_ is a copy; readStart_ and timeZone_ are set at the start of each Read.
    GeoJsonReadOptions options_;
    ReadTransaction tx_;
    TDateTime readStart_ = 0.0;
    double timeZone_ = 0.0;
};

// Builds the document as nlohmann's own DOM parser does, but stops at
// kMaxJsonDepth: the parser itself keeps no stack, the values it builds are
// destroyed, copied and written out recursively.
class BoundedJsonBuilder {
  public:
    // A SAX handler for Json::sax_parse: each callback returns true to go on, and false stops the
    // parse.
    explicit BoundedJsonBuilder(Json& root) : root_(root) {}

    bool null() { return Put(nullptr); }
    bool boolean(bool v) { return Put(v); }
    bool number_integer(Json::number_integer_t v) { return Put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return Put(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return Put(v); }
    bool string(Json::string_t& v) { return Put(std::move(v)); }
    bool binary(Json::binary_t& v) { return Put(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return Open(Json::object()); }
    bool key(Json::string_t& k) {
        // operator[] inserts a null member that Place later overwrites, so a key seen twice keeps
        // its last value.
        slot_ = &(*open_.back())[k];
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(Json::array()); }
    bool end_array() { return Close(); }
    // Records where and why the parse failed; returning false makes sax_parse return false.
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
        errorAt = position;
        errorToken = token;
        errorId = e.id;
        return false;
    }

    // Tells a depth stop apart from a syntax error, since both make sax_parse return false.
    bool tooDeep = false;
    std::size_t errorAt = 0;  // bytes read at a parse error
    std::string errorToken;
    int errorId = 0;

  private:
    // The value goes where the parser is: the root, the end of the open
    // array, or the member whose key came last. Open containers are always
    // the last value of their parent, so the pointers to them stay valid.
    template <class V>
    Json* Place(V&& v) {
        Json* at;
        if (open_.empty()) {
            at = &root_;
            *at = Json(std::forward<V>(v));
        } else if (open_.back()->is_array()) {
            open_.back()->emplace_back(std::forward<V>(v));
            at = &open_.back()->back();
        } else {
            at = slot_;
            *at = Json(std::forward<V>(v));
        }
        return at;
    }
    template <class V>
    bool Put(V&& v) {
        Place(std::forward<V>(v));
        return true;
    }
    bool Open(Json&& container) {
        // open_ holds the containers already open, so with kMaxJsonDepth of them open the next
        // start is refused.
        if (static_cast<int>(open_.size()) >= kMaxJsonDepth) {
            tooDeep = true;
            return false;
        }
        open_.push_back(Place(std::move(container)));
        return true;
    }
    bool Close() {
        // The parser calls an end only after its matching start, so open_ is never empty here.
        open_.pop_back();
        return true;
    }

    Json& root_;
    std::vector<Json*> open_;
    Json* slot_ = nullptr;
};

// A 1-based line number counting the newlines before at; at is clamped to the text.
std::string LineOf(const std::string& text, std::size_t at) {
    at = std::min(at, text.size());
    return std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// The file's JSON; a file nested too deep or holding a number beyond the
// range of a double is refused with where it goes wrong.
Json ParseGeoJson(const std::string& text) {
    Json root;
    BoundedJsonBuilder builder(root);
    if (Json::sax_parse(text.begin(), text.end(), &builder)) return root;
    if (builder.tooDeep)
        throw FileIoError(Format(Tr("GeoJSONの入れ子が深すぎます（{1}段まで）。"), {std::to_string(kMaxJsonDepth)}));
    // out_of_range.406: a number that does not fit in a double
    if (builder.errorId == 406) {
        std::string value = builder.errorToken;
        // A long token is cut to 40 characters plus "..." so the message stays readable.
        if (value.size() > 40) value = value.substr(0, 40) + "...";
        throw FileIoError(Format(Tr("GeoJSONの{1}行目の数値 {2} は扱える範囲を超えています。"),
                                 {LineOf(text, builder.errorAt), value}));
    }
    // A file that begins as JSON but breaks off is named with the place of the
    // fault: the character where the parser stopped (the last one at the file's end).
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Blank text gets its own message, and text that does not begin with '{' or '[' is reported as
    // not GeoJSON rather than with a position.
    if (first == std::string::npos) throw FileIoError(Tr("ファイルが空です。"));
    if (text[first] == '{' || text[first] == '[') {
        const std::size_t at = std::min(builder.errorAt, text.size());
        // With no earlier newline, rfind gives npos and npos + 1 wraps to 0, the start of the
        // text.
        const std::size_t lineStart = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
        std::size_t column = 1;
        // Counts only UTF-8 lead bytes (those not of the form 10xxxxxx) before the last byte read,
        // so the column names the character at at - 1 in characters, not bytes; at 3 on a line of
        // ASCII gives column 3.
        for (std::size_t i = lineStart; i + 1 < at; ++i)
            column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        throw FileIoError(Format(Tr("GeoJSONの書式が正しくありません（行 {1}、列 {2}）。"),
                                 {LineOf(text, at), std::to_string(column)}));
    }
    throw FileIoError(Tr(kMessageNotGeoJson));
}

bool IsGeoJsonRoot(const Json& root) {
    // A FeatureCollection also needs a "features" array, which Read relies on. Polygon types pass
    // here even though the reader adds nothing from them.
    if (!root.is_object()) return false;
    const Json* type = Member(root, "type");
    if (!type || !type->is_string()) return false;
    const std::string& t = type->get_ref<const std::string&>();
    if (t == "FeatureCollection") {
        const Json* features = Member(root, "features");
        return features && features->is_array();
    }
    return t == "Feature" || t == "Point" || t == "MultiPoint" || t == "LineString" ||
           t == "MultiLineString" || t == "Polygon" || t == "MultiPolygon" || t == "GeometryCollection";
}

// ---- writing ----

std::string Quoted(const std::string& text) {
    // A JSON string literal with escapes; invalid UTF-8 becomes U+FFFD rather than raising.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void AppendPosition(std::string& out, const TSpherical& p) {
    char buffer[96];
    // Heights to the centimetre, without trailing zeros.
    char height[32];
    // Trailing zeros and then a bare point are cut, so 12.50 gives "12.5", 100.00 gives "100", and
    // -0.004 gives "-0.00", then "-0", then "0".
    std::snprintf(height, sizeof height, "%.2f", p.Height);
    std::string h = height;
    while (h.back() == '0')
        h.pop_back();
    if (h.back() == '.') h.pop_back();
    if (h == "-0") h = "0";
    // Longitude comes first, as in GeoJSON, with 7 decimals for each coordinate.
    std::snprintf(buffer, sizeof buffer, "[%.7f,%.7f,%s]", p.Longitude, p.Latitude, h.c_str());
    out += buffer;
}

// value must already be JSON text (a quoted string, an array or a literal); first decides whether
// a comma goes before it.
void AppendProperty(std::string& out, const char* key, const std::string& value, bool& first) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":";
    out += value;
}

}  // namespace

void ReadGeoJsonFile(TourDocument& document, const std::string& fileName, const GeoJsonReadOptions& options) {
    // Every check and the parse come before the reader starts its transaction, so any FileIoError
    // here leaves the document unchanged.
    if (!FileExists(fileName)) throw FileIoError(Tr(kMessageFileNotFound));
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw FileIoError(Tr(kMessageCannotOpen));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const Json root = ParseGeoJson(bytes.str());
    if (!IsGeoJsonRoot(root)) throw FileIoError(Tr(kMessageNotGeoJson));
    GeoJsonReader reader(document, options);
    reader.Read(root);
}

std::string GeoJsonText(const TourDocument& document, const TWaypointList& waypoints,
                        const RouteSelection& routes, const TrackSelection& tracks, bool reduce) {
    // Waypoints, then routes, then tracks are written, each feature on its own line; waypoint
    // times are always written.
    const double tz = document.DocumentProperty.TimeZone;
    std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
    bool firstFeature = true;
    auto startFeature = [&](const char* geometry) {
        out += firstFeature ? "\n" : ",\n";
        firstFeature = false;
        out += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"";
        out += geometry;
        out += "\",\"coordinates\":";
    };
    for (const TWaypoint& w : waypoints) {
        startFeature("Point");
        AppendPosition(out, w);
        out += "},\"properties\":{";
        bool first = true;
        AppendProperty(out, "name", Quoted(w.Name), first);
        if (!w.Description.empty()) AppendProperty(out, "desc", Quoted(w.Description), first);
        AppendProperty(out, "time", Quoted(FormatGpxTime(w.Time, tz)), first);
        out += "}}";
    }
    for (const TWaypointList* route : routes) {
        startFeature("LineString");
        out += '[';
        for (int i = 0; i < route->Count(); ++i) {
            if (i) out += ',';
            AppendPosition(out, (*route)[i]);
        }
        out += "]},\"properties\":{";
        bool first = true;
        AppendProperty(out, "name", Quoted(route->Name), first);
        if (!route->Description.empty()) AppendProperty(out, "desc", Quoted(route->Description), first);
        AppendProperty(out, "_gpxType", "\"rte\"", first);
        out += "}}";
    }
    for (TTrack* source : tracks) {
        std::unique_ptr<TTrack> reduced;
        // TrackToWrite may build a reduced copy owned by reduced, and track can refer to it, so
        // reduced must live until the track is written.
        const TTrack& track = TrackToWrite(*source, reduce, reduced);
        // Only visible points are written, and a track with none is skipped entirely; coordTimes
        // and heartRates run parallel to the shown points.
        const std::vector<bool> visible = VisiblePoints(track);
        std::vector<std::size_t> shown;
        for (std::size_t i = 0; i < track.Count(); ++i)
            if (visible[i]) shown.push_back(i);
        if (shown.empty()) continue;
        startFeature("LineString");
        out.reserve(out.size() + shown.size() * 64);
        out += '[';
        bool heartRates = false;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            if (k) out += ',';
            AppendPosition(out, track[shown[k]]);
            // A negative HeartRate means none. The heartRates array is written only when some
            // shown point has a rate, with null for the rest, which the reader skips.
            heartRates = heartRates || track[shown[k]].HeartRate >= 0;
        }
        out += "]},\"properties\":{";
        bool first = true;
        AppendProperty(out, "name", Quoted(track.Name), first);
        if (!track.Description.empty()) AppendProperty(out, "desc", Quoted(track.Description), first);
        AppendProperty(out, "_gpxType", "\"trk\"", first);
        // The track's time is that of its first shown point.
        AppendProperty(out, "time", Quoted(FormatGpxTime(track[shown[0]].Time, tz)), first);
        std::string list = "[";
        for (std::size_t k = 0; k < shown.size(); ++k) {
            if (k) list += ',';
            list += '"';
            list += FormatGpxTime(track[shown[k]].Time, tz);
            list += '"';
        }
        list += ']';
        AppendProperty(out, "coordTimes", list, first);
        if (heartRates) {
            list = "[";
            for (std::size_t k = 0; k < shown.size(); ++k) {
                if (k) list += ',';
                const int hr = track[shown[k]].HeartRate;
                list += hr >= 0 ? std::to_string(hr) : "null";
            }
            list += ']';
            AppendProperty(out, "heartRates", list, first);
        }
        out += "}}";
    }
    out += "\n]}\n";
    return out;
}

bool WriteGeoJsonFile(const TourDocument& document, const std::string& fileName,
                      const TWaypointList& waypoints, const RouteSelection& routes,
                      const TrackSelection& tracks, UserInterface& ui, bool reduce) {
    return SaveExportFile(fileName, GeoJsonText(document, waypoints, routes, tracks, reduce), ui);
}

void ExportGeoJson(const TourDocument& document, AppSettings& settings, UserInterface& ui,
                   const TWaypointList& waypoints, const RouteSelection& routes, const TrackSelection& tracks,
                   bool statusPanel, bool reduce) {
    // The first argument is whether the selection holds nothing at all; the lambda writes to the
    // file the user chose.
    RunTextExport(waypoints.Empty() && routes.empty() && tracks.empty(),
                  {TrNoop("GeoJSONファイル(*.geojson)|*.geojson"), "geojson",
                   Tr("GeoJSONファイルを作成しています。しばらくお待ちください。")},
                  settings.ExportDir, ui, statusPanel, [&](const std::string& chosen) {
                      WriteGeoJsonFile(document, chosen, waypoints, routes, tracks, ui, reduce);
                  });
}

void ImportGeoJsonFile(FormatContext& c, const std::string& path) {
    GeoJsonReadOptions options;
    // The context's UI drives the progress bar only when the context asks for it.
    options.progress = c.progress ? &c.ui : nullptr;
    ReadGeoJsonFile(c.document, path, options);
}

bool WriteGeoJsonTourFile(FormatContext& c, const std::string& path, const ExportItems& items, bool reduce) {
    // An empty selection shows a notice and writes no file.
    if (items.Empty()) {
        c.ui.ShowInfoBox(Tr(kMessageNothingToExport));
        return false;
    }
    return WriteGeoJsonFile(c.document, path, items.waypoints, items.routes, items.tracks, c.ui, reduce);
}

}  // namespace tb
