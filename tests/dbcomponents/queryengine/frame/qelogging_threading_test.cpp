// Logging from several threads while another one unloads and reloads the logging module: no
// call may race with the facade's state or end up in a module that is gone, and every line that
// reaches the module arrives whole, once, in the order its thread wrote it.
#include "qeassert.h"
#include "qelogging.h"

#include "loggertesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kLoggers = 4;
constexpr int kCalls = 2000;

// What thread t writes for call i: a wide line and a formatted one, each naming both.
std::string wideText(int t, int i) {
    return "wide " + std::to_string(t) + " " + std::to_string(i);
}
std::string formattedText(int t, int i) {
    return "formatted " + std::to_string(t) + "-" + std::to_string(i);
}
std::string lastText(int t) {
    return "last " + std::to_string(t);
}

TEST(LoggerFacadeThreading, LoggingWhileAnotherThreadUnloads) {
    zxtest::RecordingLogger recorder;
    recorder.setLevel(31);
    recorder.setAssertionsEnabled(true);
    zxtest::setLoggerFolder(zxtest::recordingLoggerFolder());
    LoadLogger(-1, 0);
    ASSERT_TRUE(IsLoggerLoaded());
    recorder.take();

    std::atomic<bool> start{false};
    std::atomic<int> running{kLoggers};
    std::vector<std::thread> threads;
    for (int t = 0; t < kLoggers; ++t) {
        threads.emplace_back([&, t] {
            while (!start.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kCalls; ++i) {
                LogRuntimeInfo("qebase", t, zxtest::utf16(wideText(t, i)).c_str(), 20);
                LogRuntimeInfoFormat("qebase", t, u"formatted %d-%d", 24, t, i);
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
    threads.clear();
    ASSERT_TRUE(IsLoggerLoaded());

    // With the module loaded and staying so, every line written arrives.
    for (int t = 0; t < kLoggers; ++t) {
        threads.emplace_back(
            [t] { LogRuntimeInfo("qebase", t, zxtest::utf16(lastText(t)).c_str(), 20); });
    }
    for (auto& thread : threads) {
        thread.join();
    }

    // Each line is one that was written, whole, with its own source, line and level; none
    // arrives twice, and a thread's lines arrive in the order it wrote them.
    std::map<std::string, std::pair<int, int32_t>> written; // text -> (thread, level)
    for (int t = 0; t < kLoggers; ++t) {
        for (int i = 0; i < kCalls; ++i) {
            written[wideText(t, i)] = {t, 20};
            written[formattedText(t, i)] = {t, 24};
        }
        written[lastText(t)] = {t, 20};
    }
    std::map<std::string, int> order; // text -> position of its call within its thread
    for (int t = 0; t < kLoggers; ++t) {
        for (int i = 0; i < kCalls; ++i) {
            order[wideText(t, i)] = 2 * i;
            order[formattedText(t, i)] = 2 * i + 1;
        }
        order[lastText(t)] = 2 * kCalls;
    }
    std::set<std::string> seen;
    std::vector<int> lastPosition(kLoggers, -1);
    size_t assertions = 0;
    for (const auto& record : recorder.take()) {
        if (record.kind == RecordingLoggerAssertion) {
            EXPECT_EQ("i < 0", record.text);
            ++assertions;
            continue;
        }
        const auto found = written.find(record.text);
        ASSERT_NE(written.end(), found) << "a line that was never written: " << record.text;
        const auto [thread, level] = found->second;
        EXPECT_EQ("qebase", record.sourceFile) << record.text;
        EXPECT_EQ(thread, record.line) << record.text;
        EXPECT_EQ(level, record.level) << record.text;
        EXPECT_TRUE(seen.insert(record.text).second) << "arrived twice: " << record.text;
        EXPECT_LT(lastPosition[thread], order[record.text]) << "out of order: " << record.text;
        lastPosition[thread] = order[record.text];
    }
    EXPECT_LE(assertions, size_t(kLoggers) * kCalls);
    for (int t = 0; t < kLoggers; ++t) {
        EXPECT_EQ(1u, seen.count(lastText(t))) << "a line written while loaded is missing";
    }
    UnloadLogger();
}

} // namespace
