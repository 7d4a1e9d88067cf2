// Threads that ask for the year shift at once, before anyone read it, all get the one value.
#include "zxdb_shared/zxdb_datehelpers.h"

#include "registryvalues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(DriverDatesThreading, FirstReadsOfTheYearShiftRace) {
    zxtest::setRegistryText(HKEY_CURRENT_USER,
                            u"Software\\Orvane Quillmark\\Zerlithnet\\Zerlith Reports\\Database",
                            u"NumberOfYearToShift", u"3");
    std::atomic<bool> start{false};
    std::vector<int32_t> seen(8, -100);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            while (!start.load()) {
                std::this_thread::yield();
            }
            seen[t] = GetNumberOfYearToShift();
        });
    }
    start.store(true);
    for (auto& thread : threads) {
        thread.join();
    }
    for (int32_t value : seen) {
        EXPECT_EQ(value, 3);
    }
}

} // namespace
