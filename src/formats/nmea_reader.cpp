#include "formats/nmea_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "formats/format_common.h"
#include "formats/near_waypoints.h"
#include "model/conversions.h"
#include "model/tour_document.h"
#include "model/waypoint.h"
#include "platform/text_encoding.h"
#include "storage/plausible_values.h"
#include "platform/i18n.h"

namespace tb {

namespace {

constexpr size_t kMaxLineLength = 255;
constexpr int kMaxFields = 24;
constexpr int kMsPerDay = 86400000;
constexpr int kHalfDayMs = kMsPerDay / 2;

struct Fields {
    std::string_view field[kMaxFields];
    int count = 0;
    std::string_view operator[](int i) const { return i < count ? field[i] : std::string_view(); }
};

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

void Split(std::string_view line, Fields& out) {
    out.count = 0;
    size_t start = 0;
    for (size_t i = 0; i <= line.size() && out.count < kMaxFields; ++i) {
        if (i < line.size() && line[i] != ',') continue;
        out.field[out.count++] = TrimBlanks(line.substr(start, i - start));
        start = i + 1;
    }
}

// Exactly n decimal digits at the start of text.
bool Digits(std::string_view text, size_t n, int& value) {
    if (text.size() < n) return false;
    value = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The sentence without its checksum; false when a checksum is there and
// does not match (or is not two hex digits): a garbled line.
bool StripChecksum(std::string_view& sentence) {
    size_t star = sentence.find('*');
    if (star == std::string_view::npos) return true;
    if (sentence.size() != star + 3) return false;
    int high = HexDigit(sentence[star + 1]), low = HexDigit(sentence[star + 2]);
    if (high < 0 || low < 0) return false;
    unsigned sum = 0;
    for (size_t i = 1; i < star; ++i)
        sum ^= static_cast<unsigned char>(sentence[i]);
    if (sum != static_cast<unsigned>(high * 16 + low)) return false;
    sentence = sentence.substr(0, star);
    return true;
}

// "RMC" for "$GNRMC,...": any two-letter talker; empty for other lines.
std::string_view SentenceType(std::string_view line) {
    if (line.size() < 6 || line[0] != '$') return {};
    for (int i = 1; i < 6; ++i)
        if (line[i] < 'A' || line[i] > 'Z') return {};
    if (line.size() > 6 && line[6] != ',') return {};
    return line.substr(3, 3);
}

// UTC hhmmss(.sss) as milliseconds of the day, -1 when it does not convert.
// A second of 60 carries into the minute and a minute of 60 into the hour,
// but not into the day (such a time is refused).
int TimeOfDay(std::string_view text) {
    int hour, minute, second, ms = 0;
    if (!Digits(text, 2, hour) || !Digits(text.substr(2), 2, minute) || !Digits(text.substr(4), 2, second))
        return -1;
    text.remove_prefix(6);
    if (!text.empty()) {
        if (text[0] != '.') return -1;
        int scale = 100;
        for (size_t i = 1; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            ms += (text[i] - '0') * scale;
            scale /= 10;
        }
    }
    if (second == 60) {
        second = 0;
        ++minute;
    }
    if (minute == 60) {
        minute = 0;
        ++hour;
    }
    if (hour > 23 || minute > 59 || second > 59) return -1;
    return ((hour * 60 + minute) * 60 + second) * 1000 + ms;
}

// ddmmyy with the 1970-2069 window; NaN when it does not convert.
double RmcDate(std::string_view text) {
    int day, month, year;
    if (text.size() != 6 || !Digits(text, 2, day) || !Digits(text.substr(2), 2, month) ||
        !Digits(text.substr(4), 2, year))
        return NAN;
    year += year >= 70 ? 1900 : 2000;
    TDateTime date;
    return TryEncodeDate(year, month, day, date) ? date : NAN;
}

// Degrees from ddmm.mmmm (degreeDigits 2) or dddmm.mmmm (3) and a hemisphere.
bool Coordinate(std::string_view text, std::string_view hemisphere, size_t degreeDigits, char negative,
                double& value) {
    int degrees;
    double minutes;
    if (!Digits(text, degreeDigits, degrees) || !TryParseDecimal(text.substr(degreeDigits), minutes))
        return false;
    value = degrees + minutes / 60.0;
    if (hemisphere.size() == 1 && hemisphere[0] == negative) value = -value;
    return true;
}

bool Position(const Fields& f, int first, double& latitude, double& longitude) {
    return Coordinate(f[first], f[first + 1], 2, 'S', latitude) &&
           Coordinate(f[first + 2], f[first + 3], 3, 'W', longitude) &&
           IsPlausiblePosition(latitude, longitude);
}

// What the log says, in file order; the points are made once it is all read.
struct Sentence {
    enum Kind : std::uint8_t { Rmc, Gga, Gll, Gns, Zda } kind;
    bool fix = false;   // a valid fix with a position
    int time = -1;      // UTC milliseconds of the day; -1 unknown
    double date = NAN;  // RMC and ZDA: the UTC date
    double latitude = 0.0, longitude = 0.0;
    double altitude = NAN;  // GGA and GNS: field 9 (0 when empty)
    float speed = -1.0f;    // RMC: speed over ground, km/h
    double pending = 0.0;   // altitude of the last GGA since the previous RMC
};

constexpr double kKmhPerKnot = 1.852;

// One point being made from the sentences of one UTC instant.
struct Fix {
    std::int64_t instant;  // UTC milliseconds since the epoch
    double latitude, longitude;
    double altitude;  // NaN until a GGA or GNS of the instant gives one
    double pending;
    float speed;
};

class LogReader {
  public:
    LogReader(bool prefixMode, double timeZone) : prefixMode_(prefixMode), timeZone_(timeZone) {}

    // Raises ConversionError for an unreadable GGA altitude.
    void Line(std::string_view line) {
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ')
            line.remove_suffix(1);
        if (prefixMode_) {
            if (line.substr(0, 3) == "Tag") return;
            line.remove_prefix(std::min<size_t>(4, line.size()));
        }
        std::string_view type = SentenceType(line);
        if (type.empty() || !StripChecksum(line)) return;
        Split(line, fields_);
        const Fields& f = fields_;
        Sentence s{};
        if (type == "GGA") {
            s.kind = Sentence::Gga;
            s.altitude = 0.0;
            if (!f[9].empty() && !TryParseDecimal(f[9], s.altitude)) throw ConversionError(Tr(kMessageBadNumber));
            pending_ = s.altitude;
            s.time = TimeOfDay(f[1]);
            s.fix = !f[6].empty() && f[6] != "0" && Position(f, 2, s.latitude, s.longitude) &&
                    IsPlausibleHeight(s.altitude);
        } else if (type == "GNS") {
            // mode: one letter per constellation, N where it has no fix
            s.kind = Sentence::Gns;
            s.altitude = 0.0;
            if (!f[9].empty() && !TryParseDecimal(f[9], s.altitude)) return;
            s.time = TimeOfDay(f[1]);
            s.fix = f[6].find_first_not_of('N') != std::string_view::npos &&
                    Position(f, 2, s.latitude, s.longitude) && IsPlausibleHeight(s.altitude);
        } else if (type == "GLL") {
            s.kind = Sentence::Gll;
            s.time = TimeOfDay(f[5]);
            s.fix = f[6] == "A" && f[7] != "N" && Position(f, 1, s.latitude, s.longitude);
        } else if (type == "RMC") {
            s.kind = Sentence::Rmc;
            s.time = TimeOfDay(f[1]);
            s.date = RmcDate(f[9]);
            s.pending = pending_;
            double knots;
            if (!f[7].empty() && TryParseDecimal(f[7], knots) && IsPlausibleSpeed(knots * kKmhPerKnot))
                s.speed = static_cast<float>(knots * kKmhPerKnot);
            s.fix = f[2] == "A" && f[12] != "N" && s.time >= 0 && !std::isnan(s.date) &&
                    Position(f, 3, s.latitude, s.longitude);
            pending_ = 0.0;
        } else if (type == "ZDA") {
            s.kind = Sentence::Zda;
            s.time = TimeOfDay(f[1]);
            int day, month, year;
            TDateTime date;
            if (f[2].size() == 2 && f[3].size() == 2 && f[4].size() == 4 && Digits(f[2], 2, day) &&
                Digits(f[3], 2, month) && Digits(f[4], 4, year) && TryEncodeDate(year, month, day, date))
                s.date = date;
        } else if (type == "WPL") {
            Waypoint(f);
            return;
        } else {
            return;
        }
        if (s.fix && s.time >= 0) ++fixes_;
        sentences_.push_back(s);
    }

    // Every fix sentence makes a point; those of one UTC instant make one.
    void Finish(TTrack& track) {
        if (fixes_ == 0) return;
        std::vector<double> days = Dates();
        std::vector<Fix> fixes;
        fixes.reserve(static_cast<size_t>(fixes_));
        for (size_t i = 0; i < sentences_.size(); ++i) {
            const Sentence& s = sentences_[i];
            if (!s.fix || s.time < 0 || s.kind == Sentence::Zda) continue;
            const std::int64_t instant = static_cast<std::int64_t>(std::llround(days[i])) * kMsPerDay +
                                         static_cast<std::int64_t>(s.time);
            // the sentences of an epoch sit together; look a few points back
            Fix* same = nullptr;
            for (size_t back = 1; back <= std::min<size_t>(kMergeReach, fixes.size()); ++back)
                if (fixes[fixes.size() - back].instant == instant) {
                    same = &fixes[fixes.size() - back];
                    break;
                }
            if (!same) {
                fixes.push_back(Fix{instant, s.latitude, s.longitude, NAN, s.pending, -1.0f});
                same = &fixes.back();
            }
            if (!std::isnan(s.altitude) && std::isnan(same->altitude)) same->altitude = s.altitude;
            if (s.speed >= 0 && same->speed < 0) same->speed = s.speed;
        }
        track.Points.reserve(fixes.size());
        for (const Fix& f : fixes) {
            const double height = std::isnan(f.altitude) ? f.pending : f.altitude;
            if (!IsPlausibleHeight(height)) continue;
            TTrackPoint p(f.latitude, f.longitude, height,
                          LocalFromUtc(MillisecondsToDateTime(f.instant), timeZone_));
            p.Speed = f.speed;
            track.Add(p);
        }
    }

    std::vector<std::unique_ptr<TWaypoint>> waypoints;

  private:
    static constexpr size_t kMergeReach = 16;

    void Waypoint(const Fields& f) {
        double latitude, longitude;
        if (!Position(f, 1, latitude, longitude)) return;
        auto w = std::make_unique<TWaypoint>();
        w->Latitude = latitude;
        w->Longitude = longitude;
        w->Height = 0.0;
        w->Time = NowInZone(timeZone_);
        w->Name = SanitizeUtf8(f[5]);
        waypoints.push_back(std::move(w));
    }

    // The UTC date of every sentence (days since the epoch). A dated sentence
    // (RMC, ZDA) gives its own; the others take the last date, moved on a day
    // when the time goes back past midnight. Fixes before the first date take
    // that date (the day before when their time is far ahead of it).
    std::vector<double> Dates() const {
        const size_t n = sentences_.size();
        auto dated = [&](size_t i) {
            const Sentence& s = sentences_[i];
            return (s.kind == Sentence::Rmc || s.kind == Sentence::Zda) && !std::isnan(s.date) && s.time >= 0;
        };
        size_t firstDated = n;
        for (size_t i = 0; i < n && firstDated == n; ++i)
            if (dated(i)) firstDated = i;
        if (firstDated == n) throw FileIoError(Tr(kMessageNmeaNoDate));
        std::vector<double> days(n, NAN);
        double date = sentences_[firstDated].date;
        int reference = sentences_[firstDated].time;
        for (size_t i = 0; i < n; ++i) {
            const Sentence& s = sentences_[i];
            if (dated(i)) {
                days[i] = s.date;
                if (i >= firstDated) {
                    date = s.date;
                    reference = s.time;
                }
                continue;
            }
            if (s.time < 0) continue;
            double day = date;
            if (i < firstDated) {
                if (s.time - reference > kHalfDayMs) day = IncDays(date, -1.0);
            } else if (reference - s.time > kHalfDayMs) {
                date = IncDays(date, 1.0);  // past midnight
                day = date;
                reference = s.time;
            } else if (s.time - reference > kHalfDayMs) {
                day = IncDays(date, -1.0);  // a late sentence of the day before
            } else {
                reference = s.time;
            }
            days[i] = day;
        }
        return days;
    }

    bool prefixMode_;
    double timeZone_;
    double pending_ = 0.0;
    long long fixes_ = 0;
    Fields fields_;
    std::vector<Sentence> sentences_;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Text with a UTF-16 byte-order mark as UTF-8; a UTF-8 mark is dropped.
// Unpaired surrogates become U+FFFD.
std::string DecodeLog(std::string bytes) {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    if (bytes.size() < 2) return bytes;
    const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    const bool little = b0 == 0xFF && b1 == 0xFE, big = b0 == 0xFE && b1 == 0xFF;
    if (!little && !big) return bytes;
    auto unit = [&](size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return little ? static_cast<unsigned>(a | (b << 8)) : static_cast<unsigned>((a << 8) | b);
    };
    std::string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        unsigned code = unit(i);
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size()) {
            unsigned low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                code = 0xFFFD;
            }
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        AppendUtf8(out, code);
    }
    return out;
}

// Lines of at most kMaxLineLength characters (a longer line is read as several).
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* stop = p + std::min<size_t>(kMaxLineLength, static_cast<size_t>(end - p));
        const char* q = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)));
        if (!q) q = stop;
        if (const void* cr = std::memchr(p, '\r', static_cast<size_t>(q - p)))
            q = static_cast<const char*>(cr);
        visit(std::string_view(p, static_cast<size_t>(q - p)));
        p = q;
        if (p < end && (*p == '\n' || *p == '\r')) ++p;
    }
}

// Feeds the file's lines to visit. An 8-bit file is read in pieces (logs
// run to hundreds of megabytes); a UTF-16 one (with its mark) is decoded whole.
template <typename Visit>
void ReadLogLines(const std::string& fileName, Visit visit) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) throw FileIoError(Tr(kMessageCannotOpen));
    const size_t chunk = std::max<size_t>(ReadBufferSize(file.get(), 1 << 22), 3);
    std::string buffer(chunk + kMaxLineLength, '\0');
    size_t carry = std::fread(buffer.data(), 1, 3, file.get());  // bytes of an unfinished line
    if (carry >= 2 && (buffer.compare(0, 2, "\xFF\xFE") == 0 || buffer.compare(0, 2, "\xFE\xFF") == 0)) {
        std::string bytes = buffer.substr(0, carry);
        char piece[1 << 16];
        for (size_t n; (n = std::fread(piece, 1, sizeof piece, file.get())) > 0;)
            bytes.append(piece, n);
        if (std::ferror(file.get())) throw FileIoError(Tr(kMessageCannotOpen));
        ForEachLine(DecodeLog(std::move(bytes)), visit);
        return;
    }
    if (carry == 3 && buffer.compare(0, 3, "\xEF\xBB\xBF") == 0) carry = 0;
    for (;;) {
        size_t n = std::fread(buffer.data() + carry, 1, chunk, file.get());
        if (std::ferror(file.get())) throw FileIoError(Tr(kMessageCannotOpen));
        const bool eof = n == 0;
        const char* p = buffer.data();
        const char* end = p + carry + n;
        while (p < end) {
            const char* stop = p + std::min<size_t>(kMaxLineLength, static_cast<size_t>(end - p));
            const char* q = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)));
            if (!q) q = stop;
            if (const void* cr = std::memchr(p, '\r', static_cast<size_t>(q - p)))
                q = static_cast<const char*>(cr);
            if (q == stop && q - p < static_cast<std::ptrdiff_t>(kMaxLineLength) && !eof)
                break;  // unfinished
            visit(std::string_view(p, static_cast<size_t>(q - p)));
            p = q;
            if (p < end && (*p == '\n' || *p == '\r')) ++p;
        }
        carry = static_cast<size_t>(end - p);
        if (eof) break;
        std::memmove(buffer.data(), p, carry);
    }
}

}  // namespace

bool LooksLikeNmea(std::string_view text) {
    std::string decoded = DecodeLog(std::string(text));
    bool found = false;
    ForEachLine(decoded, [&](std::string_view line) {
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ')
            line.remove_suffix(1);
        std::string_view type = SentenceType(line);
        if (type == "RMC" || type == "GGA" || type == "GLL" || type == "GNS" || type == "ZDA" ||
            type == "WPL")
            found = true;
    });
    return found;
}

TTrack* ReadNmeaLog(TTrackList& tracks, TWaypointList* waypoints, const std::string& fileName,
                    const TTrackProperty& defaults, bool keep, double timeZone) {
    RequireRegularFile(fileName, Tr(kMessageCannotOpen), Tr(kMessageCannotOpen));
    LogReader reader(LowerExtension(fileName) == ".gps", timeZone);
    ReadLogLines(fileName, [&](std::string_view line) { reader.Line(line); });
    auto track = std::make_unique<TTrack>();
    ApplyTrackProperty(*track, defaults);
    // File names are bytes; names in the tour are UTF-8.
    track->Name = SanitizeUtf8(FileNameOnly(fileName));
    reader.Finish(*track);

    const bool anyWaypoint = waypoints && !reader.waypoints.empty();
    if (track->Empty() && !anyWaypoint) throw FileIoError(Tr(kMessageNmeaEmpty));
    // Only now is the tour changed: a failed read leaves it as it was.
    if (anyWaypoint) {
        NearWaypointIndex near;
        near.AddAll(*waypoints);
        for (auto& w : reader.waypoints) {
            if (near.HasNear(*w)) continue;
            near.Add(waypoints->Add(std::move(w)));
        }
    }
    if (track->Empty()) return nullptr;
    if (!keep) tracks.Clear();
    return &tracks.Add(std::move(track));
}

void ImportNmeaFile(TourDocument& document, const std::string& fileName, bool keep) {
    TTrack* track = ReadNmeaLog(document.Tracks, &document.Waypoints, fileName, document.TrackDefaults, keep,
                                document.DocumentProperty.TimeZone);
    if (track) ComputeTrackStatistics(*track, document.Preference);
}

}  // namespace tb
