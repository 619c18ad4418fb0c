// FIT files built here from the protocol (a small writer of the test's own)
// and written by the real gpsbabel.
#include "formats/fit_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "formats/format_common.h"
#include "formats/gpx.h"
#include "formats/import_dispatch.h"
#include "model/conversions.h"
#include "model/tour_document.h"
#include "recording_ui.h"
#include "storage/settings.h"
#include "test_support.h"

namespace tb {
namespace {

// Base types of the protocol.
enum : std::uint8_t {
    kEnum = 0x00,
    kUint8 = 0x02,
    kUint16 = 0x84,
    kSint32 = 0x85,
    kUint32 = 0x86,
    kString = 0x07
};

// One field of a definition message: field number, size in bytes and base type, written in that
// order.
struct FieldDef {
    std::uint8_t number, size, type;
};
using Value = std::variant<std::int64_t, std::string>;

// Writes FIT files message by message.
class FitWriter {
  public:
    // bigEndian sets the architecture byte of each definition and the byte order of every value
    // Put writes. The file header is always little-endian.
    explicit FitWriter(bool bigEndian = false) : big_(bigEndian) {}

    // The record header sets 0x40, plus 0x20 when developer bytes follow, ORed with the local
    // number. Then come a zero byte, the architecture byte, the global number, the field count and
    // one triple per field. With developer bytes, one developer field is declared. A second Define
    // of the same local replaces the first, as in the protocol.
    void Define(int local, std::uint16_t global, std::vector<FieldDef> fields, int developerBytes = 0) {
        data_ += static_cast<char>(0x40 | (developerBytes ? 0x20 : 0) | local);
        data_ += '\0';
        data_ += static_cast<char>(big_ ? 1 : 0);
        Put(global, 2);
        data_ += static_cast<char>(fields.size());
        for (const FieldDef& f : fields) {
            data_ += static_cast<char>(f.number);
            data_ += static_cast<char>(f.size);
            data_ += static_cast<char>(f.type);
        }
        if (developerBytes) {
            data_ += '\1';
            data_ += '\0';  // developer field 0
            data_ += static_cast<char>(developerBytes);
            data_ += '\0';  // developer data index
        }
        defs_[local] = {fields, developerBytes};
    }
    // The header byte is just the local number. defs_.at throws if Define was not called for this
    // local first.
    void Data(int local, const std::vector<Value>& values) {
        data_ += static_cast<char>(local);
        Values(local, values);
    }
    // A record with a compressed timestamp header: offset = seconds & 31.
    void Compressed(int local, int offset, const std::vector<Value>& values) {
        // For example, local 2 with offset 20 gives 0x80 | 0x40 | 20. offset must be below 32 and
        // local below 4, or the bits overlap.
        data_ += static_cast<char>(0x80 | local << 5 | offset);
        Values(local, values);
    }
    void Raw(const std::string& bytes) { data_ += bytes; }

    // Header (with its CRC), data and file CRC.
    std::string File() const {
        // Header layout: its length 14, the bytes at 1–3, the body length as 4 little-endian
        // bytes, ".FIT", and a CRC over the first 12 bytes. The file CRC then covers header and
        // body together.
        std::string h(14, '\0');
        h[0] = 14;
        h[1] = 0x20;
        h[2] = static_cast<char>(2140 & 0xFF);
        h[3] = static_cast<char>(2140 >> 8);
        for (int i = 0; i < 4; ++i)
            h[static_cast<std::size_t>(4 + i)] = static_cast<char>(data_.size() >> (8 * i));
        h.replace(8, 4, ".FIT");
        std::uint16_t hc = FitCrc16(0, h.data(), 12);
        h[12] = static_cast<char>(hc & 0xFF);
        h[13] = static_cast<char>(hc >> 8);
        std::string file = h + data_;
        std::uint16_t c = FitCrc16(0, file.data(), file.size());
        file += static_cast<char>(c & 0xFF);
        file += static_cast<char>(c >> 8);
        return file;
    }

  private:
    // Writes the low size bytes of v in the chosen order. A negative sint32 cast to uint64
    // therefore comes out as its two's-complement low bytes.
    void Put(std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i) {
            int shift = big_ ? 8 * (size - 1 - i) : 8 * i;
            data_ += static_cast<char>(v >> shift);
        }
    }
    // Strings are cut or zero-padded to the field size, so a UTF-8 name longer than its field
    // could be cut inside a character. values.at throws if fewer values than fields are given.
    // Each record ends with the declared number of developer bytes, all 0x5A.
    void Values(int local, const std::vector<Value>& values) {
        const auto& [fields, developerBytes] = defs_.at(local);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (const auto* s = std::get_if<std::string>(&values.at(i))) {
                std::string t = s->substr(0, fields[i].size);
                t.resize(fields[i].size, '\0');
                data_ += t;
            } else {
                Put(static_cast<std::uint64_t>(std::get<std::int64_t>(values.at(i))), fields[i].size);
            }
        }
        data_ += std::string(static_cast<std::size_t>(developerBytes), '\x5A');
    }

    bool big_;
    std::string data_;
    // Local message number to its fields and developer byte count; Values reads it, Define writes
    // it.
    std::map<int, std::pair<std::vector<FieldDef>, int>> defs_;
};

// Put in place of a latitude to make a record without a fix.
constexpr std::int64_t kNoLatitude = 0x7FFFFFFF;
// 2015-05-02 00:00:00 UTC in FIT seconds.
constexpr std::int64_t kT0 = 1430524800 - 631065600;

// Degrees to semicircles: 2^31 per 180 degrees. For example, 35.0 gives 35 / 180 × 2147483648 ≈
// 417566264.9, which rounds to 417566265.
std::int64_t Semicircles(double degrees) {
    return std::llround(degrees / 180.0 * 2147483648.0);
}

const std::vector<FieldDef> kRecordFields = {{253, 4, kUint32}, {0, 4, kSint32},  {1, 4, kSint32},
                                             {78, 4, kUint32},  {73, 4, kUint32}, {3, 1, kUint8},
                                             {4, 1, kUint8}};

// A record of kRecordFields: height in m, speed in m/s.
std::vector<Value> Record(std::int64_t t, double lat, double lon, double height, double speed, int hr,
                          int cad) {
    // Height is stored as (m + 500) × 5 and speed in mm/s. For example, 100.4 m becomes 3002 and
    // 2.5 m/s becomes 2500, which the reader shows as 9 km/h.
    return {t,
            Semicircles(lat),
            Semicircles(lon),
            std::llround((height + 500) * 5),
            std::llround(speed * 1000),
            std::int64_t{hr},
            std::int64_t{cad}};
}

// An activity: file_id, a developer-field definition, 6 records (one
// without a fix, two with compressed timestamps) and two sessions.
std::string Activity(bool bigEndian) {
    // kT0 is a multiple of 32, so kT0 & 31 is 0. The compressed offsets below are therefore 20,
    // then 40 & 31 = 8. Because 8 is below the previous 20, the reader must add a 32-second wrap
    // to reach kT0 + 40.
    FitWriter w(bigEndian);
    w.Define(0, 0, {{0, 1, kEnum}, {1, 2, kUint16}, {4, 4, kUint32}});
    w.Data(0, {std::int64_t{4}, std::int64_t{1}, kT0});
    w.Define(1, 20, kRecordFields, 3);  // a developer field of 3 bytes after every record
    w.Data(1, Record(kT0, 35.0, 139.0, 100.4, 2.5, 120, 80));
    w.Data(1, Record(kT0 + 10, 35.001, 139.001, 100.6, 2.5, 121, 81));
    auto noFix = Record(kT0 + 15, 0, 0, 0, 0, 0, 0);
    noFix[1] = kNoLatitude;
    w.Data(1, noFix);
    // Compressed timestamps: no timestamp field, the offset in the header.
    w.Define(2, 20, {{0, 4, kSint32}, {1, 4, kSint32}, {2, 2, kUint16}});
    w.Compressed(2, static_cast<int>((kT0 + 20) & 31),
                 {Semicircles(35.002), Semicircles(139.002), (110 + 500) * 5});
    // Past a 32-second wrap of the offset.
    w.Compressed(2, static_cast<int>((kT0 + 40) & 31),
                 {Semicircles(35.003), Semicircles(139.003), (120 + 500) * 5});
    // 0xFF is the value the test expects to read back as -1 for heart rate and cadence.
    w.Data(1, Record(kT0 + 3600, -33.5, 151.25, 5, 1, 0xFF, 0xFF));
    // Session messages hold a timestamp and a start time. The starts kT0 and kT0 + 3600 split the
    // records into 4 points and 1 point.
    w.Define(3, 18, {{253, 4, kUint32}, {2, 4, kUint32}});
    w.Data(3, {kT0 + 40, kT0});
    w.Data(3, {kT0 + 3600, kT0 + 3600});
    return w.File();
}

class FitTest : public ::testing::Test {
  protected:
    // Time zone 9 turns kT0 (00:00 UTC) into 09:00 local. The "old" track lets each test check
    // that reading only appends.
    void SetUp() override {
        doc.DocumentProperty.TimeZone = 9;
        TTrack& old = doc.Tracks.Add(doc.NewTrack());
        old.Name = "old";
        old.Add(TTrackPoint(1, 1, 0, 40000));
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = dir.File(name);
        test::WriteFileBytes(path, bytes);
        return path;
    }
    void Read(const std::string& path) { ReadFitFile(doc, path, FitReadOptions()); }
    test::TempDir dir;
    TourDocument doc;
};

TEST_F(FitTest, RecordsBecomeOneTrackPerSessionInBothByteOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        // SetUp is called again by hand to reset the document for the second byte order, and Clear
        // then drops the old track.
        SetUp();
        doc.Tracks.Clear();
        Read(Write("ride.fit", Activity(big)));
        ASSERT_EQ(doc.Tracks.Count(), 2u);
        const TTrack& a = doc.Tracks[0];
        ASSERT_EQ(a.Count(), 4u);  // the record without a fix is skipped
        EXPECT_EQ(a.Name, "ride 2015/05/02 09:00");
        EXPECT_NEAR(a[1].Latitude, 35.001, 1e-7);
        EXPECT_NEAR(a[1].Longitude, 139.001, 1e-7);
        EXPECT_EQ(a[0].Height, 100);  // enhanced_altitude, rounded to the metre
        EXPECT_EQ(a[1].Height, 101);
        EXPECT_EQ(a[2].Height, 110);  // altitude
        EXPECT_FLOAT_EQ(a[0].Speed, 9.0f);
        EXPECT_EQ(a[0].HeartRate, 120);
        EXPECT_EQ(a[1].Cadence, 81);
        EXPECT_EQ(a[2].HeartRate, -1);
        EXPECT_EQ(FormatDateTimeText(a[0].Time), "2015/05/02 09:00:00");
        EXPECT_EQ(FormatDateTimeText(a[2].Time), "2015/05/02 09:00:20");
        EXPECT_EQ(FormatDateTimeText(a[3].Time), "2015/05/02 09:00:40");
        EXPECT_GT(a.TrackStatistics.MovingHorizontalDistance, 300.0);
        const TTrack& b = doc.Tracks[1];
        ASSERT_EQ(b.Count(), 1u);
        EXPECT_EQ(b.Name, "ride 2015/05/02 10:00");
        EXPECT_NEAR(b[0].Latitude, -33.5, 1e-7);
        EXPECT_EQ(b[0].HeartRate, -1);
        EXPECT_EQ(b[0].Cadence, -1);
    }
}

// Two complete FIT files are joined into one file, so the reader must continue past the first
// file's CRC into a second header.
TEST_F(FitTest, CourseLocationsAndAChainedFile) {
    FitWriter course;
    course.Define(0, 31, {{5, 16, kString}});
    // The name is 15 UTF-8 bytes, so it fits the 16-byte field with one zero byte left.
    course.Data(0, {std::string("山頂コース")});
    course.Define(1, 20, kRecordFields);
    course.Data(1, Record(kT0, 36.0, 139.5, 1000, 1, 0xFF, 0xFF));
    course.Data(1, Record(kT0 + 60, 36.001, 139.5, 1010, 1, 0xFF, 0xFF));
    course.Define(2, 32, {{1, 4, kUint32}, {2, 4, kSint32}, {3, 4, kSint32}, {6, 12, kString}});
    course.Data(2, {kT0 + 60, Semicircles(36.001), Semicircles(139.5), std::string("Summit")});
    FitWriter locations;
    locations.Define(5, 29,
                     {{0, 8, kString}, {1, 4, kSint32}, {2, 4, kSint32}, {4, 2, kUint16}, {6, 8, kString}});
    locations.Data(5, {std::string("Hut"), Semicircles(35.5), Semicircles(138.5), (2300 + 500) * 5,
                       std::string("water")});
    Read(Write("chain.fit", course.File() + locations.File()));
    ASSERT_EQ(doc.Tracks.Count(), 2u);  // kept, and the course
    EXPECT_EQ(doc.Tracks[1].Name, "山頂コース");
    EXPECT_EQ(doc.Tracks[1].Count(), 2u);
    ASSERT_EQ(doc.Waypoints.Count(), 2);
    EXPECT_EQ(doc.Waypoints[0].Name, "Summit");
    EXPECT_EQ(FormatDateTimeText(doc.Waypoints[0].Time), "2015/05/02 09:01:00");
    EXPECT_EQ(doc.Waypoints[1].Name, "Hut");
    EXPECT_EQ(doc.Waypoints[1].Description, "water");
    EXPECT_EQ(doc.Waypoints[1].Height, 2300);
    EXPECT_NEAR(doc.Waypoints[1].Longitude, 138.5, 1e-7);

    // Read again: no waypoint twice (each lies within a metre of its twin).
    Read(dir.File("chain.fit"));
    EXPECT_EQ(doc.Waypoints.Count(), 2);
    EXPECT_EQ(doc.Tracks.Count(), 3u);
}

TEST_F(FitTest, DamagedFilesKeepTheTourAndWhatWasRead) {
    const std::string good = Activity(false);
    std::string badCrc = good;
    // Flipping the lowest bit of the file CRC leaves all data readable, so both tracks are kept
    // and only the CRC error is reported.
    badCrc.back() = static_cast<char>(badCrc.back() ^ 1);
    std::string sizePastEnd = good;
    std::uint32_t dataSize = 0;
    // Reads the little-endian body length from bytes 4–7, adds 40, writes it back and recomputes
    // the header CRC. The header stays valid while the body runs past the end of the file.
    for (int i = 3; i >= 0; --i)
        dataSize = dataSize << 8 | static_cast<unsigned char>(sizePastEnd[static_cast<std::size_t>(4 + i)]);
    dataSize += 40;  // beyond the end of the file
    for (int i = 0; i < 4; ++i)
        sizePastEnd[static_cast<std::size_t>(4 + i)] = static_cast<char>(dataSize >> (8 * i));
    const std::uint16_t headerCrc = FitCrc16(0, sizePastEnd.data(), 12);
    sizePastEnd[12] = static_cast<char>(headerCrc & 0xFF);
    sizePastEnd[13] = static_cast<char>(headerCrc >> 8);
    FitWriter wide;
    wide.Define(0, 20, kRecordFields);
    wide.Data(0, Record(kT0, 35, 139, 1, 1, 1, 1));
    // After one good record come a definition header claiming 255 fields and too few bytes to hold
    // them, so the one point read first must survive.
    wide.Raw(std::string("\x41\x00\x00\x14\x00\xFF", 6) + std::string(30, '\1'));  // claims 255 fields
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
        std::vector<std::size_t> points;  // of the new tracks: what was read before the damage
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 40), kMessageFitTruncated, {4}},
        {"wrong CRC", badCrc, kMessageFitBadCrc, {4, 1}},
        {"255 fields", wide.File(), kMessageFitDamaged, {1}},
        {"size past the end", sizePastEnd, kMessageFitTruncated, {4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.Tracks.Clear();
        // SetUp after Clear restores the "old" track and time zone for each case.
        SetUp();
        test::RecordingUserInterface ui;
        AppSettings settings;
        FormatContext context{doc, settings, ui, false};
        DropTarget target;
        // This goes through the drop handler, which reports the reader's error in a dialog titled
        // as shown below, instead of letting it escape as an exception.
        HandleDroppedFiles(context, {Write("bad.fit", c.bytes)}, target);
        EXPECT_EQ(ui.TextsTitled("エラー"), std::vector<std::string>{c.message});
        ASSERT_EQ(doc.Tracks.Count(), 1 + c.points.size());
        EXPECT_EQ(doc.Tracks[0].Name, "old");
        for (std::size_t i = 0; i < c.points.size(); ++i)
            EXPECT_EQ(doc.Tracks[i + 1].Count(), c.points[i]);
    }
    // Not FIT at all: nothing changes.
    const std::size_t before = doc.Tracks.Count();
    // Files that are not FIT, or are empty, throw FileIoError before anything is added.
    EXPECT_THROW(Read(Write("x.fit", "GPX? no.......................")), FileIoError);
    EXPECT_THROW(Read(Write("empty.fit", "")), FileIoError);
    EXPECT_EQ(doc.Tracks.Count(), before);
}

TEST(FitCrc, MatchesTheProtocolsCrc16AtAnyLength) {
    const std::string check = "123456789";
    EXPECT_EQ(FitCrc16(0, check.data(), check.size()), 0xBB3D);  // CRC-16/ARC check value
    std::string bytes;
    // The char conversion wraps, so the bytes cover a spread of values.
    for (int i = 0; i < 100; ++i)
        bytes += static_cast<char>(i * 37 + 11);
    // Feeding one byte at a time, each call seeded with the previous result, must equal a single
    // call over all n bytes. The lengths sit below, at and past multiples of eight.
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 17u, 100u}) {  // bytewise and eight at a time agree
        std::uint16_t one = 0;
        for (std::size_t i = 0; i < n; ++i)
            one = FitCrc16(one, bytes.data() + i, 1);
        EXPECT_EQ(FitCrc16(0, bytes.data(), n), one) << n;
    }
}

// Every byte of a file changed in turn, and every length cut: the read ends
// normally or with the reader's own error, never anything worse.
TEST_F(FitTest, AnyDamagedByteEndsWithTheReadersOwnError) {
    const std::string good = Activity(false);
    // Any exception other than these two escapes the lambda and fails the test.
    auto readDamaged = [&](const std::string& bytes) {
        try {
            Read(Write("m.fit", bytes));
        } catch (const FitFormatError&) {
        } catch (const FileIoError&) {
        }
    };
    for (std::size_t i = 0; i < good.size(); ++i) {
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string bytes = good;
            bytes[i] = static_cast<char>(bytes[i] ^ flip);
            readDamaged(bytes);
        }
        // Every prefix shorter than the file is also read, from 0 bytes up.
        readDamaged(good.substr(0, i));
    }
    // Every read appends, so the "old" track is still first after all the damaged reads.
    EXPECT_EQ(doc.Tracks[0].Name, "old");
}

TEST_F(FitTest, ARecordBeforeAnyDefinitionIsDamage) {
    FitWriter w;
    // The first byte has the same form Data writes for local 3, but no definition exists for that
    // local.
    w.Raw(std::string("\x03\x00\x00", 3));
    EXPECT_THROW(Read(Write("u.fit", w.File())), FitFormatError);
    EXPECT_EQ(doc.Tracks.Count(), 1u);
}

// A long activity has its segment lengths worked out beside the decoding;
// the statistics must equal those worked out afterwards, for each session.
TEST_F(FitTest, LongActivityStatisticsEqualThePlainOnes) {
    doc.Tracks.Clear();
    FitWriter w;
    w.Define(0, 20, kRecordFields);
    const int n = 150000;
    for (int i = 0; i < n; ++i)
        w.Data(0, Record(kT0 + i, 35.0 + 1e-5 * i + 1e-6 * (i % 7), 139.0 + 2e-5 * std::sin(i * 0.01),
                         100 + 50 * std::sin(i * 0.001), 3, 0xFF, 0xFF));
    w.Define(1, 18, {{253, 4, kUint32}, {2, 4, kUint32}});
    w.Data(1, {kT0 + n, kT0});
    // The second session starts at kT0 + 100000, so the 150000 records split into 100000 and 50000
    // points.
    w.Data(1, {kT0 + n, kT0 + 100000});  // a second session: two tracks
    Read(Write("long.fit", w.File()));
    ASSERT_EQ(doc.Tracks.Count(), 2u);
    EXPECT_EQ(doc.Tracks[0].Count(), 100000u);
    EXPECT_EQ(doc.Tracks[1].Count(), 50000u);
    for (std::size_t t = 0; t < 2; ++t) {
        TTrack& track = doc.Tracks[t];
        const TrackStatistics read = track.TrackStatistics;
        const float lastDistance = track[track.Count() - 1].Distance;
        // Statistics are recomputed from scratch. EXPECT_EQ requires exact equality, floats
        // included, with what the reader worked out during decoding.
        doc.ComputeStatistics(track);
        EXPECT_EQ(read, track.TrackStatistics) << "track " << t;
        EXPECT_EQ(lastDistance, track[track.Count() - 1].Distance);
        EXPECT_GT(read.MovingHorizontalDistance, 1000.0);
    }
}

// Fields declared wider than the protocol's carry values no receiver records:
// a point with an absurd height or speed is dropped as the other readers drop
// it, an absurd heart rate or cadence is left out, and control characters
// leave the name (the GPX export would refuse it).
TEST_F(FitTest, ImplausibleValuesDropThePointOrTheValue) {
    doc.Tracks.Clear();
    FitWriter w;
    // The 4-byte name holds two control characters and is zero-padded to 8 bytes.
    w.Define(0, 31, {{5, 8, kString}});
    w.Data(0, {std::string("A\x01" "B\x1f")});
    // Heart rate and cadence are declared 4 bytes wide, so values above 255 can be written.
    w.Define(1, 20,
             {{253, 4, kUint32}, {0, 4, kSint32}, {1, 4, kSint32}, {78, 4, kUint32}, {73, 4, kUint32},
              {3, 4, kUint32}, {4, 4, kUint32}});
    auto point = [&](int i, std::int64_t height, std::int64_t speed, std::int64_t hr, std::int64_t cadence) {
        w.Data(1, {kT0 + i, Semicircles(35.0 + i * 1e-3), Semicircles(139.0), height, speed, hr, cadence});
    };
    point(0, (100 + 500) * 5, 1000, 120, 80);
    // Points 1 and 2 are dropped, so the second point kept is i = 3 at latitude 35.003, whose
    // out-of-range heart rate and cadence are read as -1.
    point(1, (200000 + 500) * 5, 1000, 120, 80);  // 200 km up
    // 4000000000 mm/s is 4,000,000 m/s, or about 14.4 million km/h.
    point(2, (100 + 500) * 5, 4000000000, 120, 80);  // 14 million km/h
    point(3, (100 + 500) * 5, 1000, 100000, 70000);
    Read(Write("wide.fit", w.File()));
    ASSERT_EQ(doc.Tracks.Count(), 1u);
    const TTrack& t = doc.Tracks[0];
    EXPECT_EQ(t.Name, "AB");
    ASSERT_EQ(t.Count(), 2u);
    EXPECT_EQ(t[0].HeartRate, 120);
    EXPECT_NEAR(t[1].Latitude, 35.003, 1e-7);
    EXPECT_EQ(t[1].HeartRate, -1);
    EXPECT_EQ(t[1].Cadence, -1);
}

// The same GPX read directly and through gpsbabel's FIT writer.
TEST(FitPeer, GpsbabelFitHasTheSamePointsAsItsGpx) {
    test::TempDir dir;
    const std::string gpx = (test::SourceDir() / "data/samples/nikko-hike.gpx").string();
    const std::string fit = dir.File("hike.fit");
    // Needs gpsbabel on the PATH. The paths are quoted with single quotes for the shell.
    ASSERT_EQ(test::RunCommand("gpsbabel -i gpx -f '" + gpx + "' -o garmin_fit -F '" + fit + "' 2>&1"), 0);
    TourDocument viaGpx, viaFit;
    viaGpx.DocumentProperty.TimeZone = viaFit.DocumentProperty.TimeZone = 9;
    GpxReadOptions options;
    options.kindMask = kKeepTracks;
    ReadGpxFile(viaGpx, gpx, options);
    ReadFitFile(viaFit, fit, FitReadOptions());
    ASSERT_EQ(viaGpx.Tracks.Count(), 1u);
    ASSERT_EQ(viaFit.Tracks.Count(), 1u);
    const TTrack& a = viaGpx.Tracks[0];
    const TTrack& b = viaFit.Tracks[0];
    ASSERT_EQ(a.Count(), b.Count());
    for (std::size_t i = 0; i < a.Count(); ++i) {
        // Each point must match within 1e-6 degrees and 1 m of height, with identical time text.
        ASSERT_NEAR(a[i].Latitude, b[i].Latitude, 1e-6) << i;
        ASSERT_NEAR(a[i].Longitude, b[i].Longitude, 1e-6) << i;
        ASSERT_EQ(FormatDateTimeText(a[i].Time), FormatDateTimeText(b[i].Time)) << i;
        ASSERT_NEAR(a[i].Height, b[i].Height, 1.0) << i;
    }
    EXPECT_NEAR(a.TrackStatistics.MovingHorizontalDistance, b.TrackStatistics.MovingHorizontalDistance, 1.0);
}

}  // namespace
}  // namespace tb
