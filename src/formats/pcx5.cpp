#include "formats/pcx5.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "formats/export_support.h"
#include "formats/format_common.h"
#include "formats/near_waypoints.h"
#include "model/conversions.h"
#include "model/datetime.h"
#include "model/geodesy.h"
#include "model/tour_document.h"
#include "model/track.h"
#include "model/waypoint.h"
#include "platform/text_encoding.h"
#include "platform/ui.h"
#include "storage/plausible_values.h"
#include "storage/settings.h"
#include "platform/i18n.h"

namespace tb {
namespace {

// Used to read and to write the date field; the index is month minus one.
constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// The longest piece ReadLines keeps, counting the byte it then drops as the line end.
constexpr std::size_t kMaxLine = 254;

// The notations a U record selects: decimal degrees, degrees and decimal minutes, or degrees,
// minutes and seconds.
enum class Unit { Deg, Dm, Dms };

// Lines as a fixed 255-byte line buffer delivers them: at most 254 bytes each,
// longer lines continuing in the next piece, and the last byte of every piece
// dropped as its line end (a last line without one loses a real character).
std::vector<std::string> ReadLines(const std::string& fileName) {
    RequireRegularFile(fileName, Tr(kMessageCannotOpen), Tr(kMessageCannotOpen));
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw FileIoError(Tr(kMessageCannotOpen));
    std::string bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        throw FileIoError(Tr(kMessageCannotOpen));  // not the stream library's own text
    }
    // bad() catches a read error that ended the copy without throwing.
    if (in.bad()) throw FileIoError(Tr(kMessageCannotOpen));
    std::string text;  // CR LF read as one line end, as text files are
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only the CR of a CR LF pair is dropped; a lone CR stays in the text as an ordinary byte.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text.push_back(bytes[i]);
    }
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The length counts the LF, so "ab\ncd" gives "ab\n" (kept as "ab"), then "cd" with no LF
        // (kept as "c").
        std::size_t len = end == std::string::npos ? text.size() - pos : end - pos + 1;
        // A line of 300 bytes plus LF gives a 254-byte piece (253 kept) and then the remaining 46
        // bytes plus LF (46 kept), so the byte at offset 253 is lost.
        if (len > kMaxLine) len = kMaxLine;
        std::string piece = text.substr(pos, len);
        pos += len;
        // len is at least 1 whenever pos < size, so the piece is never empty here.
        piece.pop_back();
        lines.push_back(std::move(piece));
    }
    return lines;
}

// Splits on whitespace; runs of blanks count as one gap, and a blank line gives no words.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream ss(line);
    std::string w;
    while (ss >> w)
        words.push_back(w);
    return words;
}

// The words of a T record. Our writer pads small numbers to their width
// ("N 5.1234567", "E  0.1246000"), so a lone hemisphere letter in the
// latitude or longitude place takes the following word as its value.
std::vector<std::string> TrackPointWords(const std::string& line) {
    std::vector<std::string> words = Words(line);
    // Only the latitude and longitude places (1 and 2) are merged. "T  N 5.1234567 E  0.1246000"
    // gives T, N, 5.1234567, E, 0.1246000; merging at 1 moves the E to place 2, which the next
    // pass merges, ending with T, N5.1234567, E0.1246000.
    for (std::size_t i = 1; i <= 2 && i + 1 < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.size() == 1 && std::strchr("NSEW", w[0]) != nullptr) {
            words[i] += words[i + 1];
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
    }
    return words;
}

// The name of an "R nn name" record: the number our writer puts in front
// and its one separating blank are not part of the name. Without a number,
// the text after the leading blanks.
std::string RouteName(const std::string& line) {
    // Starts at 1 to skip the R itself.
    std::size_t i = 1;
    while (i < line.size() && line[i] == ' ')
        ++i;
    std::size_t digits = i;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])))
        ++digits;
    // The digits count as a number only when a blank or the line end follows: "R 01 Trip" gives
    // "Trip", "R 01" gives an empty name, and "R 01x" gives "01x".
    if (digits > i && (digits == line.size() || line[digits] == ' '))
        return digits == line.size() ? std::string() : line.substr(digits + 1);
    return line.substr(i);
}

// Bytes of a 1-based column range, or fewer when the line is shorter.
std::string Columns(const std::string& line, std::size_t first, std::size_t last) {
    // substr stops at the line end, so a range that runs past it returns only the bytes present.
    if (line.size() < first) return {};
    return line.substr(first - 1, last - first + 1);
}

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Hemisphere letter and value; an unreadable value gives the fallback without sign.
double ReadCoordinate(const std::string& field, Unit unit, bool latitude) {
    // The fallback comes back positive whatever the hemisphere letter.
    const double fallback = latitude ? 35.0 : 135.0;
    if (field.empty()) return fallback;
    const char hemisphere = field[0];
    // At most 10 bytes of latitude value and 11 of longitude value follow the letter, the widths
    // the writer uses.
    const std::string value = field.substr(1, latitude ? 10 : 11);
    const std::size_t degreeDigits = latitude ? 2 : 3;
    double result = 0;
    if (unit == Unit::Deg) {
        if (!ParseExportNumber(value, result)) return fallback;
    } else if (unit == Unit::Dm) {
        double deg, min;
        // Degrees take the first 2 or 3 digits and minutes the rest: "N3530.500" gives 35 + 30.5 /
        // 60 = 35.508333.
        if (value.size() <= degreeDigits || !ParseExportNumber(value.substr(0, degreeDigits), deg) ||
            !ParseExportNumber(value.substr(degreeDigits, latitude ? 8 : 8), min)) {
            return fallback;
        }
        result = deg + min / 60.0;
    } else {
        double deg, min, sec;
        // "N353030.0" gives 35, 30 and 30.0, that is 35 + 0.5 + 0.008333 = 35.508333.
        if (value.size() <= degreeDigits + 2 || !ParseExportNumber(value.substr(0, degreeDigits), deg) ||
            !ParseExportNumber(value.substr(degreeDigits, 2), min) ||
            !ParseExportNumber(value.substr(degreeDigits + 2, 6), sec)) {
            return fallback;
        }
        result = deg + min / 60.0 + sec / 3600.0;
    }
    // Only S or W makes the value negative; any other letter leaves it positive.
    if ((latitude && hemisphere == 'S') || (!latitude && hemisphere == 'W')) result = -result;
    return result;
}

// Two-digit years fall in the hundred years from fifty years back.
int ExpandYear(int year, std::size_t digits) {
    // A year written with three or more digits is taken as written.
    if (digits > 2) return year;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const int pivot = tm.tm_year + 1900 - 50;
    // With a pivot of 1980, year 85 gives 1900 + 85 = 1985, while year 20 gives 1920, which is
    // below the pivot and becomes 2020.
    int full = pivot - pivot % 100 + year;
    if (full < pivot) full += 100;
    return full;
}

// "dd-MON-yy" and "hh:nn:ss", UTC in the file.
bool ReadTime(const std::string& date, const std::string& time, double timeZone, TDateTime& result) {
    const std::string d = std::string(TrimBlanks(date)), t = std::string(TrimBlanks(time));
    // The second dash is searched after the first; when the first is missing, the check below
    // rejects the date anyway.
    std::size_t dash1 = d.find('-'), dash2 = d.find('-', dash1 == std::string::npos ? 0 : dash1 + 1);
    if (dash1 == std::string::npos || dash2 == std::string::npos) return false;
    int day, year, month = 0;
    const std::string yearText = d.substr(dash2 + 1);
    if (!ParseExportInteger(d.substr(0, dash1), day) || !ParseExportInteger(yearText, year) || year < 0) {
        return false;
    }
    // The month name is matched ignoring case, and one that matches no entry leaves month at 0, so
    // the date is refused.
    std::string mon = d.substr(dash1 + 1, dash2 - dash1 - 1);
    for (char& c : mon)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int i = 0; i < 12; ++i) {
        if (mon == kMonths[i]) month = i + 1;
    }
    if (month == 0) return false;
    int h, n, s;
    std::size_t c1 = t.find(':'), c2 = t.find(':', c1 == std::string::npos ? 0 : c1 + 1);
    if (c1 == std::string::npos || c2 == std::string::npos || !ParseExportInteger(t.substr(0, c1), h) ||
        !ParseExportInteger(t.substr(c1 + 1, c2 - c1 - 1), n) || !ParseExportInteger(t.substr(c2 + 1), s)) {
        return false;
    }
    TDateTime utc;
    // The digit count comes from the trimmed year, so "5" and "05" are expanded and "2005" is not;
    // TryEncodeDateTime refuses impossible dates such as 31-FEB.
    if (!TryEncodeDateTime(ExpandYear(year, TrimBlanks(yearText).size()), month, day, h, n, s, 0, utc)) {
        return false;
    }
    // The file holds UTC; the result is local time in timeZone.
    result = LocalFromUtc(utc, timeZone);
    return true;
}

// The unit and datum in force while the lines are read in order.
class CoordinateState {
  public:
    // True when the line was a U or M record.
    bool Update(const std::string& line) {
        if (line.empty()) return false;
        if (line[0] == 'U') {
            auto words = Words(line);
            if (words.size() >= 4) {
                // The fourth word is the unit, as in "U  LAT LON DEG"; a word that is none of the
                // three leaves the unit unchanged.
                if (words[3] == "DEG") unit_ = Unit::Deg;
                if (words[3] == "DM") unit_ = Unit::Dm;
                if (words[3] == "DMS") unit_ = Unit::Dms;
            }
            return true;
        }
        if (line[0] == 'M') {
            // An M record has fixed columns: the name in 6 to 25, then DA, DF, DX, DY and DZ in
            // 13-byte fields starting at 31, 45, 59, 73 and 87.
            const std::string name = TrimRight(Columns(line, 6, 25));
            double da, df, dx, dy, dz;
            if (!ParseExportNumber(Columns(line, 31, 43), da) ||
                !ParseExportNumber(Columns(line, 45, 57), df) ||
                !ParseExportNumber(Columns(line, 59, 71), dx) ||
                !ParseExportNumber(Columns(line, 73, 85), dy) ||
                !ParseExportNumber(Columns(line, 87, 99), dz)) {
                return true;  // an unreadable datum record leaves the datum as it was
            }
            // Any name other than exactly "WGS 84" turns the shift on, even when every offset is
            // zero.
            convert_ = name != "WGS 84";
            datum_ = Datum{};
            // Copying at most size minus one bytes into the freshly zeroed Datum keeps a long name
            // cut and terminated.
            std::strncpy(datum_.Name, name.c_str(), sizeof datum_.Name - 1);
            // The axis and flattening are WGS 84's values minus DA and DF.
            datum_.SemiMajorAxis = 6378137.0 - da;
            datum_.Flattening = 1.0 / 298.257223563 - df;
            datum_.ShiftX = dx;
            datum_.ShiftY = dy;
            datum_.ShiftZ = dz;
            return true;
        }
        return false;
    }

    TSpherical Position(const std::string& latField, const std::string& lonField) const {
        TSpherical p{ReadCoordinate(latField, unit_, true), ReadCoordinate(lonField, unit_, false), 0.0};
        // The point is shifted to WGS 84 only after a readable M record named another datum, with
        // height 0.
        if (convert_) ConvertDatumToWgs84(p, datum_);
        return p;
    }

  private:
    Unit unit_ = Unit::Deg;  // before any U record: decimal degrees on WGS 84
    bool convert_ = false;
    Datum datum_;
};

// Lines of a PCX5 file; raises the format error when no I record names PCX5.
std::vector<std::string> ReadPcx5Lines(const std::string& fileName) {
    std::vector<std::string> lines = ReadLines(fileName);
    for (const std::string& line : lines) {
        if (line.empty() || line[0] != 'I') continue;
        auto words = Words(line);
        if (words.size() >= 2 && words[1] == "PCX5") return lines;
    }
    throw FileIoError(Tr("サポートされていない形式です。"));
}

// A W record as a waypoint; false when its altitude or time does not parse.
bool ReadWRecord(const std::string& line, const CoordinateState& state, double timeZone, TWaypoint& w) {
    double height;
    TDateTime time;
    // A W record has fixed columns: latitude 11 to 21, longitude 23 to 34, date 36 to 44, time 46
    // to 53, altitude 55 to 59 and description 61 to 100, as WLine writes them.
    if (!ParseExportNumber(Columns(line, 55, 59), height)) return false;
    if (!ReadTime(Columns(line, 36, 44), Columns(line, 46, 53), timeZone, time)) return false;
    TSpherical p = state.Position(Columns(line, 11, 21), Columns(line, 23, 34));
    // An implausible position or height drops the record like a parse failure.
    if (!IsPlausiblePoint(p.Latitude, p.Longitude, height)) return false;
    w.Latitude = p.Latitude;
    w.Longitude = p.Longitude;
    w.Height = height;
    w.Time = time;
    w.Speed = -1;
    const std::string description = TrimRight(Columns(line, 61, 100));
    // A description of a lone underscore gets the translated untitled name; any other is converted
    // from CP932.
    w.Name = description == "_" ? std::string(Tr("無題")) : Cp932ToUtf8(description);
    return true;
}

// ---- writing

std::string Header() {
    // The M record's fields sit in the columns CoordinateState::Update reads, and its name is
    // exactly "WGS 84", so a file written here is read back in decimal degrees with no datum
    // shift.
    return "H  SOFTWARE NAME & VERSION\r\n"
           "I  PCX5 2.09\r\n"
           "\r\n"
           "H  COORDINATE SYSTEM\r\n"
           "U  LAT LON DEG\r\n"
           "\r\n"
           "H  R DATUM                IDX DA            DF            DX            DY            DZ\r\n"
           "M  G WGS 84               121 +0.000000e+00 +0.000000e+00 +0.000000e+00 +0.000000e+00 "
           "+0.000000e+00\r\n";
}

constexpr const char* kWaypointCaption =
    "H  IDNT   LATITUDE    LONGITUDE    DATE      TIME     ALT   DESCRIPTION\r\n";

// Date and time fields in UTC.
std::string TimeFields(TDateTime local, double timeZone) {
    int y, m, d, h, n, s, ms;
    // The reverse of ReadTime: local time goes back to UTC, the file's time base.
    DecodeDateTime(UtcFromLocal(local, timeZone), y, m, d, h, n, s, ms);
    char buf[64];
    // The year is written with two digits and is read back through ExpandYear.
    std::snprintf(buf, sizeof buf, "%02d-%s-%02d %02d:%02d:%02d", d, kMonths[(m - 1) % 12], y % 100, h, n, s);
    return buf;
}

// printf's "%*d" and "%*.7f": blanks in front up to width, never cut.
std::string PadLeft(std::string text, std::size_t width) {
    // Example: "5.1234567" padded to 10 becomes " 5.1234567"; text at or over the width is left as
    // it is.
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string PositionFields(const TSpherical& p) {
    // -0.1246 longitude becomes "W" plus "  0.1246000"; TrackPointWords joins the letter and
    // number that these blanks split.
    return (p.Latitude >= 0 ? "N" : "S") + PadLeft(FixedString(std::fabs(p.Latitude), 7), 10) + " " +
           (p.Longitude >= 0 ? "E" : "W") + PadLeft(FixedString(std::fabs(p.Longitude), 7), 11);
}

// At most max bytes of CP932 text, never ending inside a double-byte character.
std::string Cp932Prefix(const std::string& text, std::size_t max) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes 0x81 to 0x9F and 0xE0 to 0xFC lead two-byte CP932 characters. With max 40, a
        // two-byte character at offset 39 would end at 41, so the text stops at 39.
        const std::size_t len = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
        if (i + len > max) break;
        i += len;
    }
    // When the text ends on a lone lead byte, i can pass the size, and min keeps substr within it.
    return text.substr(0, std::min(i, text.size()));
}

// A name as one record's text: a line break inside it would end the record
// and let the rest be read as records of their own.
std::string RecordText(const std::string& name) {
    return Utf8ToCp932(LineBreaksToSpaces(name));
}

std::string WLine(const TWaypoint& w, double timeZone) {
    const std::string alt = PadLeft(std::to_string(TruncatedInt(w.Height)), 5);
    // The fixed prefix is 10 bytes, so the fields land in the columns ReadWRecord reads, as long
    // as the altitude fits in 5 bytes.
    return "W  _      " + PositionFields(w) + " " + TimeFields(w.Time, timeZone) + " " + alt + " " +
           Cp932Prefix(RecordText(w.Name), 40) + "\r\n";
}

}  // namespace

// ---- readers

void ReadPcx5Waypoints(TWaypointList& list, const std::string& fileName, bool keep, double timeZone) {
    // The format check runs before Clear, so a refused file leaves the list as it was.
    const std::vector<std::string> lines = ReadPcx5Lines(fileName);
    if (!keep) list.Clear();
    CoordinateState state;
    NearWaypointIndex near;  // for the 1 m rule
    // Only with keep are existing waypoints indexed; without keep the list is already empty.
    if (keep) near.AddAll(list);
    for (const std::string& line : lines) {
        // Update runs first on every line, so each W record is read in the unit and datum declared
        // above it.
        if (state.Update(line) || line.empty() || line[0] != 'W') continue;
        auto w = std::make_unique<TWaypoint>();
        if (!ReadWRecord(line, state, timeZone, *w)) continue;
        // Nearness is tested only with keep, so without it close points within the file are all
        // kept.
        if (keep && near.HasNear(*w)) continue;
        // The waypoint is indexed as stored in the list, so later records from this file are also
        // tested against it.
        near.Add(list.Add(std::move(w)));
    }
}

void ReadPcx5Routes(TRouteList& list, const std::string& fileName, const TRouteProperty& defaults, bool keep,
                    double timeZone) {
    const std::vector<std::string> lines = ReadPcx5Lines(fileName);
    if (!keep) list.Clear();
    CoordinateState state;
    TWaypointList* route = nullptr;  // points before the first R record have no route
    for (const std::string& line : lines) {
        if (state.Update(line) || line.empty()) continue;
        // Every R record starts a new route, even one with an empty name, and later W records join
        // the latest route; routes left with no points stay in the list.
        if (line[0] == 'R') {
            auto r = NewRoute(defaults);
            r->Name = Cp932ToUtf8(RouteName(line));
            route = &list.Add(std::move(r));
        } else if (line[0] == 'W' && route) {
            auto w = std::make_unique<TWaypoint>();
            // A W record that does not parse is dropped without notice.
            if (ReadWRecord(line, state, timeZone, *w)) route->Add(std::move(w));
        }
    }
}

void ReadPcx5Tracks(TTrackList& list, const std::string& fileName, const TTrackProperty& defaults, bool keep,
                    double timeZone) {
    const std::vector<std::string> lines = ReadPcx5Lines(fileName);
    if (!keep) list.Clear();
    // The index of the first track this read adds, used below to limit the removal of empty
    // tracks.
    const std::size_t before = list.Count();
    const std::string stem = SanitizeUtf8(FileNameStem(fileName));  // file names are bytes
    CoordinateState state;
    TTrack* track = nullptr;
    int started = 0;
    for (const std::string& line : lines) {
        if (state.Update(line) || line.empty()) continue;
        if (line[0] == 'H') {
            auto words = Words(line);
            auto has = [&](const char* w) { return std::find(words.begin(), words.end(), w) != words.end(); };
            // A track starts at an H record holding all five caption words; the H line that
            // carries the written name is ignored, and tracks are named from the file stem, as in
            // "walk#1", "walk#2".
            if (has("LATITUDE") && has("LONGITUDE") && has("DATE") && has("TIME") && has("ALT")) {
                auto t = std::make_unique<TTrack>();
                ApplyTrackProperty(*t, defaults);
                t->Name = stem + "#" + std::to_string(++started);
                track = &list.Add(std::move(t));
            }
        } else if (line[0] == 'T' && track) {
            auto words = TrackPointWords(line);
            // Needs the record letter, latitude, longitude, date and time.
            if (words.size() < 5) continue;
            TDateTime time;
            if (!ReadTime(words[3], words[4], timeZone, time)) continue;
            TSpherical p = state.Position(words[1], words[2]);
            double height = 0;
            // A missing or unreadable altitude gives 0 instead of dropping the point.
            if (words.size() < 6 || !ParseExportNumber(words[5], height)) height = 0;
            if (!IsPlausiblePoint(p.Latitude, p.Longitude, height)) continue;
            TTrackPoint point(p.Latitude, p.Longitude, height, time);
            point.Speed = -1;
            point.HeartRate = -1;
            point.Cadence = -1;
            track->Add(point);
        }
    }
    // Walking backwards keeps the indices not yet visited valid after a Delete; only tracks added
    // by this read are checked.
    for (std::size_t i = list.Count(); i > before; --i) {
        if (list[i - 1].Empty()) list.Delete(i - 1);
    }
}

// ---- writers

bool WritePcx5Waypoints(const TWaypointList& list, const std::string& fileName, double timeZone,
                        UserInterface& ui) {
    // Nothing is written for an empty list, and false is returned.
    if (list.Empty()) return false;
    std::string out = Header() + "\r\n" + kWaypointCaption;
    for (const TWaypoint& w : list)
        out += WLine(w, timeZone);
    return SaveExportFile(fileName, out, ui);
}

bool WritePcx5Routes(const std::vector<TWaypointList*>& list, const std::string& fileName, double timeZone,
                     UserInterface& ui) {
    if (list.empty()) return false;
    std::string out = Header();
    int number = 0;
    for (const TWaypointList* route : list) {
        char head[16];
        // Routes are numbered from 00, which RouteName strips again when the file is read.
        std::snprintf(head, sizeof head, "R %02d ", number++);
        // Each route gets its R record, a blank line and the caption before its W lines.
        out += "\r\n" + std::string(head) + RecordText(route->Name) + "\r\n\r\n" + kWaypointCaption;
        for (const TWaypoint& w : *route)
            out += WLine(w, timeZone);
    }
    return SaveExportFile(fileName, out, ui);
}

bool WritePcx5Tracks(const std::vector<TTrack*>& list, const std::string& fileName, bool reduce,
                     double timeZone, UserInterface& ui) {
    if (list.empty()) return false;
    std::string out = Header();
    for (TTrack* source : list) {
        std::unique_ptr<TTrack> reduced;
        // reduced is declared per track, so whatever TrackToWrite puts in it lasts while this
        // track is written.
        const TTrack& track = TrackToWrite(*source, reduce, reduced);
        // The caption holds the five words ReadPcx5Tracks looks for, so each track written here is
        // read back as a track of its own.
        out += "\r\nH " + RecordText(track.Name) +
               "\r\n\r\nH  LATITUDE    LONGITUDE    DATE      TIME     ALT\r\n";
        const std::vector<bool> visible = VisiblePoints(track);
        for (std::size_t i = 0; i < track.Count(); ++i) {
            // Only the points VisiblePoints marks are written.
            if (!visible[i]) continue;
            const TTrackPoint& p = track[i];
            // T lines are split by words on reading, so the altitude here is not padded.
            out += "T  " + PositionFields(p) + " " + TimeFields(p.Time, timeZone) + " " +
                   std::to_string(TruncatedInt(p.Height)) + "\r\n";
        }
    }
    return SaveExportFile(fileName, out, ui);
}

// ---- hub operations

void ImportPcx5Waypoints(TourDocument& document, const std::string& fileName, bool keep) {
    ReadPcx5Waypoints(document.Waypoints, fileName, keep, document.DocumentProperty.TimeZone);
}

void ImportPcx5Routes(TourDocument& document, const std::string& fileName, bool keep) {
    ReadPcx5Routes(document.Routes, fileName, document.RouteDefaults, keep,
                   document.DocumentProperty.TimeZone);
}

void ImportPcx5Tracks(TourDocument& document, const std::string& fileName, bool keep) {
    // With keep, the new tracks follow the existing ones; without it the list is cleared first, so
    // every track is new.
    const std::size_t before = keep ? document.Tracks.Count() : 0;
    ReadPcx5Tracks(document.Tracks, fileName, document.TrackDefaults, keep,
                   document.DocumentProperty.TimeZone);
    // Statistics are computed only for the tracks this read added.
    for (std::size_t i = before; i < document.Tracks.Count(); ++i)
        document.ComputeStatistics(document.Tracks[i]);
}

void ExportPcx5Waypoints(const TourDocument& document, AppSettings& settings, UserInterface& ui,
                         const TWaypointList& waypoints, bool statusPanel) {
    // The empty flag and file type go to RunTextExport, which calls the lambda with the chosen
    // file name.
    RunTextExport(waypoints.Empty(),
                  {TrNoop("WPTファイル(*.wpt)|*.wpt"), "wpt", TrNoop("WPTファイルを作成しています。しばらくお待ち下さい。")},
                  settings.ExportDir, ui, statusPanel, [&](const std::string& name) {
                      WritePcx5Waypoints(waypoints, name, document.DocumentProperty.TimeZone, ui);
                  });
}

// As ExportPcx5Waypoints, for the given routes in an .rte file.
void ExportPcx5Routes(const TourDocument& document, AppSettings& settings, UserInterface& ui,
                      const std::vector<TWaypointList*>& routes, bool statusPanel) {
    RunTextExport(routes.empty(),
                  {TrNoop("RTEファイル(*.rte)|*.rte"), "rte", TrNoop("RTEファイルを作成しています。しばらくお待ち下さい。")},
                  settings.ExportDir, ui, statusPanel, [&](const std::string& name) {
                      WritePcx5Routes(routes, name, document.DocumentProperty.TimeZone, ui);
                  });
}

// As ExportPcx5Waypoints, for the given tracks in a .trk file, with reduce passed on to the
// writer.
void ExportPcx5Tracks(const TourDocument& document, AppSettings& settings, UserInterface& ui,
                      const std::vector<TTrack*>& tracks, bool reduce, bool statusPanel) {
    RunTextExport(tracks.empty(),
                  {TrNoop("TRKファイル(*.trk)|*.trk"), "trk", TrNoop("TRKファイルを作成しています。しばらくお待ち下さい。")},
                  settings.ExportDir, ui, statusPanel, [&](const std::string& name) {
                      WritePcx5Tracks(tracks, name, reduce, document.DocumentProperty.TimeZone, ui);
                  });
}

}  // namespace tb
