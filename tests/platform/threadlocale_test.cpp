// Runs with ZX_THREAD_LOCALE=0x0407 in the environment (see CMakeLists.txt).
#include "win/threadlocale.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ThreadLocale, DefaultComesFromTheEnvironmentForEveryThread) {
    EXPECT_EQ(1031u, GetThreadLocale());
    LCID other = 0;
    std::thread([&] {
        // The setting stays with this middle thread: the one it starts gets 0x0407, which is 1031,
        // from the environment and not its creator's 1033.
        SetThreadLocale(1033);
        std::thread([&] { other = GetThreadLocale(); }).join();
    }).join();
    EXPECT_EQ(1031u, other);
    EXPECT_TRUE(SetThreadLocale(LOCALE_SYSTEM_DEFAULT));
    EXPECT_EQ(1031u, GetThreadLocale());
}

} // namespace
