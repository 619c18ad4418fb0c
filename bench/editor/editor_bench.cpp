// Redraw of the track editor on a 1,000,000-point tour: the draw list at each
// zoom step, and the draw list painted into a 650 x 650 image.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <random>

#include "app/editor/editor_painter.h"
#include "editor/draw_list.h"

namespace tb {
namespace {

// Four days of walking with 1 s fixes, 250,000 points each.
const TTrackList& Tour() {
    // The four tracks are one continuous walk: position, heading and time carry over, so each day
    // starts where the last ended. The fixed seed 7 makes every run draw the same tour.
    static const TTrackList tour = [] {
        TTrackList list;
        std::mt19937 rng(7);
        std::normal_distribution<double> turn(0.0, 0.1);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        double lat = 35.0, lon = 139.0, heading = 0.0, t = 42008.375;
        for (int day = 0; day < 4; ++day) {
            TTrack& track = list.Add();
            // Each track gets a distinct colour: day 0 gives 0x0000FF, day 1 gives 0x0001FE, day 2
            // gives 0x0002FD and day 3 gives 0x0003FC.
            track.Color = 0x0000FF * (day + 1);
            track.Points.reserve(250000);
            for (int i = 0; i < 250000; ++i) {
                track.Points.emplace_back(lat, lon, 500.0, t);
                heading += turn(rng);
                // There is a 3% chance of a zero step. Otherwise the step runs from 1 to 5.
                const double step = unit(rng) < 0.03 ? 0.0 : 1.0 + 4.0 * unit(rng);
                lat += step * std::cos(heading) / 110940.0;
                lon += step * std::sin(heading) / 91290.0;
                t += 1.0 / 86400.0;
            }
        }
        return list;
    }();
    return tour;
}

// Arg 0: fitted; 1..16: that zoom step around the middle of the first day.
TEditorView ViewFor(int step) {
    // Step 0 keeps the view fitted to the whole tour. Any other step centres on point 125000, the
    // middle of the first 250,000-point day, and reads `ZoomTable` one below the step. For
    // example, step 1 reads entry 0 and step 16 reads entry 15.
    TEditorView view;
    view.Fit(Tour().BoundingBox());
    if (step > 0) {
        const TTrackPoint& p = Tour()[0][125000];
        view.ViewCentre = {p.Latitude, p.Longitude, 0.0};
        view.EditorZoomStep = step;
        view.ViewScale = ZoomTable[static_cast<std::size_t>(step - 1)];
    }
    return view;
}

// This registers seven runs for each benchmark it is applied to, from fitted to the deepest step.
void Steps(benchmark::internal::Benchmark* b) {
    for (int step : {0, 1, 4, 7, 10, 13, 16})
        b->Arg(step);
}

// A new cache each round means every track's index is built again, so the round times index
// building alone.
void BM_BuildIndex(benchmark::State& state) {
    for (auto _ : state) {
        TrackIndexCache cache;
        for (const auto& track : Tour())
            benchmark::DoNotOptimize(&cache.Get(*track));
    }
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

void BM_DrawList(benchmark::State& state) {
    const TEditorView view = ViewFor(static_cast<int>(state.range(0)));
    TWaypointList waypoints;
    TrackIndexCache cache;
    BuildDrawList(Tour(), waypoints, view, {true, true, 0}, cache);  // indices built once, as on opening
    // Only the last round's count of hit items is reported.
    std::size_t hits = 0;
    for (auto _ : state) {
        const EditorDrawList list = BuildDrawList(Tour(), waypoints, view, {true, true, 0}, cache);
        hits = list.HitItems.size();
        benchmark::DoNotOptimize(list.HitItems.data());
    }
    state.counters["hit_items"] = static_cast<double>(hits);
}
BENCHMARK(BM_DrawList)->Apply(Steps)->Unit(benchmark::kMillisecond);

// The whole redraw: draw list and painting.
void BM_Redraw(benchmark::State& state) {
    const TEditorView view = ViewFor(static_cast<int>(state.range(0)));
    TWaypointList waypoints;
    TrackIndexCache cache;
    // This warms the cache outside the timed loop, as `BM_DrawList` does.
    BuildDrawList(Tour(), waypoints, view, {true, true, 0}, cache);
    // The image takes the view's own size, so painting covers exactly the view.
    QImage image(view.Width, view.Height, QImage::Format_RGB32);
    for (auto _ : state) {
        const EditorDrawList list = BuildDrawList(Tour(), waypoints, view, {true, true, 0}, cache);
        QPainter painter(&image);
        PaintEditorDrawList(painter, list);
        // Ending the painter before reading the bits makes sure the round's painting is finished.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Redraw)->Apply(Steps)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tb

int main(int argc, char** argv) {
    // Offscreen rendering lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts for the scale label
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
