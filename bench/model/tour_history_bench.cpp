// The undo history on a tour with a 1,000,000-point track: a deletion and its
// undo move the track, a change in place copies it.
#include <benchmark/benchmark.h>

#include "model/tour_history.h"

namespace tb {
namespace {

constexpr std::size_t kPoints = 1'000'000;

void FillTour(TourDocument& doc) {
    auto track = doc.NewTrack();
    track->Points.resize(kPoints);
    doc.Tracks.Add(std::move(track));
    for (int i = 0; i < 100; ++i)
        doc.Waypoints.Add(std::make_unique<TWaypoint>());
}

// Deleting the track and undoing it: no point is copied.
void BM_DeleteAndUndoMillionPointTrack(benchmark::State& state) {
    TourDocument doc;
    FillTour(doc);
    TourHistory history;
    for (auto _ : state) {
        {
            TourChange change(history, doc, "軌跡の削除");
            doc.Tracks.Delete(0);
        }
        history.Undo(doc);
        benchmark::DoNotOptimize(doc.Tracks.Count());
    }
    state.counters["step_bytes_undone"] = static_cast<double>(history.MemoryUsed());
}
BENCHMARK(BM_DeleteAndUndoMillionPointTrack)->Unit(benchmark::kMicrosecond);

// A change in place of the same track (a filter, a property edit): the step
// keeps a copy of it, for comparison.
void BM_TouchAndUndoMillionPointTrack(benchmark::State& state) {
    TourDocument doc;
    FillTour(doc);
    TourHistory history;
    for (auto _ : state) {
        {
            TourChange change(history, doc, "軌跡の編集");
            change.Touch(doc.Tracks[0]);
            doc.Tracks[0].Name += "x";
        }
        history.Undo(doc);
    }
    state.counters["step_bytes"] = static_cast<double>(history.MemoryUsed());
}
BENCHMARK(BM_TouchAndUndoMillionPointTrack)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tb
