/*
 * Reads and writes the binary tour file, a flat run of tagged chunks, each an 8-byte header (four
 * tag characters and a little-endian 32-bit length that counts the header) followed by a fixed
 * record whose string fields hold offsets to NUL-ended CP932 text placed after it. Write lays out
 * every chunk in a ChunkBuilder, patching each length in End, and leaves track points as deferred
 * segments that WriteTo converts while streaming to an AtomicFileWriter. Read walks the chunks
 * through ChunkReader over a buffered InputFile, checking each header against its parent and
 * parsing nested lists, routes and tracks in local lambdas. A structural fault throws Damaged and
 * ends the read, while items with implausible values are dropped one by one. Thumbnails for photo
 * waypoints come from one process-wide hook, after success or damage.
 */
#include "storage/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "model/conversions.h"
#include "model/dialogs/property_forms.h"
#include "model/tour_document.h"
#include "platform/atomic_file.h"
#include "platform/text_encoding.h"
#include "platform/ui.h"
#include "storage/plausible_values.h"
#include "platform/i18n.h"

namespace tb {
namespace {

// Fixed record sizes (the bytes after the 8-byte chunk header).
constexpr std::size_t kVrsnSize = 32;
constexpr std::size_t kDocmSize = 188;
constexpr std::size_t kGmstSize = 192;
constexpr std::size_t kGestSize = 132;
constexpr std::size_t kSmstSize = 36;
constexpr std::size_t kWpntSize = 116;
constexpr std::size_t kRtprSize = 96;
constexpr std::size_t kTrprSize = 124;
constexpr std::size_t kPmstSize = 140;
constexpr std::size_t kTrdmSize = 124;
constexpr std::size_t kTrbdPointSize = 52;
// Strings are scanned for their NUL over at most this many bytes; text without a NUL inside that
// span is cut at the limit.
constexpr std::size_t kMaxStringLength = 65535;

// ChunkReader::Header treats any tag outside this list as damage, so a chunk a reader merely
// passes over (TRDM, say) must still be listed here or files holding it fail to load.
constexpr const char* kKnownTags[] = {"VRSN", "DOCM", "GMST", "GEST", "SMST", "WPTS", "WPNT", "RTES",
                                      "RUTE", "RTPR", "TRKS", "TRAK", "TRPR", "PMST", "TRDM", "TRBD"};

// Little-endian fields.
void PutU32(char* p, std::uint32_t v) {
    // Least significant byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Negative values are stored as two's complement through the unsigned path: -1 becomes FF FF FF
// FF.
void PutI32(char* p, std::int32_t v) {
    PutU32(p, static_cast<std::uint32_t>(v));
}
void PutI16(char* p, std::int16_t v) {
    auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<char>(u & 0xFF);
    p[1] = static_cast<char>(u >> 8);
}
// Only the low 8 bits survive: 300 is stored as 44.
void PutU8(char* p, std::int32_t v) {
    p[0] = static_cast<char>(static_cast<std::uint8_t>(v));
}
void PutBool(char* p, bool v) {
    p[0] = v ? 1 : 0;
}
// The double is narrowed to float before storing, so precision beyond float is lost.
void PutF32(char* p, double v) {
    PutU32(p, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
}
void PutF64(char* p, double v) {
    auto u = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Builds the value from the highest byte down, reversing PutU32: bytes 78 56 34 12 give
// 0x12345678.
std::uint32_t GetU32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}
std::int32_t GetI32(const char* p) {
    return static_cast<std::int32_t>(GetU32(p));
}
// The two bytes are joined and then reinterpreted as signed: FF FF gives -1.
std::int16_t GetI16(const char* p) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(p[0]) |
                                     (static_cast<unsigned char>(p[1]) << 8));
}
// Always 0 to 255, never negative, whatever the byte.
std::int32_t GetU8(const char* p) {
    return static_cast<unsigned char>(p[0]);
}
bool GetBool(const char* p) {
    return p[0] != 0;
}
double GetF32(const char* p) {
    return std::bit_cast<float>(GetU32(p));
}
double GetF64(const char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return std::bit_cast<double>(v);
}

// ---------------------------------------------------------------- writing

// Builds the file in memory except for the track points, which are only
// converted while the file is written, so a save does not hold a second copy
// of every point. Chunk headers are filled in when each chunk ends.
class ChunkBuilder {
  public:
    // Where a chunk began: its segment, the offset there and in the file.
    struct Mark {
        std::size_t segment;
        std::size_t offset;
        std::uint64_t position;
    };

    // Starts with one empty segment, so Out() and Position() always have a last segment to use.
    ChunkBuilder() : segments_(1) {}

    // Writes the tag and four zero bytes as a placeholder length; the Mark keeps segment and
    // offset so End can patch the header even after Points has opened new segments.
    Mark Begin(const char* tag) {
        Mark m{segments_.size() - 1, Out().size(), Position()};
        Out().append(tag, 4);
        Out().append(4, '\0');
        return m;
    }
    // The length is everything from the chunk's first header byte to the current file position,
    // nested chunks and deferred points included: a VRSN chunk is 8 + 32 = 40.
    void End(const Mark& m) {
        PutI32(&segments_[m.segment].bytes[m.offset + 4], static_cast<std::int32_t>(Position() - m.position));
    }
    // Zero-filled record in the current segment; returns its offset there.
    std::size_t Record(std::size_t size) {
        // Pointers from At() are only valid until the next append, so callers fill all fixed
        // fields of a record before calling String.
        std::size_t pos = Out().size();
        Out().append(size, '\0');
        return pos;
    }
    char* At(std::size_t offset) { return &Out()[offset]; }
    // Stores the string's offset from the record start in the record, then the text and its NUL.
    void String(std::size_t record, std::size_t field, const std::string& utf8) {
        PutI32(At(record + field), static_cast<std::int32_t>(Out().size() - record));
        std::string text = Utf8ToCp932(utf8);
        Out().append(text.c_str());  // a NUL inside would end the string on reading anyway
        Out().push_back('\0');
    }
    // The point records of a track, converted when written.
    void Points(const TTrack& track, double tz) {
        std::uint64_t size = kTrbdPointSize * track.Points.size();
        std::uint64_t start = Position();
        segments_.back().points = &track;
        segments_.back().timeZone = tz;
        segments_.emplace_back();
        segments_.back().position = start + size;
    }
    // File offset of the next byte: where the last segment starts plus what it holds so far.
    std::uint64_t Position() const { return segments_.back().position + segments_.back().bytes.size(); }

    // Emits each segment's bytes and then its deferred points, converted in blocks of up to 32768
    // records (1,703,936 bytes); the first failed write stops it and returns false.
    bool WriteTo(AtomicFileWriter& out) const {
        constexpr std::size_t kBlock = 32768;
        std::vector<char> block;
        for (const Segment& seg : segments_) {
            if (!out.Write(seg.bytes)) return false;
            if (!seg.points) continue;
            const auto& points = seg.points->Points;
            block.resize(std::min(points.size(), kBlock) * kTrbdPointSize);
            for (std::size_t i = 0; i < points.size();) {
                std::size_t count = std::min(kBlock, points.size() - i);
                // Zeroing first leaves the unwritten tail of each 52-byte record (bytes 44 to 51)
                // as zeros.
                std::memset(block.data(), 0, count * kTrbdPointSize);
                for (std::size_t k = 0; k < count; ++k)
                    PutPoint(block.data() + k * kTrbdPointSize, points[i + k], seg.timeZone);
                if (!out.Write(block.data(), count * kTrbdPointSize)) return false;
                i += count;
            }
        }
        return true;
    }

  private:
    // Bytes, then optionally the points of one track.
    struct Segment {
        std::string bytes;
        std::uint64_t position = 0;  // of the first byte in the file
        const TTrack* points = nullptr;
        double timeZone = 0.0;
    };

    // Point layout: latitude, longitude, height and UTC time as doubles at 0 to 24, speed as float
    // at 32, a constant -1 float at 36, heart rate and cadence as 16-bit values at 40 and 42.
    static void PutPoint(char* p, const TTrackPoint& pt, double tz) {
        PutF64(p, pt.Latitude);
        PutF64(p + 8, pt.Longitude);
        PutF64(p + 16, pt.Height);
        PutF64(p + 24, UtcFromLocal(pt.Time, tz));
        PutF32(p + 32, pt.Speed);
        PutF32(p + 36, -1.0);
        PutI16(p + 40, pt.HeartRate);
        PutI16(p + 42, pt.Cadence);
    }

    std::string& Out() { return segments_.back().bytes; }

    std::vector<Segment> segments_;
};

// The box of the whole tour from the boxes of its parts; a tour without
// points gets the fixed box of the Japanese islands, as everywhere else.
TBoundingBox TourBounds(const TWaypointList& waypoints, const TRouteList& routes,
                        const std::vector<TBoundingBox>& trackBoxes) {
    TBoundingBox box;
    if (!waypoints.Empty()) box.Widen(WaypointListBoundingBox(waypoints));
    if (!routes.Empty()) box.Widen(RouteListBoundingBox(routes));
    for (const TBoundingBox& b : trackBoxes)
        box.Widen(b);
    if (IsEmptyBoundingBox(box)) return TBoundingBox{24.0, 123.0, 46.0, 146.0};
    return box;
}

// Order is min latitude, min longitude, max latitude, max longitude; Read rebuilds the DOCM box
// from the same four doubles in the same order.
void PutBounds(char* p, const TBoundingBox& b) {
    PutF64(p, b.MinLatitude);
    PutF64(p + 8, b.MinLongitude);
    PutF64(p + 16, b.MaxLatitude);
    PutF64(p + 24, b.MaxLongitude);
}

// Times are stored as UTC converted from local time with tz; Read reverses this with the zone
// found in the file's DOCM chunk.
void WriteWaypoint(ChunkBuilder& w, const TWaypoint& wp, double tz) {
    auto c = w.Begin("WPNT");
    std::size_t r = w.Record(kWpntSize);
    char* p = w.At(r);
    PutF64(p, wp.Latitude);
    PutF64(p + 8, wp.Longitude);
    PutF64(p + 16, wp.Height);
    PutF64(p + 24, UtcFromLocal(wp.Time, tz));
    PutF32(p + 32, wp.Opacity);
    PutI32(p + 36, wp.Color);
    PutU8(p + 40, wp.Icon);
    PutU8(p + 41, wp.Rotation);
    PutBool(p + 42, wp.Section);
    PutBool(p + 43, wp.ImageLink);
    w.String(r, 44, wp.Name);
    w.String(r, 48, wp.Description);
    w.String(r, 52, wp.Image);
    w.String(r, 56, wp.Url);
    w.String(r, 60, wp.ImageSrc);
    w.String(r, 64, wp.Keywords);
    w.End(c);
}

void WriteWaypointList(ChunkBuilder& w, const TWaypointList& list, double tz) {
    auto c = w.Begin("WPTS");
    for (const TWaypoint& wp : list)
        WriteWaypoint(w, wp, tz);
    w.End(c);
}

// "yymmddhhnnss" of the first point's local time and three random capitals.
void NewTrackId(TTrack& track, std::mt19937& random) {
    // Requires at least one point, since front() is read; Write calls it only for non-empty
    // tracks. The year term keeps two non-negative digits: year -5 gives -5 % 100 = -5, then 95.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDateTime(track.Points.front().Time, y, mo, d, h, mi, s, ms);
    std::uniform_int_distribution<int> letter('A', 'Z');
    char id[32] = {};
    std::snprintf(id, sizeof id, "%02d%02d%02d%02d%02d%02d%c%c%c", ((y % 100) + 100) % 100, mo % 100, d % 100,
                  h % 100, mi % 100, s % 100, letter(random), letter(random), letter(random));
    std::memset(track.TrackId, 0, sizeof track.TrackId);
    // Twelve digits and three letters make 15 characters, copied into a zeroed TrackId, so a new
    // random suffix is drawn at every save.
    std::memcpy(track.TrackId, id, 15);
}

// A TRAK chunk holds TRPR, PMST, TRDM and TRBD in that order; box is the precomputed box of this
// track.
void WriteTrack(ChunkBuilder& w, const TTrack& t, const TBoundingBox& box, double tz) {
    auto trak = w.Begin("TRAK");

    auto c = w.Begin("TRPR");
    std::size_t r = w.Record(kTrprSize);
    // At most 15 id bytes go into the 16-byte field, which is zero-filled, so Read's strnlen of 16
    // always stops at a NUL written here.
    std::memcpy(w.At(r), t.TrackId, std::min<std::size_t>(15, std::strlen(t.TrackId)));
    char* p = w.At(r);
    PutI32(p + 16, t.Color);
    PutI32(p + 20, t.Width);
    PutI32(p + 24, t.TargetPoints);
    PutF32(p + 28, t.Opacity);
    PutF32(p + 32, t.HiddenRadius);
    PutBool(p + 36, t.DoReduce);
    PutBool(p + 37, t.HideInitial);
    PutBool(p + 38, t.HideFinal);
    w.String(r, 40, t.Name);
    w.String(r, 44, t.Description);
    w.String(r, 48, t.Keywords);
    w.String(r, 52, t.Url);
    w.String(r, 56, t.ImageSrc);
    w.End(c);

    const ProfileMapStyle& ps = t.ProfileMapStyle;
    c = w.Begin("PMST");
    p = w.At(w.Record(kPmstSize));
    PutI32(p, ps.Width);
    PutI32(p + 4, ps.Height);
    PutI32(p + 8, ps.MarginLeft);
    PutI32(p + 12, ps.MarginTop);
    PutI32(p + 16, ps.MarginRight);
    PutI32(p + 20, ps.MarginBottom);
    PutI32(p + 24, ps.LineWidth);
    PutI32(p + 28, ps.LineColor);
    PutI32(p + 32, ps.AxisColor);
    PutI32(p + 36, ps.ScaleColor);
    PutI32(p + 40, ps.LabelColor);
    PutF32(p + 44, ps.RangeLeft);
    PutF32(p + 48, ps.RangeTop);
    PutF32(p + 52, ps.RangeRight);
    PutF32(p + 56, ps.RangeBottom);
    PutF32(p + 60, ps.DivX);
    PutF32(p + 64, ps.DivY);
    PutF32(p + 68, ps.Interval);
    PutBool(p + 72, ps.AutoFit);
    PutBool(p + 73, ps.AutoDivision);
    PutBool(p + 74, ps.AutoSetting);
    w.End(c);

    const TrackStatistics& st = t.TrackStatistics;
    // TRDM is a summary written from the statistics just recomputed; Read ignores it.
    c = w.Begin("TRDM");
    p = w.At(w.Record(kTrdmSize));
    PutF64(p, UtcFromLocal(t.StartTime(), tz));
    PutF64(p + 8, UtcFromLocal(t.EndTime(), tz));
    PutBounds(p + 16, box);
    PutF32(p + 48, st.MovingSurfaceDistance);
    PutF32(p + 52, st.MovingHorizontalDistance);
    PutF32(p + 56, st.AverageSpeed);
    PutF32(p + 60, st.MovingAverageSpeed);
    PutF32(p + 64, st.MaxSpeed);
    PutI32(p + 68, st.ElapsedTime);
    PutI32(p + 72, st.MovingTime);
    PutI32(p + 76, st.MaxHeight);
    PutI32(p + 80, st.MinHeight);
    PutI32(p + 84, st.TotalClimb);
    PutI32(p + 88, st.TotalDescent);
    w.End(c);

    c = w.Begin("TRBD");
    // The TRBD body starts with the point count and the record size, which Read checks before
    // trusting the count.
    p = w.At(w.Record(8));
    PutI32(p, static_cast<std::int32_t>(t.Points.size()));
    PutI32(p + 4, static_cast<std::int32_t>(kTrbdPointSize));
    // Points is called before End so the TRBD and TRAK lengths include the deferred point bytes.
    w.Points(t, tz);
    w.End(c);

    w.End(trak);
}

// ---------------------------------------------------------------- reading

// Any structural fault of the file; ends the read.
struct Damaged {};

// Positioned reads through a buffer, so chunk headers and small records do
// not each cost a system call and large point blocks are not copied twice.
class InputFile {
  public:
    ~InputFile() {
        if (fd_ >= 0) close(fd_);
    }
    bool Open(const std::string& path) {
        // Non-blocking, so a FIFO named like a tour fails below instead of waiting for a writer.
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) return false;
        struct stat st {};
        // Only regular files pass; on failure the descriptor stays open and is closed by the
        // destructor. The size is taken once here, so later growth is not seen.
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        size_ = static_cast<std::uint64_t>(st.st_size);
        return true;
    }
    std::uint64_t Size() const { return size_; }

    // Reads exactly n bytes at pos; a short read is damage.
    void ReadAt(std::uint64_t pos, char* dst, std::size_t n) {
        // Written as n > size_ - pos rather than pos + n > size_ so a huge n cannot wrap around
        // and pass.
        if (pos > size_ || n > size_ - pos) throw Damaged{};
        // Served from the window when the whole range is inside it, without a system call.
        if (pos >= bufPos_ && pos + n <= bufPos_ + buf_.size()) {
            std::memcpy(dst, buf_.data() + (pos - bufPos_), n);
            return;
        }
        // Reads of 32 KiB or more go straight into dst, leaving the window as it was.
        if (n >= kWindow / 2) {
            Pread(pos, dst, n);
            return;
        }
        // Otherwise the window is refilled from pos, up to 64 KiB but clipped at the file end; the
        // bounds check above guarantees it still holds at least n bytes.
        buf_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - pos)));
        Pread(pos, buf_.data(), buf_.size());
        bufPos_ = pos;
        std::memcpy(dst, buf_.data(), n);
    }

  private:
    static constexpr std::size_t kWindow = 1 << 16;

    // Loops over partial reads and retries on EINTR; end of file (for example a file truncated
    // after opening) or any other error becomes Damaged.
    void Pread(std::uint64_t pos, char* dst, std::size_t n) {
        while (n > 0) {
            ssize_t got = pread(fd_, dst, n, static_cast<off_t>(pos));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) throw Damaged{};
            dst += got;
            pos += static_cast<std::uint64_t>(got);
            n -= static_cast<std::size_t>(got);
        }
    }

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::vector<char> buf_;
    std::uint64_t bufPos_ = 0;
};

struct Chunk {
    // Five bytes so the four tag characters stay NUL-ended; Is compares only the first four.
    char tag[5] = {};
    std::uint64_t start = 0;  // first byte of the record (after the header)
    std::uint64_t end = 0;    // first byte after the chunk
    bool Is(const char* t) const { return std::memcmp(tag, t, 4) == 0; }
    std::uint64_t BodySize() const { return end - start; }
};

class ChunkReader {
  public:
    explicit ChunkReader(InputFile& file) : file_(file) {}

    // The chunk at pos, which must lie wholly inside its parent.
    Chunk Header(std::uint64_t pos, std::uint64_t parentEnd) {
        // Callers loop only while pos < parentEnd, so this subtraction does not wrap; fewer than 8
        // bytes left cannot hold a header.
        if (parentEnd - pos < 8) throw Damaged{};
        char h[8];
        file_.ReadAt(pos, h, 8);
        Chunk c;
        std::memcpy(c.tag, h, 4);
        bool known = std::any_of(std::begin(kKnownTags), std::end(kKnownTags),
                                 [&](const char* t) { return std::memcmp(t, h, 4) == 0; });
        std::int32_t length = GetI32(h + 4);
        // A length below 8 is rejected, so every loop over chunks advances by at least 8 bytes and
        // ends. Example: a chunk at 100 claiming 40 bytes inside a parent ending at 130 fails,
        // since 40 > 30.
        if (!known || length < 8 || static_cast<std::uint64_t>(length) > parentEnd - pos) throw Damaged{};
        c.start = pos + 8;
        c.end = pos + static_cast<std::uint64_t>(length);
        return c;
    }

    // The fixed record of a chunk without strings.
    void Fixed(const Chunk& c, char* record, std::size_t size) {
        if (c.BodySize() < size) throw Damaged{};
        file_.ReadAt(c.start, record, size);
    }

    // The whole body of a chunk with strings; it must hold the fixed record.
    const std::string& Body(const Chunk& c, std::size_t recordSize) {
        if (c.BodySize() < recordSize) throw Damaged{};
        body_.resize(static_cast<std::size_t>(c.BodySize()));
        file_.ReadAt(c.start, body_.data(), body_.size());
        return body_;
    }

    // The string whose offset is stored at field of the record just read.
    std::string String(std::size_t field) const {
        std::int32_t offset = GetI32(body_.data() + field);
        if (offset < 0 || static_cast<std::size_t>(offset) >= body_.size()) throw Damaged{};
        std::size_t from = static_cast<std::size_t>(offset);
        std::size_t limit = std::min(body_.size(), from + kMaxStringLength);
        const char* begin = body_.data() + from;
        const char* nul = static_cast<const char*>(std::memchr(begin, '\0', limit - from));
        std::size_t length = nul ? static_cast<std::size_t>(nul - begin) : limit - from;
        return Cp932ToUtf8(std::string_view(begin, length));
    }

    InputFile& File() { return file_; }

  private:
    InputFile& file_;
    std::string body_;
};

// One function-local static shared by every TDataFile; SetThumbnailMaker replaces it for all of
// them.
TDataFile::ThumbnailMaker& ThumbnailHook() {
    static TDataFile::ThumbnailMaker maker;
    return maker;
}

}  // namespace

// Each of the first three digits fills one byte: "1.01" gives 1*65536 + 0*256 + 1 = 65537, "2"
// gives 131072, and further digits are ignored.
std::int32_t EncodeVersion(std::string_view version) {
    // "a.bc": the digits in order, whatever the separator.
    int digits[3] = {0, 0, 0};
    int count = 0;
    for (char ch : version) {
        if (ch >= '0' && ch <= '9' && count < 3) digits[count++] = ch - '0';
    }
    return digits[0] * 65536 + digits[1] * 256 + digits[2];
}

// Turns the three bytes back into a decimal number: 65537 gives 1 + 0 + 100 = 101, the value
// compared against 101 in Read.
int DecodeVersion(std::int32_t encoded) {
    auto u = static_cast<std::uint32_t>(encoded);
    return static_cast<int>(u & 0xFF) + 10 * static_cast<int>((u >> 8) & 0xFF) +
           100 * static_cast<int>((u >> 16) & 0xFF);
}

// True only when the path opens as a regular file.
bool IsReadableFile(const std::string& path) {
    InputFile file;
    return file.Open(path);
}

// Looks only at the first tag: a file shorter than 4 bytes is not a tour, and nothing after the
// tag is checked.
bool IsTourFile(const std::string& path) {
    InputFile file;
    if (!file.Open(path)) return false;
    char tag[4];
    try {
        file.ReadAt(0, tag, 4);
    } catch (const Damaged&) {
        return false;
    }
    return std::memcmp(tag, "VRSN", 4) == 0;
}

TDataFile::TDataFile(const TPreference& preference)
    : preference_(preference), timeZone_(preference.TimeZone) {}

void TDataFile::SetThumbnailMaker(ThumbnailMaker maker) {
    ThumbnailHook() = std::move(maker);
}

void TDataFile::SetVersion(std::string_view formatVersion, std::string_view name,
                           std::string_view programVersion) {
    version_.FormatVersion = EncodeVersion(formatVersion);
    // The name is cut to 16 bytes; Write copies it into a 16-byte field, so a full-length name has
    // no NUL and Read relies on strnlen's limit.
    version_.Name = std::string(name.substr(0, 16));
    version_.ProgramVersion = EncodeVersion(programVersion);
}

// Chunks go out as VRSN, DOCM, GMST, GEST, SMST, then WPTS, RTES and TRKS only when their lists
// are non-empty. The track list is changed here: statistics and track ids are rewritten before
// writing.
bool TDataFile::Write(const std::string& path, const TWaypointList& waypoints, const TRouteList& routes,
                      TTrackList& tracks, const TDocumentProperty& property, const TExportStyle& style,
                      const KmlOptions& kml, const StaticMapOptions& staticMap) {
    error_.clear();
    ChunkBuilder w;

    auto c = w.Begin("VRSN");
    char* p = w.At(w.Record(kVrsnSize));
    PutI32(p, version_.FormatVersion);
    std::memcpy(p + 4, version_.Name.data(), std::min<std::size_t>(16, version_.Name.size()));
    PutI32(p + 20, version_.ProgramVersion);
    w.End(c);

    c = w.Begin("DOCM");
    std::size_t r = w.Record(kDocmSize);
    p = w.At(r);
    PutF64(p, UtcNow());
    // Each track's box is needed twice (the tour's box, the track summary): compute it once.
    std::vector<TBoundingBox> trackBoxes;
    // Boxes are collected only for non-empty tracks, in list order; the TRKS loop below skips the
    // same tracks and takes trackBoxes[index++], so both filters must stay identical.
    for (const auto& track : tracks) {
        if (!track->Empty()) trackBoxes.push_back(track->BoundingBox());
    }
    PutBounds(p + 8, TourBounds(waypoints, routes, trackBoxes));
    PutF32(p + 40, property.TimeZone);
    w.String(r, 44, property.Title);
    w.String(r, 48, property.Description);
    w.String(r, 52, property.Author);
    w.String(r, 56, property.Keywords);
    w.End(c);
    // Every later time is converted with the document's zone, which is also the zone written into
    // DOCM for Read to use.
    timeZone_ = property.TimeZone;

    c = w.Begin("GMST");
    r = w.Record(kGmstSize);
    p = w.At(r);
    PutI32(p, style.MapWidth);
    PutI32(p + 4, style.MapHeight);
    PutI32(p + 8, style.ZoomLevel);
    PutI32(p + 12, style.MarkerListWidth);
    PutI32(p + 16, style.ContentWidthExtent);
    PutI32(p + 20, style.ImageSize);
    PutU8(p + 24, style.MapControlType);
    PutU8(p + 25, style.InitialMapType);
    PutU8(p + 26, style.JPEGQuality);
    // Twenty flags fill bytes 28 to 47 in this order; Read's pointer table must list the same
    // members in the same order.
    const bool flags[20] = {
        style.AutoZoom,     style.ShowScale,           style.DoubleClickZoom, style.WheelZoom,
        style.OverviewMap,  style.ShowMarkerList,      style.ShowDate,        style.ShowTime,
        style.ShowLocation, style.ShowHeight,          style.RoutePlay,       style.ShowMeterPanel,
        style.RealTimePlay, style.ShowProfileMap,      style.ShowTimeLine,    style.ShowTraining,
        style.ShowAnalysis, style.ShowSectionAnalysis, style.ShowReport,      style.CreateImage};
    for (int i = 0; i < 20; ++i)
        PutBool(p + 28 + i, flags[i]);
    PutBool(p + 48, style.ShowRoutePoint);
    PutBool(p + 49, style.LinkGPX);
    PutBool(p + 50, style.ShowImage);
    w.String(r, 52, style.APIKey);
    w.String(r, 56, style.Subject);
    w.String(r, 60, style.ImagePath);
    w.End(c);

    c = w.Begin("GEST");
    p = w.At(w.Record(kGestSize));
    PutU8(p, kml.AltitudeMode);
    PutU8(p + 1, kml.Tessellate);
    PutU8(p + 2, kml.Extrude);
    w.End(c);

    c = w.Begin("SMST");
    p = w.At(w.Record(kSmstSize));
    PutU8(p, staticMap.MarkerSize);
    PutU8(p + 1, staticMap.MarkerColor);
    w.End(c);

    if (!waypoints.Empty()) WriteWaypointList(w, waypoints, timeZone_);

    // Empty routes are skipped, so RTES may end up holding no RUTE at all, which Read accepts.
    if (!routes.Empty()) {
        auto rtes = w.Begin("RTES");
        for (const auto& route : routes) {
            if (route->Empty()) continue;
            auto rute = w.Begin("RUTE");
            c = w.Begin("RTPR");
            r = w.Record(kRtprSize);
            p = w.At(r);
            PutI32(p, route->Color);
            PutI32(p + 4, route->Width);
            PutF32(p + 8, route->Opacity);
            w.String(r, 12, route->Name);
            w.String(r, 16, route->Description);
            w.String(r, 20, route->Url);
            w.String(r, 24, route->ImageSrc);
            w.String(r, 28, route->Keywords);
            w.End(c);
            WriteWaypointList(w, *route, timeZone_);
            w.End(rute);
        }
        w.End(rtes);
    }

    if (!tracks.Empty()) {
        // Seeded anew at each save, so the letters of the track ids change every time.
        std::mt19937 random{std::random_device{}()};
        auto trks = w.Begin("TRKS");
        std::size_t index = 0;
        for (auto& track : tracks) {
            if (track->Empty()) continue;
            // Statistics are recomputed first, so the TRDM summary matches the points actually
            // written.
            ComputeTrackStatistics(*track, preference_);
            NewTrackId(*track, random);
            WriteTrack(w, *track, trackBoxes[index++], timeZone_);
        }
        w.End(trks);
    }

    // Chunk lengths are 32-bit.
    if (w.Position() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        error_ = std::strerror(EFBIG);
        return false;
    }
    AtomicFileWriter out(path);
    // Any failure to open, write or commit reports the writer's own error text.
    if (!out.Open() || !w.WriteTo(out) || !out.Commit()) {
        error_ = out.Error();
        return false;
    }
    return true;
}

// Lists are only appended to, never cleared here; settings structs are overwritten only by the
// chunks present. False means the file could not be opened or was damaged, after an error box.
bool TDataFile::Read(const std::string& path, TWaypointList& waypoints, TRouteList& routes,
                     TTrackList& tracks, TDocumentProperty& property, TExportStyle& style, KmlOptions& kml,
                     StaticMapOptions& staticMap, bool createThumbnails, UserInterface& ui) {
    InputFile file;
    if (!file.Open(path)) {
        ui.ShowErrorBox(Tr("ファイルが開けません。"));
        return false;
    }
    ChunkReader in(file);
    // Chunks read before DOCM use the preference zone; DOCM then replaces it for everything after.
    timeZone_ = preference_.TimeZone;
    // Reset so a file without VRSN counts as format 0, which DecodeVersion turns into 0 < 101 and
    // forces ShowImage on.
    version_ = TVersionRecord{};
    const ThumbnailMaker& thumbnails = ThumbnailHook();
    std::vector<TWaypoint*> photoWaypoints;
    // Also after damage: the waypoints read before it stay, with thumbnails.
    auto makeThumbnails = [&]() {
        if (thumbnails && !photoWaypoints.empty()) thumbnails(photoWaypoints, preference_, ui);
    };

    // Returns null for a waypoint with implausible position, time or opacity; the time check uses
    // the raw UTC value.
    auto readWaypoint = [&](const Chunk& c) {
        const std::string& b = in.Body(c, kWpntSize);
        const char* p = b.data();
        auto wp = std::make_unique<TWaypoint>();
        wp->Latitude = GetF64(p);
        wp->Longitude = GetF64(p + 8);
        wp->Height = GetF64(p + 16);
        wp->Time = LocalFromUtc(GetF64(p + 24), timeZone_);
        wp->Opacity = GetF32(p + 32);
        wp->Color = GetI32(p + 36);
        wp->Icon = static_cast<std::uint8_t>(GetU8(p + 40));
        wp->Rotation = GetU8(p + 41);
        wp->Section = GetBool(p + 42);
        wp->ImageLink = GetBool(p + 43);
        wp->Name = in.String(44);
        wp->Description = NormalizeLineBreaks(in.String(48));
        wp->Image = in.String(52);
        wp->Url = in.String(56);
        wp->ImageSrc = in.String(60);
        wp->Keywords = in.String(64);
        if (!IsPlausiblePoint(wp->Latitude, wp->Longitude, wp->Height) || !IsPlausibleTime(GetF64(p + 24)) ||
            !std::isfinite(wp->Opacity)) {
            wp.reset();  // a damaged item: dropped, the rest of the file still reads
        }
        return wp;
    };

    // Members of a WPTS chunk; other tags inside are passed over.
    auto readWaypointList = [&](const Chunk& list, TWaypointList& target, bool withThumbnails) {
        // Each member header is checked against the list's end, and pos jumps to the member's end
        // whether or not it is used.
        for (std::uint64_t pos = list.start; pos < list.end;) {
            Chunk c = in.Header(pos, list.end);
            pos = c.end;
            if (!c.Is("WPNT")) continue;
            std::unique_ptr<TWaypoint> read = readWaypoint(c);
            if (!read) continue;
            TWaypoint& wp = target.Add(std::move(read));
            // Only waypoints of the top-level list are collected for thumbnails, and only those
            // with an image source; route points pass false.
            if (withThumbnails && !wp.ImageSrc.empty()) photoWaypoints.push_back(&wp);
            ui.ProcessEvents();
        }
    };

    // A route is added even without an RTPR chunk (keeping its defaults) or without points; a
    // second RTPR overwrites, a second WPTS appends.
    auto readRoute = [&](const Chunk& rute) {
        auto route = std::make_unique<TWaypointList>();
        for (std::uint64_t pos = rute.start; pos < rute.end;) {
            Chunk c = in.Header(pos, rute.end);
            pos = c.end;
            if (c.Is("RTPR")) {
                const std::string& b = in.Body(c, kRtprSize);
                route->Color = GetI32(b.data());
                route->Width = GetI32(b.data() + 4);
                route->Opacity = GetF32(b.data() + 8);
                route->Name = in.String(12);
                route->Description = in.String(16);
                route->Url = in.String(20);
                route->ImageSrc = in.String(24);
                route->Keywords = in.String(28);
            } else if (c.Is("WPTS")) {
                readWaypointList(c, *route, false);
            }
        }
        routes.Add(std::move(route));
    };

    auto readPoints = [&](const Chunk& c, TTrack& track) {
        char head[8];
        in.Fixed(c, head, 8);
        std::int32_t n = GetI32(head);
        std::int32_t recordSize = GetI32(head + 4);
        // The count is bounded by the bytes actually in the body, so a huge count cannot force a
        // huge reserve: 8 + 52 * 100 body bytes allow at most 100 points.
        if (recordSize != static_cast<std::int32_t>(kTrbdPointSize) || n < 0 ||
            static_cast<std::uint64_t>(n) > (c.BodySize() - 8) / kTrbdPointSize) {
            throw Damaged{};
        }
        // Adds to what is already reserved, since a track with several TRBD chunks appends them
        // all.
        track.Points.reserve(track.Points.size() + static_cast<std::size_t>(n));
        // Blocks of 4096 records (212,992 bytes) are large enough to bypass the InputFile window
        // and land directly in this buffer.
        constexpr std::size_t kBlock = 4096;
        std::vector<char> block(kBlock * kTrbdPointSize);
        std::uint64_t pos = c.start + 8;
        for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
            std::size_t count = std::min(left, kBlock);
            in.File().ReadAt(pos, block.data(), count * kTrbdPointSize);
            pos += count * kTrbdPointSize;
            left -= count;
            for (std::size_t i = 0; i < count; ++i) {
                const char* p = block.data() + i * kTrbdPointSize;
                const double latitude = GetF64(p), longitude = GetF64(p + 8), height = GetF64(p + 16);
                const double time = GetF64(p + 24), speed = GetF32(p + 32);
                // A bad point is skipped alone, so the track keeps the rest; bytes 36 to 39 and 44
                // to 51 of each record are never read.
                if (!IsPlausiblePoint(latitude, longitude, height) || !IsPlausibleTime(time) ||
                    !IsPlausibleSpeed(speed)) {
                    continue;
                }
                TTrackPoint& pt =
                    track.Points.emplace_back(latitude, longitude, height, LocalFromUtc(time, timeZone_));
                pt.Speed = static_cast<float>(speed);
                pt.HeartRate = GetI16(p + 40);
                pt.Cadence = GetI16(p + 42);
            }
        }
    };

    auto readTrack = [&](const Chunk& trak) {
        auto track = std::make_unique<TTrack>();
        for (std::uint64_t pos = trak.start; pos < trak.end;) {
            Chunk c = in.Header(pos, trak.end);
            pos = c.end;
            if (c.Is("TRPR")) {
                const std::string& b = in.Body(c, kTrprSize);
                const char* p = b.data();
                std::memset(track->TrackId, 0, sizeof track->TrackId);
                // Takes the id bytes up to the first NUL within the 16-byte field into a zeroed
                // TrackId.
                std::memcpy(track->TrackId, p, strnlen(p, 16));
                track->Color = GetI32(p + 16);
                track->Width = GetI32(p + 20);
                track->TargetPoints = GetI32(p + 24);
                track->Opacity = GetF32(p + 28);
                track->HiddenRadius = GetF32(p + 32);
                track->DoReduce = GetBool(p + 36);
                track->HideInitial = GetBool(p + 37);
                track->HideFinal = GetBool(p + 38);
                track->Name = in.String(40);
                track->Description = in.String(44);
                track->Keywords = in.String(48);
                track->Url = in.String(52);
                track->ImageSrc = in.String(56);
            } else if (c.Is("PMST")) {
                char p[kPmstSize];
                in.Fixed(c, p, kPmstSize);
                ProfileMapStyle& ps = track->ProfileMapStyle;
                ps.Width = GetI32(p);
                ps.Height = GetI32(p + 4);
                ps.MarginLeft = GetI32(p + 8);
                ps.MarginTop = GetI32(p + 12);
                ps.MarginRight = GetI32(p + 16);
                ps.MarginBottom = GetI32(p + 20);
                ps.LineWidth = GetI32(p + 24);
                ps.LineColor = GetI32(p + 28);
                ps.AxisColor = GetI32(p + 32);
                ps.ScaleColor = GetI32(p + 36);
                ps.LabelColor = GetI32(p + 40);
                ps.RangeLeft = GetF32(p + 44);
                ps.RangeTop = GetF32(p + 48);
                ps.RangeRight = GetF32(p + 52);
                ps.RangeBottom = GetF32(p + 56);
                ps.DivX = GetF32(p + 60);
                ps.DivY = GetF32(p + 64);
                ps.Interval = GetF32(p + 68);
                ps.AutoFit = GetBool(p + 72);
                ps.AutoDivision = GetBool(p + 73);
                ps.AutoSetting = GetBool(p + 74);
            } else if (c.Is("TRBD")) {
                readPoints(c, *track);
            }
            // TRDM is a summary for other readers: the statistics are recomputed below.
        }
        // Statistics are recomputed from the points read; a track is added even when none of its
        // points survived.
        ComputeTrackStatistics(*track, preference_);
        tracks.Add(std::move(track));
        ui.ProcessEvents();
    };

    try {
        const std::uint64_t end = file.Size();
        for (std::uint64_t pos = 0; pos < end;) {
            Chunk c = in.Header(pos, end);
            pos = c.end;
            if (c.Is("VRSN")) {
                char p[kVrsnSize];
                in.Fixed(c, p, kVrsnSize);
                version_.FormatVersion = GetI32(p);
                version_.Name = std::string(p + 4, strnlen(p + 4, 16));
                version_.ProgramVersion = GetI32(p + 20);
            } else if (c.Is("DOCM")) {
                const std::string& b = in.Body(c, kDocmSize);
                const char* p = b.data();
                // The save time is shifted with the preference zone, unlike the other times, which
                // use the file's zone.
                property.Time = LocalFromUtc(GetF64(p), preference_.TimeZone);
                // The stored box is taken as it is, without any plausibility check.
                property.Bounds = TBoundingBox{GetF64(p + 8), GetF64(p + 16), GetF64(p + 24), GetF64(p + 32)};
                // Every time of the file is shifted by this zone: a wild one spoils them all.
                if (!IsPlausibleTimeZone(GetF32(p + 40))) throw Damaged{};
                timeZone_ = GetF32(p + 40);
                property.TimeZone = timeZone_;
                property.Title = in.String(44);
                property.Description = in.String(48);
                property.Author = in.String(52);
                property.Keywords = in.String(56);
            } else if (c.Is("GMST")) {
                const std::string& b = in.Body(c, kGmstSize);
                const char* p = b.data();
                style.MapWidth = GetI32(p);
                style.MapHeight = GetI32(p + 4);
                style.ZoomLevel = GetI32(p + 8);
                style.MarkerListWidth = GetI32(p + 12);
                style.ContentWidthExtent = GetI32(p + 16);
                style.ImageSize = GetI32(p + 20);
                style.MapControlType = GetU8(p + 24);
                style.InitialMapType = GetU8(p + 25);
                style.JPEGQuality = GetU8(p + 26);
                bool* flags[20] = {&style.AutoZoom,     &style.ShowScale,      &style.DoubleClickZoom,
                                   &style.WheelZoom,    &style.OverviewMap,    &style.ShowMarkerList,
                                   &style.ShowDate,     &style.ShowTime,       &style.ShowLocation,
                                   &style.ShowHeight,   &style.RoutePlay,      &style.ShowMeterPanel,
                                   &style.RealTimePlay, &style.ShowProfileMap, &style.ShowTimeLine,
                                   &style.ShowTraining, &style.ShowAnalysis,   &style.ShowSectionAnalysis,
                                   &style.ShowReport,   &style.CreateImage};
                for (int i = 0; i < 20; ++i)
                    *flags[i] = GetBool(p + 28 + i);
                style.ShowRoutePoint = GetBool(p + 48);
                style.LinkGPX = GetBool(p + 49);
                style.ShowImage = GetBool(p + 50);
                style.APIKey = in.String(52);
                style.Subject = in.String(56);
                style.ImagePath = in.String(60);
                // Files older than format 1.01 had no such switch: images were always shown.
                if (DecodeVersion(version_.FormatVersion) < 101) style.ShowImage = true;
            } else if (c.Is("GEST")) {
                char p[kGestSize];
                in.Fixed(c, p, kGestSize);
                // Only the first three bytes of the 132-byte record carry values.
                kml.AltitudeMode = GetU8(p);
                kml.Tessellate = GetU8(p + 1);
                kml.Extrude = GetU8(p + 2);
            } else if (c.Is("SMST")) {
                char p[kSmstSize];
                in.Fixed(c, p, kSmstSize);
                // Only the first two bytes of the 36-byte record carry values.
                staticMap.MarkerSize = GetU8(p);
                staticMap.MarkerColor = GetU8(p + 1);
            } else if (c.Is("WPTS")) {
                readWaypointList(c, waypoints, createThumbnails);
            } else if (c.Is("RTES")) {
                // Members of RTES other than RUTE are passed over, but their tags must still be
                // known.
                for (std::uint64_t q = c.start; q < c.end;) {
                    Chunk m = in.Header(q, c.end);
                    q = m.end;
                    if (m.Is("RUTE")) readRoute(m);
                }
            } else if (c.Is("TRKS")) {
                for (std::uint64_t q = c.start; q < c.end;) {
                    Chunk m = in.Header(q, c.end);
                    q = m.end;
                    if (m.Is("TRAK")) readTrack(m);
                }
            }
        }
    } catch (const Damaged&) {
        // Items added before the fault stay in the caller's lists, and their thumbnails are still
        // made before the error is shown.
        makeThumbnails();
        ui.ShowErrorBox(Tr("ファイルが壊れています。"));
        return false;
    }
    makeThumbnails();
    return true;
}

}  // namespace tb
