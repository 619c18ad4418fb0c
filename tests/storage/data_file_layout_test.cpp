// The bytes of a small tour file, laid out by hand from the documented chunk
// layout rather than from the writer, so a shifted field, a swapped flag or a
// wrong string offset shows up even when the reader would make the same
// mistake.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <initializer_list>

#include "model/conversions.h"
#include "model/tour_document.h"
#include "storage/data_file.h"
#include "test_support.h"

namespace tb {
namespace {

using namespace std::literals;

// Little-endian fields appended one after another.
struct Bytes {
    // Holds the bytes built so far. Each appender returns *this, so fields chain in file order.
    std::string b;
    // Takes a 64-bit value so that both negative numbers and unsigned 32-bit patterns up to
    // 0xFFFFFFFF fit; F32 passes the second kind. Only the low 32 bits are written, least
    // significant byte first.
    Bytes& I32(std::int64_t v) {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
        return *this;
    }
    // Writes two bytes, low byte first, so -1 becomes FF FF.
    Bytes& I16(int v) {
        auto u = static_cast<std::uint16_t>(v);
        b.push_back(static_cast<char>(u & 0xFF));
        b.push_back(static_cast<char>(u >> 8));
        return *this;
    }
    Bytes& U8(int v) {
        b.push_back(static_cast<char>(v));
        return *this;
    }
    // Copies the float's bit pattern instead of converting its value, then writes it as a 32-bit
    // field.
    Bytes& F32(float v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        return I32(u);
    }
    // Does the same for a double: eight bytes of its bit pattern, least significant first.
    Bytes& F64(double v) {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i)
            b.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& Zero(std::size_t n) {
        b.append(n, '\0');
        return *this;
    }
    Bytes& Raw(std::string_view s) {
        b.append(s);
        return *this;
    }
};

// A fixed record followed by its NUL-terminated strings; each string's offset,
// counted from the record start, goes into the record at the given field.
std::string WithStrings(std::string record, std::initializer_list<std::pair<int, std::string>> strings) {
    std::string out = record;
    for (const auto& [field, text] : strings) {
        // Each offset is the output size before its string is appended. In DOCM's 188-byte record,
        // "T" gets offset 188, written into bytes 44 to 47. Its text and NUL end at 190, so the
        // empty string at field 48 gets offset 190 and takes one byte.
        auto offset = static_cast<std::uint32_t>(out.size());
        for (int i = 0; i < 4; ++i)
            out[static_cast<std::size_t>(field + i)] = static_cast<char>((offset >> (8 * i)) & 0xFF);
        out += text;
        out.push_back('\0');
    }
    return out;
}

// The length field counts the 8 header bytes too, so SMST's 36-byte body makes a 44-byte chunk.
std::string Chunk(const char* tag, const std::string& body) {
    return Bytes{}.Raw(std::string_view(tag, 4)).I32(8 + static_cast<std::int64_t>(body.size())).b + body;
}

TDateTime At(int y, int mo, int d, int h, int mi) {
    return EncodeDateTime(y, mo, d, h, mi, 0, 0);
}

// Most fields get a value away from their default, so a field written in the wrong place shows up
// as a byte mismatch.
TEST(DataFileLayout, SmallTourMatchesTheDocumentedBytes) {
    test::TempDir dir;
    const std::string path = dir.File("golden.tbk");
    TourDocument doc;
    doc.Preference.TimeZone = 3.0;  // application zone: only the save time uses it
    TDocumentProperty& dp = doc.DocumentProperty;
    dp.TimeZone = 9.0;
    dp.Title = "T";
    dp.Author = "A";

    TExportStyle& es = doc.ExportStyle;
    es.APIKey = "K";
    es.Subject = "S";
    es.MapWidth = 800;
    es.MapHeight = 500;
    es.ZoomLevel = 10;
    es.MarkerListWidth = 150;
    es.ContentWidthExtent = 20;
    es.ImageSize = 300;
    es.MapControlType = 1;
    es.InitialMapType = 2;
    es.JPEGQuality = 90;
    es.ShowScale = false;
    es.ShowTraining = true;
    es.ShowRoutePoint = true;
    es.ShowImage = false;
    // These come out as the three GEST bytes 2, 0, 1 and the two SMST bytes 3, 4.
    doc.KmlOptions = {2, 0, 1};
    doc.StaticMapOptions = {3, 4};

    auto wp = std::make_unique<TWaypoint>();
    wp->Latitude = 35.5;
    wp->Longitude = 139.25;
    wp->Height = 12.5;
    wp->Time = At(2020, 8, 1, 9, 0);
    wp->Opacity = 0.5;
    wp->Color = 0x112233;
    wp->Icon = 17;
    wp->Rotation = 3;
    wp->Section = true;
    wp->Name = "山";
    wp->Description = "a\r\nb";
    wp->Image = "i.jpg";
    wp->Url = "u";
    wp->Keywords = "k";
    doc.Waypoints.Add(std::move(wp));

    auto route = std::make_unique<TWaypointList>();
    route->Color = 0xABCDEF;
    route->Width = 4;
    route->Opacity = 0.25;
    route->Name = "R";
    route->Keywords = "rk";
    auto rp = std::make_unique<TWaypoint>();
    rp->Latitude = 36.0;
    rp->Longitude = 140.0;
    rp->Time = At(2020, 8, 1, 10, 30);
    rp->Name = "P";
    route->Add(std::move(rp));
    doc.Routes.Add(std::move(route));

    TTrack& track = doc.Tracks.Add();
    track.Name = "N";
    track.Color = 0xFF;
    track.Width = 2;
    track.TargetPoints = 500;
    track.Opacity = 0.75;
    track.HiddenRadius = 250.0;
    track.DoReduce = false;
    track.HideInitial = true;
    track.HideFinal = false;
    track.Keywords = "kw";
    track.Url = "tu";
    ProfileMapStyle& ps = track.ProfileMapStyle;
    ps.Width = 640;
    ps.Height = 240;
    ps.MarginLeft = 1;
    ps.MarginTop = 2;
    ps.MarginRight = 3;
    ps.MarginBottom = 4;
    ps.LineWidth = 5;
    ps.LineColor = 6;
    ps.AxisColor = 7;
    ps.ScaleColor = 8;
    ps.LabelColor = 9;
    ps.RangeLeft = 10.5;
    ps.RangeTop = 11.5;
    ps.RangeRight = 12.5;
    ps.RangeBottom = 13.5;
    ps.DivX = 14.5;
    ps.DivY = 15.5;
    ps.Interval = 16.5;
    ps.AutoFit = true;
    ps.AutoDivision = false;
    ps.AutoSetting = true;
    // Speed and heart rate are set only on the first point and cadence only on the second, so the
    // unset values show as -1 in TRBD.
    TTrackPoint p1(35.0, 139.0, 100.0, At(2020, 8, 1, 12, 0));
    p1.Speed = 5.5f;
    p1.HeartRate = 120;
    TTrackPoint p2(35.25, 139.5, 150.5, At(2020, 8, 1, 13, 30));
    p2.Cadence = 80;
    track.Add(p1);
    track.Add(p2);

    // The stored save time must fall between this clock reading and the one taken after the write.
    const TDateTime before = UtcNow();
    TDataFile file(doc.Preference);
    file.SetVersion();
    ASSERT_TRUE(file.Write(path, doc.Waypoints, doc.Routes, doc.Tracks, doc.DocumentProperty, doc.ExportStyle,
                           doc.KmlOptions, doc.StaticMapOptions));
    const TDateTime after = UtcNow();
    const std::string actual = test::ReadFileBytes(path);

    // The VRSN body is 32 bytes: four fixed bytes, the 9-byte name padded with zeros to 16, four
    // more fixed bytes and 8 zeros, which makes a 40-byte chunk. The DOCM record below holds the
    // save time, then the box of all items. That box runs from 35/139, the first track point, to
    // 36/140, the route point. After it come zone 9 as a float and zeros; the four string offsets
    // sit at 44 to 56, and the record is 188 bytes.
    const std::string vrsn =
        Chunk("VRSN",
              Bytes{}.Raw("\x01\x00\x01\x00"sv).Raw("TRAILBOOK").Zero(7).Raw("\x04\x08\x02\x00"sv).Zero(8).b);

    // The save time is the clock's: checked below, then taken over.
    const std::string docm = Chunk(
        "DOCM",
        WithStrings(Bytes{}.F64(0.0).F64(35.0).F64(139.0).F64(36.0).F64(140.0).F32(9.0f).Zero(16).Zero(128).b,
                    {{44, "T"}, {48, ""}, {52, "A"}, {56, ""}}));

    // GMST starts with the six sizes in the order they were set above, then MapControlType 1,
    // InitialMapType 2, JPEGQuality 90 and a zero byte.
    Bytes gmst;
    gmst.I32(800).I32(500).I32(10).I32(150).I32(20).I32(300).U8(1).U8(2).U8(90).U8(0);
    // AutoZoom ... CreateImage
    for (int flag : {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1})
        gmst.U8(flag);
    gmst.U8(1).U8(0).U8(0).U8(0);  // ShowRoutePoint, LinkGPX, ShowImage, reserved
    gmst.Zero(12).Zero(128);
    // The record is 192 bytes. The offsets of "K" (APIKey), "S" (Subject) and one empty string sit
    // in the 12 zero bytes at 52 to 63.
    const std::string gmstChunk = Chunk("GMST", WithStrings(gmst.b, {{52, "K"}, {56, "S"}, {60, ""}}));
    // GEST is KmlOptions as three bytes plus a pad byte, and SMST is StaticMapOptions plus two pad
    // bytes; each is followed by reserved zeros.
    const std::string gest = Chunk("GEST", Bytes{}.U8(2).U8(0).U8(1).Zero(1).Zero(128).b);
    const std::string smst = Chunk("SMST", Bytes{}.U8(3).U8(4).Zero(2).Zero(32).b);

    // The waypoint's 9:00 is stored as 0:00, the same instant in UTC for document zone 9, and
    // application zone 3 plays no part. The record is 116 bytes: four doubles, opacity, colour,
    // four single bytes (icon 17, rotation 3, Section 1, then 0) and 72 zeros. The six string
    // offsets sit at 44 to 64 inside those zeros.
    const std::string wpnt =
        Chunk("WPNT",
              WithStrings(Bytes{}
                              .F64(35.5)
                              .F64(139.25)
                              .F64(12.5)
                              .F64(At(2020, 8, 1, 0, 0))
                              .F32(0.5f)
                              .I32(0x112233)
                              .U8(17)
                              .U8(3)
                              .U8(1)
                              .U8(0)
                              .Zero(24)
                              .Zero(48)
                              .b,
                          {{44, "\x8E\x52"}, {48, "a\r\nb"}, {52, "i.jpg"}, {56, "u"}, {60, ""}, {64, "k"}}));
    // A route point uses the same record, with defaults where nothing was set: height 0, opacity
    // 1, colour 0. Its 10:30 becomes 1:30 in UTC.
    const std::string routePoint =
        Chunk("WPNT", WithStrings(Bytes{}
                                      .F64(36.0)
                                      .F64(140.0)
                                      .F64(0.0)
                                      .F64(At(2020, 8, 1, 1, 30))
                                      .F32(1.0f)
                                      .I32(0)
                                      .U8(0)
                                      .U8(0)
                                      .U8(0)
                                      .U8(0)
                                      .Zero(24)
                                      .Zero(48)
                                      .b,
                                  {{44, "P"}, {48, ""}, {52, ""}, {56, ""}, {60, ""}, {64, ""}}));
    // RTPR is 96 bytes: colour, width and opacity, then 20 zeros that carry five string offsets at
    // 12 to 28 (Name first, Keywords last), then 64 reserved bytes.
    const std::string rtpr =
        Chunk("RTPR", WithStrings(Bytes{}.I32(0xABCDEF).I32(4).F32(0.25f).Zero(20).Zero(64).b,
                                  {{12, "R"}, {16, ""}, {20, ""}, {24, ""}, {28, "rk"}}));
    // RTES holds a RUTE, which holds its RTPR and then a WPTS with the route's point.
    const std::string rtes = Chunk("RTES", Chunk("RUTE", rtpr + Chunk("WPTS", routePoint)));

    // The identifier is random in part: checked below, then taken over.
    const std::string trpr =
        Chunk("TRPR", WithStrings(Bytes{}
                                      .Zero(16)
                                      .I32(0xFF)
                                      .I32(2)
                                      .I32(500)
                                      .F32(0.75f)
                                      .F32(250.0f)
                                      .U8(0)
                                      .U8(1)
                                      .U8(0)
                                      .U8(0)
                                      .Zero(20)
                                      .Zero(64)
                                      .b,
                                  {{40, "N"}, {44, ""}, {48, "kw"}, {52, "tu"}, {56, ""}}));
    // TRPR, built above, is 124 bytes. It holds the 16-byte identifier, then colour, width,
    // TargetPoints, opacity and HiddenRadius, then DoReduce 0, HideInitial 1, HideFinal 0 and a
    // pad byte. Next come string offsets at 40 to 56 and reserved zeros. PMST holds the profile
    // style's eleven integers and seven floats in the order set, then the three Auto flags, a pad
    // byte and 64 zeros: 140 bytes.
    const std::string pmst = Chunk("PMST", Bytes{}
                                               .I32(640)
                                               .I32(240)
                                               .I32(1)
                                               .I32(2)
                                               .I32(3)
                                               .I32(4)
                                               .I32(5)
                                               .I32(6)
                                               .I32(7)
                                               .I32(8)
                                               .I32(9)
                                               .F32(10.5f)
                                               .F32(11.5f)
                                               .F32(12.5f)
                                               .F32(13.5f)
                                               .F32(14.5f)
                                               .F32(15.5f)
                                               .F32(16.5f)
                                               .U8(1)
                                               .U8(0)
                                               .U8(1)
                                               .U8(0)
                                               .Zero(64)
                                               .b);
    // The statistics are the model's; their places are what is checked here.
    const TrackStatistics& st = doc.Tracks[0].TrackStatistics;
    // The two points are 90 minutes apart, which is 5400 seconds.
    ASSERT_EQ(st.ElapsedTime, 5400);
    // TRDM starts with the first and last times in UTC, where 12:00 and 13:30 become 3:00 and
    // 4:30. Then come four coordinates, here those of the two points. ElapsedTime sits at body
    // offset 68, after six doubles and five floats.
    const std::string trdm = Chunk("TRDM", Bytes{}
                                               .F64(At(2020, 8, 1, 3, 0))
                                               .F64(At(2020, 8, 1, 4, 30))
                                               .F64(35.0)
                                               .F64(139.0)
                                               .F64(35.25)
                                               .F64(139.5)
                                               .F32(static_cast<float>(st.MovingSurfaceDistance))
                                               .F32(static_cast<float>(st.MovingHorizontalDistance))
                                               .F32(static_cast<float>(st.AverageSpeed))
                                               .F32(static_cast<float>(st.MovingAverageSpeed))
                                               .F32(static_cast<float>(st.MaxSpeed))
                                               .I32(st.ElapsedTime)
                                               .I32(st.MovingTime)
                                               .I32(st.MaxHeight)
                                               .I32(st.MinHeight)
                                               .I32(st.TotalClimb)
                                               .I32(st.TotalDescent)
                                               .Zero(32)
                                               .b);
    // TRBD holds the point count and the 52-byte record size, then each point. A point is four
    // doubles, the speed and a second float, two 16-bit values (heart rate, then cadence) and 8
    // zeros. Every value that was not set is written as -1.
    const std::string trbd = Chunk("TRBD", Bytes{}
                                               .I32(2)
                                               .I32(52)
                                               .F64(35.0)
                                               .F64(139.0)
                                               .F64(100.0)
                                               .F64(At(2020, 8, 1, 3, 0))
                                               .F32(5.5f)
                                               .F32(-1.0f)
                                               .I16(120)
                                               .I16(-1)
                                               .Zero(8)
                                               .F64(35.25)
                                               .F64(139.5)
                                               .F64(150.5)
                                               .F64(At(2020, 8, 1, 4, 30))
                                               .F32(-1.0f)
                                               .F32(-1.0f)
                                               .I16(-1)
                                               .I16(80)
                                               .Zero(8)
                                               .b);
    // The track nests as TRKS, then TRAK, which holds TRPR, PMST, TRDM and TRBD in that order.
    const std::string trks = Chunk("TRKS", Chunk("TRAK", trpr + pmst + trdm + trbd));

    // The whole file is the five header chunks, then waypoints, routes and tracks.
    std::string expected = vrsn + docm + gmstChunk + gest + smst + Chunk("WPTS", wpnt) + rtes + trks;
    // The sizes must match first, because the two offsets below come from the expected layout and
    // point at the same fields in the actual bytes only if nothing shifted.
    ASSERT_EQ(actual.size(), expected.size());

    // This is byte 48: past the 40-byte VRSN chunk and DOCM's 8-byte header, at the first double
    // of DOCM.
    const std::size_t saveTime = vrsn.size() + 8;
    double saved;
    std::memcpy(&saved, actual.data() + saveTime, 8);
    // the instant in UTC, whatever the application zone (3) and the machine's zone
    EXPECT_GE(saved, before - 1e-9);
    EXPECT_LE(saved, after + 1e-9);
    // The clock value is copied into the expected bytes, so the full comparison ignores it.
    expected.replace(saveTime, 8, actual, saveTime, 8);

    // TRKS is the last chunk, so it starts at the total size minus its length. The identifier
    // follows three 8-byte headers (TRKS, TRAK, TRPR), so it starts 16 + 8 = 24 bytes in.
    const std::size_t id = expected.size() - trks.size() + 16 + 8;
    const std::string written = actual.substr(id, 16);
    // The first twelve characters are the first point's time in the document zone, 2020-08-01
    // 12:00:00, as yymmddhhmmss, not the 3:00 UTC stored with the point. Three upper-case letters
    // and a NUL follow.
    EXPECT_EQ(written.substr(0, 12), "200801120000");
    for (std::size_t i = 12; i < 15; ++i)
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(written[i]))) << written;
    EXPECT_EQ(written[15], '\0');
    expected.replace(id, 16, written);

    // Compare chunk by chunk first so a failure names the place.
    for (std::size_t pos = 0; pos < expected.size(); pos += 4) {
        if (actual.compare(pos, 4, expected, pos, 4) != 0) {
            ADD_FAILURE() << "first difference near byte " << pos;
            break;
        }
    }
    EXPECT_TRUE(actual == expected);
}

}  // namespace
}  // namespace tb
