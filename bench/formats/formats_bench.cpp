// Large-file reading and writing. Inputs come from make_big_files.py in the
// folder named by TB_BENCH_DIR (default /tmp/tbbench): big.gpx (one track of
// a million points), big.nmea (about 100 MB) and big.fit (the GPX track
// as gpsbabel writes it in FIT).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "formats/fit_reader.h"
#include "formats/gpx.h"
#include "formats/nmea_reader.h"
#include "platform/ui.h"

namespace {

// An unset or empty `TB_BENCH_DIR` falls back to `/tmp/tbbench`. For example, `TB_BENCH_DIR=/data`
// with `big.gpx` gives `/data/big.gpx`.
std::string Input(const char* name) {
    const char* dir = std::getenv("TB_BENCH_DIR");
    return std::string(dir && *dir ? dir : "/tmp/tbbench") + "/" + name;
}

// When the file is absent, the benchmark is marked skipped with a message naming the path and the
// script to run. Callers return at once, before the timing loop.
bool Present(benchmark::State& state, const std::string& path) {
    if (std::filesystem::exists(path)) return true;
    state.SkipWithError(("missing " + path + " (run bench/formats/make_big_files.py)").c_str());
    return false;
}

void BM_ReadGpx(benchmark::State& state) {
    std::string path = Input("big.gpx");
    if (!Present(state, path)) return;
    for (auto _ : state) {
        tb::TourDocument doc;
        tb::ReadGpxFile(doc, path, tb::GpxReadOptions{});
        benchmark::DoNotOptimize(doc.Tracks.Count());
    }
    // Counting the input file's size per round lets the report show a throughput.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
// Two rounds only, since each round parses the whole million-point file.
BENCHMARK(BM_ReadGpx)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WriteGpx(benchmark::State& state) {
    std::string path = Input("big.gpx");
    if (!Present(state, path)) return;
    tb::TourDocument doc;
    // Reading happens once, untimed. Only the first track is selected for writing, so the file
    // must hold at least one track.
    tb::ReadGpxFile(doc, path, tb::GpxReadOptions{});
    tb::TrackSelection tracks{&doc.Tracks[0]};
    tb::SilentUserInterface ui;
    std::string out = Input("bench_out.gpx");
    for (auto _ : state) {
        tb::WriteGpxFile(doc, out, nullptr, ui, false, false, tb::GpxWriteMode::gmExport, &tracks, nullptr);
    }
    // Throughput is based on the written file's size, read before the file is removed.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(out)));
    std::filesystem::remove(out);
}
BENCHMARK(BM_WriteGpx)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadNmea(benchmark::State& state) {
    std::string path = Input("big.nmea");
    if (!Present(state, path)) return;
    for (auto _ : state) {
        tb::TTrackList tracks;
        // This indexes `tracks[0]` and so assumes the log yields at least one track.
        tb::ReadNmeaLog(tracks, path, tb::TTrackProperty{}, false, 9.0);
        benchmark::DoNotOptimize(tracks[0].Count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadNmea)->Unit(benchmark::kMillisecond)->Iterations(3);

// Returns the wall-clock seconds elapsed since `since`, as a fraction.
double Seconds(const std::chrono::steady_clock::time_point& since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Our FIT reader against gpsbabel's on the same file, in one run: gpsbabel
// reads it and drops everything before writing, so only its reading counts.
void BM_ReadFitVersusGpsbabel(benchmark::State& state) {
    std::string path = Input("big.fit");
    if (!Present(state, path)) return;
    // These totals are accumulated across rounds and averaged after the loop.
    double ours = 0.0, theirs = 0.0, statistics = 0.0;
    std::size_t points = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            tb::TourDocument doc;
            tb::ReadFitFile(doc, path, tb::FitReadOptions{});
            // `ours` stops right after reading. Destroying the document at the closing brace is
            // timed by the library but not counted here.
            ours += Seconds(start);
            // A file with no track gives 0 points, which also skips the statistics step.
            points = doc.Tracks.Empty() ? 0 : doc.Tracks[0].Count();
            // The share of the track statistics, which every reader runs.
            state.PauseTiming();
            start = std::chrono::steady_clock::now();
            if (points) doc.ComputeStatistics(doc.Tracks[0]);
            statistics += Seconds(start);
            state.ResumeTiming();
        }
        // The gpsbabel run is paused out of the library's timing as well. The benchmark's own time
        // therefore covers only our reader and the document's destruction.
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        const std::string command = "gpsbabel -i garmin_fit -f '" + path +
                                    "' -x nuketypes,waypoints,tracks,routes -o gpx -F /dev/null";
        // A nonzero exit marks the benchmark skipped, but the time spent is still added to
        // `theirs`.
        if (std::system(command.c_str()) != 0) state.SkipWithError("gpsbabel failed");
        theirs += Seconds(start);
        state.ResumeTiming();
    }
    // Totals are turned into per-round milliseconds. For example, 1.5 s of `ours` over 3 rounds
    // becomes 500 ms.
    const auto n = static_cast<double>(state.iterations());
    state.counters["points"] = static_cast<double>(points);
    state.counters["ours_ms"] = ours / n * 1000.0;
    state.counters["statistics_ms"] = statistics / n * 1000.0;
    state.counters["gpsbabel_ms"] = theirs / n * 1000.0;
    // A value above 1 means gpsbabel took longer than our reader.
    state.counters["gpsbabel/ours"] = theirs / ours;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadFitVersusGpsbabel)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
