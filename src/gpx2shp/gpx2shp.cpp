// gpx2shp WORKFILE -o "PREFIX"
// Turns the waypoints, routes and tracks of a GPX file into ESRI Shapefiles:
// PREFIX_wpt (points), PREFIX_rte and PREFIX_trk (line strings with the
// elevation as Z), each with .shp, .shx, .dbf, a WGS 84 .prj and a .cpg that
// names the UTF-8 attribute encoding. Kinds the file lacks are not written.
// Exit 0 on success, 1 when the input or the output fails, 2 on wrong usage.
#include <expat.h>
#include <shapefil.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One GPX point: lat and lon come from the element's attributes, ele from an ele child (0 when
// absent or unparsable), and time is the time child's text trimmed of surrounding blanks.
struct Point {
    double lat = 0, lon = 0, ele = 0;
    std::string time;
};

// A waypoint uses only `point`, while routes and tracks use only `parts`: one part per trkseg for
// a track, and a single part for a route. For a line, `time` is the first point time that is not
// empty.
struct Feature {  // a waypoint, or a route or track with its points
    std::string name, desc, time;
    Point point;
    std::vector<std::vector<Point>> parts;
};

// Features in document order, one list for each output layer.
struct Gpx {
    std::vector<Feature> waypoints, routes, tracks;
};

// Element names arrive as "namespace|local" (or just "local"); only the local part counts.
std::string LocalName(const char* name) {
    // strrchr finds the last bar, so a name in any namespace, or in none, maps to the same local
    // name.
    const char* bar = std::strrchr(name, '|');
    return bar ? bar + 1 : name;
}

// The whole text must be one number, with only spaces, tabs, CR or LF around it. " 12.5\n" gives
// 12.5, while "12m", an empty text or a value out of double range return false and leave `value`
// unchanged, so a bad ele keeps the point's 0.
bool ParseNumber(const std::string& text, double& value) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r')
        ++begin;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    if (*end) return false;
    value = v;
    return true;
}

// Expat handler that builds a Gpx as elements open and close. It keeps the names of open elements
// on a stack and recognises an element only by its direct parent. So wpt, rte and trk count only
// as children of gpx, and a name or time inside extension elements is not picked up.
class Parser {
  public:
    Gpx gpx;
    bool sawGpx = false;

    // Expat hands the Parser back through the user data pointer that ReadGpx sets with
    // XML_SetUserData.
    static void Start(void* self, const char* name, const char** attrs) {
        static_cast<Parser*>(self)->OnStart(LocalName(name), attrs);
    }
    static void End(void* self, const char* name) { static_cast<Parser*>(self)->OnEnd(LocalName(name)); }
    // Expat may deliver one element's text in several pieces, so they are appended. OnStart and
    // OnEnd clear the buffer, so at an end it holds only the text of the element just closed.
    static void Text(void* self, const char* s, int len) { static_cast<Parser*>(self)->text_.append(s, len); }

  private:
    std::vector<std::string> stack_;
    std::string text_;
    // The open waypoint, route or track, pointing at the back of its list. It is only set for a
    // direct child of gpx and is cleared when that element ends, so no list grows while it points
    // into one.
    Feature* feature_ = nullptr;
    Point point_;
    // Whether point_ got both lat and lon; a point whose flag is false is dropped when it ends.
    bool inPoint_ = false;

    // Name of the element `up` levels below the top of the stack, or an empty name when the stack
    // is not that deep. At the root, Parent(0) therefore matches no element name.
    const std::string& Parent(std::size_t up) const {
        static const std::string none;
        return stack_.size() > up ? stack_[stack_.size() - 1 - up] : none;
    }

    // Resetting point_ keeps the elevation and time of the previous point from carrying over. The
    // result is true only when both coordinates parse, so lat="47.1" with lon missing gives false.
    bool ReadPosition(const char** attrs) {
        bool hasLat = false, hasLon = false;
        point_ = Point{};
        for (int i = 0; attrs[i]; i += 2) {
            std::string key = LocalName(attrs[i]);
            if (key == "lat") hasLat = ParseNumber(attrs[i + 1], point_.lat);
            if (key == "lon") hasLon = ParseNumber(attrs[i + 1], point_.lon);
        }
        return hasLat && hasLon;
    }

    void OnStart(const std::string& name, const char** attrs) {
        // Taken before the push, so this is the element that encloses the one now starting.
        const std::string& parent = Parent(0);
        text_.clear();
        // An empty stack means this is the root element; only there does gpx set the flag.
        if (stack_.empty() && name == "gpx") sawGpx = true;
        if (parent == "gpx" && (name == "wpt" || name == "rte" || name == "trk")) {
            auto& list = name == "wpt" ? gpx.waypoints : name == "rte" ? gpx.routes : gpx.tracks;
            list.emplace_back();
            feature_ = &list.back();
            // A waypoint is itself the point, while route and track points arrive later as child
            // elements.
            if (name == "wpt") inPoint_ = ReadPosition(attrs);
        } else if (feature_ && parent == "trk" && name == "trkseg") {
            feature_->parts.emplace_back();
        } else if (feature_ &&
                   ((parent == "rte" && name == "rtept") || (parent == "trkseg" && name == "trkpt"))) {
            inPoint_ = ReadPosition(attrs);
        }
        stack_.push_back(name);
    }

    void OnEnd(const std::string& name) {
        // After the pop, Parent(0) is the element enclosing the one that ends, mirroring OnStart.
        stack_.pop_back();
        const std::string& parent = Parent(0);
        // Text outside any feature, such as metadata, is not kept.
        if (!feature_) return;
        if (name == "wpt" && parent == "gpx") {
            if (inPoint_) {
                feature_->point = point_;
                feature_->time = point_.time;
            } else {
                // feature_ still points at the back of the list, so this removes exactly the
                // waypoint just read.
                gpx.waypoints.pop_back();  // a waypoint without a position has no shape
            }
            inPoint_ = false;
            feature_ = nullptr;
        } else if ((name == "rte" || name == "trk") && parent == "gpx") {
            feature_ = nullptr;
        } else if ((name == "rtept" && parent == "rte") || (name == "trkpt" && parent == "trkseg")) {
            if (inPoint_) {
                // A route has no segment elements, so its first kept point opens its single part.
                // Track points always find the part their trkseg made.
                if (name == "rtept" && feature_->parts.empty()) feature_->parts.emplace_back();
                if (feature_->time.empty()) feature_->time = point_.time;
                feature_->parts.back().push_back(point_);
            }
            inPoint_ = false;
        } else if (parent == "wpt" || parent == "rtept" || parent == "trkpt") {
            if (name == "ele") ParseNumber(text_, point_.ele);
            if (name == "time") point_.time = Trim(text_);
            if (parent == "wpt" && name == "name") feature_->name = text_;
            if (parent == "wpt" && name == "desc") feature_->desc = text_;
        } else if (parent == "rte" || parent == "trk") {
            if (name == "name") feature_->name = text_;
            if (name == "desc") feature_->desc = text_;
        }
        text_.clear();
    }

    // Strips spaces, tabs, CR and LF at both ends; an all-blank text gives an empty string.
    static std::string Trim(const std::string& s) {
        std::size_t b = s.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) return {};
        std::size_t e = s.find_last_not_of(" \t\r\n");
        return s.substr(b, e - b + 1);
    }
};

// Streams the file through Expat in 64 KiB blocks, and a block shorter than the buffer marks the
// final call. A file of exactly 128 KiB reads two full blocks and then an empty one, which is
// passed as final. A syntax error fills `error` with "path:line: message". `gpx` is replaced only
// on success.
bool ReadGpx(const std::string& path, Gpx& gpx, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    Parser parser;
    // The '|' separator given here is what LocalName splits on.
    XML_Parser xml = XML_ParserCreateNS(nullptr, '|');
    XML_SetUserData(xml, &parser);
    XML_SetElementHandler(xml, Parser::Start, Parser::End);
    XML_SetCharacterDataHandler(xml, Parser::Text);
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize n = in.gcount();
        const bool last = n < static_cast<std::streamsize>(buffer.size());
        if (XML_Parse(xml, buffer.data(), static_cast<int>(n), last) == XML_STATUS_ERROR) {
            error = path + ":" + std::to_string(XML_GetCurrentLineNumber(xml)) + ": " +
                    XML_ErrorString(XML_GetErrorCode(xml));
            ok = false;
            break;
        }
        if (last) break;
    }
    XML_ParserFree(xml);
    // A well-formed XML file whose root element is not gpx fails here.
    if (ok && !parser.sawGpx) {
        error = path + ": not a GPX document";
        ok = false;
    }
    if (ok) gpx = std::move(parser.gpx);
    return ok;
}

// DBF text fields hold at most 254 bytes; cut on a UTF-8 character boundary.
std::string Fit(const std::string& s, std::size_t max = 254) {
    // Worked case: a 300-byte name whose bytes 252 to 254 form one three-byte character. s[254]
    // and s[253] are continuation bytes, so n falls back to 252, and the character is left out
    // rather than split.
    if (s.size() <= max) return s;
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

// Geographic WGS 84 in degrees, matching the lon and lat written as x and y.
const char* kPrj =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// The stream state after close reports whether the open, the write and the close all succeeded.
bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// Every file of one layer; RemoveLayer and the renames in main both walk this list.
const char* kExtensions[] = {".shp", ".shx", ".dbf", ".prj", ".cpg"};

// Writes one layer under the temporary base name.
bool WriteLayer(const std::string& base, const std::vector<Feature>& features, bool points,
                std::string& error) {
    // Points are plain 2D points, while routes and tracks are ARCZ line strings with the elevation
    // as Z. The .dbf is given UTF-8 as its code page, matching the .cpg written below.
    SHPHandle shp = SHPCreate((base + ".shp").c_str(), points ? SHPT_POINT : SHPT_ARCZ);
    DBFHandle dbf = DBFCreateEx((base + ".dbf").c_str(), "UTF-8");
    // Whichever handle did open is closed before returning.
    if (!shp || !dbf) {
        if (shp) SHPClose(shp);
        if (dbf) DBFClose(dbf);
        error = "cannot create " + base + ".shp";
        return false;
    }
    // DBFAddField gives -1 on failure, so if any column is missing, ok starts false and no record
    // is written.
    const int fName = DBFAddField(dbf, "name", FTString, 254, 0);
    const int fDesc = DBFAddField(dbf, "desc", FTString, 254, 0);
    const int fTime = DBFAddField(dbf, "time", FTString, 32, 0);
    const int fEle = points ? DBFAddField(dbf, "ele", FTDouble, 12, 3) : -1;
    const int fPoints = points ? -1 : DBFAddField(dbf, "points", FTInteger, 9, 0);
    bool ok = fName >= 0 && fDesc >= 0 && fTime >= 0 && (points ? fEle >= 0 : fPoints >= 0);

    // Each feature becomes one shape and one DBF record, and the record is written at the shape id
    // that SHPWriteObject returned.
    for (std::size_t i = 0; ok && i < features.size(); ++i) {
        const Feature& f = features[i];
        SHPObject* obj = nullptr;
        int count = 0;
        if (points) {
            // x is longitude and y is latitude.
            obj = SHPCreateSimpleObject(SHPT_POINT, 1, &f.point.lon, &f.point.lat, nullptr);
            count = 1;
        } else {
            std::vector<double> x, y, z;
            std::vector<int> starts;
            for (const auto& part : f.parts) {
                // Empty segments are skipped so that no part has zero vertices. starts holds the
                // first vertex index of each part in the joined arrays: segments of 3 and 2 points
                // give starts {0, 3} and count 5.
                if (part.empty()) continue;
                starts.push_back(static_cast<int>(x.size()));
                for (const Point& p : part) {
                    x.push_back(p.lon);
                    y.push_back(p.lat);
                    z.push_back(p.ele);
                }
            }
            count = static_cast<int>(x.size());
            if (count == 0) {
                // A line with no kept point still gets a null shape, so its record stays paired
                // with its shape index; its points column gets 0.
                obj = SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr);
            } else {
                obj = SHPCreateObject(SHPT_ARCZ, -1, static_cast<int>(starts.size()), starts.data(), nullptr,
                                      count, x.data(), y.data(), z.data(), nullptr);
            }
        }
        if (!obj) {
            ok = false;
            break;
        }
        // Index -1 appends a new shape.
        const int id = SHPWriteObject(shp, -1, obj);
        SHPDestroyObject(obj);
        ok = id >= 0 && DBFWriteStringAttribute(dbf, id, fName, Fit(f.name).c_str()) &&
             DBFWriteStringAttribute(dbf, id, fDesc, Fit(f.desc).c_str()) &&
             DBFWriteStringAttribute(dbf, id, fTime, Fit(f.time, 32).c_str()) &&
             (points ? DBFWriteDoubleAttribute(dbf, id, fEle, f.point.ele)
                     : DBFWriteIntegerAttribute(dbf, id, fPoints, count));
    }
    // Both handles are closed on every path, also after a failed record. The .prj and .cpg are
    // written only when everything before them succeeded.
    SHPClose(shp);
    DBFClose(dbf);
    ok = ok && WriteText(base + ".prj", kPrj) && WriteText(base + ".cpg", "UTF-8");
    // A message set earlier, such as a creation failure, is kept.
    if (!ok && error.empty()) error = "cannot write " + base + ".shp";
    return ok;
}

// Deletes all five files of a temporary layer; remove's result is not checked, so files already
// renamed away are simply skipped.
void RemoveLayer(const std::string& base) {
    for (const char* ext : kExtensions)
        std::remove((base + ext).c_str());
}

// Exit code 2 marks wrong usage, apart from 1 for input or output failures.
int Usage() {
    std::fprintf(stderr, "usage: gpx2shp WORKFILE -o PREFIX\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, prefix;
    // Arguments may come in any order: "-o PREFIX" plus exactly one other argument as the input. A
    // second input or a trailing "-o" is a usage error, and a repeated -o keeps the last value.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-o") {
            if (i + 1 >= argc) return Usage();
            prefix = argv[++i];
        } else if (input.empty()) {
            input = arg;
        } else {
            return Usage();
        }
    }
    if (input.empty() || prefix.empty()) return Usage();

    Gpx gpx;
    std::string error;
    if (!ReadGpx(input, gpx, error)) {
        std::fprintf(stderr, "gpx2shp: %s\n", error.c_str());
        return 1;
    }

    // Every layer goes into temporary files beside the target first; the set is
    // renamed into place only when all layers were written.
    std::string folder, stem = prefix;
    // Only '/' separates folders here. For prefix "out/trip" and process id 1234, the waypoint
    // layer is written as "out/gpx2shp-1234-trip_wpt.*" and then renamed to "out/trip_wpt.*".
    if (std::size_t slash = prefix.rfind('/'); slash != std::string::npos) {
        folder = prefix.substr(0, slash + 1);
        stem = prefix.substr(slash + 1);
    }
    // The process id keeps two runs writing to the same prefix from sharing temporary names.
    const std::string tempStem = folder + "gpx2shp-" + std::to_string(getpid()) + "-" + stem;

    struct Layer {
        const char* suffix;
        const std::vector<Feature>* features;
        bool points;
    };
    const Layer layers[] = {
        {"_wpt", &gpx.waypoints, true}, {"_rte", &gpx.routes, false}, {"_trk", &gpx.tracks, false}};
    std::vector<const Layer*> written;
    bool ok = true;
    // Empty kinds are skipped, so a GPX with only tracks yields only PREFIX_trk. Each layer is
    // recorded before writing, so its partial files are removed even when WriteLayer fails
    // partway.
    for (const Layer& layer : layers) {
        if (layer.features->empty()) continue;
        written.push_back(&layer);
        if (!WriteLayer(tempStem + layer.suffix, *layer.features, layer.points, error)) {
            ok = false;
            break;
        }
    }
    // When every layer succeeded, each file is renamed to its final name. After the first failed
    // write or rename no further rename happens, and RemoveLayer deletes the temporary files that
    // remain.
    for (const Layer* layer : written) {
        for (const char* ext : kExtensions) {
            std::string from = tempStem + layer->suffix + ext, to = prefix + layer->suffix + ext;
            if (ok && std::rename(from.c_str(), to.c_str()) != 0) {
                error = "cannot write " + to + ": " + std::strerror(errno);
                ok = false;
            }
        }
        RemoveLayer(tempStem + layer->suffix);
    }
    if (!ok) {
        std::fprintf(stderr, "gpx2shp: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
