// trailbook-cli elevation with a tile server on 127.0.0.1 and with SRTM tiles.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "test_support.h"
#include "tile_test_server.h"

namespace tb {
namespace {

// Each test gets its own temporary folder in dir, which holds the settings, the cache, the input
// track and every output file.
class CliElevation : public ::testing::Test {
  protected:
    int Run(const std::string& args, std::string* err = nullptr) {
        const std::string errFile = dir.File("stderr.txt");
        // XDG_CONFIG_HOME and XDG_CACHE_HOME point into the test's folder, so downloaded tiles are
        // cached per test and a second Run in the same test can read them back. Stderr always goes
        // to stderr.txt and is copied into err only when a pointer is given.
        const int status = test::RunCommand("XDG_CONFIG_HOME='" + dir.File("config") + "' XDG_CACHE_HOME='" +
                                                dir.File("cache") + "' '" +
                                                (test::ProgramDir() / "trailbook-cli").string() + "' " + args +
                                                " 2>'" + errFile + "'");
        if (err) *err = test::ReadFileBytes(errFile);
        return status;
    }
    // A track climbing north-east with heights far off the terrain, one point without.
    std::string WriteHike() {
        std::string gpx =
            "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>hike</name><trkseg>\n";
        // Forty points, each 0.0005° further north and east than the last, one minute apart. Point
        // 7 has no <ele>, and all the others claim 5000 m, so any height near the terrain must
        // have come from the DEM.
        for (int i = 0; i < 40; ++i) {
            char point[200];
            std::snprintf(point, sizeof point, "<trkpt lat=\"%.6f\" lon=\"%.6f\">%s<time>2024-05-01T01:%02d:00Z</time></trkpt>\n",
                          35.31 + i * 0.0005, 138.41 + i * 0.0005, i == 7 ? "" : "<ele>5000</ele>", i);
            gpx += point;
        }
        gpx += "</trkseg></trk></gpx>\n";
        test::WriteFileBytes(dir.File("hike.gpx"), gpx);
        return "'" + dir.File("hike.gpx") + "'";
    }
    // (lat, lon, ele) of the written track points.
    std::vector<std::array<double, 3>> Points(const std::string& file) {
        std::vector<std::array<double, 3>> points;
        const std::string text = test::ReadFileBytes(file);
        // The pattern needs <ele> right after the opening trkpt tag, so a point still without a
        // height is skipped. A count of 40 therefore means every point, point 7 included, was
        // given one.
        static const std::regex point(R"re(<trkpt lat="([-0-9.]+)" lon="([-0-9.]+)">\s*<ele>([-0-9.]+)</ele>)re");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), point); it != std::sregex_iterator(); ++it)
            points.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
        return points;
    }
    test::TempDir dir;
};

TEST_F(CliElevation, TilesFromTheServerOnceThenFromTheCache) {
    test::TileTestServer server;
    ASSERT_NE(server.Port(), 0);
    const std::string hike = WriteHike();
    const std::string tiles = "--tiles '" + server.Base() + "/dem/{z}/{x}/{y}.png'";
    std::string err;
    ASSERT_EQ(Run("elevation " + hike + " " + tiles + " -o '" + dir.File("out.gpx") + "'", &err), 0) << err;
    // Remembered so the second run below can show that no further tile was fetched.
    const auto requests = server.Requests().size();
    EXPECT_GT(requests, 0u);
    EXPECT_NE(err.find("hike: 総上昇量 "), std::string::npos) << err;
    auto points = Points(dir.File("out.gpx"));
    ASSERT_EQ(points.size(), 40u);
    // Every height must lie within 1 m of the surface that test::TestSurface gives for that
    // position, so each 5000 was replaced.
    for (const auto& p : points) EXPECT_NEAR(p[2], test::TestSurface(p[0], p[1]), 1.0);

    ASSERT_EQ(Run("elevation " + hike + " " + tiles + " -o '" + dir.File("again.gpx") + "'", &err), 0) << err;
    // The same request count means every tile of the second run came from the cache filled by the
    // first, and the heights are identical.
    EXPECT_EQ(server.Requests().size(), requests);
    EXPECT_EQ(Points(dir.File("again.gpx")), points);
}

TEST_F(CliElevation, FillOnlyFromSrtmTilesAndUsage) {
    // The tile is a grid of 1201 × 1201 two-byte samples. Each pair is written as 0 followed by
    // 100, which reads as 100 when the high byte comes first.
    std::string tile(1201u * 1201u * 2u, '\0');
    for (std::size_t i = 0; i < tile.size(); i += 2) tile[i + 1] = 100;  // 100 m everywhere
    std::filesystem::create_directories(dir.File("dem"));
    test::WriteFileBytes(dir.File("dem/N35E138.hgt"), tile);
    const std::string hike = WriteHike();
    std::string err;
    ASSERT_EQ(Run("elevation " + hike + " --dem '" + dir.File("dem") + "' --fill-only -o '" + dir.File("out.gpx") + "'",
                  &err),
              0)
        << err;
    auto points = Points(dir.File("out.gpx"));
    ASSERT_EQ(points.size(), 40u);
    // With --fill-only, only point 7, which had no height, takes the DEM's 100 m. Every other
    // point keeps its 5000.
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i][2], i == 7 ? 100.0 : 5000.0) << i;

    // --dem together with --tiles is a usage error, exit status 2.
    EXPECT_EQ(Run("elevation " + hike + " --dem x --tiles 'http://h/{z}/{x}/{y}' -o '" + dir.File("o.gpx") + "'"), 2);
    // A DEM path that cannot be opened is a run failure, exit status 1, and the message names the
    // file.
    EXPECT_EQ(Run("elevation " + hike + " --dem '" + dir.File("missing.tif") + "' -o '" + dir.File("o.gpx") + "'", &err),
              1);
    EXPECT_NE(err.find("missing.tif: 標高データとして開けません。"), std::string::npos) << err;
}

// The track covers 2 × 2 tiles at zooms 12 and 13; with one tile of margin 4 × 4.
TEST_F(CliElevation, TilesPrefetchTheTourAreaIntoMbTiles) {
    test::TileTestServer server;
    ASSERT_NE(server.Port(), 0);
    const std::string hike = WriteHike();
    const std::string args = "tiles " + hike + " --source '" + server.Base() + "/map/{z}/{x}/{y}.png' --zoom 12-13 -o ";
    std::string err;
    ASSERT_EQ(Run(args + "'" + dir.File("area.mbtiles") + "'", &err), 0) << err;
    EXPECT_NE(err.find("32 枚のタイルを書き込みました（サーバーにないタイル 0 枚、取得できなかったタイル 0 枚）。"),
              std::string::npos)
        << err;
    // One request per written tile: 16 tiles at each of the 2 zooms is 32.
    EXPECT_EQ(server.Requests().size(), 32u);
    std::string out;
    // The metadata values come out ordered by name (format, maxzoom, minzoom), which is why the
    // expected text ends png, 13, 12.
    ASSERT_EQ(test::RunCommand("sqlite3 '" + dir.File("area.mbtiles") +
                                   "' 'SELECT zoom_level, count(*), min(tile_column), max(tile_column), min(tile_row), "
                                   "max(tile_row), min(length(tile_data)) FROM tiles GROUP BY zoom_level; "
                                   "SELECT value FROM metadata WHERE name IN (\"format\", \"minzoom\", "
                                   "\"maxzoom\") ORDER BY name;'",
                               &out),
              0);
    // Rows count from the south: y 1616..1619 at zoom 12 are rows 2476..2479.
    EXPECT_EQ(out, "12|16|3621|3624|2476|2479|69\n13|16|7244|7247|4954|4957|69\npng\n13\n12\n");
    // Again, for another file: every tile from the cache.
    ASSERT_EQ(Run(args + "'" + dir.File("again.mbtiles") + "'", &err), 0) << err;
    EXPECT_EQ(server.Requests().size(), 32u);
    // A wide area at a deep zoom is refused before anything is asked.
    EXPECT_EQ(Run(args.substr(0, args.find("--zoom")) + "--zoom 19-22 -o '" + dir.File("big.mbtiles") + "'", &err), 1);
    EXPECT_NE(err.find("取得するタイルが多すぎます（上限 10000 枚）。ズームの範囲を狭めてください。"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("big.mbtiles")));
    EXPECT_EQ(server.Requests().size(), 32u);
}

}  // namespace
}  // namespace tb
