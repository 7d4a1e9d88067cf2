// Connection points across threads: a sink is called outside the object's lock, and firing,
// advising and unadvising from several threads at once keep every sink alive while it is
// called.
#include "atlconnectiontesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ConnectionPointThreads, ASinkIsCalledOutsideTheObjectsLock) {
    CComPtr<CAtlTestSource> source = CAtlTestSource::make();
    CComPtr<IConnectionPoint> ping = pointOf(source, IID_IAtlTestEvents);
    CComPtr<AtlTestSink> sink(new AtlTestSink);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, ping->Advise(sink, &cookie));

    bool tookTheLock = false;
    sink->onPing = [&](LONG) {
        // Another thread takes the object's lock while this sink runs; it would wait for the
        // whole call if the firing held the lock.
        std::future<void> other = std::async(std::launch::async, [&] {
            source->lock();
            source->unlock();
        });
        tookTheLock = other.wait_for(10s) == std::future_status::ready;
        return S_OK;
    };
    EXPECT_EQ(S_OK, source->firePing(1));
    EXPECT_TRUE(tookTheLock);
    EXPECT_EQ(S_OK, ping->Unadvise(cookie));
}

TEST(ConnectionPointThreads, FiringWhileOtherThreadsAdviseAndUnadvise) {
    CComPtr<CAtlTestSource> source = CAtlTestSource::make();
    CComPtr<IConnectionPoint> ping = pointOf(source, IID_IAtlTestEvents);
    constexpr int kRounds = 200;
    std::atomic<bool> stop{false};

    std::vector<std::thread> advisers;
    for (int t = 0; t < 3; ++t) {
        advisers.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // The point holds the only reference: unadvising releases the sink, possibly
                // while a firing thread still calls it with a reference of its own.
                AtlTestSink* sink = new AtlTestSink;
                DWORD cookie = 0;
                EXPECT_EQ(S_OK, ping->Advise(sink, &cookie));
                EXPECT_EQ(S_OK, ping->Unadvise(cookie));
            }
        });
    }
    std::thread firer([&] {
        while (!stop.load())
            source->firePing(0);
    });
    for (std::thread& adviser : advisers)
        adviser.join();
    stop = true;
    firer.join();
    EXPECT_EQ(0u, source->AtlTestPingPoint::sinkCount());
}

} // namespace
