// The engine's version string is computed by the first caller and published to every other
// thread; threads asking at once all get the one string.
#include "enginemodule.h"
#include "qeversion.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

TEST(QEVersionThreads, ThreadsAskingOnFirstUseGetTheSameString) {
    zxtest::EngineModule module;
    constexpr int kThreads = 8;
    std::vector<std::string> got(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            got[i] = GetQEVersionString().toUtf8();
        });
    }
    for (std::thread& t : threads)
        t.join();
    const std::string expected =
        std::to_string(ZX_TEST_VERSION_MAJOR) + "." + std::to_string(ZX_TEST_VERSION_MINOR) + "." +
        std::to_string(ZX_TEST_VERSION_BUILD) + "." + std::to_string(ZX_TEST_VERSION_REVISION);
    for (const std::string& version : got)
        EXPECT_EQ(expected, version);
}
