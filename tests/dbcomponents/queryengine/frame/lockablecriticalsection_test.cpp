/*
 * Runs four threads that each take the section 200 times through a guard and record the highest
 * number of threads seen inside at once, then checks that an unlock without a matching lock leaves
 * the section usable. Both tests finish by having a second thread lock and unlock the section, so
 * the final state is judged from outside the testing thread as well as through isHeld.
 */
#include "criticalsectionguard.h"
#include "lockablecriticalsection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Whether another thread could take the section right now.
bool freeForAnotherThread(LockableCriticalSection& section) {
    std::atomic<bool> taken{false};
    std::thread([&] {
        section.lock();
        taken = true;
        section.unlock();
    }).join();
    return taken;
}

TEST(LockableCriticalSection, GuardHoldsTheSectionForItsScope) {
    LockableCriticalSection section;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                CriticalSectionGuard guard(section);
                const int now = ++inside;
                int seen = most.load();
                // A failed exchange reloads seen, so the loop ends once the stored maximum is at
                // least now. With now 2 and seen 1 it would store 2, and the final check for 1
                // would fail.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                --inside;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(most.load(), 1);
    EXPECT_FALSE(section.isHeld());
    EXPECT_TRUE(freeForAnotherThread(section));
}

TEST(LockableCriticalSection, UnlockingASectionThatIsNotHeldDoesNothing) {
    LockableCriticalSection section;
    section.unlock();
    EXPECT_FALSE(section.isHeld());
    {
        CriticalSectionGuard guard(section);
        EXPECT_TRUE(section.isHeld());
        // Unlocked early: the guard leaves the section alone at the end of the scope.
        section.unlock();
        EXPECT_FALSE(section.isHeld());
    }
    EXPECT_FALSE(section.isHeld());
    EXPECT_TRUE(freeForAnotherThread(section));
}

} // namespace
