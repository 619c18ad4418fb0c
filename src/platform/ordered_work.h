// Runs independent work items on all cores while the calling thread takes the
// results in item order, so progress, result lists and message boxes stay on
// the calling (UI) thread and appear in the same order as a plain loop.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tb {

// Threads to use for file work: the cores, at most 8 (more only adds contention
// on one disk).
inline unsigned WorkThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// work(i) -> R runs on any thread and must not touch the UI; done(i, R&) runs
// on the calling thread for i = 0, 1, ... count-1 in order. The calling thread
// works on items itself while the next result is not ready. An exception from
// work is rethrown from the call at that item's turn, after the other threads
// have stopped. window: when not 0, no item is started while the item that
// many places before it still waits for its done call, which bounds the
// results held at once (a writer's formatted text).
template <class R, class Work, class Done>
void RunOrdered(std::size_t count, Work&& work, Done&& done, unsigned threads = WorkThreads(),
                std::size_t window = 0) {
    if (window == 0) window = count;
    if (threads <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            R r = work(i);
            done(i, r);
        }
        return;
    }
    struct Slot {
        std::optional<R> result;
        std::exception_ptr error;
        bool ready = false;
    };
    std::vector<Slot> slots(count);
    std::mutex mutex;
    std::condition_variable readyChanged;
    std::size_t next = 0;      // the next item nobody has taken
    std::size_t consumed = 0;  // items whose done call has returned
    bool stop = false;
    auto mayStart = [&] { return !stop && next < count && next < consumed + window; };

    // Takes one item; false when none may start now.
    auto runOne = [&]() {
        std::size_t i;
        {
            std::lock_guard lock(mutex);
            if (!mayStart()) return false;
            i = next++;
        }
        std::optional<R> result;
        std::exception_ptr error;
        try {
            result.emplace(work(i));
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex);
            slots[i].result = std::move(result);
            slots[i].error = error;
            slots[i].ready = true;
        }
        readyChanged.notify_all();
        return true;
    };

    std::vector<std::thread> helpers;
    const std::size_t helperCount = std::min<std::size_t>(threads - 1, count - 1);
    helpers.reserve(helperCount);
    auto joinAll = [&]() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        readyChanged.notify_all();  // helpers waiting for room
        for (std::thread& t : helpers)
            t.join();
        helpers.clear();
    };
    try {
        for (std::size_t h = 0; h < helperCount; ++h) {
            try {
                helpers.emplace_back([&]() {
                    for (;;) {
                        {
                            std::unique_lock lock(mutex);
                            readyChanged.wait(lock, [&] { return stop || next >= count || mayStart(); });
                            if (stop || next >= count) return;
                        }
                        runOne();
                    }
                });
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the ones running suffice
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            for (;;) {
                {
                    std::unique_lock lock(mutex);
                    if (slots[i].ready) break;
                    // Work ahead only while the awaited item is still running
                    // elsewhere; the done calls then come a little later.
                    if (!mayStart()) {
                        readyChanged.wait(lock, [&] { return slots[i].ready; });
                        break;
                    }
                }
                runOne();
            }
            Slot& slot = slots[i];
            if (slot.error) std::rethrow_exception(slot.error);
            done(i, *slot.result);
            slot.result.reset();  // results can be large (bitmaps)
            if (window < count) {
                {
                    std::lock_guard lock(mutex);
                    consumed = i + 1;
                }
                readyChanged.notify_all();  // a helper may wait for room
            }
        }
    } catch (...) {
        joinAll();
        throw;
    }
    joinAll();
}

}  // namespace tb
