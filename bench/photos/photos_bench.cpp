// Photo benchmarks on 100 camera-sized photos (4000 x 3000, made once in the
// temporary folder): thumbnails, geotagging in the library, and the command
// line next to exiftool doing the same geotagging job.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "model/waypoint.h"
#include "photos/exif.h"
#include "photos/image.h"
#include "photos/thumbnail.h"
#include "platform/folders.h"
#include "platform/ui.h"

namespace {

namespace fs = std::filesystem;
constexpr int kPhotos = 100;

fs::path Folder() {
    return fs::path(tb::TempFolder()) / "trailbook_bench_photos_v2";
}

std::string PhotoPath(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
    return (Folder() / "in" / name).string();
}

// A photo-like picture: smooth light and colour changes with fine texture.
tb::Bitmap24 Picture(int seed) {
    tb::Bitmap24 b(4000, 3000);
    std::uint32_t r = 12345u + seed;
    for (int y = 0; y < b.Height; ++y) {
        std::uint8_t* row = tb::PixelRow(b, y);
        for (int x = 0; x < b.Width; ++x) {
            r = r * 1664525u + 1013904223u;
            const int noise = static_cast<int>(r >> 28) - 8;
            const int band = ((x / 97 + y / 61 + seed) % 5) * 18;
            row[x * 3] = static_cast<std::uint8_t>(std::clamp(60 + x / 40 + band + noise, 0, 255));
            row[x * 3 + 1] = static_cast<std::uint8_t>(std::clamp(50 + y / 30 + noise, 0, 255));
            row[x * 3 + 2] = static_cast<std::uint8_t>(std::clamp(120 + (x + y) / 80 - band + noise, 0, 255));
        }
    }
    return b;
}

// Exif segment as a camera writes it, reduced to what the benchmarks use:
// DateTimeOriginal and a 160 x 120 JPEG thumbnail in IFD1 (little-endian TIFF).
std::vector<std::uint8_t> CameraExif(const std::string& time, const std::vector<std::uint8_t>& thumbnail) {
    std::vector<std::uint8_t> t(100, 0);
    auto p16 = [&](int at, int v) { t[at] = v & 0xFF, t[at + 1] = (v >> 8) & 0xFF; };
    auto p32 = [&](int at, std::uint32_t v) { p16(at, v & 0xFFFF), p16(at + 2, v >> 16); };
    auto entry = [&](int at, int tag, int type, std::uint32_t count, std::uint32_t value) {
        p16(at, tag), p16(at + 2, type), p32(at + 4, count), p32(at + 8, value);
    };
    t[0] = t[1] = 'I';
    p16(2, 42), p32(4, 8);
    // IFD0 at 8: the Exif pointer, then IFD1 at 44.
    p16(8, 1), entry(10, 34665, 4, 1, 26), p32(22, 44);
    // Exif directory at 26: DateTimeOriginal, laid after the thumbnail.
    p16(26, 1), entry(28, 36867, 2, 20, 0), p32(40, 0);
    // IFD1 at 44: JPEG thumbnail at 100.
    p16(44, 3), entry(46, 259, 3, 1, 6), entry(58, 513, 4, 1, 100),
        entry(70, 514, 4, 1, static_cast<std::uint32_t>(thumbnail.size()));
    p32(82, 0);  // IFD1's next pointer
    t.insert(t.end(), thumbnail.begin(), thumbnail.end());
    if (t.size() % 2) t.push_back(0);  // values start on even offsets
    const std::uint32_t timeAt = static_cast<std::uint32_t>(t.size());
    t.insert(t.end(), time.begin(), time.end());
    t.push_back(0);
    p32(36, timeAt);
    const std::size_t length = t.size() + 8;
    std::vector<std::uint8_t> seg = {0xFF,
                                     0xE1,
                                     static_cast<std::uint8_t>(length >> 8),
                                     static_cast<std::uint8_t>(length),
                                     'E',
                                     'x',
                                     'i',
                                     'f',
                                     0,
                                     0};
    seg.insert(seg.end(), t.begin(), t.end());
    return seg;
}

void MakeFixtures() {
    const fs::path marker = Folder() / "ready";
    if (fs::exists(marker)) return;
    fs::create_directories(Folder() / "in");
    for (int i = 0; i < kPhotos; ++i) {
        const tb::Bitmap24 picture = Picture(i);
        std::vector<std::uint8_t> jpeg = tb::EncodeJpeg(picture, 92);
        char time[32];
        std::snprintf(time, sizeof time, "2015:03:01 %02d:%02d:00", 9 + i / 60, i % 60);
        const auto seg = CameraExif(time, tb::EncodeJpeg(*tb::ResizeBitmap(picture, 160, 120), 80));
        jpeg.insert(jpeg.begin() + 2, seg.begin(), seg.end());
        std::ofstream(PhotoPath(i), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    }
    // A track over the whole day, so the photos match in any time zone.
    std::ofstream gpx(Folder() / "track.gpx");
    gpx << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>day</name><trkseg>\n";
    for (int s = 0; s < 86400; s += 10) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.6f\" "
                      "lon=\"%.6f\"><ele>%.1f</ele><time>2015-03-01T%02d:%02d:%02dZ</time></trkpt>\n",
                      35.0 + s * 1e-6, 139.0 + s * 1e-6, 100 + s % 500 * 0.5, s / 3600, s / 60 % 60, s % 60);
        gpx << line;
    }
    gpx << "</trkseg></trk>\n</gpx>\n";
    gpx.close();
    std::ofstream(marker) << "ok";
}

std::string PhotoList() {
    std::string list;
    for (int i = 0; i < kPhotos; ++i)
        list += " '" + PhotoPath(i) + "'";
    return list;
}

// Beside the benchmark's build folder, or named by TRAILBOOK_CLI.
std::string CliPath() {
    if (const char* named = std::getenv("TRAILBOOK_CLI")) return named;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    self[n] = 0;
    return (fs::path(self).parent_path().parent_path() / "bin" / "trailbook-cli").string();
}

void FreshOutput(const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
}

// The thumbnail as the program makes it (the camera's thumbnail where usable).
void BM_ThumbnailPerPhoto(benchmark::State& state) {
    MakeFixtures();
    tb::SilentUserInterface ui;
    const int jpegScale = 1;  // the default
    int i = 0;
    for (auto _ : state) {
        auto bitmap = tb::LoadThumbnail(PhotoPath(i++ % kPhotos), tb::ThumbnailReduction(jpegScale), ui);
        if (!bitmap || bitmap->Width != 120) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(bitmap);
    }
}
BENCHMARK(BM_ThumbnailPerPhoto)->Unit(benchmark::kMillisecond);

// The same from the photo itself, as for photos without a usable thumbnail.
void BM_ThumbnailDecodedPerPhoto(benchmark::State& state) {
    MakeFixtures();
    tb::SilentUserInterface ui;
    const int jpegScale = 1;
    int i = 0;
    for (auto _ : state) {
        auto bitmap = tb::LoadScaledJpeg(PhotoPath(i++ % kPhotos), tb::kThumbnailSize,
                                         tb::ThumbnailReduction(jpegScale), ui);
        if (!bitmap || bitmap->Width != 120) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(bitmap);
    }
}
BENCHMARK(BM_ThumbnailDecodedPerPhoto)->Unit(benchmark::kMillisecond);

// 100 photo waypoints at once, as when a tour is opened: the photos are read
// on all cores. The loader decodes the photos, as for photos without a usable
// camera thumbnail. Reported per photo.
void BM_ThumbnailsOfATourPerPhoto(benchmark::State& state) {
    MakeFixtures();
    std::vector<std::unique_ptr<tb::TWaypoint>> owned;
    std::vector<tb::TWaypoint*> waypoints;
    for (int i = 0; i < kPhotos; ++i) {
        owned.push_back(std::make_unique<tb::TWaypoint>());
        owned.back()->ImageSrc = PhotoPath(i);
        waypoints.push_back(owned.back().get());
    }
    auto decode = [](const std::string& path, int reduction, tb::UserInterface& ui) {
        return tb::LoadScaledJpeg(path, tb::kThumbnailSize, reduction, ui);
    };
    tb::SilentUserInterface ui;
    for (auto _ : state) {
        tb::MakeThumbnails(waypoints, tb::ThumbnailReduction(1), ui, tb::kThumbnailMemoryReaders, decode);
        if (!waypoints.back()->Thumbnail) state.SkipWithError("no thumbnail");
    }
    state.counters["per_photo"] =
        benchmark::Counter(static_cast<double>(kPhotos) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ThumbnailsOfATourPerPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteGeoTagPerPhoto(benchmark::State& state) {
    MakeFixtures();
    const fs::path out = Folder() / "out_lib";
    FreshOutput(out);
    int i = 0;
    for (auto _ : state) {
        const int k = i++ % kPhotos;
        if (!tb::WriteGeoTag({35.5, 139.5, 120}, 0, PhotoPath(k),
                             (out / ("p" + std::to_string(k) + ".jpg")).string()))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_WriteGeoTagPerPhoto)->Unit(benchmark::kMillisecond);

// The two commands below geotag all 100 photos from the GPX track.
void BM_Geotag100_TrailbookCli(benchmark::State& state) {
    MakeFixtures();
    const std::string cli = CliPath();
    if (!fs::exists(cli)) {
        state.SkipWithError("trailbook-cli not built");
        return;
    }
    const fs::path out = Folder() / "out_cli";
    // Camera times read as UTC, as exiftool reads them on this machine (set to
    // UTC), so both tag every photo from the same track time.
    const std::string command = "'" + cli + "' geotag --time-zone 0 --tracks '" +
                                (Folder() / "track.gpx").string() + "' -o '" + out.string() + "'" +
                                PhotoList() + " > /dev/null";
    for (auto _ : state) {
        state.PauseTiming();
        FreshOutput(out);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("trailbook-cli geotag failed");
    }
}
BENCHMARK(BM_Geotag100_TrailbookCli)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Geotag100_ExifTool(benchmark::State& state) {
    MakeFixtures();
    if (std::system("exiftool -ver > /dev/null 2>&1") != 0) {
        state.SkipWithError("exiftool missing");
        return;
    }
    const fs::path out = Folder() / "out_exiftool";
    const std::string command = "exiftool -q -q -geotag '" + (Folder() / "track.gpx").string() + "' -o '" +
                                out.string() + "/'" + PhotoList() + " > /dev/null";
    for (auto _ : state) {
        state.PauseTiming();
        FreshOutput(out);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("exiftool failed");
    }
}
BENCHMARK(BM_Geotag100_ExifTool)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
