/*
 * Checks the return values of the atomic counter one operation at a time, then has several threads
 * change one counter to show that no update is lost.
 */
#include "nqlib/sinterlockedint32s.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using NQLib500::SInterlockedInt32s;
using NQLib500::SNonInterlockedRead;

namespace {

TEST(SInterlockedInt32sTest, OperationsReturnTheNewOrPreviousValue) {
    SInterlockedInt32s count;
    EXPECT_EQ(SNonInterlockedRead(&count), 0);
    EXPECT_EQ(count.increment(), 1);
    EXPECT_EQ(count.increment(), 2);
    EXPECT_EQ(count.decrement(), 1);
    EXPECT_EQ(count.add(10), 11);
    EXPECT_EQ(count.exchange(5), 11);
    // The new value comes first and the expected one second; the result is what the counter held
    // before, whether or not it was replaced.
    EXPECT_EQ(count.compareExchange(7, 4), 5); // no match: unchanged
    EXPECT_EQ(count.read(), 5);
    EXPECT_EQ(count.compareExchange(7, 5), 5);
    EXPECT_EQ(SNonInterlockedRead(&count), 7);

    SInterlockedInt32s low(INT32_MIN + 1);
    EXPECT_EQ(low.decrement(), INT32_MIN);
}

TEST(SInterlockedInt32sTest, ConcurrentCountsLoseNothing) {
    SInterlockedInt32s count;
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each round adds 2 and takes away 1, so 8 threads of 20000 rounds must end at 160000.
        threads.emplace_back([&count] {
            for (int i = 0; i < kRounds; ++i) {
                count.increment();
                count.increment();
                count.decrement();
                (void)SNonInterlockedRead(&count);
            }
        });
    }
    // The total is only final once all threads have ended.
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(SNonInterlockedRead(&count), kThreads * kRounds);
}

} // namespace
