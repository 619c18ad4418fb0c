/*
 * Reads a whole FIT file into memory and decodes it, including files chained one after another,
 * into the tour inside a read transaction. FitReader walks each file's messages, keeping up to 16
 * local definitions that say where each wanted field lies, and turns records into track points,
 * course points and locations into waypoints, and session starts and the course name into track
 * boundaries and names. At the end of every file FlushTracks cuts the gathered points into tracks
 * and computes their statistics, using segment lengths a SegmentsAhead thread worked out during a
 * long read. A format error commits what was read; any other failure rolls back.
 */
#include "formats/fit_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

#include "formats/format_common.h"
#include "formats/gpx.h"
#include "formats/read_transaction.h"
#include "formats/segments_ahead.h"
#include "formats/xml_stream.h"
#include "model/conversions.h"
#include "model/tour_document.h"
#include "platform/ordered_work.h"
#include "platform/text_encoding.h"
#include "platform/ui.h"
#include "storage/plausible_values.h"
#include "platform/i18n.h"

namespace tb {

namespace {

// CRC-16 (polynomial 0xA001, reflected) eight bytes at a time: table k
// gives the effect of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 8>;
// Table 0 is the ordinary byte-at-a-time table; each further table runs the previous table's entry
// through one more zero byte, so table k folds a byte that still has k bytes after it.
constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
        t[0][i] = crc;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}
constexpr CrcTables kCrc = MakeCrcTables();

// FIT times count seconds from 1989-12-31 00:00 UTC.
constexpr double kFitEpoch = 32873.0;
// 2147483648 semicircles make 180 degrees: a raw 1073741824 becomes 90.
constexpr double kDegreesPerSemicircle = 180.0 / 2147483648.0;

// Global message numbers of the profile that carry what a tour holds.
enum : std::uint16_t {
    kMesgSession = 18,
    kMesgRecord = 20,
    kMesgLocation = 29,
    kMesgCourse = 31,
    kMesgCoursePoint = 32,
};
constexpr std::uint8_t kFieldTimestamp = 253;

// The fields read, by slot; which field number fills which slot depends on
// the message (Slot()).
enum Slot {
    kLatitude,
    kLongitude,
    kAltitude,
    kEnhancedAltitude,
    kSpeed,
    kEnhancedSpeed,
    kHeartRate,
    kCadence,
    kName,
    kDescription,
    kStartTime,
    kPointTime,
    kSlotCount
};

// Returns -1 for every field not read, so Define stores only fields of the five wanted messages;
// one slot comes from different field numbers, e.g. kName is field 5 of a course, 6 of a course
// point and 0 of a location.
int SlotOf(std::uint16_t message, std::uint8_t field) {
    switch (message) {
        case kMesgRecord:
            switch (field) {
                case 0:
                    return kLatitude;
                case 1:
                    return kLongitude;
                case 2:
                    return kAltitude;
                case 3:
                    return kHeartRate;
                case 4:
                    return kCadence;
                case 6:
                    return kSpeed;
                case 73:
                    return kEnhancedSpeed;
                case 78:
                    return kEnhancedAltitude;
            }
            return -1;
        case kMesgSession:
            return field == 2 ? kStartTime : -1;
        case kMesgCourse:
            return field == 5 ? kName : -1;
        case kMesgCoursePoint:
            switch (field) {
                case 1:
                    return kPointTime;
                case 2:
                    return kLatitude;
                case 3:
                    return kLongitude;
                case 6:
                    return kName;
            }
            return -1;
        case kMesgLocation:
            switch (field) {
                case 0:
                    return kName;
                case 1:
                    return kLatitude;
                case 2:
                    return kLongitude;
                case 4:
                    return kAltitude;
                case 6:
                    return kDescription;
            }
            return -1;
    }
    return -1;
}

struct Field {
    // Offset from the start of the data message: the sum of the sizes of the fields defined before
    // it.
    std::uint16_t offset = 0;
    std::uint8_t size = 0;  // 0: not in the message
    std::uint8_t type = 0;  // base type number (low 5 bits)
};

struct Definition {
    bool defined = false;
    bool bigEndian = false;
    std::uint16_t message = 0;
    std::uint32_t size = 0;  // bytes of a data message, developer fields included
    bool wanted = false;     // a message the tour takes something from
    Field timestamp;
    std::array<Field, kSlotCount> slots{};
};

// Base types: size in bytes; 0 for string and byte arrays.
int BaseSize(std::uint8_t type) {
    static constexpr int kSizes[17] = {1, 1, 1, 2, 2, 4, 4, 0, 4, 8, 1, 2, 4, 0, 8, 8, 8};
    // Types above 16 give -1, which Number treats like strings and byte arrays: never a number.
    return type < 17 ? kSizes[type] : -1;
}

// memcpy reads unaligned bytes; for big-endian definitions the bytes are swapped, and any size
// other than 1, 2 or 4 is read as 8 bytes.
inline std::uint64_t Unsigned(const std::uint8_t* p, int size, bool big) {
    switch (size) {
        case 1:
            return p[0];
        case 2: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return big ? __builtin_bswap16(v) : v;
        }
        case 4: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return big ? __builtin_bswap32(v) : v;
        }
        default: {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            return big ? __builtin_bswap64(v) : v;
        }
    }
}

// The field's first value as a number; false when it is absent or holds the
// type's invalid value.
inline bool Number(const std::uint8_t* data, const Field& f, bool big, double& out) {
    const int size = BaseSize(f.type);
    // A field declared shorter than its base type is refused; a longer one is an array, and its
    // first element is read.
    if (f.size == 0 || size <= 0 || f.size < size) return false;
    const std::uint64_t raw = Unsigned(data + f.offset, size, big);
    const int bits = size * 8;
    const std::uint64_t ones = bits == 64 ? ~0ULL : (1ULL << bits) - 1;
    switch (f.type) {
        case 1:
        case 3:
        case 5:
        case 14: {  // signed: the largest value is invalid
            // For signed types the invalid value is the largest positive one, e.g. 0x7F for a
            // one-byte field.
            if (raw == ones >> 1) return false;
            const std::uint64_t sign = 1ULL << (bits - 1);
            // Sign extension: for one byte, raw 0xFF gives (0xFF ^ 0x80) - 0x80 = 0x7F - 0x80,
            // which wraps to -1.
            out = static_cast<double>(static_cast<std::int64_t>((raw ^ sign) - sign));
            return true;
        }
        case 10:
        case 11:
        case 12:
        case 16:  // "z" types: zero is invalid
            if (raw == 0) return false;
            out = static_cast<double>(raw);
            return true;
        case 8: {
            // Besides all-ones, a float that decodes to NaN or infinity is refused by the isfinite
            // check.
            if (raw == ones) return false;
            float v;
            const auto r = static_cast<std::uint32_t>(raw);
            std::memcpy(&v, &r, 4);
            out = v;
            return std::isfinite(out);
        }
        case 9: {
            if (raw == ones) return false;
            std::memcpy(&out, &raw, 8);
            return std::isfinite(out);
        }
        default:  // enum, unsigned and byte: all ones is invalid
            if (raw == ones) return false;
            out = static_cast<double>(raw);
            return true;
    }
}

std::string Text(const std::uint8_t* data, const Field& f) {
    // Only type 7 strings are read; any other type gives an empty text.
    if (f.size == 0 || f.type != 7) return {};
    const char* p = reinterpret_cast<const char*>(data + f.offset);
    // Control characters would make the name unwritable in XML formats.
    return XmlStreamWriter::WritableText(SanitizeUtf8(std::string(p, strnlen(p, f.size))));
}

// The file header's sizes and check sums are read little-endian whatever the definitions say.
std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The whole file; FIT activities of a day's ride are a few megabytes. The
// buffer is not cleared first: the file overwrites it at once.
struct FileBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
};

FileBytes ReadAll(const std::string& fileName) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) throw FileIoError(Tr(kMessageCannotOpen));
    // Used when the size cannot be found, as for a pipe.
    std::size_t capacity = 1 << 16;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(file.get());
        // With the size known, the first fread takes every byte and still leaves room, so the
        // second fread returns 0 and the loop ends without a copy; without the extra byte the
        // buffer would be full and get doubled.
        if (size > 0) capacity = static_cast<std::size_t>(size) + 1;  // a byte to see the end
        std::fseek(file.get(), 0, SEEK_SET);
    }
    FileBytes bytes{std::make_unique_for_overwrite<std::uint8_t[]>(capacity), 0};
    // Straight into place; a pipe or a file that grew goes on in larger buffers.
    for (;;) {
        if (bytes.size == capacity) {
            capacity *= 2;
            auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
            std::memcpy(larger.get(), bytes.data.get(), bytes.size);
            bytes.data = std::move(larger);
        }
        const std::size_t n = std::fread(bytes.data.get() + bytes.size, 1, capacity - bytes.size, file.get());
        bytes.size += n;
        // The loop ends only when fread returns nothing; a read error is told apart from the end
        // by ferror afterwards.
        if (n == 0) break;
    }
    if (std::ferror(file.get())) throw FileIoError(Tr(kMessageCannotOpen));
    return bytes;
}

bool LooksLikeHeader(const std::uint8_t* p, std::size_t available) {
    // The header size byte must be at least 12 and ".FIT" must sit at bytes 8 to 11; the same test
    // decides whether another chained file follows.
    return available >= 12 && p[0] >= 12 && std::memcmp(p + 8, ".FIT", 4) == 0;
}

class FitReader {
  public:
    FitReader(TourDocument& document, const std::string& fileName, const FitReadOptions& options)
        : doc_(document), options_(options), tx_(document, options.keepMask) {
        std::string stem = FileNameOnly(fileName);
        const std::size_t dot = stem.find_last_of('.');
        // The dot must not be the first character, so a name like ".fit" keeps its whole stem.
        if (dot != std::string::npos && dot > 0) stem.erase(dot);
        stem_ = stem;
        double h = std::trunc(doc_.DocumentProperty.TimeZone);
        double m = std::trunc((doc_.DocumentProperty.TimeZone - h) * 60.0);
        // Hours and minutes are truncated separately: a zone of 5.5 gives 5 h and 30 min, 19800 s;
        // -3.5 gives -3 h and -30 min, -12600 s.
        zoneSeconds_ = h * 3600.0 + m * 60.0;
    }

    void Read(const FileBytes& bytes) {
        const std::uint8_t* b = bytes.data.get();
        base_ = b;
        // Also rejects a file whose header claims to be longer than the file itself.
        if (!LooksLikeHeader(b, bytes.size) || b[0] > bytes.size) throw FileIoError(Tr(kMessageNotFit));
        tx_.Begin();
        // The time base for records read before any timestamp.
        readStart_ = Now();
        if (options_.progress) {
            options_.progress->SetProgressRange(0, 100);
            options_.progress->SetProgressPosition(0);
        }
        try {
            std::size_t at = 0;
            // Each call returns the offset after a file's data check sum, and the loop goes on
            // while another header starts there.
            do {
                at = ReadOne(b, bytes.size, at);
            } while (LooksLikeHeader(b + at, bytes.size - at));
            Finish();
        } catch (const FitFormatError&) {
            Finish();  // what was read before the damage stays
            throw;
        } catch (...) {
            ahead_.reset();  // its thread reads the points
            points_.clear();
            tx_.Rollback();
            if (options_.progress) options_.progress->FinishProgress();
            throw;
        }
    }

  private:
    void Finish() {
        FlushTracks();
        tx_.Commit();
        if (options_.progress) options_.progress->FinishProgress();
    }

    // One FIT file of a chain starting at `start`; returns where the next may begin.
    std::size_t ReadOne(const std::uint8_t* b, std::size_t total, std::size_t start) {
        const std::uint8_t* h = b + start;
        const std::size_t headerSize = h[0];
        if (start + headerSize > total) throw FitFormatError(Tr(kMessageFitTruncated));
        // The header check sum is tested only in headers of 14 bytes or more, and only when it is
        // not zero.
        if (headerSize >= 14 && Le16(h + 12) != 0 && FitCrc16(0, h, 12) != Le16(h + 12))
            throw FitFormatError(Tr(kMessageFitBadCrc));
        const std::size_t dataStart = start + headerSize;
        const std::size_t dataEnd = dataStart + Le32(h + 4);
        // The 2-byte check sum must still follow the data; otherwise the data are read as far as
        // they go and then reported as truncated.
        const bool truncated = dataEnd + 2 > total;
        const std::size_t limit = std::min(dataEnd, total);
        limit_ = limit;
        total_ = total;

        // Local message types and the timestamp are per file.
        for (Definition& d : definitions_)
            d = Definition();
        // Compressed timestamps of one file never build on the last timestamp of the file before.
        lastTimestamp_ = 0;
        std::size_t at = dataStart;
        // The check sum of a large file is summed beside the decoding.
        std::future<std::uint16_t> crc;
        if (!truncated) {
            // Above 1 MiB the sum runs on another thread while the messages decode; a smaller file
            // gets a deferred task that sums on this thread at get(). The sum covers header and
            // data.
            crc = std::async(dataEnd - start > (1u << 20) ? std::launch::async : std::launch::deferred,
                             [h, n = dataEnd - start] { return FitCrc16(0, h, n); });
        }
        try {
            ReadMessages(b, at, limit, truncated);
        } catch (const FitFormatError&) {
            // In a file shorter than its header says, whatever breaks is the cut.
            if (truncated) throw FitFormatError(Tr(kMessageFitTruncated));
            throw;
        }
        if (truncated) throw FitFormatError(Tr(kMessageFitTruncated));
        // get() waits for the thread, so the sum is complete before it is compared.
        if (crc.get() != Le16(b + dataEnd)) throw FitFormatError(Tr(kMessageFitBadCrc));
        FlushTracks();  // chained files are separate activities
        return dataEnd + 2;
    }

    void ReadMessages(const std::uint8_t* b, std::size_t at, std::size_t limit, bool truncated) {
        std::size_t nextProgress = at;
        while (at < limit) {
            // Progress is reported and events processed about once per MiB of data.
            if (at >= nextProgress) {
                Progress(at, total_);
                nextProgress = at + (1 << 20);
            }
            const std::uint8_t header = b[at++];
            // Bits 5 and 6 pick one of local types 0 to 3; the low five bits are the low five bits
            // of the time.
            if (header & 0x80) {  // compressed timestamp header
                const Definition& d = definitions_[(header >> 5) & 3];
                if (!d.defined) throw FitFormatError(Tr(kMessageFitDamaged));
                const std::uint32_t offset = header & 0x1F;
                std::uint32_t t = (lastTimestamp_ & ~0x1Fu) + offset;
                // A smaller offset means the five-bit counter wrapped: last 0x1234 (low bits 20)
                // with offset 4 gives 0x1220 + 4 + 0x20 = 0x1244.
                if (offset < (lastTimestamp_ & 0x1Fu)) t += 0x20;
                lastTimestamp_ = t;
                if (at + d.size > limit) throw FitFormatError(Cut(truncated));
                Data(d, b + at, true);
                at += d.size;
            } else if (header & 0x40) {
                // Bit 0x20 marks developer fields; the new definition replaces the local type's
                // previous one.
                at = Define(definitions_[header & 0x0F], b, at, limit, (header & 0x20) != 0, truncated);
            } else {
                const Definition& d = definitions_[header & 0x0F];
                if (!d.defined) throw FitFormatError(Tr(kMessageFitDamaged));
                if (at + d.size > limit) throw FitFormatError(Cut(truncated));
                Data(d, b + at, false);
                at += d.size;
            }
        }
    }

    // A message that runs past the data: the file was cut short, or its sizes lie.
    static const char* Cut(bool truncated) { return truncated ? Tr(kMessageFitTruncated) : Tr(kMessageFitDamaged); }

    std::size_t Define(Definition& d, const std::uint8_t* b, std::size_t at, std::size_t limit,
                       bool developer, bool truncated) {
        // The fixed part is a reserved byte, the architecture byte, two bytes of message number
        // and the field count.
        if (at + 5 > limit) throw FitFormatError(Cut(truncated));
        d = Definition();
        // Architecture 0 is little-endian, 1 big-endian; any other value counts as damage.
        if (b[at + 1] > 1) throw FitFormatError(Tr(kMessageFitDamaged));
        d.bigEndian = b[at + 1] == 1;
        d.message =
            static_cast<std::uint16_t>(d.bigEndian ? b[at + 2] << 8 | b[at + 3] : b[at + 2] | b[at + 3] << 8);
        const std::size_t fields = b[at + 4];
        at += 5;
        if (at + fields * 3 > limit) throw FitFormatError(Cut(truncated));
        std::uint32_t offset = 0;
        for (std::size_t i = 0; i < fields; ++i, at += 3) {
            const std::uint8_t number = b[at], size = b[at + 1], type = b[at + 2] & 0x1F;
            Field f{static_cast<std::uint16_t>(offset), size, type};
            // The timestamp is found by field number in every message, wanted or not.
            if (number == kFieldTimestamp) d.timestamp = f;
            const int slot = SlotOf(d.message, number);
            if (slot >= 0) d.slots[static_cast<std::size_t>(slot)] = f;
            offset += size;
        }
        if (developer) {
            if (at + 1 > limit) throw FitFormatError(Cut(truncated));
            const std::size_t count = b[at++];
            if (at + count * 3 > limit) throw FitFormatError(Cut(truncated));
            for (std::size_t i = 0; i < count; ++i, at += 3)
                offset += b[at + 1];  // skipped by size: their meaning lives in other messages
        }
        // The data message size includes developer bytes, so ReadMessages steps over them by size
        // alone.
        d.size = offset;
        // Only these five messages reach the switch in Data; the others only update the timestamp.
        d.wanted = d.message == kMesgRecord || d.message == kMesgSession || d.message == kMesgCourse ||
                   d.message == kMesgCoursePoint || d.message == kMesgLocation;
        d.defined = true;
        return at;
    }

    TDateTime LocalTime(double fitSeconds) const {
        // With zone 0, FIT time 0 gives kFitEpoch itself; a zone of 19800 s adds 0.229 of a day.
        return kFitEpoch + (fitSeconds + zoneSeconds_) / kSecondsPerDay;
    }

    void Data(const Definition& d, const std::uint8_t* p, bool compressedTime) {
        double v;
        bool hasTime = compressedTime;
        // A timestamp declared with another type may hold what no uint32 can.
        if (!compressedTime && d.timestamp.size && Number(p, d.timestamp, d.bigEndian, v) && v >= 0.0 &&
            v <= 4294967295.0) {
            // Every message with a valid timestamp updates lastTimestamp_, so later compressed
            // headers count from the newest one.
            lastTimestamp_ = static_cast<std::uint32_t>(v);
            hasTime = true;
        }
        if (!d.wanted) return;
        auto slot = [&](Slot s, double& out) { return Number(p, d.slots[s], d.bigEndian, out); };
        switch (d.message) {
            case kMesgRecord: {
                if (!(options_.kindMask & kKeepTracks)) return;
                double lat, lon;
                if (!slot(kLatitude, lat) || !slot(kLongitude, lon)) return;  // no fix: skipped
                lat *= kDegreesPerSemicircle;
                lon *= kDegreesPerSemicircle;
                if (!IsPlausiblePosition(lat, lon)) return;
                // Offset of the first kept record's data, passed with the current offset and
                // limit_ to ReserveByFileSize in AddPoint.
                if (points_.empty()) recordsStart_ = static_cast<std::size_t>(p - base_);
                // A record with no timestamp yet is spaced 10 s per point already gathered: index
                // n gets readStart_ plus 10n seconds.
                TTrackPoint point(lat, lon, 0.0,
                                  hasTime ? LocalTime(lastTimestamp_)
                                          : IncDays(readStart_, 10.0 * static_cast<double>(points_.size()) /
                                                                    kSecondsPerDay));
                double x;
                // The enhanced field wins; a raw 3000 gives 3000 / 5 - 500 = 100, rounded to the
                // nearest whole number.
                if (slot(kEnhancedAltitude, x) || slot(kAltitude, x))
                    point.Height = std::nearbyint(x / 5.0 - 500.0);
                if (slot(kEnhancedSpeed, x) || slot(kSpeed, x))
                    point.Speed = static_cast<float>(x / 1000.0 * 3.6);
                // A value no receiver records is damage: the point is dropped, as the other readers do.
                if (!IsPlausibleHeight(point.Height) || !IsPlausibleSpeed(point.Speed)) return;
                // A field may be declared wider than the protocol's byte.
                if (slot(kHeartRate, x) && x >= 0 && x <= 32767) point.HeartRate = static_cast<std::int16_t>(x);
                if (slot(kCadence, x) && x >= 0 && x <= 32767) point.Cadence = static_cast<std::int16_t>(x);
                AddPoint(point, p);
                return;
            }
            case kMesgSession: {
                double start;
                // Starts are collected for FlushTracks, which sorts them, so their order in the
                // file does not matter.
                if (slot(kStartTime, start)) sessionStarts_.push_back(LocalTime(start));
                return;
            }
            case kMesgCourse:
                // A later course message replaces the name; FlushTracks clears it after each file.
                courseName_ = Text(p, d.slots[kName]);
                return;
            case kMesgCoursePoint:
            case kMesgLocation: {
                if (!(options_.kindMask & kKeepWaypoints)) return;
                double lat, lon;
                if (!slot(kLatitude, lat) || !slot(kLongitude, lon)) return;
                auto w = std::make_unique<TWaypoint>();
                w->Latitude = lat * kDegreesPerSemicircle;
                w->Longitude = lon * kDegreesPerSemicircle;
                if (!IsPlausiblePosition(w->Latitude, w->Longitude)) return;
                w->Name = Text(p, d.slots[kName]);
                w->Description = Text(p, d.slots[kDescription]);
                double x;
                // Here the height is truncated, where track points round to nearest.
                if (slot(kAltitude, x)) w->Height = std::trunc(x / 5.0 - 500.0);
                if (!IsPlausibleHeight(w->Height)) return;
                // A course point takes its own time field; a location takes the last timestamp,
                // but only when this message carried one or came with a compressed header.
                if (d.message == kMesgCoursePoint ? slot(kPointTime, x) : hasTime)
                    w->Time = LocalTime(d.message == kMesgCoursePoint ? x : lastTimestamp_);
                if (!IsPlausibleTime(w->Time)) return;
                // Only when existing waypoints are kept is a waypoint close to one already in the
                // list dropped; the search also sees waypoints added earlier in this read.
                if ((options_.keepMask & kKeepWaypoints) && FindWaypointNear(doc_.Waypoints, *w) >= 0) return;
                doc_.Waypoints.Add(std::move(w));
                return;
            }
        }
    }

    void AddPoint(const TTrackPoint& point, const std::uint8_t* p) {
        // A full vector is about to reallocate, so the segment thread is held off for that moment
        // only; otherwise push_back needs no lock.
        if (points_.size() == points_.capacity()) {
            // The storage moves: the segment thread must not read it meanwhile.
            std::unique_lock<std::mutex> hold;
            if (ahead_) hold = ahead_->HoldPoints();
            ReserveByFileSize(points_, static_cast<long long>(recordsStart_), static_cast<long long>(p - base_),
                              static_cast<long long>(limit_));
            points_.push_back(point);
        } else {
            points_.push_back(point);
        }
        // Published tells the running thread how many points it may read; the thread starts once
        // the count reaches SegmentsAhead::kWorthFrom and more than one work thread exists.
        if (ahead_)
            ahead_->Published(points_.size());
        else if (points_.size() == SegmentsAhead::kWorthFrom && WorkThreads() > 1)
            try {
                ahead_ = std::make_unique<SegmentsAhead>(points_);
            } catch (const std::system_error&) {
                // No thread to be had: the statistics work the lengths out afterwards.
            }
    }

    // The records read so far become tracks: one per session (a session's
    // records are those from its start time to the next session's).
    void FlushTracks() {
        TSegmentLengths lengths;
        if (ahead_) {
            // The thread is finished before points_ is moved or copied below.
            lengths = ahead_->Finish();
            ahead_.reset();
        }
        if (points_.empty()) {
            // A file without records drops its session starts, so they cannot cut the next file's
            // points.
            sessionStarts_.clear();
            return;
        }
        std::sort(sessionStarts_.begin(), sessionStarts_.end());
        std::vector<std::size_t> cuts{0};
        std::size_t i = 0;
        // Each later session start moves i to the first point not before it; a cut is made only
        // for a non-empty part short of the end, and points before the first start stay in the
        // first track. Times 1 to 10 with starts 0, 4, 20 give cuts 0, 3, 10: two tracks.
        for (std::size_t s = 1; s < sessionStarts_.size(); ++s) {
            while (i < points_.size() && points_[i].Time < sessionStarts_[s])
                ++i;
            if (i > cuts.back() && i < points_.size()) cuts.push_back(i);
        }
        cuts.push_back(points_.size());
        for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
            TTrack& track = doc_.Tracks.Add(doc_.NewTrack());
            TSegmentLengths part;
            // With a single track the points and lengths are moved instead of copied.
            if (cuts.size() == 2) {
                track.Points = std::move(points_);
                part = std::move(lengths);
            } else {
                const auto from = static_cast<std::ptrdiff_t>(cuts[c]), to = static_cast<std::ptrdiff_t>(cuts[c + 1]);
                track.Points.assign(points_.begin() + from, points_.begin() + to);
                // The lengths are sliced like the points, when the thread produced any.
                if (!lengths.Slant.empty()) {
                    part.Slant.assign(lengths.Slant.begin() + from, lengths.Slant.begin() + to);
                    part.Horizontal.assign(lengths.Horizontal.begin() + from, lengths.Horizontal.begin() + to);
                }
            }
            // Shrinks only when the spare room exceeds a quarter plus 4096: for 10000 points, a
            // capacity above 16596.
            if (track.Points.capacity() > track.Count() + track.Count() / 4 + 4096)
                track.Points.shrink_to_fit();
            // Without a course name: the file stem, the start date and the first five characters
            // of the start time text.
            track.Name = courseName_.empty() ? stem_ + " " + FormatDateText(track[0].Time) + " " +
                                                   FormatTimeText(track[0].Time).substr(0, 5)
                                             : courseName_;
            doc_.ComputeStatistics(track, part.Slant.empty() ? nullptr : &part);
        }
        // Releases the vector's storage, whether it was moved from or copied.
        points_ = {};
        sessionStarts_.clear();
        courseName_.clear();
    }

    void Progress(std::size_t at, std::size_t total) {
        if (!options_.progress) return;
        options_.progress->SetProgressPosition(
            static_cast<int>(static_cast<double>(at) * 100.0 / static_cast<double>(total)));
        options_.progress->ProcessEvents();
    }

    TourDocument& doc_;
    FitReadOptions options_;
    ReadTransaction tx_;
    std::string stem_;
    double zoneSeconds_ = 0.0;
    TDateTime readStart_ = 0.0;
    // Indexed by local message type, 0 to 15.
    std::array<Definition, 16> definitions_{};
    std::uint32_t lastTimestamp_ = 0;
    std::vector<TTrackPoint> points_;     // records of the current file
    std::unique_ptr<SegmentsAhead> ahead_;  // after points_: stopped before they go
    std::size_t recordsStart_ = 0;        // offset of the first record of points_
    std::size_t limit_ = 0;               // end of the current file's data
    std::size_t total_ = 0;               // file size
    const std::uint8_t* base_ = nullptr;  // the file's first byte
    std::vector<TDateTime> sessionStarts_;
    std::string courseName_;
};

}  // namespace

// Eight bytes per step: the first two mix with the 16-bit sum, the other six need only the tables;
// the remaining bytes go one at a time.
std::uint16_t FitCrc16(std::uint16_t crc, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (; n >= 8; n -= 8, p += 8) {
        crc = static_cast<std::uint16_t>(kCrc[7][(crc ^ p[0]) & 0xFF] ^ kCrc[6][((crc >> 8) ^ p[1]) & 0xFF] ^
                                         kCrc[5][p[2]] ^ kCrc[4][p[3]] ^ kCrc[3][p[4]] ^ kCrc[2][p[5]] ^
                                         kCrc[1][p[6]] ^ kCrc[0][p[7]]);
    }
    for (; n > 0; --n, ++p)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrc[0][(crc ^ *p) & 0xFF]);
    return crc;
}

void ReadFitFile(TourDocument& document, const std::string& fileName, const FitReadOptions& options) {
    // A missing file gets its own message before any read is tried.
    if (!FileExists(fileName)) throw FileIoError(Tr(kMessageFileNotFound));
    const FileBytes bytes = ReadAll(fileName);
    FitReader reader(document, fileName, options);
    reader.Read(bytes);
}

}  // namespace tb
