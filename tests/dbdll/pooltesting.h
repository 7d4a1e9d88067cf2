// A fixture whose driver thread pool is the process's for the length of a test, with the fake
// driver's control, and the checks that tests of carried calls share.
#ifndef ZX_TESTS_DBDLL_POOLTESTING_H
#define ZX_TESTS_DBDLL_POOLTESTING_H

#include "dbdlltesting.h"
#include "dbthreadpool.h"
#include "eventually.h"

#include "win/thread.h"

#include <gtest/gtest.h>

namespace dbdlltest {

// A rule that blocks the entry point's next calls (times of them; 0: all) until released.
inline ZxFakeRule blockingRule(const char* entryPoint, uint32_t times) {
    ZxFakeRule blocking = FakeDriver::rule(entryPoint);
    blocking.times = times;
    blocking.actions = ZxFake_Block;
    return blocking;
}

// A rule that fails the entry point's calls with the code and the chain (which must outlive
// the rule's adding).
template <size_t N>
ZxFakeRule failingRule(const char* entryPoint, uint32_t result, const ZxFakeError (&chain)[N]) {
    ZxFakeRule failure = FakeDriver::rule(entryPoint);
    failure.actions = ZxFake_Result;
    failure.result = result;
    failure.nErrors = uint32_t(N);
    failure.errors = chain;
    return failure;
}

class PooledDriverTest : public DriverLayerTest {
protected:
    void SetUp() override {
        DriverLayerTest::SetUp();
        driver.reset();
        start = driver.stats();
        g_DbThreadPool = &pool;
    }
    void TearDown() override {
        driver.release();
        instance.reset();
        DriverLayerTest::TearDown(); // the keep-alive instances, while the workers still run
        g_DbThreadPool = nullptr;
    }

    // An initialised instance of the fake.
    DbRefPtr<DbDll> initialised(const SWCharString& name = u"zxdb_fake.dll",
                                const InstanceSettings& settings = {}) {
        DbRefPtr<DbDll> made = newInstance(name, settings);
        ErrorChain err;
        EXPECT_EQ(DbErr_NoError, made->verifyInitialized(err.out()));
        return made;
    }
    void makeInstance(const InstanceSettings& settings = {}) {
        instance = initialised(u"zxdb_fake.dll", settings);
    }

    // The worker that serves the instances of the fake that are not thread-safe.
    uint32_t workerId() {
        DbRefPtr<DbDll> probe = newInstance(u"zxdb_fake.dll");
        return pool.getThreadId(*probe);
    }

    // Every call of the entry point ran on the thread (by default the shared worker).
    void expectOnWorker(const char* entryPoint, uint32_t thread = 0) {
        if (thread == 0)
            thread = workerId();
        const auto calls = driver.callsTo(entryPoint);
        EXPECT_FALSE(calls.empty()) << entryPoint;
        for (const auto& call : calls)
            EXPECT_EQ(thread, call.threadId) << entryPoint;
    }

    void expectNoViolation() {
        EXPECT_EQ(0u, driver.stats().violations) << ::testing::PrintToString(driver.violations());
    }

    DbThreadPool pool;
    FakeDriver driver = fake();
    ZxFakeStats start{};
    DbRefPtr<DbDll> instance;
};

} // namespace dbdlltest

#endif
