/*
 * Tests RunOrdered, which calls a work function for indices 0 to n-1 on several threads and passes
 * each result to a done callback on the calling thread, in index order. The tests cover several
 * thread counts, a work item that throws and stops delivery at its index, and a window argument
 * that limits how far work gets ahead of the done calls. SlowSquare gives each item a different
 * delay so that items finish out of order.
 */
#include "platform/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tb {
namespace {

// Uneven work, so items finish out of order on several threads.
int SlowSquare(std::size_t i) {
    // The delay is (i * 7919) % 13 hundreds of microseconds. For example, i = 1 gives 2, which is
    // 200 µs, and i = 2 gives 4, which is 400 µs.
    std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 13 * 100));
    return static_cast<int>(i * i);
}

TEST(RunOrdered, ResultsArriveInOrderOnTheCallingThread) {
    // With one thread, the work runs in sequence. With 2 and 5 threads, finishing out of order
    // must still give ordered delivery.
    for (unsigned threads : {1u, 2u, 5u}) {
        std::vector<std::size_t> seen;
        const auto caller = std::this_thread::get_id();
        RunOrdered<int>(
            50, SlowSquare,
            [&](std::size_t i, int& r) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                EXPECT_EQ(r, static_cast<int>(i * i));
                seen.push_back(i);
            },
            threads);
        ASSERT_EQ(seen.size(), 50u) << threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], i) << threads;
    }
}

TEST(RunOrdered, AFailedItemStopsAtItsTurn) {
    std::vector<std::size_t> seen;
    std::atomic<int> started{0};
    auto work = [&](std::size_t i) {
        ++started;
        // Items 0 to 6 are still delivered. The exception then comes out of RunOrdered on the
        // calling thread with its message intact.
        if (i == 7) throw std::runtime_error("item 7");
        return SlowSquare(i);
    };
    try {
        RunOrdered<int>(
            200, work, [&](std::size_t i, int&) { seen.push_back(i); }, 4);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "item 7");
    }
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
    // Fewer than 200 items started shows that the helpers stopped taking new indices after the
    // failure.
    EXPECT_LT(started.load(), 200);  // the others stopped taking work
}

// A window bounds how far the helpers run ahead of the done calls, and a
// failing done call still releases the helpers that wait for room.
TEST(RunOrdered, AWindowBoundsTheWorkAhead) {
    std::atomic<std::size_t> consumed{0};
    std::atomic<std::size_t> furthestAhead{0};
    std::vector<std::size_t> seen;
    auto work = [&](std::size_t i) {
        // ahead is how far index i is past the next item to deliver. std::min keeps it from
        // wrapping when consumed is already past i: for example, i = 5 and consumed = 3 give 2.
        const std::size_t ahead = i - std::min(i, consumed.load());
        std::size_t was = furthestAhead.load();
        // The compare-exchange loop raises furthestAhead to the largest ahead seen across all
        // threads.
        while (ahead > was && !furthestAhead.compare_exchange_weak(was, ahead)) {
        }
        return SlowSquare(i);
    };
    RunOrdered<int>(
        120, work,
        [&](std::size_t i, int& r) {
            EXPECT_EQ(r, static_cast<int>(i * i));
            seen.push_back(i);
            std::this_thread::sleep_for(std::chrono::microseconds(300));  // a slow writer
            consumed = i + 1;
        },
        4, 3);
    ASSERT_EQ(seen.size(), 120u);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_LT(furthestAhead.load(), 3u);

    // A done call that throws at index 10 with a window of 2 must come out as the exception. It
    // must not leave helpers stuck waiting for room.
    EXPECT_THROW(RunOrdered<int>(
                     120, work,
                     [&](std::size_t i, int&) {
                         if (i == 10) throw std::runtime_error("disk full");
                     },
                     4, 2),
                 std::runtime_error);
}

}  // namespace
}  // namespace tb
