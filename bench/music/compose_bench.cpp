// Composing from a day-long track logged every second (about 2,900 samples
// per part) and writing the tune.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "model/datetime.h"
#include "music/track_composer.h"

namespace {

// 86,400 points, one per second over one day. Height swings between 400 and 2000. Distance grows
// by 0.2 to 2.2 per point, so it always increases. The moving average speed is set by hand, since
// statistics are never computed here.
tb::TTrack DayLongTrack() {
    tb::TTrack track;
    const tb::TDateTime start = tb::EncodeDateTime(2025, 10, 11, 0, 0, 0, 0);
    float distance = 0;
    for (int s = 0; s < 86400; ++s) {
        tb::TTrackPoint p(36.7, 139.5, 1200 + 800 * std::sin(s / 5000.0), start + s / 86400.0);
        distance += float(1.2 + std::sin(s / 700.0));
        p.Distance = distance;
        track.Add(p);
    }
    track.TrackStatistics.MovingAverageSpeed = 4.3;
    return track;
}

// A new composer each round, so each round times preparing the series from scratch.
void BM_PrepareDayLongTrack(benchmark::State& state) {
    const tb::TTrack track = DayLongTrack();
    for (auto _ : state) {
        tb::TTrackComposer composer;
        composer.Prepare(track);
        benchmark::DoNotOptimize(composer.SpeedSeries->Count());
    }
}
BENCHMARK(BM_PrepareDayLongTrack)->Unit(benchmark::kMillisecond);

void BM_ComposeDayLongTrackToFile(benchmark::State& state) {
    tb::TTrackComposer composer;
    // Preparation runs once, untimed. Each round overwrites the same file, which is removed after
    // the loop.
    composer.Prepare(DayLongTrack());
    const std::string path = (std::filesystem::temp_directory_path() / "trailbook_bench_tune.mid").string();
    for (auto _ : state) {
        // A failed compose marks the benchmark skipped but does not stop the loop.
        if (!composer.ComposeToFile(path)) state.SkipWithError("composing failed");
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_ComposeDayLongTrackToFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
