// The グラフ tab on a 1,000,000-point track (1 s fixes over 11.5 days of
// walking): the level-of-detail reduction of one series, the graph drawn from
// scratch into a 900 x 300 image (reduction included), and the whole refresh
// of the tab (profile, series, splits, climbs, statistics).
//   build/bench/bench_graph
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <random>

#include "analysis/track_analysis.h"
#include "app/graph/graph_panel.h"
#include "app/graph/graph_widget.h"

namespace tb {
namespace {

// The track is built on the first call and kept in a function-local static, so every benchmark in
// this file shares one copy. The fixed seed 3 gives the same walk on each run. Height is the
// random drift `h` plus a wave of ±300. Heart rate swings between 90 and 130.
const TTrack& LongTrack() {
    static const TTrack track = [] {
        TTrack t;
        std::mt19937 rng(3);
        std::normal_distribution<double> turn(0.0, 0.1), climb(0.0, 0.4);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        double lat = 35.0, lon = 139.0, h = 800.0, heading = 0.0, time = 42008.375;
        t.Points.reserve(1000000);
        for (int i = 0; i < 1000000; ++i) {
            TTrackPoint p(lat, lon, h + 300.0 * std::sin(i / 20000.0), time);
            p.HeartRate = static_cast<std::int16_t>(110 + 20 * std::sin(i / 3000.0));
            t.Points.push_back(p);
            heading += turn(rng);
            // About 3% of the steps are zero, which stands for standing still. Any other step runs
            // from 1.0 to 2.5 before it is scaled into the latitude and longitude changes below.
            const double step = unit(rng) < 0.03 ? 0.0 : 1.0 + 1.5 * unit(rng);
            lat += step * std::cos(heading) / 110940.0;
            lon += step * std::sin(heading) / 91290.0;
            h += climb(rng);
            time += 1.0 / 86400.0;
        }
        // Statistics are computed once, inside the builder, so no benchmark pays for them in its
        // timed loop.
        ComputeTrackStatistics(t, TPreference{});
        return t;
    }();
    return track;
}

// Cached the same way as `LongTrack`, from which it is computed on first use.
const TTrackProfile& Profile() {
    static const TTrackProfile profile = ComputeTrackProfile(LongTrack(), TPreference{});
    return profile;
}

// The series is made once, outside the loop, so only `ReduceSeries` over the whole distance range
// is timed.
void BM_ReduceSeries(benchmark::State& state) {
    const std::vector<double> y = SeriesValues(LongTrack(), Profile(), GraphQuantity::Height);
    for (auto _ : state) {
        auto r = ReduceSeries(Profile().Distance, y, 0.0, Profile().Distance.back(), 840);
        benchmark::DoNotOptimize(r.data());
        // The reduced size does not change between rounds, so the value left by the last round is
        // the one reported.
        state.counters["points"] = static_cast<double>(r.size());
    }
}
BENCHMARK(BM_ReduceSeries)->Unit(benchmark::kMillisecond);

// Arg: the quantity drawn (0 height, 1 speed).
void BM_DrawGraph(benchmark::State& state) {
    app::GraphWidget graph;
    graph.resize(900, 300);
    app::GraphWidget::Line line;
    line.X = Profile().Distance;
    line.Y = SeriesValues(LongTrack(), Profile(),
                          state.range(0) == 0 ? GraphQuantity::Height : GraphQuantity::Speed);
    line.Colour = Qt::red;
    std::vector<app::GraphWidget::Line> lines;
    lines.push_back(std::move(line));
    graph.SetLines(std::move(lines), false, QStringLiteral("高度 (m)"), state.range(0) == 0);
    QImage image(900, 300, QImage::Format_ARGB32_Premultiplied);
    int width = 900;
    // Rounds alternate widths 901, 900, 901 and so on. Each round therefore gets a size different
    // from the last.
    for (auto _ : state) {
        // A new size drops the drawn lines: each round reduces and draws anew.
        width = width == 900 ? 901 : 900;
        graph.resize(width, 300);
        graph.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DrawGraph)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The panel pulls its tracks and preference through these callbacks. Each `Refresh` recomputes
// everything from the one shared track, and only three rounds run.
void BM_RefreshTab(benchmark::State& state) {
    app::GraphSources sources;
    sources.tracks = [] { return std::vector<const TTrack*>{&LongTrack()}; };
    sources.preference = [] { return TPreference{}; };
    app::GraphPanel panel(sources);
    panel.resize(1200, 400);
    for (auto _ : state)
        panel.Refresh();
}
BENCHMARK(BM_RefreshTab)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tb

int main(int argc, char** argv) {
    // This must be set before `QApplication` is constructed, so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // `QApplication` has already taken its own options out of `argc` and `argv`, so the benchmark
    // library parses only what is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
