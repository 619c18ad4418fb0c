/*
 * Writes a tour's waypoints, routes and tracks as a GPX 1.1 document. Output goes through an
 * XmlStreamWriter into an AtomicFileWriter, and Save flushes the writer and then commits the file.
 * WriteGpxFile emits the gpx header, then, in export and plain-text modes, a metadata block with a
 * bounding box, then waypoints, routes and tracks in that order, advancing a throttled Progress
 * bar once per item. Track points bypass the general writer: AppendTrackPoint formats each one
 * straight into a string, worker threads build parts of 2048 points through RunOrdered, and the
 * parts are handed back in order as preformatted text. Text that XmlStreamWriter refuses stops the
 * write with an exception, except for waypoints, which are skipped with a message.
 */
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "formats/export_support.h"
#include "formats/format_common.h"
#include "formats/gpx.h"
#include "formats/xml_stream.h"
#include "model/conversions.h"
#include "model/track_filters.h"
#include "platform/atomic_file.h"
#include "platform/ordered_work.h"
#include "platform/ui.h"
#include "platform/i18n.h"

namespace tb {

namespace {

constexpr const char* kCreator = "TrailBook - https://www.hillcrest-soft.example/goto_shop.php";
constexpr const char* kGpxNamespace = "http://www.topografix.com/GPX/1/1";
constexpr const char* kSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kMessageFileLocked =
    TrNoop("ファイルが他のアプリケーションで開かれています。閉じてから保存してください。");

// Writes the last two decimal digits of v, so 7 gives "07" and 123 gives "23". Negative values are
// kept away from here by GpxTimeText's range check.
void Two(char* p, int v) {
    p[0] = static_cast<char>('0' + v / 10 % 10);
    p[1] = static_cast<char>('0' + v % 10);
}

// "%04d-%02d-%02dT%02d:%02d:%02dZ" of the UTC time.
std::string_view GpxTimeText(char* buffer, TDateTime local, double tz) {
    int year, month, day, hour, minute, second, ms;
    // The local time is converted to UTC before it is split, which is what makes the trailing Z
    // correct.
    DecodeDateTime(UtcFromLocal(local, tz), year, month, day, hour, minute, second, ms);
    // Only years with four digits take the fast path, because it writes exactly four year
    // characters. Anything else goes through snprintf into the caller's buffer, which must hold 40
    // bytes.
    if (year < 0 || year > 9999) {
        int n = std::snprintf(buffer, 40, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute,
                              second);  // out of range: no fraction
        return std::string_view(buffer, static_cast<size_t>(n));
    }
    // Year 2024 becomes Two(20) and then Two(24), giving "2024".
    Two(buffer, year / 100);
    Two(buffer + 2, year % 100);
    buffer[4] = '-';
    Two(buffer + 5, month);
    buffer[7] = '-';
    Two(buffer + 8, day);
    buffer[10] = 'T';
    Two(buffer + 11, hour);
    buffer[13] = ':';
    Two(buffer + 14, minute);
    buffer[16] = ':';
    Two(buffer + 17, second);
    // Without milliseconds the text is 20 characters long, for example "2024-05-01T03:04:05Z".
    if (ms == 0) {
        buffer[19] = 'Z';
        return std::string_view(buffer, 20);
    }
    // Fractions only where the time has one: files without them stay as they were.
    buffer[19] = '.';
    // Milliseconds always take three digits. For ms 45, the '0' from 45 / 100 is followed by
    // Two(45), giving ".045" and 24 characters in all.
    buffer[20] = static_cast<char>('0' + ms / 100);
    Two(buffer + 21, ms % 100);
    buffer[23] = 'Z';
    return std::string_view(buffer, 24);
}

// The element is left open after its lat and lon attributes. The caller adds the child elements
// and must call EndElement itself.
void WritePosition(XmlStreamWriter& xml, const char* element, const TSpherical& p) {
    xml.StartElement(element);
    char buffer[kFixedTextSize];
    xml.PlainAttribute("lat", FixedText(buffer, p.Latitude, 7));
    xml.PlainAttribute("lon", FixedText(buffer, p.Longitude, 7));
}
// A value no reader would take back ("nan", "inf") is left out.
void WriteNumber(XmlStreamWriter& xml, const char* element, double value, int decimals) {
    // The check comes before StartElement, so a dropped value leaves no empty element behind.
    if (!std::isfinite(value)) return;
    char buffer[kFixedTextSize];
    xml.StartElement(element);
    xml.PlainText(FixedText(buffer, value, decimals));
    xml.EndElement();
}
void WriteTime(XmlStreamWriter& xml, TDateTime t, double tz) {
    // 48 bytes covers both the 24-character fast path and the 40-byte snprintf limit in
    // GpxTimeText.
    char buffer[48];
    xml.StartElement("time");
    xml.PlainText(GpxTimeText(buffer, t, tz));
    xml.EndElement();
}

// One track point inside gpx/trk/trkseg, appended as XmlStreamWriter lays
// it out (a value that is not finite left out, as WriteNumber does). Large
// files are millions of them, which the general writer formats at a third
// of this speed. False when the hidden-radius rule leaves the point out.
bool AppendTrackPoint(std::string& out, const TTrack& t, const TTrackPoint& p, bool hide, bool indent,
                      double tz) {
    // The hidden-radius test runs before any formatting, so a hidden point costs nothing. The
    // caller adds the bool result to its point count, so a hidden point counts as zero.
    if (hide && !HiddenRadiusRule(t, p)) return false;
    // room for the longest numbers, the time and the markup
    char line[4 * kFixedTextSize + 160];
    char* at = line;
    // put copies without checking bounds. The fixed markup, four numbers and a time of at most 40
    // characters all fit in the line buffer.
    auto put = [&at](std::string_view s) {
        std::memcpy(at, s.data(), s.size());
        at += s.size();
    };
    auto number = [&at, &line](double value, int decimals) {
        // to_chars writes the fixed-point number in place, for example 7 decimals for latitude,
        // and the returned pointer becomes the new end of the line.
        at = std::to_chars(at, line + sizeof line, value, std::chars_format::fixed, decimals).ptr;
    };
    if (indent) put("\t\t\t");
    put("<trkpt lat=\"");
    number(p.Latitude, 7);
    put("\" lon=\"");
    number(p.Longitude, 7);
    put(indent ? "\">\n" : "\">");
    const std::string_view open = indent ? "\t\t\t\t<" : "<";
    const std::string_view close = indent ? ">\n" : ">";
    // A NaN or infinite height writes no ele element at all.
    if (std::isfinite(p.Height)) {
        put(open), put("ele>");
        number(p.Height, 7);
        put("</ele"), put(close);
    }
    put(open), put("time>");
    // GpxTimeText writes straight into the line buffer, so only its length is needed to move past
    // the time.
    at += GpxTimeText(at, p.Time, tz).size();  // written in place
    put("</time"), put(close);
    // A negative speed is left out as well as a non-finite one.
    if (p.Speed >= 0 && std::isfinite(p.Speed)) {
        put(open), put("speed>");
        number(p.Speed, 6);
        put("</speed"), put(close);
    }
    put(indent ? "\t\t\t</trkpt>\n" : "</trkpt>");
    // Each point costs a single append to the part string.
    out.append(line, static_cast<std::size_t>(at - line));
    return true;
}

// Points formatted per part on all cores and written in order: the other
// cores format ahead while this thread writes, a few parts at most, so
// memory stays bounded.
constexpr std::size_t kPointsPerPart = 2048;
constexpr std::size_t kPartsInFlight = 4;

// Holds one formatted part. points counts only the points actually written, not those the
// hidden-radius rule dropped.
struct FormattedPart {
    std::string xml;
    long long points = 0;
};

// file_ is declared before writer_, so it is constructed before the writer's sink, which writes to
// it. If Open fails, the failure is only reported when Save returns false.
class GpxOutput {
  public:
    GpxOutput(const std::string& fileName, bool indent)
        : file_(fileName), writer_([this](std::string_view s) { file_.Write(s); }, indent), indent_(indent) {
        opened_ = file_.Open();
    }

    XmlStreamWriter& xml() { return writer_; }
    bool Indented() const { return indent_; }

    void Position(const char* element, const TSpherical& p) { WritePosition(writer_, element, p); }
    void Number(const char* element, double value, int decimals) {
        WriteNumber(writer_, element, value, decimals);
    }
    void Time(TDateTime t, double tz) { WriteTime(writer_, t, tz); }

    // False when the file could not be written.
    bool Save() {
        writer_.Flush();
        // Flush comes first so buffered text reaches the file. Commit is only attempted when Open
        // succeeded.
        return opened_ && file_.Commit();
    }
    const std::string& Error() const { return file_.Error(); }

  private:
    AtomicFileWriter file_;
    XmlStreamWriter writer_;
    bool indent_;
    bool opened_ = false;
};

// Moves the bar without a window update for every one of a million points.
class Progress {
  public:
    // The range is capped at the int maximum because the UI takes int positions. step_ is about
    // total / 500: 1,000,000 items give a step of 2,000, and any total under 1,000 gives a step of
    // 1.
    Progress(UserInterface& ui, bool on, long long total) : ui_(ui), on_(on), total_(total) {
        if (!on_) return;
        ui_.SetProgressRange(0, static_cast<int>(std::min<long long>(total, 0x7fffffff)));
        ui_.SetProgressPosition(0);
        step_ = std::max<long long>(1, total / 500);
    }
    void Advance() {
        ++position_;
        // The bar redraws on every step_-th item and on the last one, so it ends full.
        // ProcessEvents keeps the window responsive during long writes.
        if (!on_ || (position_ % step_ != 0 && position_ != total_)) return;
        ui_.SetProgressPosition(static_cast<int>(std::min<long long>(position_, 0x7fffffff)));
        ui_.ProcessEvents();
    }

  private:
    UserInterface& ui_;
    bool on_;
    long long total_;
    long long position_ = 0;
    long long step_ = 1;
};

// Widens the box over every waypoint, route point and original track point, before any track
// reduction is applied.
TBoundingBox WrittenBounds(const TWaypointList* waypoints, const TrackSelection* tracks,
                           const RouteSelection* routes) {
    TBoundingBox box;
    bool any = false;
    if (waypoints)
        for (const TWaypoint& w : *waypoints)
            box.Widen(w), any = true;
    if (routes)
        for (const TWaypointList* r : *routes)
            for (const TWaypoint& w : *r)
                box.Widen(w), any = true;
    if (tracks)
        for (const TTrack* t : *tracks)
            for (const TTrackPoint& p : t->Points)
                box.Widen(p), any = true;
    // When there is nothing to write, a fixed box is returned so the bounds element still carries
    // numbers.
    if (!any) return TBoundingBox{24.0, 123.0, 46.0, 146.0};
    return box;
}

}  // namespace

bool WriteGpxFile(const TourDocument& document, const std::string& fileName, const TWaypointList* waypoints,
                  UserInterface& ui, bool progress, bool reduce, GpxWriteMode mode,
                  const TrackSelection* tracks, const RouteSelection* routes) {
    // In plain mode text is indented and written without CDATA. gmExport is indented and uses
    // CDATA. Every other mode uses CDATA, has no indentation and writes no metadata.
    const bool plain = mode == GpxWriteMode::gmPlainText;
    const bool cdata = !plain;
    const bool indent = mode == GpxWriteMode::gmExport || plain;
    // Point times use the document's time zone, while the metadata time uses the preference time
    // zone.
    const double tz = document.DocumentProperty.TimeZone;
    bool ok = true;

    GpxOutput out(fileName, indent);
    XmlStreamWriter& xml = out.xml();
    xml.Declaration();
    xml.StartElement("gpx");
    xml.Attribute("version", "1.1");
    xml.Attribute("creator", kCreator);
    xml.Attribute("xmlns:xsi", kSchemaInstance);
    xml.Attribute("xmlns", kGpxNamespace);

    if (mode == GpxWriteMode::gmExport || plain) {
        const TDocumentProperty& p = document.DocumentProperty;
        // All four texts are checked before metadata is opened, so a refusal throws without
        // writing half a metadata block.
        for (const std::string* text : {&p.Title, &p.Description, &p.Author, &p.Keywords})
            if (!XmlStreamWriter::IsWritableText(*text))
                throw std::runtime_error(Tr("ツアーの属性で異常な文字が見つかりました。確認して下さい。"));
        xml.StartElement("metadata");
        xml.TextElement("name", p.Title, cdata);
        xml.TextElement("desc", p.Description, cdata);
        xml.StartElement("author");
        // In plain mode the author is written as bare text. Otherwise it goes in a name child that
        // is always CDATA.
        if (plain)
            xml.Text(p.Author);
        else
            xml.TextElement("name", p.Author, true);
        xml.EndElement();
        xml.TextElement("keywords", p.Keywords, cdata);
        out.Time(NowInZone(document.Preference.TimeZone), document.Preference.TimeZone);
        TBoundingBox box = WrittenBounds(waypoints, tracks, routes);
        char buffer[kFixedTextSize];
        xml.StartElement("bounds");
        xml.Attribute("minlat", FixedText(buffer, box.MinLatitude, 7));
        xml.Attribute("minlon", FixedText(buffer, box.MinLongitude, 7));
        xml.Attribute("maxlat", FixedText(buffer, box.MaxLatitude, 7));
        xml.Attribute("maxlon", FixedText(buffer, box.MaxLongitude, 7));
        xml.EndElement();
        xml.EndElement();
    }

    // total counts exactly the items that the loops below advance the bar for.
    long long total = 0;
    if (waypoints) total += waypoints->Count();
    if (routes)
        for (const TWaypointList* r : *routes)
            total += r->Count();
    if (tracks)
        for (const TTrack* t : *tracks)
            total += static_cast<long long>(t->Count());
    Progress bar(ui, progress, total);

    if (waypoints) {
        for (const TWaypoint& w : *waypoints) {
            // Waypoint descriptions always have their line breaks turned into spaces, and the
            // writability check runs on that flattened text.
            std::string description = LineBreaksToSpaces(w.Description);
            // Refused text would make the file unreadable: leave this
            // waypoint out and say so.
            if (!XmlStreamWriter::IsWritableText(w.Name) || !XmlStreamWriter::IsWritableText(description)) {
                ui.ShowErrorBox(Format(Tr("ウェイポイント「{1}」で異常な文字が見つかりました。確認して下さい。"), {w.Name}));
                ok = false;
                // A skipped waypoint still advances the bar, so the bar stays in step with total.
                bar.Advance();
                continue;
            }
            out.Position("wpt", w);
            out.Number("ele", w.Height, 7);
            out.Time(w.Time, tz);
            xml.TextElement("name", w.Name, cdata);
            // gmDeviceKind puts the description in cmt instead of desc.
            xml.TextElement(mode == GpxWriteMode::gmDeviceKind ? "cmt" : "desc", description, cdata);
            xml.EndElement();
            bar.Advance();
        }
    }

    if (routes) {
        for (const TWaypointList* r : *routes) {
            // Every name is checked before rte is opened. One refused name throws and abandons the
            // whole file.
            bool writable =
                XmlStreamWriter::IsWritableText(r->Name) && XmlStreamWriter::IsWritableText(r->Description);
            for (const TWaypoint& p : *r)
                writable = writable && XmlStreamWriter::IsWritableText(p.Name);
            if (!writable) throw std::runtime_error(Format(Tr("ルート「{1}」で異常な文字が見つかりました。確認して下さい。"), {r->Name}));
            xml.StartElement("rte");
            xml.TextElement("name", r->Name, cdata);
            xml.TextElement(
                "desc", plain ? LineBreaksToSpaces(r->Description) : EscapeLineBreaks(r->Description), cdata);
            for (const TWaypoint& p : *r) {
                out.Position("rtept", p);
                out.Number("ele", p.Height, 7);
                out.Time(p.Time, tz);
                xml.TextElement("name", p.Name, cdata);
                xml.EndElement();
                bar.Advance();
            }
            xml.EndElement();
        }
    }

    if (tracks) {
        int number = 0;
        for (TTrack* original : *tracks) {
            ++number;
            std::unique_ptr<TTrack> reduced;
            // The reduced copy is owned by this iteration's unique_ptr, and t refers either to it
            // or to the original track.
            if (reduce && original->DoReduce) reduced = ReduceTrack(*original);
            const TTrack& t = reduced ? *reduced : *original;
            if (!XmlStreamWriter::IsWritableText(t.Name) || !XmlStreamWriter::IsWritableText(t.Description))
                throw std::runtime_error(Format(Tr("トラック「{1}」で異常な文字が見つかりました。確認して下さい。"), {t.Name}));
            xml.StartElement("trk");
            if (mode == GpxWriteMode::gmActiveLog) {
                // The name is replaced by the track's position in the selection, starting at 1, so
                // the third track becomes "ACTIVE LOG #3". No desc is written in this mode.
                xml.TextElement("name", "ACTIVE LOG #" + std::to_string(number), false);
            } else {
                xml.TextElement("name", t.Name, cdata);
                xml.TextElement("desc",
                                plain ? LineBreaksToSpaces(t.Description) : EscapeLineBreaks(t.Description),
                                cdata);
            }
            xml.StartElement("trkseg");
            // Only gmExport applies the hidden-radius rule.
            const bool hide = mode == GpxWriteMode::gmExport;
            // The count is rounded up: 5000 points give 3 parts of 2048, 2048 and 904 points. An
            // empty track gives 0 parts and an empty trkseg.
            const std::size_t parts = (t.Count() + kPointsPerPart - 1) / kPointsPerPart;
            {
                // The first lambda runs on worker threads and only reads t, tz and out.Indented().
                // The second receives the parts in index order and is the only one that touches
                // xml and the bar.
                RunOrdered<FormattedPart>(
                    parts,
                    [&](std::size_t k) {
                        FormattedPart part;
                        const std::size_t begin = k * kPointsPerPart;
                        const std::size_t end = std::min(t.Count(), begin + kPointsPerPart);
                        // About 160 bytes are reserved per point, so a full part reserves 327,680
                        // bytes.
                        part.xml.reserve((end - begin) * 160);
                        for (std::size_t i = begin; i < end; ++i)
                            part.points += AppendTrackPoint(part.xml, t, t[i], hide, out.Indented(), tz);
                        return part;
                    },
                    [&](std::size_t, FormattedPart& part) {
                        xml.Preformatted(part.xml);
                        for (long long i = 0; i < part.points; ++i)
                            bar.Advance();
                    },
                    WorkThreads(), kPartsInFlight);
            }
            xml.EndElement();
            xml.EndElement();
        }
    }

    // This closes gpx. A Save failure shows the locked-file message together with the writer's
    // error text.
    xml.EndElement();
    if (!out.Save()) {
        ui.ShowErrorBox(SaveFailureText(kMessageFileLocked, out.Error()));
        ok = false;
    }
    // FinishProgress is only called when a bar was started.
    if (progress) ui.FinishProgress();
    return ok;
}

}  // namespace tb
