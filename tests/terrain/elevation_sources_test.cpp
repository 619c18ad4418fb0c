// Heights from the three kinds of elevation model against a known surface and
// GDAL's own reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "terrain/elevation_png.h"
#include "terrain/gdal_raster.h"
#include "terrain/hgt.h"
#include "test_support.h"
#include "tile_test_server.h"

namespace tb {
namespace {

using test::TempDir;
using test::TestSurface;

TEST(ElevationPng, ColourRule) {
    struct Case {
        unsigned r, g, b;
        double metres;  // NaN: no data
    } cases[] = {
        {0, 0, 0, 0.0},
        {0, 0, 1, 0.01},
        {0, 1, 0, 2.56},
        {0x7f, 0xff, 0xff, 83886.07},  // 2^23 - 1
        {0x80, 0x00, 0x00, kNoHeight},  // 2^23
        {0x80, 0x00, 0x01, -83886.07},
        {0xff, 0xff, 0xff, -0.01},
    };
    for (const Case& c : cases) {
        const double h = ElevationFromRgb(c.r, c.g, c.b);
        if (std::isnan(c.metres))
            EXPECT_TRUE(std::isnan(h));
        else
            EXPECT_NEAR(h, c.metres, 1e-9) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(ElevationPng, RoundTripAndDamagedTiles) {
    ElevationTile tile;
    tile.side = 256;
    tile.heights.resize(256 * 256);
    // Heights cycle through −200.25 … 498.75 with i % 700, so the tile holds negative values and
    // quarters that 0.01 m colour steps cannot hold exactly.
    for (int i = 0; i < 256 * 256; ++i) tile.heights[i] = static_cast<float>((i % 700) - 200.25);
    // Index 5 is column 5 of row 0; a NaN has to come back as the no-data colour and so as NaN.
    tile.heights[5] = std::nanf("");
    const std::string bytes = EncodeElevationPng(tile);
    std::string error;
    auto back = DecodeElevationPng(bytes, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->side, 256);
    EXPECT_TRUE(std::isnan(back->At(5, 0)));
    // 0.006 allows the half-hundredth rounding of the 0.01 m encoding; At takes column then row,
    // so At(10, 200) is index 200·256 + 10.
    EXPECT_NEAR(back->At(6, 0), 6 - 200.25, 0.006);
    EXPECT_NEAR(back->At(10, 200), (200 * 256 + 10) % 700 - 200.25, 0.006);

    // Half the bytes gives a PNG that stops short; its error differs from the one for bytes
    // without a PNG signature.
    EXPECT_FALSE(DecodeElevationPng(bytes.substr(0, bytes.size() / 2), &error));
    EXPECT_EQ(error, "標高タイルのPNG画像が途中で切れているか壊れています。");
    EXPECT_FALSE(DecodeElevationPng("GIF89a....", &error));
    EXPECT_EQ(error, "標高タイルがPNG画像ではありません。");
    ElevationTile wide;
    wide.side = 2000;
    wide.heights.assign(2000u * 2000u, 1.0f);
    EXPECT_FALSE(DecodeElevationPng(EncodeElevationPng(wide), &error));
}

// A 3" tile of the surface south-west corner (35, 138).
std::string SurfaceHgt(int south, int west, int size = 1201) {
    // Two bytes per sample, size × size samples; row 0 is the north edge (latitude south + 1) and
    // column 0 the west edge, so with 1201 the spacing is 1/1200 degree.
    std::string bytes(static_cast<std::size_t>(size) * size * 2, '\0');
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c) {
            const double lat = south + 1 - double(r) / (size - 1), lon = west + double(c) / (size - 1);
            // Rounded to whole metres as the file stores them; over this tile the surface stays
            // below about 4550 m, well inside int16.
            const auto v = static_cast<std::int16_t>(std::lround(TestSurface(lat, lon)));
            const std::size_t at = (static_cast<std::size_t>(r) * size + c) * 2;
            bytes[at] = static_cast<char>((v >> 8) & 0xff);
            bytes[at + 1] = static_cast<char>(v & 0xff);
        }
    return bytes;
}

TEST(Hgt, NamesAndSizes) {
    int s = 0, w = 0;
    // Only the file name counts, in either letter case; S and W give negative degrees, as the
    // lower-case .HGT case shows.
    EXPECT_TRUE(ParseHgtName("/data/N35E138.hgt", s, w));
    EXPECT_EQ(s, 35);
    EXPECT_EQ(w, 138);
    EXPECT_TRUE(ParseHgtName("s09w078.HGT", s, w));
    EXPECT_EQ(s, -9);
    EXPECT_EQ(w, -78);
    // Refused: another extension, latitude 95, an unknown hemisphere letter, a non-digit and a
    // missing dot.
    for (const char* bad : {"N35E138.tif", "N95E000.hgt", "X35E138.hgt", "N3aE138.hgt", "N35E138hgt"})
        EXPECT_FALSE(ParseHgtName(bad, s, w)) << bad;
    EXPECT_EQ(HgtName(-9, -78), "S09W078.hgt");
    std::string error;
    // Only the byte counts of 1201² or 3601² two-byte samples are accepted; 1000 bytes matches
    // neither.
    EXPECT_FALSE(ParseHgt(std::string(1000, '\0'), 35, 138, &error));
    EXPECT_EQ(error, "SRTMの標高ファイルの大きさが1秒・3秒どちらのタイルとも合いません。");
    EXPECT_TRUE(ParseHgt(std::string(3601u * 3601u * 2u, '\0'), 35, 138));
}

TEST(Hgt, SurfaceWithinAMetreAndNoDataSkipped) {
    TempDir dir;
    std::string tile = SurfaceHgt(35, 138);
    // A hole of no data around sample (row 600, column 600); -32768 is 0x8000.
    for (int r = 599; r <= 601; ++r)
        for (int c = 599; c <= 601; ++c) {
            // The 3×3 block of rows and columns 599–601 becomes 0x80 0x00, which is −32768 as a
            // big-endian int16.
            tile[(static_cast<std::size_t>(r) * 1201 + c) * 2] = '\x80';
            tile[(static_cast<std::size_t>(r) * 1201 + c) * 2 + 1] = '\0';
        }
    test::WriteFileBytes(dir.File("N35E138.hgt"), tile);
    // A file of the right name but the wrong size must give one problem without spoiling lookups
    // in the good tile.
    test::WriteFileBytes(dir.File("N36E138.hgt"), "short");  // broken neighbour
    HgtSource source(dir.path().string());
    // A fixed seed keeps the 500 positions, and so the test, the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<GeoPosition> positions;
    for (int i = 0; i < 500; ++i) positions.push_back({35.0 + unit(random), 138.0 + unit(random)});
    const double step = 1.0 / 1200;
    positions.push_back({36.0 - 600 * step, 138.0 + 600 * step});           // 4 samples without data
    // Halfway between samples 601 and 602 in both directions: sample (601, 601) lies in the hole,
    // the other three do not.
    positions.push_back({36.0 - 601.5 * step, 138.0 + 601.5 * step});       // three of four with data
    positions.push_back({36.5, 138.5});                                     // in the broken tile
    positions.push_back({10.0, 10.0});                                      // no tile at all
    std::vector<double> heights(positions.size(), kNoHeight);
    // Only NaN entries are looked up; a height already present must survive.
    heights[0] = 123.0;  // already known: left alone
    source.Lookup(positions, heights);
    EXPECT_EQ(heights[0], 123.0);
    for (std::size_t i = 1; i < 500; ++i) {
        const auto& p = positions[i];
        // Random points within three samples of the hole are skipped, since their interpolation
        // may leave hole samples out.
        const bool nearHole = std::abs(p.latitude - (36.0 - 600 * step)) < 3 * step &&
                              std::abs(p.longitude - (138.0 + 600 * step)) < 3 * step;
        if (!nearHole) {
            // One metre covers the whole-metre rounding of the samples plus the curvature of the
            // sine term between them.
            EXPECT_NEAR(heights[i], TestSurface(p.latitude, p.longitude), 1.0) << i;
        }
    }
    EXPECT_TRUE(std::isnan(heights[500]));
    auto sample = [&](int r, int c) { return double(std::lround(TestSurface(36.0 - r * step, 138.0 + c * step))); };
    // At the centre of a cell the four weights are equal, so leaving out the hole sample should
    // give the plain mean of the other three stored values.
    EXPECT_NEAR(heights[501], (sample(601, 602) + sample(602, 601) + sample(602, 602)) / 3, 1e-6);
    EXPECT_TRUE(std::isnan(heights[502]));
    EXPECT_TRUE(std::isnan(heights[503]));
    // The position at (10, 10) has no tile file and adds no problem; only the broken tile is
    // reported, prefixed by its path.
    ASSERT_EQ(source.Problems().size(), 1u);
    EXPECT_EQ(source.Problems()[0],
              dir.File("N36E138.hgt") + ": SRTMの標高ファイルの大きさが1秒・3秒どちらのタイルとも合いません。");
}

// A GeoTIFF of the surface (0.001° cells) made by GDAL's own tools from a grid text.
std::string SurfaceGeoTiff(const TempDir& dir) {
    // An ESRI ASCII grid: header lines, then rows of values from north to south.
    std::ostringstream asc;
    const int n = 400;
    const double cell = 0.001, west = 138.2, south = 35.2;
    asc << "ncols " << n << "\nnrows " << n << "\nxllcorner " << west << "\nyllcorner " << south
        << "\ncellsize " << cell << "\nNODATA_value -9999\n";
    // Ten significant digits keep the written heights close to the surface; the header was written
    // before this with the default six digits, enough for its values.
    asc.precision(10);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Row r's centre lies at south + (n − r − 0.5)·cell, because the first row is the
            // northernmost.
            const double lat = south + (n - r - 0.5) * cell, lon = west + (c + 0.5) * cell;
            // Cell (10, 10) is written as the declared no-data value.
            asc << ((r == 10 && c == 10) ? -9999.0 : TestSurface(lat, lon)) << ' ';
        }
        asc << '\n';
    }
    test::WriteFileBytes(dir.File("surface.asc"), asc.str());
    const std::string tif = dir.File("surface.tif");
    // gdal_translate turns the grid into a Float32 GeoTIFF in WGS 84; on failure the empty path
    // makes the caller's assertion stop the test.
    const int rc = test::RunCommand("gdal_translate -q -of GTiff -ot Float32 -a_srs EPSG:4326 '" + dir.File("surface.asc") +
                                    "' '" + tif + "'");
    return rc == 0 ? tif : std::string();
}

TEST(GdalRaster, AgreesWithGdalAndTheSurface) {
    TempDir dir;
    const std::string tif = SurfaceGeoTiff(dir);
    ASSERT_FALSE(tif.empty());
    GdalRasterSource source(tif);
    std::string error;
    ASSERT_TRUE(source.Open(&error)) << error;
    // At cell centres the interpolation gives the cell's own value, as gdallocationinfo reads it.
    std::vector<GeoPosition> centres;
    std::string command = "gdallocationinfo -valonly -wgs84 '" + tif + "'";
    for (int k = 0; k < 6; ++k) {
        // Rows 37, 90, … 302 and columns 290, 249, … 85: six cells spread over the 400 × 400 grid,
        // away from its edges.
        const int r = 37 + 53 * k, c = 290 - 41 * k;
        centres.push_back({35.2 + (400 - r - 0.5) * 0.001, 138.2 + (c + 0.5) * 0.001});
    }
    std::string input;
    // With -wgs84, gdallocationinfo reads longitude then latitude, one pair a line, and prints one
    // value per line in the same order.
    for (const auto& p : centres) input += std::to_string(p.longitude) + " " + std::to_string(p.latitude) + "\n";
    test::WriteFileBytes(dir.File("points.txt"), input);
    std::string output;
    ASSERT_EQ(test::RunCommand(command + " < '" + dir.File("points.txt") + "'", &output), 0);
    std::istringstream values(output);
    std::vector<double> heights(centres.size(), kNoHeight);
    source.Lookup(centres, heights);
    for (std::size_t k = 0; k < centres.size(); ++k) {
        double gdal = 0;
        ASSERT_TRUE(values >> gdal);
        EXPECT_NEAR(heights[k], gdal, 1e-3) << k;
    }
    // Between centres: the surface within a metre; the no-data cell is left out; outside: nothing.
    std::vector<GeoPosition> points;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The raster spans 35.2–35.6 and 138.2–138.6, so these points keep at least 50 cells from
    // every edge and lie east of the no-data cell.
    for (int i = 0; i < 300; ++i) points.push_back({35.25 + 0.3 * unit(random), 138.25 + 0.3 * unit(random)});
    // Centre of the no-data cell; the test only requires that some height comes back there.
    points.push_back({35.2 + (400 - 10 - 0.5) * 0.001, 138.2 + (10 + 0.5) * 0.001});
    points.push_back({34.0, 138.3});
    std::vector<double> h(points.size(), kNoHeight);
    source.Lookup(points, h);
    for (int i = 0; i < 300; ++i) EXPECT_NEAR(h[i], TestSurface(points[i].latitude, points[i].longitude), 1.0) << i;
    EXPECT_FALSE(std::isnan(h[300]));
    EXPECT_TRUE(std::isnan(h[301]));
}

TEST(GdalRaster, ProjectedRasterAndUnreadableFile) {
    TempDir dir;
    const std::string tif = SurfaceGeoTiff(dir);
    ASSERT_FALSE(tif.empty());
    const std::string utm = dir.File("utm.tif");
    // gdalwarp reprojects to UTM zone 54 north with 30 m cells, so the source has to carry each
    // WGS 84 position into the raster's own coordinates.
    ASSERT_EQ(test::RunCommand("gdalwarp -q -t_srs EPSG:32654 -tr 30 30 -r bilinear '" + tif + "' '" + utm + "'"), 0);
    GdalRasterSource source(utm);
    ASSERT_TRUE(source.Open(nullptr));
    std::vector<GeoPosition> points{{35.3, 138.3}, {35.45, 138.5}};
    std::vector<double> h(points.size(), kNoHeight);
    source.Lookup(points, h);
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR(h[i], TestSurface(points[i].latitude, points[i].longitude), 1.0);

    test::WriteFileBytes(dir.File("junk.tif"), "not a raster");
    GdalRasterSource junk(dir.File("junk.tif"));
    std::string error;
    EXPECT_FALSE(junk.Open(&error));
    // rfind at 0 is a prefix test: the message starts with the path and the fixed text and may go
    // on after it.
    EXPECT_EQ(error.rfind(dir.File("junk.tif") + ": 標高データとして開けません。", 0), 0u) << error;
}

}  // namespace
}  // namespace tb
