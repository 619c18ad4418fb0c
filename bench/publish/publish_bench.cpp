// Publishing a day's tour: a 100,000-point track (reduced to its TargetPoints
// for the map, as DoReduce asks) and 50 camera photos of 12 megapixels. Each
// step of the page is timed on its own, then the whole page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "model/conversions.h"
#include "model/datetime.h"
#include "model/tour_document.h"
#include "model/waypoint.h"
#include "photos/image.h"
#include "photos/page_images.h"
#include "platform/folders.h"
#include "publish/map_script.h"
#include "publish/profile_map.h"
#include "publish/web_page.h"
#include "storage/core_form.h"
#include "storage/settings.h"

namespace {
namespace fs = std::filesystem;

// The track has 100,000 points, and each point's time is i / 86400.0 after the start, so the
// offset grows by 1/86400 of a time unit per point.
constexpr int kPoints = 100000;
// The photos are spread evenly along the track: photo i copies point i * kPoints / kPhotos, so
// every 2000th point is used (0, 2000, …, 98000).
constexpr int kPhotos = 50;

// The static local is built once, on the first call, and that first call also creates the "in"
// subfolder that PhotoPath's files are written into.
fs::path Folder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / "trailbook_publish_bench";
        fs::create_directories(f / "in");
        return f;
    }();
    return folder;
}

// %04d pads the number with zeros, so photo 7 becomes IMG_0007.jpg.
std::string PhotoPath(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
    return (Folder() / "in" / name).string();
}

// A photo-like picture: smooth changes with fine texture, so the JPEG has a
// camera's size (about 3 MB).
tb::Bitmap24 Picture(int seed) {
    tb::Bitmap24 b(4000, 3000);
    // The generator state wraps modulo 2^32. r >> 28 keeps the top four bits (0–15), so the noise
    // runs from -8 to 7.
    std::uint32_t r = 12345u + static_cast<std::uint32_t>(seed);
    for (int y = 0; y < b.Height; ++y) {
        std::uint8_t* row = tb::PixelRow(b, y);
        for (int x = 0; x < b.Width; ++x) {
            r = r * 1664525u + 1013904223u;
            const int noise = static_cast<int>(r >> 28) - 8;
            // The bands are 97 pixels wide and 61 pixels tall and cycle through five levels: 0,
            // 18, 36, 54, 72.
            const int band = ((x / 97 + y / 61 + seed) % 5) * 18;
            // With these ranges the clamps never bite. Red spans 52 to 238 (60 + 3999/40 + 72 + 7
            // at most), green spans 42 to 156, and blue spans 40 to 214.
            row[x * 3] = static_cast<std::uint8_t>(std::clamp(60 + x / 40 + band + noise, 0, 255));
            row[x * 3 + 1] = static_cast<std::uint8_t>(std::clamp(50 + y / 30 + noise, 0, 255));
            row[x * 3 + 2] = static_cast<std::uint8_t>(std::clamp(120 + (x + y) / 80 - band + noise, 0, 255));
        }
    }
    return b;
}

// The export items hold pointers into document's own track and waypoints, so a copied Tour would
// still point into the original. TheTour keeps a single instance.
struct Tour {
    tb::TourDocument document;
    tb::AppSettings settings;
    tb::HubFolders folders;
    tb::ExportItems items;
    tb::SilentUserInterface ui;

    Tour() {
        folders = tb::HubFolders::FromSystem();
        // Run from build/bench: the program's files lie in build/bin.
        const std::string bin = tb::JoinPath(tb::ExecutableFolder(), "../bin/");
        // The template and program folder are taken from build/bin only when the template exists
        // there. Otherwise the folders from the system are kept.
        if (fs::exists(bin + "googlemaps.tpl")) {
            folders.ProgramFolder = bin;
            folders.PreviewTemplatePath = bin + "googlemaps.tpl";
        }
        // The default settings are built after ProgramFolder may have been replaced, so they refer
        // to the folder actually in use.
        settings = tb::DefaultAppSettings(folders.DocumentsFolder, folders.ProgramFolder);
        // Every section of the export style is switched on, so the whole-page run goes through
        // each step.
        tb::TExportStyle& style = document.ExportStyle;
        style.ShowProfileMap = true;
        style.ShowImage = true;
        style.CreateImage = true;
        style.ShowAnalysis = true;
        style.ShowSectionAnalysis = true;
        style.ShowReport = true;
        style.ShowTimeLine = true;

        tb::TTrack& track = document.Tracks.Add();
        track.Name = "100,000 points";
        track.DoReduce = true;
        // With DoReduce set, the map uses 2000 of the 100,000 points.
        track.TargetPoints = 2000;
        const tb::TDateTime start = tb::EncodeDateTime(2025, 10, 11, 6, 0, 0, 0);
        for (int i = 0; i < kPoints; ++i) {
            const double t = i / static_cast<double>(kPoints);
            // Latitude drifts 0.3° north with a small wiggle, and longitude swings ±0.2°.
            // Elevation rises from 800 m to about 2300 m at mid-track and falls back.
            track.Add(tb::TTrackPoint(35.0 + 0.3 * t + 0.002 * std::sin(i * 0.01),
                                      139.0 + 0.2 * std::sin(t * 6.28) + 0.002 * std::cos(i * 0.013),
                                      800.0 + 1500.0 * std::sin(t * 3.14), start + i / 86400.0));
        }
        // The statistics are computed before the waypoints are made, and each waypoint is copied
        // from a track point.
        tb::ComputeTrackStatistics(track, document.Preference);
        items.tracks.push_back(&track);

        // The static flag keeps photos from being encoded again if a Tour is built a second time
        // in the same process. Files left in the folder by earlier runs are reused, because of the
        // exists check.
        static bool made = false;
        for (int i = 0; i < kPhotos; ++i) {
            if (!made && !fs::exists(PhotoPath(i))) {
                const auto jpeg = tb::EncodeJpeg(Picture(i), 92);
                std::FILE* f = std::fopen(PhotoPath(i).c_str(), "wb");
                std::fwrite(jpeg.data(), 1, jpeg.size(), f);
                std::fclose(f);
            }
            // The cast makes i * kPoints / kPhotos an index computed in size_t.
            auto w = std::make_unique<tb::TWaypoint>(track.Points[static_cast<std::size_t>(i) * kPoints / kPhotos]);
            w->Name = "写真 " + std::to_string(i);
            w->ImageSrc = PhotoPath(i);
            w->ImageLink = true;
            // Every tenth photo, 0 through 40, is marked as a section point: five in all.
            w->Section = i % 10 == 0;
            items.waypoints.AddReference(document.Waypoints.Add(std::move(w)));
        }
        made = true;
    }
    // Each benchmark writes the same out/page.html.
    std::string Page() const { return (Folder() / "out" / "page.html").string(); }
};

// The tour is built on the first call and shared by every benchmark that follows. The out folder
// is created on each call.
Tour& TheTour() {
    static Tour tour;
    fs::create_directories(Folder() / "out");
    return tour;
}

void BM_Profiles(benchmark::State& state) {
    Tour& t = TheTour();
    for (auto _ : state)
        tb::WriteProfileImages(t.Page(), t.items.tracks, t.document.ExportStyle,
                               t.document.Preference.ProfileMapAspect, t.ui);
}
BENCHMARK(BM_Profiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The photo step runs only three times, since each run handles all fifty 12-megapixel photos.
void BM_Photos50(benchmark::State& state) {
    Tour& t = TheTour();
    for (auto _ : state)
        tb::PreparePageImages(t.items.waypoints, t.Page(), t.document.ExportStyle, t.document.Preference.JpegScale,
                              t.ui, false);
}
BENCHMARK(BM_Photos50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MapScript(benchmark::State& state) {
    Tour& t = TheTour();
    for (auto _ : state)
        tb::WriteMapScript((Folder() / "out" / "page_files" / "googlemaps.js").string(), t.folders.PreviewTemplatePath,
                           t.document.ExportStyle, t.items.tracks, t.items.routes, t.items.waypoints, t.Page(), t.ui);
}
BENCHMARK(BM_MapScript)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholePage(benchmark::State& state) {
    Tour& t = TheTour();
    tb::PublishContext context{t.document, t.settings, t.ui, t.folders, false};
    // Template fallbacks are applied once, outside the timed loop.
    tb::ApplyTemplateFallbacks(t.settings, t.folders);
    for (auto _ : state)
        tb::WriteMapPage(context, t.Page(), t.settings.TemplateFile, t.items);
}
BENCHMARK(BM_WholePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The window's map preview of a tour with one 1,000,000-point track kept
// whole (no thinning) and the default page settings: the part the window
// waits for, from the items to the page on disk.
struct MillionTour {
    tb::TourDocument document;
    tb::AppSettings settings;
    tb::HubFolders folders;
    tb::SilentUserInterface ui;
    tb::TTrack* track = nullptr;

    MillionTour() {
        folders = tb::HubFolders::FromSystem();
        const std::string bin = tb::JoinPath(tb::ExecutableFolder(), "../bin/");
        if (fs::exists(bin + "googlemaps.tpl")) {
            folders.ProgramFolder = bin;
            folders.PreviewTemplatePath = bin + "googlemaps.tpl";
        }
        // The preview page goes into its own folder, which is created here.
        folders.PreviewPagePath = (Folder() / "preview" / "preview.html").string();
        fs::create_directories(Folder() / "preview");
        settings = tb::DefaultAppSettings(folders.DocumentsFolder, folders.ProgramFolder);
        track = &document.Tracks.Add();
        track->Name = "1,000,000 points";
        track->DoReduce = false;
        const tb::TDateTime start = tb::EncodeDateTime(2025, 10, 11, 6, 0, 0, 0);
        for (int i = 0; i < 1000000; ++i)
            track->Add(tb::TTrackPoint(35.6 + i * 0.000002 + 0.002 * std::sin(i / 500.0),
                                       139.7 + 0.003 * std::sin(i / 2000.0) + i * 0.000001,
                                       500.0 + 300.0 * std::sin(i / 7000.0), start + i / 86400.0));
        tb::ComputeTrackStatistics(*track, document.Preference);
    }
};

void BM_PreviewMillion(benchmark::State& state) {
    // The million-point tour is built at this static, before the timing loop starts, so its
    // construction is not timed.
    static MillionTour t;
    tb::PublishContext context{t.document, t.settings, t.ui, t.folders, true};
    for (auto _ : state) {
        // The items are rebuilt on every iteration, and that cost falls inside the timing.
        tb::ExportItems items;
        items.tracks.push_back(t.track);
        // DoNotOptimize keeps the returned page result from being discarded.
        benchmark::DoNotOptimize(tb::MakePreviewPage(context, items));
    }
}
BENCHMARK(BM_PreviewMillion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
