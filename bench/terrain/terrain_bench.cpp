// Terrain heights for a 100,000-point track: from a local GeoTIFF, from SRTM
// tiles and from elevation tiles already in the disk cache. Each run opens its
// source afresh, as a command does.
#include <benchmark/benchmark.h>
#include <gdal.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "platform/atomic_file.h"
#include "terrain/elevation_png.h"
#include "terrain/elevation_tiles.h"
#include "terrain/gdal_raster.h"
#include "terrain/hgt.h"
#include "tiles/tile_fetch.h"

namespace {

// A plane of 1000 m at 35 N 138 E, rising 2000 m per degree north and 1500 m per degree east, with
// a ±50 m ripple. At 35.5 N 138.5 E the plane gives 1000 + 1000 + 750 = 2750 m before the ripple.
double Surface(double lat, double lon) {
    return 1000.0 + 2000.0 * (lat - 35.0) + 1500.0 * (lon - 138.0) +
           50.0 * std::sin((lat - 35.0) * 200.0) * std::cos((lon - 138.0) * 200.0);
}

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        auto f = std::filesystem::temp_directory_path() / "trailbook-terrain-bench";
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

// A day's hike of 100,000 points winding over about 20 × 20 km.
const std::vector<tb::GeoPosition>& Track() {
    // Latitude goes from 35.40 to 35.58 and longitude from 138.40 to 138.60, each with ±0.01°
    // wiggles. That keeps the track inside the GeoTIFF's 35.3–35.7 N, 138.3–138.7 E and inside
    // tile N35E138.
    static const std::vector<tb::GeoPosition> track = [] {
        std::vector<tb::GeoPosition> points;
        for (int i = 0; i < 100000; ++i) {
            const double t = i / 100000.0;
            points.push_back({35.40 + 0.18 * t + 0.01 * std::sin(t * 60), 138.40 + 0.2 * t + 0.01 * std::cos(t * 45)});
        }
        return points;
    }();
    return track;
}

// 1" cells over 35.3–35.7 N, 138.3–138.7 E as a Float32 GeoTIFF.
std::string GeoTiff() {
    const std::string path = (Folder() / "surface.tif").string();
    // An existing file from an earlier run is reused as it is.
    if (std::filesystem::exists(path)) return path;
    GDALAllRegister();
    const int n = 1440;
    // With n = 1440, a cell is 0.4 / 1440 = 1/3600 degree, one arc second.
    const double cell = 0.4 / n;
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), n, n, 1, GDT_Float32, nullptr);
    // The origin is the top-left corner, 138.3 E and 35.7 N. The negative y step makes rows run
    // south.
    double transform[6] = {138.3, cell, 0, 35.7, 0, -cell};
    GDALSetGeoTransform(ds, transform);
    GDALSetProjection(ds, "EPSG:4326");
    std::vector<float> row(n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            row[c] = static_cast<float>(Surface(35.7 - (r + 0.5) * cell, 138.3 + (c + 0.5) * cell));
        // Rows are written one at a time, and writing stops at the first failed row.
        if (GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, r, n, 1, row.data(), n, 1, GDT_Float32, 0, 0) != CE_None)
            break;
    }
    GDALClose(ds);
    return path;
}

void FromGeoTiff(benchmark::State& state) {
    const std::string path = GeoTiff();
    for (auto _ : state) {
        // The source is created and opened inside the loop, so opening is part of each timing.
        tb::GdalRasterSource source(path);
        source.Open(nullptr);
        // Every point's height starts as kNoHeight before the lookup.
        std::vector<double> heights(Track().size(), tb::kNoHeight);
        source.Lookup(Track(), heights);
        benchmark::DoNotOptimize(heights.data());
    }
}
BENCHMARK(FromGeoTiff)->Unit(benchmark::kMillisecond);

void FromSrtmTile(benchmark::State& state) {
    const auto folder = Folder() / "srtm";
    std::filesystem::create_directories(folder);
    if (!std::filesystem::exists(folder / "N35E138.hgt")) {
        // 1201 × 1201 two-byte samples spaced 1/1200 degree. Row 0 lies at 36 N, the tile's north
        // edge, and each value is rounded to the nearest metre.
        std::string bytes(1201u * 1201u * 2u, '\0');
        for (int r = 0; r < 1201; ++r)
            for (int c = 0; c < 1201; ++c) {
                const auto v = static_cast<std::int16_t>(std::lround(Surface(36.0 - r / 1200.0, 138.0 + c / 1200.0)));
                // The high byte is stored first, as big-endian .hgt samples require.
                bytes[(r * 1201u + c) * 2] = static_cast<char>((v >> 8) & 0xff);
                bytes[(r * 1201u + c) * 2 + 1] = static_cast<char>(v & 0xff);
            }
        tb::WriteFileAtomically((folder / "N35E138.hgt").string(), bytes);
    }
    for (auto _ : state) {
        tb::HgtSource source(folder.string());
        std::vector<double> heights(Track().size(), tb::kNoHeight);
        source.Lookup(Track(), heights);
        benchmark::DoNotOptimize(heights.data());
    }
}
BENCHMARK(FromSrtmTile)->Unit(benchmark::kMillisecond);

// Zoom 14 (10 m) tiles, all in the cache: the service itself is never asked.
void FromCachedTiles(benchmark::State& state) {
    tb::TileFetchOptions options;
    // The address is a local one on port 9, the discard port. Together with the cache check after
    // each lookup, this shows whether every tile came from the cache.
    options.urlTemplate = "http://127.0.0.1:9/dem/{z}/{x}/{y}.png";
    options.cacheFolder = (Folder() / "cache").string();
    options.failuresBeforeOffline = 1;
    {
        // This fetcher serves only to name cache paths and is destroyed before the timed loop.
        tb::TileFetcher fetcher(options);
        for (const auto& p : Track()) {
            const tb::TileKey key = tb::TileAt(p.latitude, p.longitude, 14);
            // For each point, every tile in the 3 × 3 block around its tile is written, and tiles
            // already cached are skipped.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const tb::TileKey k{14, key.x + dx, key.y + dy};
                    const std::string path = fetcher.CachePath(k);
                    if (std::filesystem::exists(path)) continue;
                    tb::ElevationTile tile;
                    tile.side = 256;
                    tile.heights.resize(256 * 256);
                    // n is the world's width in pixels at zoom 14: 256 × 16384 = 4,194,304.
                    const double n = 256.0 * (1 << 14);
                    for (int py = 0; py < 256; ++py)
                        for (int px = 0; px < 256; ++px) {
                            const double gy = k.y * 256 + py + 0.5, gx = k.x * 256 + px + 0.5;
                            // This is inverse Web Mercator applied to the pixel centre. gy = n/2
                            // gives 0°, and longitude is gx / n × 360 − 180.
                            const double lat = std::atan(std::sinh(M_PI * (1 - 2 * gy / n))) * 180 / M_PI;
                            tile.heights[py * 256 + px] = static_cast<float>(Surface(lat, gx / n * 360 - 180));
                        }
                    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
                    tb::WriteFileAtomically(path, tb::EncodeElevationPng(tile));
                }
        }
    }
    for (auto _ : state) {
        tb::ElevationTileSource source(options, 14);
        std::vector<double> heights(Track().size(), tb::kNoHeight);
        source.Lookup(Track(), heights);
        // Any network request means a tile was missing from the cache, so the run is marked as an
        // error.
        if (source.Fetcher().NetworkRequests() != 0) state.SkipWithError("a tile was not in the cache");
        benchmark::DoNotOptimize(heights.data());
    }
}
BENCHMARK(FromCachedTiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
