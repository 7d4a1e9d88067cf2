/*
 * Checks that a critical section is recursive for its owner, excludes other threads until each
 * entry is matched by a leave, and can be set up by a call or by a constant initialiser.
 */
#include "win/criticalsection.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class CriticalSectionTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeCriticalSection(&section); }
    void TearDown() override { DeleteCriticalSection(&section); }

    // The attempt needs a thread of its own because the owner could enter again. Joining before
    // the return makes entered safe to read, and a successful entry is left at once so the
    // section's state is unchanged.
    bool otherThreadCanEnter() {
        bool entered = false;
        std::thread([&] {
            entered = TryEnterCriticalSection(&section) != FALSE;
            if (entered)
                LeaveCriticalSection(&section);
        }).join();
        return entered;
    }

    CRITICAL_SECTION section;
};

TEST_F(CriticalSectionTest, OwnerEntersAgainAndHoldsItUntilTheLastLeave) {
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    // A successful try counts as a third entry, so three leaves are needed.
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    EXPECT_FALSE(otherThreadCanEnter());
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    EXPECT_FALSE(otherThreadCanEnter());
    LeaveCriticalSection(&section);
    EXPECT_TRUE(otherThreadCanEnter());
}

TEST_F(CriticalSectionTest, KeepsThreadsOutOfEachOther) {
    int counter = 0; // guarded by the section only
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            EnterCriticalSection(&section);
            ++counter;
            LeaveCriticalSection(&section);
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    // Three threads add 10000 each; overlapping increments could lose some.
    EXPECT_EQ(30000, counter);
}

TEST(CriticalSection, SpinCountAndConstantInitialiser) {
    CRITICAL_SECTION spinning;
    EXPECT_TRUE(InitializeCriticalSectionAndSpinCount(&spinning, 4000));
    EXPECT_EQ(4000u, spinning.spinCount);
    EnterCriticalSection(&spinning);
    EnterCriticalSection(&spinning);
    LeaveCriticalSection(&spinning);
    LeaveCriticalSection(&spinning);
    DeleteCriticalSection(&spinning);

    // Constant initialisation makes the section usable without an Initialize call.
    static constinit CRITICAL_SECTION early = ZX_CRITICAL_SECTION_INIT;
    EnterCriticalSection(&early);
    EXPECT_TRUE(TryEnterCriticalSection(&early));
    LeaveCriticalSection(&early);
    LeaveCriticalSection(&early);
}

} // namespace
