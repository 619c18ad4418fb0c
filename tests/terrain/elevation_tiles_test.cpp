// Elevation tiles from a tile server on 127.0.0.1: the known surface, the
// disk cache, and servers that misbehave.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "terrain/elevation_tiles.h"
#include "test_support.h"
#include "tile_test_server.h"
#include "recording_ui.h"
#include "tiles/mbtiles.h"
#include "tiles/tile_fetch.h"
#include "tiles/tile_proxy.h"

namespace tb {
namespace {

using test::TempDir;
using test::TestSurface;
using test::TileTestServer;

// Short stall and connect timeouts keep the misbehaving cases brief; the 1 MiB limit, 1048576
// bytes, is the one quoted in the /huge message.
TileFetchOptions Options(const TileTestServer& server, const std::string& path, const TempDir& cache) {
    TileFetchOptions options;
    options.urlTemplate = server.Base() + path + "/{z}/{x}/{y}.png";
    options.cacheFolder = cache.File("tiles");
    options.stallTimeoutSeconds = 1;
    options.connectTimeoutSeconds = 2;
    options.totalTimeoutSeconds = 10;
    options.maxTileBytes = 1u << 20;
    return options;
}

TEST(ElevationTiles, SurfaceWithinAMetreAndTheSecondRunFromTheCache) {
    TileTestServer server;
    ASSERT_NE(server.Port(), 0);
    TempDir cache;
    std::vector<GeoPosition> points;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // About 4 × 3 tiles at zoom 14.
    for (int i = 0; i < 400; ++i) points.push_back({35.30 + 0.05 * unit(random), 138.40 + 0.08 * unit(random)});
    std::vector<double> first(points.size(), kNoHeight);
    {
        // The block ends this source before the second is made, so the second can use only what
        // the first left in the cache folder.
        ElevationTileSource source(Options(server, "/dem", cache), 14);
        source.Lookup(points, first);
        EXPECT_TRUE(source.Problems().empty());
        // The first run has to reach the network; the second below must not.
        EXPECT_GT(source.Fetcher().NetworkRequests(), 0);
    }
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR(first[i], TestSurface(points[i].latitude, points[i].longitude), 1.0) << i;
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    // Each logged request reads "PATH USER-AGENT", so the first one has to carry the program's
    // tile user agent.
    EXPECT_NE(requests[0].find(kTileUserAgent), std::string::npos) << requests[0];

    ElevationTileSource again(Options(server, "/dem", cache), 14);
    std::vector<double> second(points.size(), kNoHeight);
    again.Lookup(points, second);
    EXPECT_EQ(again.Fetcher().NetworkRequests(), 0);
    EXPECT_EQ(server.Requests().size(), requests.size());
    // Same cache folder: no network request, no new log line, and heights equal to the first run
    // to the bit.
    EXPECT_EQ(second, first);
}

TEST(ElevationTiles, MisbehavingServers) {
    TileTestServer server;
    ASSERT_NE(server.Port(), 0);
    const std::string base = server.Base();
    struct Case {
        const char* path;
        std::string problem;  // empty: none
        bool heights;
    } cases[] = {
        {"/missing", "", false},
        {"/error", "タイル " + base + "/error/14/14555/6470.png を取得できません（HTTP 500）。", false},
        {"/stall", "タイル " + base + "/stall/14/14555/6470.png の取得が時間切れになりました。", false},
        {"/truncated", base + "/truncated/14/14555/6470.png: 標高タイルのPNG画像が途中で切れているか壊れています。", false},
        {"/huge", "タイル " + base + "/huge/14/14555/6470.png が大きすぎます（上限 1048576 バイト）。", false},
        {"/redirect", "タイル " + base + "/redirect/14/14555/6470.png は別のホストへ転送されたため取得しません。", false},
        {"/hop", "", true},
    };
    // One point in the middle of tile 14/14555/6470.
    const std::vector<GeoPosition> points{{35.35, 139.83}, {35.35, 139.83}};
    for (const Case& c : cases) {
        TempDir cache;
        // At zoom 14 the point lies in column (139.83 + 180)/360 · 16384 ≈ 14555.8, hence tile x
        // 14555 in the expected messages.
        ElevationTileSource source(Options(server, c.path, cache), 14);
        // The second slot is already known and must stay 77 whatever the server does; only the
        // first is looked up.
        std::vector<double> heights{kNoHeight, 77.0};
        const auto start = std::chrono::steady_clock::now();
        source.Lookup(points, heights);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A stall timeout of 1 s and a total of 10 s keep even the stalling server under 15 s.
        EXPECT_LT(seconds, 15.0) << c.path;
        EXPECT_EQ(heights[1], 77.0) << c.path;
        // Only the same-host redirect (/hop) yields a height; a 404 gives neither a height nor a
        // problem.
        if (c.heights)
            EXPECT_NEAR(heights[0], TestSurface(35.35, 139.83), 1.0) << c.path;
        else
            EXPECT_TRUE(std::isnan(heights[0])) << c.path;
        if (c.problem.empty()) {
            // The streamed text is built only when the check fails, which is when a first problem
            // exists to print.
            EXPECT_TRUE(source.Problems().empty()) << c.path << ": " << source.Problems()[0];
        } else {
            ASSERT_EQ(source.Problems().size(), 1u) << c.path;
            EXPECT_EQ(source.Problems()[0], c.problem);
        }
    }
    // Nothing went to the other host, and a 404 is remembered: the second run asks nothing.
    for (const auto& line : server.Requests()) EXPECT_EQ(line.find("127.0.0.2"), std::string::npos);
    // One cache folder for two runs of /missing, yet the server logs a single request: the 404 is
    // kept and the second run asks nothing.
    TempDir cache;
    const std::size_t before = server.Requests().size();
    for (int run = 0; run < 2; ++run) {
        ElevationTileSource source(Options(server, "/missing", cache), 14);
        std::vector<double> heights{kNoHeight};
        source.Lookup({points[0]}, heights);
    }
    EXPECT_EQ(server.Requests().size(), before + 1);
}

TEST(TileFetcher, OnlyHttpTemplatesAndAServiceOutOfReachStopsBeingAsked) {
    // Refused: non-HTTP schemes, a template without placeholders, plain text, and placeholders in
    // the host or the port.
    for (const char* bad : {"file:///etc/{z}/{x}/{y}", "ftp://host/{z}/{x}/{y}.png", "http://host/tiles.png", "nonsense",
                            "http://{z}.example.org/{x}/{y}.png", "http://a.example.org:{x}/{z}/{y}.png"}) {
        TileFetchOptions options;
        options.urlTemplate = bad;
        TileFetcher fetcher(options);
        std::string error;
        EXPECT_FALSE(fetcher.Valid(&error)) << bad;
        EXPECT_EQ(error.rfind("タイルのURLテンプレートが正しくありません", 0), 0u);
        EXPECT_EQ(fetcher.Get({1, 0, 0}).status, TileStatus::Failed);
    }
    // A port nobody listens on: after three failures only the cache answers.
    TileFetchOptions options;
    options.urlTemplate = "http://127.0.0.1:9/{z}/{x}/{y}.png";
    options.connectTimeoutSeconds = 2;
    TileFetcher fetcher(options);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fetcher.Get({5, i, 3}).status, TileStatus::Failed);
    // Six failures but three network requests: after the third the host is no longer asked, and a
    // later failure gives that as the reason.
    EXPECT_EQ(fetcher.NetworkRequests(), 3);
    EXPECT_EQ(fetcher.Get({5, 9, 3}).error,
              "タイルサーバー 127.0.0.1 から続けて取得できなかったため、以降はキャッシュのタイルだけを使います。");
}

TEST(TileFetcher, CachePathStaysInsideTheCache) {
    TileFetchOptions options;
    options.urlTemplate = "https://example.org:8443/a/../../b/{z}/{x}/{y}.png?key=1/2";
    options.cacheFolder = "/cache";
    TileFetcher fetcher(options);
    // The scheme is dropped, host and port are joined by '_', each ".." becomes "_..", and '?' and
    // '=' become '_', so no part climbs above the cache folder.
    EXPECT_EQ(fetcher.CachePath({3, 4, 5}), "/cache/example.org_8443/a/_../_../b/3/4/5.png_key_1/2");
}

TEST(MbTiles, WrittenTilesReadBackInXyzNumbering) {
    TileTestServer server;
    ASSERT_NE(server.Port(), 0);
    TempDir dir;
    TileFetcher fetcher(Options(server, "/map", dir));
    // At zoom 12 the box spans columns 3622–3623, since (138.41 + 180)/360 · 4096 ≈ 3622.8 and
    // 138.43 gives ≈ 3623.03, and two rows, so four tiles.
    const auto tiles = TilesCovering(35.31, 138.41, 35.33, 138.43, 12, 12, 0);
    ASSERT_EQ(tiles.size(), 4u);
    test::RecordingUserInterface ui;
    const auto result = PrefetchToMbTiles(fetcher, tiles, dir.File("a.mbtiles"), {{"format", "png"}}, ui);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.stored, 4u);
    EXPECT_TRUE(ui.messages.empty());
    MbTilesReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(dir.File("a.mbtiles"), &error)) << error;
    EXPECT_EQ(reader.Metadata().at("format"), "png");
    // Keys come back in the XYZ numbering the tiles were asked in, although MBTiles itself counts
    // rows from the south.
    auto keys = reader.Keys();
    std::sort(keys.begin(), keys.end());
    auto expected = tiles;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    // The stored bytes equal what the fetcher gives for the same tile; a tile never written reads
    // as empty.
    EXPECT_EQ(reader.Get(tiles[0]), fetcher.Get(tiles[0]).bytes);
    EXPECT_FALSE(reader.Get({12, 1, 1}));

    // A service failing: what came is kept, the failures are told.
    TileFetcher broken(Options(server, "/error", dir));
    ui.Clear();
    // Every tile fails with HTTP 500, yet the file is still written, and one warning gives the
    // count before the first tile's message.
    const auto failed = PrefetchToMbTiles(broken, tiles, dir.File("b.mbtiles"), {}, ui);
    EXPECT_TRUE(failed.written);
    EXPECT_EQ(failed.failed, 4u);
    ASSERT_EQ(ui.TextsTitled("警告").size(), 1u);
    EXPECT_EQ(ui.TextsTitled("警告")[0].rfind("4 枚のタイルを取得できませんでした。取得できたタイルは保存しました。\nタイル ", 0), 0u);

    test::WriteFileBytes(dir.File("junk.mbtiles"), std::string(4096, 'x'));
    EXPECT_FALSE(reader.Open(dir.File("junk.mbtiles"), &error));
    EXPECT_EQ(error, dir.File("junk.mbtiles") + ": MBTilesファイルではありません（tiles の表がありません）。");
}

// The pages' tile addresses: known services only, nothing outside the cache.
TEST(TileProxy, OnlyTilesOfTheKnownServices) {
    auto osm = ParseProxiedTile("tbtile:tile.openstreetmap.org/3/4/5.png");
    ASSERT_TRUE(osm);
    EXPECT_FALSE(osm->mbtiles);
    EXPECT_EQ(osm->urlTemplate, "https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    EXPECT_EQ(osm->key, (TileKey{3, 4, 5}));
    auto photo = ParseProxiedTile("tbtile://cyberjapandata.gsi.go.jp/xyz/seamlessphoto/12/3640/1612.jpg");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->urlTemplate, "https://cyberjapandata.gsi.go.jp/xyz/seamlessphoto/{z}/{x}/{y}.jpg");
    // The mbtiles form carries no extension and sets the mbtiles flag.
    auto offline = ParseProxiedTile("tbtile:mbtiles/2/1/3");
    ASSERT_TRUE(offline);
    EXPECT_TRUE(offline->mbtiles);
    // Refused: an unknown host, column 8 at zoom 3 where columns run 0–7, zoom 23, a ".." segment,
    // an .exe extension, a plain https address, a non-numeric row and an extra mbtiles segment.
    for (const char* bad : {"tbtile:evil.example.com/3/4/5.png", "tbtile:tile.openstreetmap.org/3/8/5.png",
                            "tbtile:tile.openstreetmap.org/23/0/0.png", "tbtile:cyberjapandata.gsi.go.jp/../3/4/5.png",
                            "tbtile:tile.openstreetmap.org/3/4/5.exe", "https://tile.openstreetmap.org/3/4/5.png",
                            "tbtile:tile.openstreetmap.org/3/4/x.png", "tbtile:mbtiles/a/3/4/5"})
        EXPECT_FALSE(ParseProxiedTile(bad)) << bad;
}

}  // namespace
}  // namespace tb
