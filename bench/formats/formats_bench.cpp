// Large-file reading and writing. Inputs come from make_big_files.py in the
// folder named by TB_BENCH_DIR (default /tmp/tbbench): big.gpx (one track of
// a million points) and big.nmea (about 100 MB).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "formats/gpx.h"
#include "formats/nmea_reader.h"
#include "platform/ui.h"

namespace {

std::string Input(const char* name) {
    const char* dir = std::getenv("TB_BENCH_DIR");
    return std::string(dir && *dir ? dir : "/tmp/tbbench") + "/" + name;
}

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
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadGpx)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WriteGpx(benchmark::State& state) {
    std::string path = Input("big.gpx");
    if (!Present(state, path)) return;
    tb::TourDocument doc;
    tb::ReadGpxFile(doc, path, tb::GpxReadOptions{});
    tb::TrackSelection tracks{&doc.Tracks[0]};
    tb::SilentUserInterface ui;
    std::string out = Input("bench_out.gpx");
    for (auto _ : state) {
        tb::WriteGpxFile(doc, out, nullptr, ui, false, false, tb::GpxWriteMode::gmExport, &tracks, nullptr);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(out)));
    std::filesystem::remove(out);
}
BENCHMARK(BM_WriteGpx)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReadNmea(benchmark::State& state) {
    std::string path = Input("big.nmea");
    if (!Present(state, path)) return;
    for (auto _ : state) {
        tb::TTrackList tracks;
        tb::ReadNmeaLog(tracks, path, tb::TTrackProperty{}, false, 9.0);
        benchmark::DoNotOptimize(tracks[0].Count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadNmea)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
