// The limit of 20 direct calls inside one module: with 20 calls blocked in the fake, a 21st
// caller polls and enters soon after one of them leaves, a 22nd waits behind it, and the calls
// the limiter exempts (from the wrapper table) enter at once.
#include "wrappercases.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace dbdlltest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class CallLimiterTest : public DriverLayerTest {
protected:
    void SetUp() override {
        DriverLayerTest::SetUp();
        driver.reset();
        driver.setThreadSafety(1);
        instance = newInstance(u"zxdb_fake.dll");
        ErrorChain err;
        ASSERT_EQ(DbErr_NoError, instance->verifyInitialized(err.out()));
        context = std::make_unique<WrapperContext>(*instance, &driver);
    }
    void TearDown() override {
        driver.release();
        context.reset();
        instance.reset();
        DriverLayerTest::TearDown();
    }

    void block(const char* entryPoint) {
        ZxFakeRule rule = FakeDriver::rule(entryPoint);
        rule.actions = ZxFake_Block;
        ASSERT_TRUE(driver.addRule(rule));
    }

    std::future<DbResult> getInfo() {
        return std::async(std::launch::async, [this] {
            uint32_t value = 0;
            return instance->getInfo(nullptr, 1, &value, nullptr);
        });
    }

    // Fills the limiter with 20 calls blocked in the driver: 19 of DbGetInfo and one of
    // DbFetchDatabaseType, which can be let go on its own.
    void fillLimiter() {
        block("DbGetInfo");
        block("DbFetchDatabaseType");
        for (int i = 0; i < 19; ++i)
            inside.push_back(getInfo());
        ASSERT_TRUE(driver.waitBlocked("DbGetInfo", 19));
        inside.push_back(std::async(std::launch::async, [this] {
            SWCharString type;
            return instance->fetchDatabaseType(type, nullptr);
        }));
        ASSERT_TRUE(driver.waitBlocked(nullptr, 20));
        ASSERT_EQ(20, instance->getModule()->getActiveCallCount());
    }

    // Lets every blocked call go, also those that arrive meanwhile, until all have returned.
    void releaseAll(std::vector<std::future<DbResult>>& calls) {
        for (auto& call : calls) {
            while (call.wait_for(2ms) != std::future_status::ready)
                driver.release();
        }
    }

    FakeDriver driver = fake();
    DbRefPtr<DbDll> instance;
    std::unique_ptr<WrapperContext> context;
    std::vector<std::future<DbResult>> inside;
};

TEST_F(CallLimiterTest, TheTwentyFirstEntersSoonAfterOneLeavesAndTheTwentySecondWaitsBehind) {
    ASSERT_NO_FATAL_FAILURE(fillLimiter());
    block("DbCanOpenDataFile");
    auto twentyFirst = std::async(std::launch::async, [this] {
        uint32_t score = 0;
        return instance->canOpenDataFile(u"/x", u"", &score, nullptr);
    });
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(0u, countCalls(driver, "DbCanOpenDataFile"));
    auto twentySecond = getInfo();
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(19u, countCalls(driver, "DbGetInfo"));

    const auto left = Clock::now();
    EXPECT_EQ(1u, driver.release("DbFetchDatabaseType"));
    ASSERT_TRUE(driver.waitBlocked("DbCanOpenDataFile", 1, 2000));
    const auto waited = Clock::now() - left;
    // It polls every 10 ms; sanitizers and a busy machine may stretch that.
    EXPECT_LT(waited, 150ms)
        << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    EXPECT_EQ(20, instance->getModule()->getActiveCallCount());

    // The 22nd caller was behind the 21st and stays out while the limiter is full.
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(19u, countCalls(driver, "DbGetInfo"));
    EXPECT_EQ(1u, driver.release("DbCanOpenDataFile"));
    ASSERT_TRUE(driver.waitBlocked("DbGetInfo", 20));

    inside.push_back(std::move(twentyFirst));
    inside.push_back(std::move(twentySecond));
    releaseAll(inside);
    EXPECT_EQ(0, instance->getModule()->getActiveCallCount());
    EXPECT_EQ(20u, driver.stats().maxCallsInside);
}

// The wrappers the limiter exempts enter while 20 calls are inside; the others wait for a place.
TEST_F(CallLimiterTest, ExemptCallsEnterWhileTwentyAreInside) {
    context->prepareReleases();
    const auto cases = wrapperCases();
    for (const WrapperCase& test : cases)
        addSuccessRule(driver, test);
    ASSERT_NO_FATAL_FAILURE(fillLimiter());

    std::vector<std::future<DbResult>> waiting;
    std::vector<const WrapperCase*> limited;
    for (const WrapperCase& test : cases) {
        if (test.limited) {
            limited.push_back(&test);
            continue;
        }
        SCOPED_TRACE(test.wrapper);
        auto call = std::async(std::launch::async,
                               [&] { return test.call(*context, nullptr, Run::Success); });
        ASSERT_EQ(std::future_status::ready, call.wait_for(10s));
        EXPECT_EQ(DbErr_NoError, call.get());
    }
    // A memo or blob value is counted; a number is not (above).
    waiting.push_back(std::async(std::launch::async, [this] {
        void* buffer = nullptr;
        bool isNull = true;
        uint32_t type = 0, flags = 0;
        const DbResult result =
            instance->readFieldValue(context->rowset, context->dataBinding, QEBlobValue, 0, &buffer,
                                     0, &isNull, &type, &flags, nullptr);
        instance->freeBlob(&buffer);
        return result;
    }));
    const size_t readsBefore = countCalls(driver, "DbReadFieldValue");
    // The thread-safe connection check of a logon is made outside the limiter.
    const auto countedCalls = [this] {
        return driver.calls().size() - countCalls(driver, "DbCanMakeThreadSafeConnection");
    };
    const size_t loggedBefore = countedCalls();
    // The limited ones: those that do not change the context's handles, all at once.
    for (const WrapperCase* test : limited) {
        const std::string name = test->wrapper;
        if (name == "getInfo" || name == "readRecord" || name == "readRecordEx" ||
            name == "updateFilter")
            continue;
        waiting.push_back(std::async(std::launch::async, [this, test] {
            return test->call(*context, nullptr, Run::Success);
        }));
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(loggedBefore, countedCalls())
        << ::testing::PrintToString(driver.calls().back().entryPoint);
    EXPECT_EQ(readsBefore, countCalls(driver, "DbReadFieldValue"));
    EXPECT_EQ(20, instance->getModule()->getActiveCallCount());

    releaseAll(inside);
    releaseAll(waiting);
    EXPECT_EQ(0, instance->getModule()->getActiveCallCount());
}

} // namespace
