/*
 * Reads KML text, a KML file or a KMZ archive into the tour through one streaming XML handler,
 * KmlHandler. The handler collects only the elements it needs and turns each finished Placemark
 * into waypoints, a route and a track. Each read runs inside a ReadTransaction that begins when
 * the kml root is first seen. ReadInto then ends it with Commit or Rollback, depending on which
 * exception, if any, stopped parsing. For a KMZ, ReadKmzFile picks the main document, then parses
 * it and the archive documents its NetworkLinks name one after another into the same handler, so
 * they share one transaction and one inflated-size bound.
 */
#include "formats/kml_reader.h"

#include <minizip/unzip.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "formats/format_common.h"
#include "formats/near_waypoints.h"
#include "formats/read_transaction.h"
#include "formats/xml_stream.h"
#include "model/conversions.h"
#include "platform/ui.h"
#include "storage/plausible_values.h"
#include "platform/i18n.h"

namespace tb {

namespace {

// Bit of KmlReadOptions::keepMask that keeps the existing waypoints; with it set, a new waypoint
// within 1 m of one already in the tour, or of one read earlier from this file, is dropped.
constexpr int kKeepWaypointsBit = 1;

// KML elements live in one namespace whatever prefix a file gives it; the gx
// extensions ("gx:Track", "gx:coord") do not clash with KML's own names.
std::string_view LocalName(std::string_view name) {
    // Only the first colon counts: "gx:Track" gives "Track", and a name without a colon is
    // returned whole.
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// hasHeight tells whether a third number was present; height stays 0 without one.
struct Position {
    double longitude = 0.0, latitude = 0.0, height = 0.0;
    bool hasHeight = false;
};

// "lon,lat[,alt]" (KML coordinates) or "lon lat [alt]" (gx:coord); false when
// it is not two or three numbers or not a place on the earth.
bool ParsePosition(std::string_view text, char separator, Position& p) {
    double values[3];
    int count = 0;
    size_t at = 0;
    // The loop runs once more when the text ends at a separator (at == size), so a trailing
    // separator yields an empty last part.
    while (at <= text.size()) {
        size_t end = text.find(separator, at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(at, end - at);
        while (!part.empty() && IsSpace(part.front()))
            part.remove_prefix(1);
        while (!part.empty() && IsSpace(part.back()))
            part.remove_suffix(1);
        // With a space separator, runs of white space leave empty parts that are skipped ("1  2"
        // gives two numbers); with a comma an empty part still goes to TryParseDecimal, as in
        // "1,,2".
        if (!part.empty() || separator == ',') {
            // A fourth number makes the whole position invalid rather than being ignored.
            if (count == 3 || !TryParseDecimal(part, values[count])) return false;
            ++count;
        }
        at = end + 1;
    }
    // Example: "139.7,35.6" gives longitude 139.7, latitude 35.6 and no height; "139.7,35.6,12"
    // also sets hasHeight and a height of 12.
    if (count < 2) return false;
    p.longitude = values[0];
    p.latitude = values[1];
    p.hasHeight = count == 3;
    p.height = p.hasHeight ? values[2] : 0.0;
    return IsPlausiblePosition(p.latitude, p.longitude) && IsPlausibleHeight(p.height);
}

// The tuples of a coordinates element, separated by white space ("1,2,3 4,5,6");
// white space next to a comma ("1, 2") does not split a tuple. A tuple that
// does not parse is dropped.
template <class Visit>
void ForEachTuple(std::string_view text, Visit visit) {
    size_t at = 0;
    // Each outer pass skips leading white space, then moves end over one tuple; at never stays put
    // while text remains, because text[at] is then not a space.
    while (at < text.size()) {
        while (at < text.size() && IsSpace(text[at]))
            ++at;
        size_t end = at;
        while (end < text.size()) {
            if (!IsSpace(text[end])) {
                ++end;
                continue;
            }
            size_t next = end;
            while (next < text.size() && IsSpace(text[next]))
                ++next;
            // White space counts as inside the tuple when a comma touches it on either side, e.g.
            // "1, 2,3 4,5" gives the tuples "1, 2,3" and "4,5".
            if ((end > at && text[end - 1] == ',') || (next < text.size() && text[next] == ',')) {
                end = next;
                continue;
            }
            break;
        }
        if (end > at) {
            Position p;
            if (ParsePosition(text.substr(at, end - at), ',', p)) visit(p);
        }
        at = end;
    }
}

// OnStart decides per element whether to descend, to collect the whole subtree as one node for
// OnCollected, or to skip it; OnEnd closes tracks and placemarks by depth. placemarkDepth_ and
// trackDepth_ are -1 outside a placemark or gx:Track.
class KmlHandler : public XmlStreamHandler {
  public:
    KmlHandler(TourDocument& document, const KmlReadOptions& options)
        : doc_(document), options_(options), tx_(document, options.keepMask) {}

    XmlAction OnStart(int depth, const char* rawName, const char**) override {
        const std::string_view name = LocalName(rawName);
        if (depth == 0) {
            // Every parsed document reaches depth 0 again (each linked document of a KMZ does),
            // and Begun keeps the transaction from being begun twice.
            if (name != "kml") throw FileIoError(Tr(kMessageNotKml));
            if (!tx_.Begun()) Begin();
            return XmlAction::Descend;
        }
        if (placemarkDepth_ < 0) {
            if (name == "Document" || name == "Folder") return XmlAction::Descend;
            // A NetworkLink is collected whole so that OnCollected can read its href.
            if (name == "NetworkLink") return XmlAction::Collect;
            if (name != "Placemark") return XmlAction::Skip;
            placemarkDepth_ = depth;
            placemark_ = Placemark();
            return XmlAction::Descend;
        }
        // Direct children only: a name inside a nested element is not taken as the placemark's.
        if (depth == placemarkDepth_ + 1 && (name == "name" || name == "description" || name == "TimeStamp"))
            return XmlAction::Collect;
        // Inside a gx:Track only its times and coordinates are read; every other child is skipped.
        if (trackDepth_ >= 0) return name == "when" || name == "coord" ? XmlAction::Collect : XmlAction::Skip;
        if (name == "Point" || name == "LineString") return XmlAction::Collect;
        if (name == "MultiGeometry" || name == "MultiTrack") return XmlAction::Descend;
        // A gx:Track, or each track of a gx:MultiTrack, starts with empty when and coord lists.
        if (name == "Track") {
            trackDepth_ = depth;
            whens_.clear();
            coords_.clear();
            return XmlAction::Descend;
        }
        return XmlAction::Skip;
    }

    void OnCollected(int, XmlNode node) override {
        const std::string_view name = LocalName(node.name());
        if (name == "NetworkLink") {
            for (XmlNode link : node.children())
                if (LocalName(link.name()) == "Link" || LocalName(link.name()) == "Url")
                    for (XmlNode href : link.children())
                        if (LocalName(href.name()) == "href") links.push_back(href.text());
        } else if (name == "when") {
            whens_.push_back(node.text());
        } else if (name == "coord") {
            Position p;  // kept in step with the times; a bad one is dropped when made
            if (!ParsePosition(node.text(), ' ', p)) p.longitude = NAN;
            coords_.push_back(p);
        } else if (name == "name") {
            placemark_.name = node.text();
        } else if (name == "description") {
            placemark_.description = node.text();
        } else if (name == "TimeStamp") {
            for (XmlNode c : node.children())
                if (LocalName(c.name()) == "when") placemark_.when = c.text();
        } else if (name == "Point" || name == "LineString") {
            for (XmlNode c : node.children()) {
                if (LocalName(c.name()) != "coordinates") continue;
                // Only the first tuple of a Point's coordinates is used; several Points in one
                // MultiGeometry each give a waypoint.
                if (name == "Point") {
                    bool first = true;
                    ForEachTuple(c.text(), [&](const Position& p) {
                        if (first) placemark_.points.push_back(p);
                        first = false;
                    });
                } else {
                    // All LineStrings of one placemark are appended to the same line, so a
                    // MultiGeometry with two lines makes one route.
                    ForEachTuple(c.text(), [&](const Position& p) { placemark_.line.push_back(p); });
                }
            }
        }
    }

    void OnEnd(int depth, const char*) override {
        // A track only starts inside a placemark and is deeper than it, so the two depths cannot
        // match the same end tag.
        if (depth == trackDepth_) {
            trackDepth_ = -1;
            TrackSegment();
        } else if (depth == placemarkDepth_) {
            placemarkDepth_ = -1;
            FinishPlacemark();
        }
    }

    void OnProgress(long long consumed, long long total) override {
        if (!options_.progress || !tx_.Begun()) return;
        // Percent of the input consumed, e.g. 250 of 1000 bytes gives 25; the multiplication
        // happens in long long before the division, and a total of 0 shows 0.
        options_.progress->SetProgressPosition(total > 0 ? static_cast<int>(consumed * 100 / total) : 0);
        options_.progress->ProcessEvents();
    }

    // Raises FileIoError(kMessageKmlEmpty), with the tour as it was, when
    // nothing was read.
    void Commit() {
        // Nothing to do when no kml root was ever seen, as when parsing failed before it.
        if (!tx_.Begun()) return;
        // added_ counts the waypoints, routes and tracks taken from placemarks; a file of only
        // skipped elements is rolled back and reported as empty.
        if (added_ == 0) {
            Rollback();
            throw FileIoError(Tr(kMessageKmlEmpty));
        }
        tx_.Commit();
        if (options_.progress) options_.progress->FinishProgress();
    }
    void Rollback() {
        if (!tx_.Begun()) return;
        tx_.Rollback();
        if (options_.progress) options_.progress->FinishProgress();
    }

    // The href of each NetworkLink seen so far (a KMZ may keep its layers in
    // documents of their own that its doc.kml links).
    std::vector<std::string> links;

  private:
    struct Placemark {
        std::string name, description, when;
        std::vector<Position> points;
        std::vector<Position> line;
        // Created by TrackSegment at the first gx:Track and shared by every track of a
        // gx:MultiTrack in the placemark.
        std::unique_ptr<TTrack> track;
    };

    void Begin() {
        tx_.Begin();
        // readStart_ is the base of the made-up times of tracks without when elements.
        readStart_ = Now();
        if (options_.progress) {
            options_.progress->SetProgressRange(0, 100);
            options_.progress->SetProgressPosition(0);
        }
    }

    // A gx:Track: its i-th time goes with its i-th coordinate. A track
    // without times is spaced ten seconds apart from the time of reading.
    void TrackSegment() {
        // Created lazily so all segments of one MultiTrack go into one track; counting the points
        // already there also carries the ten-second spacing across segments.
        if (!placemark_.track) placemark_.track = doc_.NewTrack();
        TTrack& track = *placemark_.track;
        const double tz = doc_.DocumentProperty.TimeZone;
        track.Points.reserve(track.Count() + coords_.size());
        for (size_t i = 0; i < coords_.size(); ++i) {
            const Position& p = coords_[i];
            // A NaN longitude marks a coord that did not parse; its index is skipped with it, so
            // the pairing with whens_ holds.
            if (std::isnan(p.longitude)) continue;
            // Made-up time: readStart_ plus 10 s per point already in the track, e.g. the fourth
            // point gets readStart_ + 30 s.
            TDateTime time = IncDays(readStart_, 10.0 * static_cast<double>(track.Count()) / kSecondsPerDay);
            if (!whens_.empty()) {
                // With times present, coordinates past the last time are dropped, e.g. 5 coords
                // and 3 whens give at most 3 points.
                if (i >= whens_.size()) break;
                try {
                    time = ParseGpxTime(whens_[i], tz);
                } catch (const ConversionError&) {
                    continue;  // this point only
                }
            }
            // Track heights are rounded to the nearest metre, while waypoint and route heights
            // below are truncated.
            track.Add(TTrackPoint(p.latitude, p.longitude, std::nearbyint(p.height), time));
        }
        // Cleared so that the next gx:Track of a MultiTrack starts fresh.
        whens_.clear();
        coords_.clear();
    }

    std::string Description(const std::string& text) const {
        return UnescapeLineBreaks(NormalizeLineBreaks(text));
    }

    void FinishPlacemark() {
        Placemark& m = placemark_;
        const double tz = doc_.DocumentProperty.TimeZone;
        for (const Position& p : m.points) {
            auto w = std::make_unique<TWaypoint>();
            w->Latitude = p.latitude;
            w->Longitude = p.longitude;
            // Truncated toward zero, e.g. 12.9 becomes 12 and -3.7 becomes -3.
            w->Height = p.hasHeight ? std::trunc(p.height) : 0.0;
            // The default time is now in the tour's zone; a TimeStamp that parses replaces it.
            w->Time = NowInZone(tz);
            if (!m.when.empty()) {
                try {
                    w->Time = ParseGpxTime(m.when, tz);
                } catch (const ConversionError&) {
                    // no usable time: now, as for a waypoint without one
                }
            }
            w->Name = m.name;
            if (w->Name.empty()) {
                char buffer[32];
                // One more than tx_.WaypointCount(), e.g. a count of 41 gives "WP0042".
                std::snprintf(buffer, sizeof buffer, "WP%04d", tx_.WaypointCount() + 1);
                w->Name = buffer;
            }
            std::string d = Description(m.description);
            // A description equal to the name is not stored.
            if (d != w->Name) w->Description = std::move(d);
            if (options_.keepMask & kKeepWaypointsBit) {
                // The index is filled from the tour's waypoints only once, when the first waypoint
                // of the read needs it.
                if (!nearBuilt_) {
                    near_.AddAll(doc_.Waypoints);
                    nearBuilt_ = true;
                }
                if (near_.HasNear(*w)) continue;
            }
            TWaypoint& added = doc_.Waypoints.Add(std::move(w));
            // Waypoints accepted from this file join the index, so repeats within the file are
            // dropped too.
            if (nearBuilt_) near_.Add(added);
            ++added_;
        }
        if (!m.line.empty()) {
            // A placemark's line becomes one route, named and described like the placemark.
            TWaypointList& route = doc_.Routes.Add(doc_.NewRoute());
            route.Name = m.name;
            route.Description = Description(m.description);
            for (const Position& p : m.line) {
                auto w = std::make_unique<TWaypoint>();
                w->Latitude = p.latitude;
                w->Longitude = p.longitude;
                w->Height = std::trunc(p.height);
                route.Add(std::move(w));
            }
            ++added_;
        }
        // A track left with no points (every coord bad or every time unreadable) is discarded with
        // the placemark below.
        if (m.track && !m.track->Empty()) {
            TTrack& track = doc_.Tracks.Add(std::move(m.track));
            track.Name = m.name;
            if (track.Name.empty()) {
                char buffer[32];
                // Named from tx_.TrackCount(), e.g. a count of 2 gives "NEWTRACK002".
                std::snprintf(buffer, sizeof buffer, "NEWTRACK%03zu", tx_.TrackCount());
                track.Name = buffer;
            }
            track.Description = Description(m.description);
            // Statistics are computed once the whole track is in the document.
            doc_.ComputeStatistics(track);
            ++added_;
        }
        // Reset so the next placemark starts without this one's points, line or track.
        m = Placemark();
    }

    TourDocument& doc_;
    KmlReadOptions options_;
    ReadTransaction tx_;
    TDateTime readStart_ = 0.0;
    int placemarkDepth_ = -1;
    int trackDepth_ = -1;
    Placemark placemark_;
    std::vector<std::string> whens_;
    std::vector<Position> coords_;
    NearWaypointIndex near_;
    bool nearBuilt_ = false;
    int added_ = 0;
};

// A broken file leaves the tour as it was; an error found by the reader keeps
// what was read before it.
template <class Parse>
void ReadInto(KmlHandler& handler, Parse parse) {
    try {
        parse();
    } catch (const XmlParseError&) {
        handler.Rollback();
        throw;
    } catch (const FileIoError&) {
        handler.Rollback();
        throw;
    } catch (...) {
        // Any other exception is committed before it is rethrown; if nothing had been added by
        // then, Commit rolls back and its empty-file FileIoError propagates instead.
        handler.Commit();
        throw;
    }
    handler.Commit();
}

// Deleter for the archive handle held in a unique_ptr<void>, so unzClose runs on every exit from
// ReadKmzFile.
struct ZipCloser {
    void operator()(void* zip) const { unzClose(static_cast<unzFile>(zip)); }
};

bool EndsWithKml(std::string name) {
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Case-insensitive; the name must be longer than ".kml" itself, so "a.KML" counts but ".kml"
    // alone does not.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".kml") == 0;
}

}  // namespace

bool LooksLikeZip(std::string_view head) {
    // The four bytes that begin a ZIP local file header.
    return head.size() >= 4 && head.compare(0, 4, "PK\x03\x04") == 0;
}

void ReadKmlFile(TourDocument& document, const std::string& fileName, const KmlReadOptions& options) {
    // A missing or non-regular file is refused before any handler or transaction exists, so the
    // tour is untouched.
    RequireRegularFile(fileName, Tr(kMessageFileNotFound), Tr(kMessageCannotOpen));
    KmlHandler handler(document, options);
    ReadInto(handler, [&] { ParseXmlFile(fileName, handler); });
}

void ReadKmlText(TourDocument& document, std::string_view text, const KmlReadOptions& options) {
    KmlHandler handler(document, options);
    ReadInto(handler, [&] { ParseXmlText(text, handler); });
}

namespace {

// One entry of an open archive, inflated into the handler as it is parsed.
// inflated counts the bytes of every document read from the archive.
void ParseKmzEntry(unzFile z, KmlHandler& handler, const KmlReadOptions& options, std::uint64_t& inflated) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw FileIoError(Tr(kMessageKmzBroken));
    // inflated never exceeds maxKmlBytes here (the read lambda throws first), so the subtraction
    // cannot wrap; e.g. with a 1 GiB bound and 900 MiB already inflated, an entry declaring more
    // than 124 MiB is refused at once.
    if (info.uncompressed_size > options.maxKmlBytes - inflated) throw FileIoError(Tr(kMessageKmzTooLarge));
    if (unzOpenCurrentFile(z) != UNZ_OK) throw FileIoError(Tr(kMessageKmzBroken));
    // The size in the header may lie: the bound is kept on what inflates.
    bool closed = false;
    auto read = [&](char* buffer, size_t size) -> size_t {
        const int n = unzReadCurrentFile(z, buffer, static_cast<unsigned>(size));
        if (n < 0) throw FileIoError(Tr(kMessageKmzBroken));
        inflated += static_cast<std::uint64_t>(n);
        if (inflated > options.maxKmlBytes) throw FileIoError(Tr(kMessageKmzTooLarge));
        // The first zero-byte read marks the end; closing the entry there makes minizip check its
        // CRC, and closed keeps it from being closed twice.
        if (n == 0 && !closed) {
            closed = true;
            if (unzCloseCurrentFile(z) != UNZ_OK) throw FileIoError(Tr(kMessageKmzBroken));  // CRC
        }
        return static_cast<size_t>(n);
    };
    try {
        ParseXmlChunks(read, handler);
    } catch (...) {
        // On any failure the entry opened above is closed before rethrowing.
        if (!closed) unzCloseCurrentFile(z);
        throw;
    }
}

// The archive entry a link of the document in entry `from` names; empty for
// links that leave the archive.
std::string LinkedEntry(const std::string& from, std::string href) {
    // Links with a scheme, absolute paths, any ".." and empty hrefs count as leaving the archive.
    if (href.find("://") != std::string::npos || href.empty() || href[0] == '/' ||
        href.find("..") != std::string::npos)
        return {};
    while (href.compare(0, 2, "./") == 0)
        href.erase(0, 2);
    const size_t slash = from.rfind('/');
    // Resolved against the folder of the linking entry: "layers/doc.kml" with href "./a.kml" gives
    // "layers/a.kml".
    return (slash == std::string::npos ? std::string() : from.substr(0, slash + 1)) + href;
}

}  // namespace

void ReadKmzFile(TourDocument& document, const std::string& fileName, const KmlReadOptions& options) {
    RequireRegularFile(fileName, Tr(kMessageFileNotFound), Tr(kMessageCannotOpen));
    // The unique_ptr closes the archive on every return or throw; a null handle means minizip
    // could not open it.
    std::unique_ptr<void, ZipCloser> zip(unzOpen64(fileName.c_str()));
    if (!zip) throw FileIoError(Tr(kMessageKmzBroken));
    unzFile z = static_cast<unzFile>(zip.get());
    unz_global_info64 global;
    if (unzGetGlobalInfo64(z, &global) != UNZ_OK) throw FileIoError(Tr(kMessageKmzBroken));
    // The header's entry count is checked first, and the walk below counts again as it visits
    // entries.
    if (global.number_entry > static_cast<ZPOS64_T>(options.maxEntries))
        throw FileIoError(Tr(kMessageKmzTooManyEntries));

    // "doc.kml" at the top, else the first KML document anywhere
    std::string chosen;
    int entries = 0;
    int rc = unzGoToFirstFile(z);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        if (++entries > options.maxEntries) throw FileIoError(Tr(kMessageKmzTooManyEntries));
        char name[512];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw FileIoError(Tr(kMessageKmzBroken));
        // Only an entry named exactly "doc.kml", with no folder, ends the search; another KML
        // entry is remembered only while none has been chosen.
        const bool isDoc = std::string_view(name) == "doc.kml";
        if (isDoc || (chosen.empty() && EndsWithKml(name))) {
            chosen = name;
            if (isDoc) break;
        }
    }
    // The loop ends with UNZ_OK only after the break on doc.kml and with UNZ_END_OF_LIST_OF_FILE
    // after a full walk; anything else means a broken archive.
    if (rc != UNZ_OK && rc != UNZ_END_OF_LIST_OF_FILE) throw FileIoError(Tr(kMessageKmzBroken));
    if (chosen.empty()) throw FileIoError(Tr(kMessageKmzNoKml));

    KmlHandler handler(document, options);
    ReadInto(handler, [&] {
        // the document, then the documents of the archive it links, each once
        std::vector<std::string> queue{chosen};
        std::set<std::string> seen{chosen};
        // One byte count spans all documents, so maxKmlBytes bounds their total.
        std::uint64_t inflated = 0;
        for (size_t next = 0; next < queue.size(); ++next) {
            // The 1 asks for a case-sensitive match; only the main document must exist.
            if (unzLocateFile(z, queue[next].c_str(), 1) != UNZ_OK) {
                if (next == 0) throw FileIoError(Tr(kMessageKmzBroken));
                continue;  // a link to a document the archive does not hold
            }
            // Cleared before each document so the hrefs resolved below are those of queue[next].
            handler.links.clear();
            ParseKmzEntry(z, handler, options, inflated);
            for (const std::string& href : handler.links) {
                const std::string entry = LinkedEntry(queue[next], href);
                // Only .kml entries are queued and seen admits each once, so links that form a
                // cycle still end.
                if (!entry.empty() && EndsWithKml(entry) && seen.insert(entry).second) queue.push_back(entry);
            }
        }
    });
}

}  // namespace tb
