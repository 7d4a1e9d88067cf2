// The driver thread pool against the fake driver: which worker serves which instance, the order
// and exclusion of carried calls under many callers, workers that end or never start, the
// process's pool, and the per-thread initialisation of instances used from several threads.
#include "dbdllrequests.h"
#include "pooltesting.h"

#include "win/message.h"
#include "win/objbase.h"
#include "win/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace dbdlltest;

using ThreadPoolTest = PooledDriverTest;

// The full count also under the sanitizers (a few seconds, ThreadSanitizer about fifteen).
constexpr uint32_t kStressCallsPerThread = 10000;
constexpr int kStressThreads = 16;

struct PumpedMessage {
    std::atomic<int> handled{0};
};

void notePumped(LPARAM argument) {
    ++reinterpret_cast<PumpedMessage*>(argument)->handled;
}

// Calls from several threads on a driver that is not thread-safe run on its one worker in the
// order they were made, while each caller keeps dispatching its messages.
TEST_F(ThreadPoolTest, CallsOfManyCallersRunOnOneWorkerInOrder) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    driver.reset();
    driver.setInfo(1, 1);
    ZxFakeRule gate = FakeDriver::rule("DbGetInfo");
    gate.times = 1;
    gate.actions = ZxFake_Block;
    ASSERT_TRUE(driver.addRule(gate));
    DbRefPtr<DbBackgroundThread> worker;
    ASSERT_EQ(DbErr_NoError, pool.getThread(instance.get(), worker));

    constexpr int kCallers = 4;
    std::vector<std::thread> callers;
    std::atomic<uint32_t> callerIds[kCallers] = {};
    DbResult results[kCallers] = {};
    PumpedMessage pumped;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            callerIds[i] = GetCurrentThreadId();
            uint32_t value = 0;
            results[i] = instance->getInfo(nullptr, i == 0 ? 1 : 100 + i, &value, nullptr);
        });
        if (i == 0)
            ASSERT_TRUE(driver.waitBlocked("DbGetInfo", 1));
        else
            ASSERT_TRUE(eventually([&] { return worker->getQueueLength() == size_t(i); }));
    }
    // Every caller waits; each takes the message posted to it meanwhile.
    for (auto& id : callerIds)
        ASSERT_TRUE(PostThreadMessageW(id, WM_ZX_CALLBACK, WPARAM(&notePumped), LPARAM(&pumped)));
    EXPECT_TRUE(eventually([&] { return pumped.handled.load() == kCallers; }));
    EXPECT_EQ(1u, driver.release("DbGetInfo"));
    for (auto& caller : callers)
        caller.join();

    const auto calls = driver.callsTo("DbGetInfo");
    ASSERT_EQ(size_t(kCallers), calls.size());
    for (int i = 0; i < kCallers; ++i) {
        EXPECT_EQ(uint32_t(i == 0 ? 1 : 100 + i), calls[i].arg1) << "posting order";
        EXPECT_EQ(instance->getDriverThreadId(), calls[i].threadId);
        EXPECT_NE(callerIds[i].load(), calls[i].threadId);
    }
    EXPECT_EQ(DbErr_NoError, results[0]);
    EXPECT_EQ(1u, driver.stats().maxCallsInside);
    expectNoViolation();
}

// One driver is one worker, however its name is written.
TEST_F(ThreadPoolTest, NamesOfOneDriverShareItsWorker) {
    std::vector<DbRefPtr<DbDll>> instances;
    for (const char16_t* name : {u"zxdb_fake.dll", u"ZXDB_FAKE.DLL", u"zxdb_fake.so", u"Zxdb_Fake"})
        instances.push_back(initialised(name));
    const uint32_t worker = instances[0]->getDriverThreadId();
    EXPECT_NE(0u, worker);
    for (const auto& each : instances)
        EXPECT_EQ(worker, each->getDriverThreadId()) << each->getDllName().toUtf8();
    EXPECT_EQ(1u, pool.getThreadCount());
    uint32_t value = 0;
    for (const auto& each : instances)
        each->getInfo(nullptr, 1, &value, nullptr);
    expectOnWorker("DbGetInfo", worker);
    instances.clear();
    expectNoViolation();
}

// A thread-safe instance that pools records has a worker of its own, created once; two such
// instances have two; neither takes the place of the worker that the driver's name has.
TEST_F(ThreadPoolTest, AThreadSafeInstanceThatPoolsRecordsHasItsOwnWorker) {
    DbRefPtr<DbDll> shared = initialised();
    const uint32_t nameWorker = shared->getDriverThreadId();

    driver.setThreadSafety(1);
    InstanceSettings pooling;
    pooling.recordPoolSize = 10;
    DbRefPtr<DbDll> first = initialised(u"zxdb_fake.dll", pooling);
    DbRefPtr<DbDll> second = initialised(u"zxdb_fake.dll", pooling);
    ASSERT_TRUE(first->getIsThreadSafe());
    const std::set<uint32_t> workers{nameWorker, first->getDriverThreadId(),
                                     second->getDriverThreadId()};
    EXPECT_EQ(3u, workers.size());
    EXPECT_EQ(0u, workers.count(0));
    driver.reset();
    driver.setThreadSafety(1);
    const size_t threads = pool.getThreadCount();
    uint32_t value = 0;
    for (int i = 0; i < 20; ++i)
        first->getInfo(nullptr, 1, &value, nullptr);
    expectOnWorker("DbGetInfo", first->getDriverThreadId());
    EXPECT_EQ(threads, pool.getThreadCount());
    EXPECT_EQ(nameWorker, workerId()) << "the name's worker is still the one it had";

    // An instance's own worker ends with it.
    const uint32_t own = second->getDriverThreadId();
    second.reset();
    EXPECT_TRUE(eventually([&] {
        pool.getThreadId(*shared); // reaps
        return pool.getThreadCount() == threads - 1;
    }));
    EXPECT_EQ(nameWorker, shared->getDriverThreadId());
    EXPECT_NE(own, workerId());
}

// Without "ThreadSafe Mode" an instance counts as thread-safe; one that pools records is still
// served by one worker of its own, not by a new thread for each call.
TEST_F(ThreadPoolTest, WithoutThreadSafeModeAPoolingInstanceHasOneWorker) {
    driver.setThreadSafety(1); // several threads call the driver in this mode
    InstanceSettings settings;
    settings.useDriverThread = false;
    settings.recordPoolSize = 5;
    ASSERT_NO_FATAL_FAILURE(makeInstance(settings));
    EXPECT_TRUE(instance->getIsThreadSafe());
    const uint32_t own = instance->getDriverThreadId();
    EXPECT_NE(0u, own);
    EXPECT_NE(GetCurrentThreadId(), own);
    const size_t threads = pool.getThreadCount();
    driver.reset();
    driver.setThreadSafety(1);
    uint32_t value = 0;
    for (int i = 0; i < 50; ++i)
        instance->getInfo(nullptr, 1, &value, nullptr);
    EXPECT_EQ(threads, pool.getThreadCount());
    expectOnWorker("DbGetInfo", own);
}

uint32_t apartmentHere(uint64_t) {
    return uint32_t(ZxGetThreadApartment());
}

// Each worker lives in a single-threaded apartment.
TEST_F(ThreadPoolTest, WorkersLiveInASingleThreadedApartment) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    uint32_t apartment = 0;
    EXPECT_EQ(DbErr_NoError, instance->marshalCallback(&apartmentHere, 0, &apartment, nullptr));
    EXPECT_EQ(uint32_t(ZX_APARTMENT_STA), apartment);
}

// Sixteen threads calling one driver that is not thread-safe: every call arrives, one at a
// time, all on the worker.
TEST_F(ThreadPoolTest, ManyThreadsManyCallsOneAtATime) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    driver.reset();
    driver.setInfo(1, 7);
    std::atomic<uint32_t> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kStressThreads; ++t) {
        threads.emplace_back([&] {
            for (uint32_t i = 0; i < kStressCallsPerThread; ++i) {
                uint32_t value = 0;
                if (instance->getInfo(nullptr, 1, &value, nullptr) != DbErr_NoError || value != 7)
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(0u, failures.load());
    const ZxFakeStats stats = driver.stats();
    EXPECT_EQ(kStressThreads * kStressCallsPerThread, stats.calls);
    EXPECT_EQ(1u, stats.maxCallsInside);
    EXPECT_EQ(0u, stats.concurrentCalls);
    EXPECT_EQ(0u, stats.secondThreadCalls);
    EXPECT_EQ(1u, pool.getThreadCount());
}

// An instance made on one thread and released on another: its per-thread initialisation is
// made and undone on its worker.
TEST_F(ThreadPoolTest, PerThreadInitialisationIsUndoneWhereItWasMade) {
    DbRefPtr<DbDll> made;
    std::thread([&] { made = initialised(); }).join();
    std::thread([&] {
        uint32_t value = 0;
        made->getInfo(nullptr, 1, &value, nullptr);
        made.reset();
    }).join();
    DeleteKeepAliveDbDlls();
    expectOnWorker("InitPerThread");
    expectOnWorker("UninitPerThread");
    const ZxFakeStats stats = driver.stats();
    EXPECT_EQ(start.perThreadInits, stats.perThreadInits);
    EXPECT_EQ(0u, stats.perThreadMismatches);
    expectNoViolation();
}

// The first worker made by the pool cannot set up its apartment; it gives up once the test
// opens the gate, with a request waiting in its queue.
std::atomic<int> g_workersMade{0};
std::atomic<bool> g_gateOpen{false};
std::atomic<DbBackgroundThread*> g_deadWorker{nullptr};

class NoApartmentWorker final : public DbBackgroundThread {
protected:
    bool threadInit() override {
        while (!g_gateOpen.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }
};

DbBackgroundThread* firstWorkerFails() {
    if (g_workersMade++ == 0) {
        DbBackgroundThread* worker = new NoApartmentWorker;
        g_deadWorker = worker;
        return worker;
    }
    return new DbBackgroundThread;
}

uint32_t runningThread(uint64_t) {
    return GetCurrentThreadId();
}

// A worker whose set-up fails is dead: what was carried to it comes back with 11 rather than
// waiting for ever, and the next request finds a new worker in its place.
TEST(DeadWorker, RequestsToAWorkerWhoseSetUpFailsGive11AndItIsReplaced) {
    zxtest::EngineModule module;
    g_workersMade = 0;
    g_gateOpen = false;
    DbThreadPool pool(&firstWorkerFails);
    g_DbThreadPool = &pool;
    DbRefPtr<DbDll> bare = newInstance(u"zxdb_fake.dll"); // not thread-safe until initialised
    auto first = std::async(std::launch::async, [&] {
        uint32_t thread = 0;
        return bare->marshalCallback(&runningThread, 0, &thread, nullptr);
    });
    ASSERT_TRUE(eventually([] {
        DbBackgroundThread* dead = g_deadWorker.load();
        return dead && dead->getQueueLength() == 1;
    }));
    g_gateOpen = true;
    EXPECT_EQ(DbErr_Unexpected, first.get());
    g_deadWorker = nullptr;

    uint32_t thread = 0;
    EXPECT_EQ(DbErr_NoError, bare->marshalCallback(&runningThread, 0, &thread, nullptr));
    EXPECT_NE(0u, thread);
    EXPECT_NE(GetCurrentThreadId(), thread);
    EXPECT_EQ(2, g_workersMade.load());
    EXPECT_TRUE(eventually([&] {
        pool.getThreadId(*bare); // reaps
        return pool.getThreadCount() == 1;
    }));
    bare.reset();
    g_DbThreadPool = nullptr;
}

// The process's pool: made once, with no thread; made afresh after it was destroyed.
TEST(ProcessThreadPool, InitAndTerm) {
    zxtest::EngineModule module;
    ASSERT_EQ(nullptr, g_DbThreadPool);
    EXPECT_EQ(DbErr_NoError, InitDbThreadPool());
    DbThreadPool* first = g_DbThreadPool;
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0u, first->getThreadCount());
    EXPECT_EQ(DbErr_NoError, InitDbThreadPool());
    EXPECT_EQ(first, g_DbThreadPool);
    DbRefPtr<DbDll> probe = newInstance(u"zxdb_fake.dll");
    EXPECT_NE(0u, g_DbThreadPool->getThreadId(*probe));
    EXPECT_EQ(1u, g_DbThreadPool->getThreadCount());
    EXPECT_EQ(DbErr_NoError, TermDbThreadPool());
    EXPECT_EQ(nullptr, g_DbThreadPool);
    EXPECT_EQ(DbErr_NoError, TermDbThreadPool());
    EXPECT_EQ(DbErr_NoError, InitDbThreadPool());
    ASSERT_NE(nullptr, g_DbThreadPool);
    EXPECT_EQ(0u, g_DbThreadPool->getThreadCount());
    EXPECT_NE(0u, g_DbThreadPool->getThreadId(*probe));
    EXPECT_EQ(DbErr_NoError, TermDbThreadPool());
}

// A request without an instance is not carried out; neither is one for which no worker exists.
TEST(ProcessThreadPool, RequestsWithoutAnInstanceGive11) {
    zxtest::EngineModule module;
    DbThreadPool pool;
    DbRefPtr<DbBackgroundThread> worker;
    EXPECT_EQ(DbErr_Unexpected, pool.getThread(nullptr, worker));
    EXPECT_EQ(nullptr, worker.get());
    auto call = [](DbErrorInfo**) -> DbResult { return DbErr_NoError; };
    DbGetInfoRequest request(nullptr, call);
    EXPECT_EQ(DbErr_Unexpected, pool.execute(request, nullptr));
    EXPECT_EQ(0u, pool.getThreadCount());
}

} // namespace
