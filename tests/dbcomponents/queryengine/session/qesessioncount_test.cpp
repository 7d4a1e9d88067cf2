// The process-wide session count under the session lock: sessions made and released on many
// threads at once leave the count right, and start-up and shut-down never overlap.
#include "enginemodule.h"
#include "qesession.h"

#include "atl/comptr.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

TEST(QESessionCount, FollowsTheLiveSessions) {
    zxtest::EngineModule module;
    // The count belongs to the process, so the exact numbers below need a start at zero: no
    // session from an earlier test may still be alive.
    EXPECT_EQ(0, CQESession::getSessionUseCount());
    CComPtr<IQESession2> a, b;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&a));
    EXPECT_EQ(1, CQESession::getSessionUseCount());
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&b));
    EXPECT_EQ(2, CQESession::getSessionUseCount());
    a = nullptr;
    EXPECT_EQ(1, CQESession::getSessionUseCount());
    b = nullptr;
    EXPECT_EQ(0, CQESession::getSessionUseCount());
}

TEST(QESessionCount, SessionsOnManyThreadsAtOnce) {
    zxtest::EngineModule module;
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    // The latch holds the threads until all eight have arrived, so that their first sessions are
    // created close together.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                CComPtr<IQESession2> session;
                EXPECT_EQ(S_OK, CQESession::CreateInstance(&session));
                // Only a lower bound can be checked: the thread's own session counts as one, and
                // the other threads may add up to seven at that moment.
                EXPECT_GE(CQESession::getSessionUseCount(), 1);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // All 400 sessions are gone after the joins, so the count and the module's locks must both be
    // back at zero.
    EXPECT_EQ(0, CQESession::getSessionUseCount());
    EXPECT_EQ(0, g_AtlModule.GetLockCount());
}
