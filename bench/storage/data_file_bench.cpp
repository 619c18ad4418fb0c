// Saving and reopening a large tour against copying a file of the same size
// with cp, and the peak memory of reading it.
//
// bench_storage runs the timings; the memory figure comes from a child run of
// the same program ("--read-memory FILE"), so the tour built for the timings
// does not count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/tour_document.h"
#include "platform/folders.h"
#include "platform/ui.h"
#include "storage/data_file.h"
#include "storage/document_commands.h"
#include "storage/settings.h"

namespace {

using namespace tb;

// A million track points and 10,000 waypoints make a large saved file.
constexpr int kPoints = 1'000'000;
constexpr int kWaypoints = 10'000;

// The folder is created once. main removes it after all benchmarks have run.
std::string BenchFolder() {
    static const std::string folder = [] {
        std::string f = JoinPath(TempFolder(), "trailbook-bench-storage");
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

void FillLargeTour(TourDocument& doc) {
    TTrack& track = doc.Tracks.Add();
    track.Name = "long track";
    // Reserving the points up front avoids regrowth while a million points are added.
    track.Points.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        // Latitude repeats every 5000 points and elevation every 700. The time advances by 1/86400
        // per point from 44000.
        TTrackPoint p(35.0 + (i % 5000) * 1e-5, 135.0 + i * 1e-7, 100.0 + (i % 700), 44000.0 + i / 86400.0);
        p.Speed = 4.5f;
        // Heart rate cycles from 90 to 149.
        p.HeartRate = static_cast<std::int16_t>(90 + i % 60);
        track.Add(p);
    }
    for (int i = 0; i < kWaypoints; ++i) {
        auto wp = std::make_unique<TWaypoint>();
        wp->Latitude = 35.0 + i * 1e-4;
        wp->Longitude = 135.0;
        wp->Time = 44000.0 + i / 1440.0;
        // Each waypoint has a non-ASCII name and a description with a CRLF line break.
        wp->Name = "地点" + std::to_string(i);
        wp->Description = "説明の一行目\r\n二行目";
        doc.Waypoints.Add(std::move(wp));
    }
}

TourDocument& LargeTour() {
    // The document is allocated once and never freed, so no destructor runs for it at exit.
    static TourDocument* doc = [] {
        auto* d = new TourDocument;
        FillLargeTour(*d);
        return d;
    }();
    return *doc;
}

// The saved file, written once.
const std::string& SavedFile() {
    // The file is written on the first call only. A failed write ends the whole process, because
    // the open, copy and memory benchmarks all need this file.
    static const std::string path = [] {
        std::string p = JoinPath(BenchFolder(), "large.tbk");
        TourDocument& doc = LargeTour();
        TDataFile file(doc.Preference);
        file.SetVersion();
        if (!file.Write(p, doc.Waypoints, doc.Routes, doc.Tracks, doc.DocumentProperty, doc.ExportStyle,
                        doc.KmlOptions, doc.StaticMapOptions)) {
            std::fprintf(stderr, "cannot write %s: %s\n", p.c_str(), file.Error().c_str());
            std::exit(1);
        }
        return p;
    }();
    return path;
}

void BM_SaveTour(benchmark::State& state) {
    TourDocument& doc = LargeTour();
    const std::string path = JoinPath(BenchFolder(), "save.tbk");
    // Each iteration overwrites save.tbk with a fresh TDataFile.
    for (auto _ : state) {
        TDataFile file(doc.Preference);
        file.SetVersion();
        if (!file.Write(path, doc.Waypoints, doc.Routes, doc.Tracks, doc.DocumentProperty, doc.ExportStyle,
                        doc.KmlOptions, doc.StaticMapOptions)) {
            state.SkipWithError(file.Error().c_str());
        }
    }
    // The MB counter is the size of the file written by the last iteration.
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_SaveTour)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenTour(benchmark::State& state) {
    const std::string& path = SavedFile();
    SilentUserInterface ui;
    AppSettings settings;
    for (auto _ : state) {
        // Allocating and destroying the document are both paused, so only the file open is timed.
        state.PauseTiming();
        auto doc = std::make_unique<TourDocument>();
        state.ResumeTiming();
        if (!OpenTourDocumentFile(*doc, settings, ui, path)) state.SkipWithError("open failed");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTour)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpSameSize(benchmark::State& state) {
    const std::string& path = SavedFile();
    std::string command = "cp '";
    command += path;
    command += "' '";
    command += JoinPath(BenchFolder(), "copy.tbk");
    command += "'";
    // cp copies the same saved file, giving a baseline for the open and save timings.
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    }
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_CpSameSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// This returns the number after the first line that begins with key; atol skips the spaces before
// it. It returns 0 if no line matches. The /proc status values are in kB.
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    }
    return 0;
}

// Child mode: reads the file and prints "baseline tour peak" in kB.
int MeasureReadMemory(const std::string& path) {
    SilentUserInterface ui;
    AppSettings settings;
    auto doc = std::make_unique<TourDocument>();
    // The baseline is taken after the empty document exists, so only what opening adds is counted.
    const long baseline = StatusKb("VmRSS:");
    // A failed open returns 1 without printing anything, so the parent's fscanf reads fewer than
    // three numbers.
    if (!OpenTourDocumentFile(*doc, settings, ui, path)) return 1;
    const long after = StatusKb("VmRSS:");
    // VmHWM is the process's peak resident size and includes the baseline, hence peak minus
    // baseline.
    const long peak = StatusKb("VmHWM:");
    std::printf("%ld %ld %ld\n", baseline, after - baseline, peak - baseline);
    return 0;
}

void BM_ReadPeakMemory(benchmark::State& state) {
    // SavedFile is called here, in the parent, so the file exists before the child reads it.
    const std::string& path = SavedFile();
    std::string command = "'";
    command += ExecutableFolder();
    command += "bench_storage' --read-memory '";
    command += path;
    command += "'";
    long baseline = 0, tour = 0, peak = 0;
    // The counters come from the last iteration's child run. kB divided by 1024 gives MB.
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        if (!child || std::fscanf(child, "%ld %ld %ld", &baseline, &tour, &peak) != 3) {
            state.SkipWithError("child run failed");
        }
        if (child) pclose(child);
    }
    state.counters["TourMB"] = tour / 1024.0;
    state.counters["PeakMB"] = peak / 1024.0;
    // The ratio is guarded against a tour size of zero.
    state.counters["PeakPerTour"] = tour > 0 ? static_cast<double>(peak) / static_cast<double>(tour) : 0.0;
}
BENCHMARK(BM_ReadPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Child mode is checked before benchmark::Initialize, and only with exactly two arguments, so
    // its arguments never reach the benchmark flag parser.
    if (argc == 3 && std::strcmp(argv[1], "--read-memory") == 0) return MeasureReadMemory(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(BenchFolder());
    return 0;
}
