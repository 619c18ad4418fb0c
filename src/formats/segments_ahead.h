// The segment lengths of a track that a reader is still decoding, worked out
// on a second core as the points come in: the trigonometry is most of the
// statistics' time, and the statistics that follow the reading find it done.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "model/track.h"

namespace tb {

class SegmentsAhead {
  public:
    // Points from this many on are worth a thread.
    static constexpr std::size_t kWorthFrom = 1 << 16;

    // points: the reader's vector; it may grow but must not shrink until
    // Finish or destruction.
    explicit SegmentsAhead(const std::vector<TTrackPoint>& points);
    ~SegmentsAhead();  // stops the thread (a reader that gives up)
    SegmentsAhead(const SegmentsAhead&) = delete;
    SegmentsAhead& operator=(const SegmentsAhead&) = delete;

    // Held around a push_back that moves the vector's storage.
    std::unique_lock<std::mutex> HoldPoints() { return std::unique_lock(pointsLock_); }
    // The first n points are complete. Cheap; call it as often as suits.
    void Published(std::size_t n);
    // All points are in: the rest is worked out on both threads and the
    // lengths of all points.size() points are handed over.
    TSegmentLengths Finish();

  private:
    static constexpr std::size_t kBatch = 8192;
    void Run();
    void Stop();

    const std::vector<TTrackPoint>& points_;
    std::mutex pointsLock_;  // held by the thread while it reads the points
    std::mutex stateLock_;
    std::condition_variable wake_;
    std::size_t published_ = 0;   // under stateLock_
    std::size_t claimed_ = 1;     // segments below are the thread's
    std::size_t limit_ = 0;       // once finishing: the thread stops here
    bool finishing_ = false;
    std::size_t signalled_ = 0;   // the reader's side: published_ as last sent
    TSegmentLengths lengths_;     // written by the thread only, until it is joined
    std::thread thread_;
};

}  // namespace tb
