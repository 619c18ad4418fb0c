// Track statistics, thinning and noise filtering on large tracks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "model/track.h"
#include "model/track_filters.h"

namespace tb {
namespace {

// A recorded walk: 1 s fixes, 1-5 m steps, gentle turns, height drift, stops.
TTrack MakeTrack(std::size_t n, unsigned seed) {
    // The same seed always gives the same track. The benchmarks pass seeds 1 to 4, so each works
    // on a different walk. Height moves by up to ±1 per point, and one point is one second apart.
    std::mt19937 rng(seed);
    std::normal_distribution<double> turn(0.0, 0.1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    TTrack track;
    track.Points.reserve(n);
    double lat = 35.0, lon = 135.0, h = 500.0, heading = 0.0, t = 42008.375;
    for (std::size_t i = 0; i < n; ++i) {
        track.Points.emplace_back(lat, lon, h, t);
        heading += turn(rng);
        // There is a 3% chance of a zero step, which stands for a stop. Otherwise the step runs
        // from 1 to 5 m, as the comment above says.
        const double step = unit(rng) < 0.03 ? 0.0 : 1.0 + 4.0 * unit(rng);
        lat += step * std::cos(heading) / 110940.0;
        lon += step * std::sin(heading) / 91290.0;
        h += (unit(rng) - 0.5) * 2.0;
        t += 1.0 / 86400.0;
    }
    return track;
}

// The timed part is building the track. The counter divides the reserved storage by the point
// count, so it equals `sizeof(TTrackPoint)` when the capacity is exactly n.
void BM_BytesPerPoint(benchmark::State& state) {
    const std::size_t n = 1000000;
    for (auto _ : state) {
        TTrack track = MakeTrack(n, 1);
        benchmark::DoNotOptimize(track.Points.data());
        state.counters["bytes_per_point"] =
            static_cast<double>(track.Points.capacity() * sizeof(TTrackPoint)) / static_cast<double>(n);
    }
}
BENCHMARK(BM_BytesPerPoint)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ComputeTrackStatistics(benchmark::State& state) {
    TTrack track = MakeTrack(static_cast<std::size_t>(state.range(0)), 2);
    for (auto _ : state) {
        // The same track is processed again each round, so every round does the same work.
        ComputeTrackStatistics(track, 30, 200.0, 1.0);
        benchmark::DoNotOptimize(track.TrackStatistics);
    }
    // Items processed are points, so the report gives points per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeTrackStatistics)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReduceTrack(benchmark::State& state) {
    TTrack track = MakeTrack(static_cast<std::size_t>(state.range(0)), 3);
    // The reduction is asked for about 1000 points out of 100,000. The counter reports the size of
    // the last round's result.
    track.TargetPoints = 1000;
    std::size_t points = 0;
    for (auto _ : state) {
        const auto reduced = ReduceTrack(track);
        points = reduced->Points.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_ReduceTrack)->Arg(100000)->Unit(benchmark::kMillisecond);

// A hard case for the search: corners 300 m out need some 60 coarse passes.
void BM_ReduceZigzag(benchmark::State& state) {
    // Latitude rises steadily with i, while odd points sit east of even ones. For example, i = 0
    // is at longitude 135.0 and i = 1 at 135.0 + 300/91290, so every point is a corner.
    TTrack track;
    for (long i = 0; i < state.range(0); ++i)
        track.Points.emplace_back(35.0 + i * 50.0 / 110940.0, 135.0 + (i % 2 ? 300.0 / 91290.0 : 0.0), 0.0,
                                  42008.375 + i / 86400.0);
    track.TargetPoints = 1000;
    std::size_t points = 0;
    for (auto _ : state) {
        points = ReduceTrack(track)->Points.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_ReduceZigzag)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_NoiseFilter(benchmark::State& state) {
    TTrack original = MakeTrack(static_cast<std::size_t>(state.range(0)), 4);
    std::mt19937 rng(5);
    // Picks never hit the first or last point. The same index may be picked twice, so up to 50
    // points are shifted.
    std::uniform_int_distribution<std::size_t> pick(1, original.Points.size() - 2);
    for (int k = 0; k < 50; ++k)
        original.Points[pick(rng)].Longitude += 0.05;  // ~4.5 km off
    TTrack track;
    NoiseFilterResult result;
    for (auto _ : state) {
        state.PauseTiming();
        // The shifted copy is restored before every round, untimed, so each round filters the same
        // spoiled track.
        track.Assign(original);
        state.ResumeTiming();
        result = FilterNoise(track, NoiseFilterOptions{}, TPreference{});
        benchmark::DoNotOptimize(track.Points.data());
    }
    // Both counters come from the last round's result.
    state.counters["removed"] = static_cast<double>(result.Duplicates + result.Outliers);
    state.counters["passes"] = result.Passes;
}
BENCHMARK(BM_NoiseFilter)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tb

BENCHMARK_MAIN();
