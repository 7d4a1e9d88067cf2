/*
 * Checks that a sleep is never shorter than asked and that zero is accepted.
 */
#include "nqlib/sthread.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(SThreadTest, SleepLastsAtLeastTheTime) {
    const auto start = std::chrono::steady_clock::now();
    NQLib500::SThread::Sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    NQLib500::SThread::Sleep(0);
}

} // namespace
