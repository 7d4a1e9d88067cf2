// Logging from several threads while another one unloads and reloads the logging module: no
// call may race with the facade's state or end up in a module that is gone.
#include "qeassert.h"
#include "qelogging.h"

#include "loggertesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(LoggerFacadeThreading, LoggingWhileAnotherThreadUnloads) {
    zxtest::RecordingLogger recorder;
    recorder.setLevel(31);
    recorder.setAssertionsEnabled(true);
    zxtest::setLoggerFolder(zxtest::recordingLoggerFolder());
    LoadLogger(-1, 0);
    ASSERT_TRUE(IsLoggerLoaded());

    constexpr int kLoggers = 4;
    constexpr int kCalls = 2000;
    std::atomic<bool> start{false};
    std::atomic<int> running{kLoggers};
    std::vector<std::thread> threads;
    for (int t = 0; t < kLoggers; ++t) {
        threads.emplace_back([&, t] {
            while (!start.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kCalls; ++i) {
                LogRuntimeInfo("qebase", t, u"wide", 20);
                LogRuntimeInfoFormat("qebase", t, u"%d", 24, i);
                QE_ASSERT(i < 0);
            }
            running.fetch_sub(1);
        });
    }
    threads.emplace_back([&] {
        while (!start.load()) {
            std::this_thread::yield();
        }
        while (running.load() > 0) {
            UnloadLogger();
            LoadLogger(-1, 0);
        }
    });
    start.store(true);
    for (auto& thread : threads) {
        thread.join();
    }

    EXPECT_TRUE(IsLoggerLoaded());
    const auto records = recorder.take();
    EXPECT_LE(records.size(), size_t(kLoggers) * kCalls * 3);
    // What was logged arrived whole.
    for (const auto& record : records) {
        if (record.kind == RecordingLoggerAssertion) {
            EXPECT_EQ(record.text, "i < 0");
        } else {
            EXPECT_EQ(record.sourceFile, "qebase");
        }
    }
    UnloadLogger();
}

} // namespace
