/*
 * A worker thread started in the constructor computes slant and horizontal segment lengths for
 * point ranges the reader has published, while the reader keeps appending points. Published wakes
 * the worker at most once per kBatch points, and the worker claims up to eight batches at a time.
 * Finish publishes everything, splits the unclaimed rest between the worker and the caller, joins
 * and hands over the lengths. The destructor's Stop lets the worker end at what it has already
 * claimed. pointsLock_ keeps a reallocating push_back from moving the points while they are being
 * read.
 */
#include "formats/segments_ahead.h"

#include <algorithm>

namespace tb {

SegmentsAhead::SegmentsAhead(const std::vector<TTrackPoint>& points) : points_(points) {
    thread_ = std::thread([this] { Run(); });
}

SegmentsAhead::~SegmentsAhead() {
    Stop();
}

void SegmentsAhead::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(stateLock_);
        finishing_ = true;
        // Setting limit_ to claimed_ means the worker takes no new range and returns once it
        // finishes the current one.
        limit_ = claimed_;
    }
    wake_.notify_one();
    thread_.join();
}

void SegmentsAhead::Published(std::size_t n) {
    // signalled_ is touched only by the reader, so most calls return here without locking; with
    // kBatch 8192, Published(8000) returns and Published(8192) sends.
    if (n < signalled_ + kBatch) return;
    signalled_ = n;
    {
        std::lock_guard lock(stateLock_);
        published_ = n;
    }
    wake_.notify_one();
}

void SegmentsAhead::Run() {
    for (;;) {
        std::size_t from, to;
        {
            std::unique_lock lock(stateLock_);
            // The worker sleeps until at least one full batch past claimed_ is published, or until
            // finishing.
            wake_.wait(lock, [&] { return finishing_ || published_ >= claimed_ + kBatch; });
            const std::size_t end = finishing_ ? std::min(published_, limit_) : published_;
            if (claimed_ >= end) return;  // only when finishing
            from = claimed_;
            // Example: claimed_ 1 and published_ 100000 give the range 1 to 65537.
            to = std::min(end, from + 8 * kBatch);
            claimed_ = to;
        }
        // Doubling keeps reallocations rare; no lock is needed because only this thread touches
        // lengths_ until it is joined.
        if (lengths_.Slant.size() < to) {
            const std::size_t size = std::max(to, lengths_.Slant.size() * 2);
            lengths_.Slant.resize(size);
            lengths_.Horizontal.resize(size);
        }
        // Held while reading the points, so a push_back under HoldPoints cannot move them
        // mid-computation.
        std::lock_guard hold(pointsLock_);
        ComputeSegmentLengths(points_.data(), from, to, lengths_.Slant.data() + from,
                              lengths_.Horizontal.data() + from);
    }
}

TSegmentLengths SegmentsAhead::Finish() {
    const std::size_t n = points_.size();
    std::size_t mine;
    {
        std::lock_guard lock(stateLock_);
        published_ = n;
        // What is left is shared: the thread goes on to the middle, this thread does the rest.
        limit_ = claimed_ < n ? claimed_ + (n - claimed_) / 2 : claimed_;
        // Example: claimed_ 1000 and n 5000 give limit_ 3000; the worker covers up to 3000 and
        // this thread covers 3000 to 4999.
        mine = std::max<std::size_t>(limit_, 1);
        finishing_ = true;
    }
    wake_.notify_one();
    // This thread's share goes into its own vectors because lengths_ belongs to the worker until
    // the join.
    std::vector<double> slant(n > mine ? n - mine : 0), horizontal(slant.size());
    if (n > mine)
        ComputeSegmentLengths(points_.data(), mine, n, slant.data(), horizontal.data());
    thread_.join();
    lengths_.Slant.resize(n);
    lengths_.Horizontal.resize(n);
    std::copy(slant.begin(), slant.end(), lengths_.Slant.begin() + static_cast<std::ptrdiff_t>(std::min(mine, n)));
    std::copy(horizontal.begin(), horizontal.end(),
              lengths_.Horizontal.begin() + static_cast<std::ptrdiff_t>(std::min(mine, n)));
    // The first point has no segment before it, so both of its lengths are zero.
    if (n) lengths_.Slant[0] = lengths_.Horizontal[0] = 0.0;
    return std::move(lengths_);
}

}  // namespace tb
