#include "formats/nmea_reader.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "formats/format_common.h"
#include "model/conversions.h"
#include "model/tour_document.h"
#include "platform/text_encoding.h"
#include "storage/plausible_values.h"

namespace tb {

namespace {

constexpr size_t kMaxLineLength = 255;
constexpr int kMaxFields = 24;

struct Fields {
    std::string_view field[kMaxFields];
    int count = 0;
};

void Split(std::string_view line, Fields& out) {
    out.count = 0;
    const char* p = line.data();
    const char* end = p + line.size();
    const char* start = p;
    for (; p < end; ++p) {
        if (*p != ',') continue;
        if (out.count == kMaxFields) return;
        out.field[out.count++] = std::string_view(start, static_cast<size_t>(p - start));
        start = p + 1;
    }
    if (out.count < kMaxFields)
        out.field[out.count++] = std::string_view(start, static_cast<size_t>(end - start));
}

// Characters from (1-based) position first, at most count of them, as
// Copy does: positions past the end give a shorter or empty text.
std::string_view Copy(std::string_view text, size_t first, size_t count) {
    if (first - 1 >= text.size()) return {};
    return text.substr(first - 1, count);
}

bool Int(std::string_view text, int& value) {
    std::int32_t v = 0;
    if (!TryParseInteger(text, v)) return false;
    value = v;
    return true;
}

// A point from a $GPRMC sentence whose status is "A"; false when any field
// does not convert.
bool MakePoint(const Fields& f, double height, double timeZone, TTrackPoint& point) {
    if (f.count < 10) return false;
    int hour, minute, second;
    if (!Int(Copy(f.field[1], 1, 2), hour) || !Int(Copy(f.field[1], 3, 2), minute) ||
        !Int(Copy(f.field[1], 5, 2), second))
        return false;
    if (second == 60) {
        second = 0;
        ++minute;
    }
    if (minute == 60) {
        minute = 0;
        ++hour;
    }
    int latDegrees, lonDegrees;
    double latMinutes, lonMinutes;
    if (!Int(Copy(f.field[3], 1, 2), latDegrees) || !TryParseDecimal(Copy(f.field[3], 3, 9), latMinutes))
        return false;
    if (!Int(Copy(f.field[5], 1, 3), lonDegrees) || !TryParseDecimal(Copy(f.field[5], 4, 9), lonMinutes))
        return false;
    double latitude = latDegrees + latMinutes / 60.0;
    double longitude = lonDegrees + lonMinutes / 60.0;
    if (f.field[4] == "S") latitude = -latitude;
    if (f.field[6] == "W") longitude = -longitude;
    if (!IsPlausiblePoint(latitude, longitude, height)) return false;
    int day, month, year;
    if (!Int(Copy(f.field[9], 1, 2), day) || !Int(Copy(f.field[9], 3, 2), month) ||
        !Int(Copy(f.field[9], 5, 2), year))
        return false;
    year += year >= 70 ? 1900 : 2000;
    TDateTime utc;
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, 0, utc)) return false;
    point = TTrackPoint(latitude, longitude, height, LocalFromUtc(utc, timeZone));
    return true;
}

class LogReader {
  public:
    LogReader(TTrack& track, bool prefixMode, double timeZone)
        : track_(track), prefixMode_(prefixMode), timeZone_(timeZone) {}

    long long offset = 0;  // of the line in the file
    long long total = 0;   // file size

    // Raises ConversionError for an unreadable $GPGGA altitude.
    void Line(std::string_view line) {
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ')
            line.remove_suffix(1);
        if (prefixMode_) {
            if (line.substr(0, 3) == "Tag") return;
            line.remove_prefix(std::min<size_t>(4, line.size()));
        }
        if (line.substr(0, 6) == "$GPGGA") {
            Split(line, fields_);
            pendingHeight_ = 0.0;
            if (fields_.count > 9 && !fields_.field[9].empty() &&
                !TryParseDecimal(fields_.field[9], pendingHeight_))
                throw ConversionError(kMessageBadNumber);
            return;
        }
        if (line.substr(0, 6) != "$GPRMC") return;
        Split(line, fields_);
        TTrackPoint point(0.0, 0.0, 0.0, 0.0);
        if (fields_.count > 2 && fields_.field[2] == "A" &&
            MakePoint(fields_, pendingHeight_, timeZone_, point)) {
            ReserveByFileSize(track_.Points, 0, offset, total);
            track_.Add(point);
        }
        pendingHeight_ = 0.0;
    }

  private:
    TTrack& track_;
    bool prefixMode_;
    double timeZone_;
    double pendingHeight_ = 0.0;
    Fields fields_;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void ReadNmeaLog(TTrackList& tracks, const std::string& fileName, const TTrackProperty& defaults, bool keep,
                 double timeZone) {
    RequireRegularFile(fileName, kMessageCannotOpen, kMessageCannotOpen);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) throw FileIoError(kMessageCannotOpen);
    if (!keep) tracks.Clear();
    auto owned = std::make_unique<TTrack>();
    ApplyTrackProperty(*owned, defaults);
    // File names are bytes; names in the tour are UTF-8.
    owned->Name = SanitizeUtf8(FileNameOnly(fileName));
    TTrack& track = tracks.Add(std::move(owned));
    size_t index = tracks.Count() - 1;

    LogReader reader(track, LowerExtension(fileName) == ".gps", timeZone);
    std::fseek(file.get(), 0, SEEK_END);
    reader.total = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    long long bufferStart = 0;  // file offset of the buffer's first byte
    constexpr size_t kChunk = 1 << 22;
    std::unique_ptr<char[]> buffer(new char[kChunk + kMaxLineLength]);
    size_t carry = 0;  // bytes of an unfinished line at the start of the buffer
    try {
        for (;;) {
            size_t n = std::fread(buffer.get() + carry, 1, kChunk, file.get());
            if (std::ferror(file.get())) throw FileIoError(kMessageCannotOpen);
            bool eof = n == 0;
            const char* p = buffer.get();
            const char* end = p + carry + n;
            while (p < end) {
                const char* stop = p + std::min<size_t>(kMaxLineLength, static_cast<size_t>(end - p));
                const char* q = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)));
                if (!q) q = stop;
                if (const void* cr = std::memchr(p, '\r', static_cast<size_t>(q - p)))
                    q = static_cast<const char*>(cr);
                if (q == stop && q - p < static_cast<std::ptrdiff_t>(kMaxLineLength) && !eof)
                    break;  // unfinished
                reader.offset = bufferStart + (p - buffer.get());
                reader.Line(std::string_view(p, static_cast<size_t>(q - p)));
                p = q;
                if (p < end && (*p == '\n' || *p == '\r')) ++p;
            }
            carry = static_cast<size_t>(end - p);
            bufferStart += p - buffer.get();
            if (eof) break;
            std::memmove(buffer.get(), p, carry);
        }
    } catch (...) {
        tracks.Delete(index);
        throw;
    }
}

void ImportNmeaFile(TourDocument& document, const std::string& fileName, bool keep) {
    ReadNmeaLog(document.Tracks, fileName, document.TrackDefaults, keep, document.DocumentProperty.TimeZone);
    if (!document.Tracks.Empty())
        ComputeTrackStatistics(document.Tracks[document.Tracks.Count() - 1], document.Preference);
}

}  // namespace tb
