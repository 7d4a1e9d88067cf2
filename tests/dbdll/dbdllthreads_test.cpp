// Driver instances and modules under several threads: the one place where a call is carried to
// a worker thread of the driver thread pool, the mark of a thread that runs a request, one module
// for a name requested by two threads at once, and keep-alive instances made while another
// thread tidies.
#include "dbdllthreadrequest.h"
#include "dbdoneevent.h"
#include "pooltesting.h"

#include "win/message.h"
#include "win/thread.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace dbdlltest;
using namespace std::chrono_literals;

using CarriedCallTest = PooledDriverTest;

// A driver that is not thread-safe is served by its worker: initialisation, per-thread set-up
// and every carried call run there; the driver's own first steps and the releases run on the
// caller's thread.
TEST_F(CarriedCallTest, ANotThreadSafeDriverIsCalledOnItsWorker) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    EXPECT_FALSE(instance->getIsThreadSafe());
    EXPECT_NE(0u, instance->getDriverThreadId());
    EXPECT_NE(GetCurrentThreadId(), instance->getDriverThreadId());
    EXPECT_EQ(workerId(), instance->getDriverThreadId());
    EXPECT_TRUE(instance->needsMarshalling());
    expectOnWorker("DbInitialize");
    expectOnWorker("InitPerThread");
    // DbForceInitialize runs on the calling thread and again on the worker, for the instance
    // and for its keep-alive instance.
    const auto force = driver.callsTo("DbForceInitialize");
    ASSERT_EQ(4u, force.size());
    EXPECT_EQ(driver.currentThreadId(), force[0].threadId);
    EXPECT_EQ(instance->getDriverThreadId(), force[1].threadId);

    driver.reset();
    uint32_t value = 0;
    driver.setInfo(12, 3);
    EXPECT_EQ(DbErr_NoError, instance->getInfo(nullptr, 12, &value, nullptr));
    EXPECT_EQ(3u, value);
    SWCharString type;
    EXPECT_EQ(DbErr_NoError, instance->fetchDatabaseType(type, nullptr));
    EXPECT_EQ(u"Fake", type);
    expectOnWorker("DbGetInfo");
    expectOnWorker("DbFetchDatabaseType");
    // The text went back on the worker, inside the carried call.
    expectOnWorker("DbFreeString");

    // Never carried: value texts are made on the calling thread.
    DbValue number;
    InitDbValue(&number, QEInt32sValue);
    int32_t seven = 7;
    SetDbValueBuffer(&number, QEInt32sValue, &seven, true);
    EXPECT_EQ(DbErr_NoError, instance->convertValueToString(nullptr, &number, QEInt32sValue, 0,
                                                            false, type, nullptr));
    ClearDbValue(&number);
    EXPECT_EQ(driver.currentThreadId(), driver.callsTo("DbConvertValueToString").at(0).threadId);
    expectNoViolation();

    instance.reset();
    DeleteKeepAliveDbDlls();
    expectOnWorker("DbTerminate");
    expectOnWorker("UninitPerThread");
    EXPECT_EQ(0u, driver.stats().perThreadInits);
}

TEST_F(CarriedCallTest, ACarriedFailureBringsACopyOfTheChain) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    driver.reset();
    const ZxFakeError chain[] = {{917, u"worker failure", 1}, {918, u"inner", 2}};
    ZxFakeRule failure = FakeDriver::rule("DbFetchDatabaseType");
    failure.actions = ZxFake_Result;
    failure.result = 917;
    failure.nErrors = 2;
    failure.errors = chain;
    ASSERT_TRUE(driver.addRule(failure));
    ErrorChain err;
    SWCharString type;
    EXPECT_EQ(917u, instance->fetchDatabaseType(type, err.out()));
    ASSERT_NE(nullptr, err.get());
    EXPECT_EQ(u"worker failure", err.message());
    ASSERT_NE(nullptr, err.get()->next);
    EXPECT_EQ(918u, err.get()->next->errorCode);
    EXPECT_EQ(0u, driver.stats().outstandingByKind[ZxFakeKind_ErrorInfo]);
    // A success leaves the caller's out argument alone.
    DbErrorInfo* before = err.get();
    driver.reset();
    EXPECT_EQ(DbErr_NoError, instance->fetchDatabaseType(type, err.out()));
    EXPECT_EQ(before, err.get());
}

// While the worker runs one thread's request, another thread's call on the same instance waits
// for the worker too: it never enters the driver beside it.
TEST_F(CarriedCallTest, ASecondThreadsCallIsCarriedWhileTheWorkerRunsARequest) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    driver.reset();
    ZxFakeRule slow = FakeDriver::rule("DbGetInfo");
    slow.actions = ZxFake_Block;
    ASSERT_TRUE(driver.addRule(slow));
    auto first = std::async(std::launch::async, [this] {
        uint32_t value = 0;
        return instance->getInfo(nullptr, 1, &value, nullptr);
    });
    ASSERT_TRUE(driver.waitBlocked("DbGetInfo", 1));
    auto second = std::async(std::launch::async, [this] {
        SWCharString name;
        return instance->fetchDatabaseType(name, nullptr);
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(0u, countCalls(driver, "DbFetchDatabaseType"));
    EXPECT_EQ(1u, driver.release("DbGetInfo"));
    EXPECT_EQ(DbErr_NotImplemented, first.get());
    EXPECT_EQ(DbErr_NoError, second.get());
    expectOnWorker("DbGetInfo");
    expectOnWorker("DbFetchDatabaseType");
    EXPECT_EQ(0u, driver.stats().concurrentCalls);
    EXPECT_EQ(0u, driver.stats().secondThreadCalls);
    expectNoViolation();
}

// A read that blocks in the driver until its query is cancelled holds the worker. The cancel,
// made from another thread, goes to the driver on that thread at once (never behind the read
// in the worker's queue), and the read ends with the driver's answer.
TEST_F(CarriedCallTest, ACancelReachesTheDriverWhileItsWorkerIsBlockedInARead) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    driver.reset();
    ZxFakeField field{u"Id", QEInt32sValue, 4, 0, 0};
    ZxFakeTable table{u"T", nullptr, 0, 1, &field, 0, nullptr, 0, nullptr};
    ASSERT_TRUE(driver.addTable(table));
    DbPropertyCollection none{sizeof(DbPropertyCollection), 0, nullptr};
    DbLogonInfo logon{sizeof(DbLogonInfo), &none, nullptr, 0, 0, nullptr};
    DbRecordPtr<DbLogonInfo> updated;
    DbConnectionHandle connection = nullptr;
    ASSERT_EQ(DbErr_NoError,
              instance->logonServer(&logon, updated, nullptr, u"", &connection, nullptr));
    DbRowsetHandle rowset = nullptr;
    ASSERT_EQ(DbErr_NoError,
              instance->executeQuery(connection, QueryType_CommandText, nullptr, nullptr, u"T", 0,
                                     0, nullptr, &rowset, nullptr, nullptr));
    ZxFakeRule blocking = FakeDriver::rule("DbReadRecord");
    blocking.actions = ZxFake_BlockUntilCancel;
    ASSERT_TRUE(driver.addRule(blocking));

    auto reading = std::async(std::launch::async, [&] {
        return instance->readRecord(rowset, DbRead_First, nullptr, nullptr, nullptr);
    });
    ASSERT_TRUE(driver.waitBlocked("DbReadRecord", 1));
    const auto cancelledAt = std::chrono::steady_clock::now();
    auto cancelling = std::async(std::launch::async, [&] {
        return std::make_pair(instance->cancelQuery(rowset, 0, nullptr), driver.currentThreadId());
    });
    if (cancelling.wait_for(1s) != std::future_status::ready) {
        driver.reset(); // lets the read go, and the cancel queued behind it
        FAIL() << "the cancel waited for the read it should stop";
    }
    const auto [cancelResult, cancellingThread] = cancelling.get();
    EXPECT_EQ(DbErr_NoError, cancelResult);
    ASSERT_EQ(std::future_status::ready, reading.wait_until(cancelledAt + 1s));
    EXPECT_EQ(DbErr_Aborted, reading.get());

    expectOnWorker("DbReadRecord");
    expectOnWorker("DbCancelQuery", cancellingThread);
    EXPECT_EQ(DbErr_NoError, instance->closeRowset(rowset, nullptr));
    EXPECT_EQ(DbErr_NoError, instance->logoffServer(connection, nullptr));
    expectNoViolation();
}

uint32_t workerThreadId(uint64_t) {
    return GetCurrentThreadId();
}

// A call made from inside a request, on the worker, runs there directly.
TEST_F(CarriedCallTest, CallsMadeOnTheWorkerRunDirectly) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    uint32_t thread = 0;
    EXPECT_EQ(DbErr_NoError, instance->marshalCallback(&workerThreadId, 0, &thread, nullptr));
    EXPECT_EQ(instance->getDriverThreadId(), thread);

    static DbDll* nested = nullptr;
    nested = instance.get();
    const auto nestedCall = [](uint64_t) -> uint32_t {
        uint32_t value = 0;
        return nested->needsMarshalling() ? 99u : nested->getInfo(nullptr, 1, &value, nullptr);
    };
    driver.reset();
    uint32_t result = 0;
    EXPECT_EQ(DbErr_NoError, instance->marshalCallback(nestedCall, 0, &result, nullptr));
    EXPECT_EQ(uint32_t(DbErr_NotImplemented), result);
    expectOnWorker("DbGetInfo");
}

TEST_F(CarriedCallTest, ThreadSafeInstancesAreCarriedOnlyWhenTheyPoolRecords) {
    driver.setThreadSafety(1);
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    EXPECT_TRUE(instance->getIsThreadSafe());
    EXPECT_EQ(0u, instance->getDriverThreadId());
    EXPECT_FALSE(instance->needsMarshalling());
    driver.reset();
    driver.setThreadSafety(1);
    uint32_t value = 0;
    instance->getInfo(nullptr, 1, &value, nullptr);
    expectOnWorker("DbGetInfo", driver.currentThreadId());

    InstanceSettings pooling;
    pooling.recordPoolSize = 20;
    ASSERT_NO_FATAL_FAILURE(makeInstance(pooling));
    EXPECT_TRUE(instance->getIsThreadSafe());
    const uint32_t own = instance->getDriverThreadId();
    EXPECT_NE(0u, own);
    EXPECT_NE(GetCurrentThreadId(), own);
    EXPECT_TRUE(instance->needsMarshalling());
    driver.reset();
    driver.setThreadSafety(1);
    instance->getInfo(nullptr, 1, &value, nullptr);
    instance->getInfo(nullptr, 2, &value, nullptr);
    expectOnWorker("DbGetInfo", own);
}

// The workers stop while a request waits in a queue: its caller gets 11, and the driver never
// sees the call.
TEST_F(CarriedCallTest, ARequestStillQueuedWhenTheWorkersStopGives11) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    driver.reset();
    ZxFakeRule slow = FakeDriver::rule("DbGetInfo");
    slow.times = 1;
    slow.actions = ZxFake_Block;
    ASSERT_TRUE(driver.addRule(slow));
    DbRefPtr<DbBackgroundThread> worker;
    ASSERT_EQ(DbErr_NoError, pool.getThread(instance.get(), worker));
    auto running = std::async(std::launch::async, [this] {
        uint32_t value = 0;
        return instance->getInfo(nullptr, 1, &value, nullptr);
    });
    ASSERT_TRUE(driver.waitBlocked("DbGetInfo", 1));
    auto queued = std::async(std::launch::async, [this] {
        SWCharString type;
        ErrorChain err;
        const DbResult result = instance->fetchDatabaseType(type, err.out());
        EXPECT_EQ(nullptr, err.get());
        return result;
    });
    ASSERT_TRUE(eventually([&] { return worker->getQueueLength() == 1; }));
    auto stopping = std::async(std::launch::async, [this] { pool.stopAll(); });
    ASSERT_TRUE(eventually([&] { return worker->isStopping(); }));
    EXPECT_EQ(1u, driver.release("DbGetInfo"));
    EXPECT_EQ(DbErr_NotImplemented, running.get()) << "the running call ends as it would";
    EXPECT_EQ(DbErr_Unexpected, queued.get());
    stopping.get();
    EXPECT_EQ(0u, countCalls(driver, "DbFetchDatabaseType"));
    EXPECT_EQ(0u, pool.getThreadCount());
    // The next call finds a new worker.
    SWCharString type;
    EXPECT_EQ(DbErr_NoError, instance->fetchDatabaseType(type, nullptr));
    EXPECT_EQ(1u, pool.getThreadCount());
}

struct NestedCall {
    DbDll* instance = nullptr;
    std::atomic<bool> started{false};
    std::atomic<DbResult> result{999};
};

void runNestedCall(LPARAM argument) {
    auto* nested = reinterpret_cast<NestedCall*>(argument);
    nested->started = true;
    SWCharString type;
    nested->result = nested->instance->fetchDatabaseType(type, nullptr);
}

// While a caller waits for its carried call it dispatches its messages; a call that one of them
// makes on the same instance is carried behind the first, never run beside the worker.
TEST_F(CarriedCallTest, ACallMadeWhileTheCallerPumpsMessagesIsCarried) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    driver.reset();
    ZxFakeRule slow = FakeDriver::rule("DbGetInfo");
    slow.times = 1;
    slow.actions = ZxFake_Block;
    ASSERT_TRUE(driver.addRule(slow));
    DbRefPtr<DbBackgroundThread> worker;
    ASSERT_EQ(DbErr_NoError, pool.getThread(instance.get(), worker));
    std::atomic<uint32_t> caller{0};
    auto first = std::async(std::launch::async, [&] {
        caller = GetCurrentThreadId();
        uint32_t value = 0;
        return instance->getInfo(nullptr, 1, &value, nullptr);
    });
    ASSERT_TRUE(driver.waitBlocked("DbGetInfo", 1));
    NestedCall nested;
    nested.instance = instance.get();
    ASSERT_TRUE(
        PostThreadMessageW(caller, WM_ZX_CALLBACK, WPARAM(&runNestedCall), LPARAM(&nested)));
    ASSERT_TRUE(eventually([&] { return nested.started.load(); }));
    ASSERT_TRUE(eventually([&] { return worker->getQueueLength() == 1; }));
    EXPECT_EQ(0u, countCalls(driver, "DbFetchDatabaseType"));
    EXPECT_EQ(1u, driver.release("DbGetInfo"));
    EXPECT_EQ(DbErr_NotImplemented, first.get());
    EXPECT_EQ(DbErr_NoError, nested.result.load());
    expectOnWorker("DbFetchDatabaseType");
    EXPECT_EQ(1u, driver.stats().maxCallsInside);
    expectNoViolation();
}

struct NestedFailingCall {
    DbDll* instance = nullptr;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    DbResult result = 999;
    std::u16string message;
};

void runNestedFailingCall(LPARAM argument) {
    auto* nested = reinterpret_cast<NestedFailingCall*>(argument);
    nested->started = true;
    SWCharString type;
    ErrorChain err;
    nested->result = nested->instance->fetchDatabaseType(type, err.out());
    nested->message = err.message();
    nested->finished = true;
}

// A message dispatched while a caller waits makes a carried call of its own, which the worker
// runs after the first. The first call completes while the second still waits; that completion
// does not end the second wait: each call returns its own result.
TEST_F(CarriedCallTest, ACarriedCallFromADispatchedMessageReturnsItsOwnResult) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    driver.reset();
    driver.setInfo(21, 210);
    ASSERT_TRUE(driver.addRule(blockingRule("DbGetInfo", 1)));
    const ZxFakeError chain[] = {{917, u"nested failure", 1}};
    ZxFakeRule slowFailure = failingRule("DbFetchDatabaseType", 917, chain);
    slowFailure.delayMs = 100;
    ASSERT_TRUE(driver.addRule(slowFailure));
    DbRefPtr<DbBackgroundThread> worker;
    ASSERT_EQ(DbErr_NoError, pool.getThread(instance.get(), worker));

    std::atomic<uint32_t> caller{0};
    NestedFailingCall nested;
    nested.instance = instance.get();
    auto first = std::async(std::launch::async, [&] {
        caller = GetCurrentThreadId();
        uint32_t value = 0;
        const DbResult result = instance->getInfo(nullptr, 21, &value, nullptr);
        // The nested call ran inside this call's wait, to its end.
        EXPECT_TRUE(nested.finished.load());
        return std::make_pair(result, value);
    });
    ASSERT_TRUE(driver.waitBlocked("DbGetInfo", 1));
    ASSERT_TRUE(
        PostThreadMessageW(caller, WM_ZX_CALLBACK, WPARAM(&runNestedFailingCall), LPARAM(&nested)));
    ASSERT_TRUE(eventually([&] { return worker->getQueueLength() == 1; }));
    // The first call completes now; the nested one is still queued or inside its delay.
    EXPECT_EQ(1u, driver.release("DbGetInfo"));
    const auto [firstResult, firstValue] = first.get();
    EXPECT_EQ(DbErr_NoError, firstResult);
    EXPECT_EQ(210u, firstValue);
    EXPECT_EQ(917u, nested.result);
    EXPECT_EQ(u"nested failure", nested.message);
    expectOnWorker("DbGetInfo");
    expectOnWorker("DbFetchDatabaseType");
    EXPECT_EQ(1u, driver.stats().maxCallsInside);
    expectNoViolation();
}

// A caller thread that ends gives its done event back; a new thread that takes its place on
// the instance is served by the same worker, with a done event of its own.
TEST_F(CarriedCallTest, ANewCallerThreadTakesTheEndedOnesPlaceOnTheSameWorker) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    driver.reset();
    driver.setInfo(5, 50);
    const size_t eventsBefore = DbDoneEvent::livingEvents();
    std::vector<uint32_t> callers;
    for (int round = 0; round < 3; ++round) {
        uint32_t caller = 0;
        std::thread([&] {
            caller = GetCurrentThreadId();
            for (int call = 0; call < 10; ++call) {
                uint32_t value = 0;
                EXPECT_EQ(DbErr_NoError, instance->getInfo(nullptr, 5, &value, nullptr));
                EXPECT_EQ(50u, value);
            }
            EXPECT_EQ(1u, DbDoneEvent::keptByThisThread()) << "one event, used by every call";
        }).join();
        EXPECT_EQ(eventsBefore, DbDoneEvent::livingEvents()) << "the ended thread's event is gone";
        callers.push_back(caller);
    }
    EXPECT_NE(callers[0], callers[1]);
    EXPECT_NE(callers[1], callers[2]);
    EXPECT_EQ(30u, countCalls(driver, "DbGetInfo"));
    expectOnWorker("DbGetInfo");
    EXPECT_EQ(0u, driver.stats().secondThreadCalls);
    expectNoViolation();
}

// Whichever instance and caller thread makes the call, a driver that is not thread-safe runs on
// its one worker; once that worker has ended, on its one successor.
TEST_F(CarriedCallTest, EveryInstanceOfADriverRunsOnItsOneWorkerAlsoAfterItIsReplaced) {
    std::vector<DbRefPtr<DbDll>> instances;
    for (const char16_t* name : {u"zxdb_fake.dll", u"zxdb_fake.dll", u"ZXDB_FAKE.DLL"})
        instances.push_back(initialised(name));
    const auto callFromThreads = [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([&] {
                for (int call = 0; call < 20; ++call) {
                    uint32_t value = 0;
                    for (const auto& each : instances)
                        EXPECT_EQ(DbErr_NoError, each->getInfo(nullptr, 8, &value, nullptr));
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
    };
    const auto threadsOfCalls = [this] {
        std::set<uint32_t> threads;
        for (const auto& call : driver.callsTo("DbGetInfo"))
            threads.insert(call.threadId);
        return threads;
    };
    driver.reset();
    driver.setInfo(8, 80);
    callFromThreads();
    const std::set<uint32_t> first = threadsOfCalls();
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(workerId(), *first.begin());
    EXPECT_EQ(180u, countCalls(driver, "DbGetInfo"));
    EXPECT_EQ(1u, driver.stats().maxCallsInside);

    pool.stopAll(); // the worker ends
    driver.reset();
    driver.setInfo(8, 80);
    callFromThreads();
    const std::set<uint32_t> second = threadsOfCalls();
    ASSERT_EQ(1u, second.size());
    EXPECT_NE(*first.begin(), *second.begin());
    EXPECT_EQ(workerId(), *second.begin());
    EXPECT_EQ(1u, pool.getThreadCount());
    const ZxFakeStats stats = driver.stats();
    EXPECT_EQ(180u, stats.calls);
    EXPECT_EQ(1u, stats.maxCallsInside);
    EXPECT_EQ(0u, stats.concurrentCalls);
    EXPECT_EQ(0u, stats.secondThreadCalls);
}

// A carried logon runs on the worker with the rules of a direct one: a driver that throws gives
// 11 and no handle.
TEST_F(CarriedCallTest, ALogonIsCarriedAndADriverThatThrowsGives11) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    driver.reset();
    DbPropertyCollection none{sizeof(DbPropertyCollection), 0, nullptr};
    DbLogonInfo logon{sizeof(DbLogonInfo), &none, nullptr, 0, 0, nullptr};
    DbRecordPtr<DbLogonInfo> out;
    DbConnectionHandle connection = nullptr;
    ASSERT_EQ(DbErr_NoError,
              instance->logonServer(&logon, out, nullptr, u"", &connection, nullptr));
    EXPECT_NE(nullptr, connection);
    EXPECT_EQ(DbErr_NoError, instance->logoffServer(connection, nullptr));
    expectOnWorker("DbLogonServer2");
    // The thread-safe connection check runs on the caller's thread.
    EXPECT_EQ(driver.currentThreadId(),
              driver.callsTo("DbCanMakeThreadSafeConnection").at(0).threadId);

    ZxFakeRule thrower = FakeDriver::rule("DbLogonServer2");
    thrower.actions = ZxFake_Throw;
    ASSERT_TRUE(driver.addRule(thrower));
    connection = &logon;
    EXPECT_EQ(DbErr_Unexpected,
              instance->logonServer(&logon, out, nullptr, u"", &connection, nullptr));
    EXPECT_EQ(nullptr, connection);
    expectOnWorker("DbLogonServer2");
    expectNoViolation();
}

// The driver's answer for one connection moves the instance between its worker and the
// callers' threads; the per-thread initialisation moves with it (counted per thread: a thread's
// initialisation is undone when its last instance leaves it).
TEST_F(CarriedCallTest, TheThreadSafeConnectionCheckMovesTheInstance) {
    DbPropertyCollection none{sizeof(DbPropertyCollection), 0, nullptr};
    DbLogonInfo logon{sizeof(DbLogonInfo), &none, nullptr, 0, 0, nullptr};
    const auto logonOnce = [&](DbDll& dll) {
        DbRecordPtr<DbLogonInfo> out;
        DbConnectionHandle connection = nullptr;
        EXPECT_EQ(DbErr_NoError, dll.logonServer(&logon, out, nullptr, u"", &connection, nullptr));
        dll.logoffServer(connection, nullptr);
    };
    const auto threadsOf = [this](const char* entryPoint) {
        std::vector<uint32_t> threads;
        for (const auto& call : driver.callsTo(entryPoint))
            threads.push_back(call.threadId);
        return threads;
    };
    using Threads = std::vector<uint32_t>;
    const uint32_t worker = workerId();
    const uint32_t self = driver.currentThreadId();

    // From the worker to the caller's thread; the keep-alive instance stays on the worker.
    driver.setThreadSafety(0, 1);
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    EXPECT_FALSE(instance->getIsThreadSafe());
    driver.reset();
    driver.setThreadSafety(0, 1);
    logonOnce(*instance);
    EXPECT_TRUE(instance->getIsThreadSafe());
    EXPECT_FALSE(instance->needsMarshalling());
    EXPECT_EQ(Threads{self}, threadsOf("DbCanMakeThreadSafeConnection"));
    EXPECT_EQ(Threads{self}, threadsOf("InitPerThread"));
    EXPECT_EQ(Threads{}, threadsOf("UninitPerThread"));
    EXPECT_EQ(Threads{self}, threadsOf("DbLogonServer2"));
    instance.reset();
    EXPECT_EQ(Threads{self}, threadsOf("UninitPerThread"));
    DeleteKeepAliveDbDlls();
    EXPECT_EQ((Threads{self, worker}), threadsOf("UninitPerThread"));

    // From the caller's thread to the worker; the keep-alive instance stays on this thread.
    driver.setThreadSafety(1, 0);
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    EXPECT_TRUE(instance->getIsThreadSafe());
    driver.reset();
    driver.setThreadSafety(1, 0);
    logonOnce(*instance);
    EXPECT_FALSE(instance->getIsThreadSafe());
    EXPECT_EQ(worker, instance->getDriverThreadId());
    EXPECT_EQ(Threads{worker}, threadsOf("InitPerThread"));
    EXPECT_EQ(Threads{}, threadsOf("UninitPerThread"));
    EXPECT_EQ(Threads{worker}, threadsOf("DbLogonServer2"));
    instance.reset();
    EXPECT_EQ(Threads{worker}, threadsOf("UninitPerThread"));
    DeleteKeepAliveDbDlls();
    EXPECT_EQ((Threads{worker, self}), threadsOf("UninitPerThread"));
    EXPECT_EQ(start.perThreadInits, driver.stats().perThreadInits);
    EXPECT_EQ(0u, driver.stats().perThreadMismatches);
}

// Thread-safe instances (no worker) released on another thread than the one that initialised
// them cannot undo that thread's per-thread initialisation (UninitPerThread must run on the
// thread that ran InitPerThread): they leave it in place, and never undo another thread's
// instead. The fake may see a thread initialised again later, once the module was made anew.
// Nothing else may go wrong.
void expectNoViolationButPerThread(const FakeDriver& driver) {
    const ZxFakeStats stats = driver.stats();
    EXPECT_EQ(stats.perThreadMismatches, stats.violations)
        << ::testing::PrintToString(driver.violations());
}

// A thread-safe instance released on another thread leaves that other thread's per-thread
// initialisation, which belongs to the instances made there, alone.
TEST_F(CarriedCallTest, AnInstanceNeverUndoesAnotherThreadsInitialisation) {
    driver.setThreadSafety(1);
    DbRefPtr<DbDll> madeElsewhere;
    std::thread([&] { madeElsewhere = initialised(); }).join();
    DbRefPtr<DbDll> madeHere = initialised();
    const uint32_t self = driver.currentThreadId();
    ASSERT_EQ(2u, countCalls(driver, "InitPerThread"));
    madeElsewhere.reset();
    EXPECT_EQ(0u, countCalls(driver, "UninitPerThread")) << "this thread still has madeHere";
    madeHere.reset();
    const auto uninit = driver.callsTo("UninitPerThread");
    ASSERT_EQ(1u, uninit.size());
    EXPECT_EQ(self, uninit[0].threadId);
    EXPECT_EQ(0u, driver.stats().perThreadMismatches);
}

// Two threads asking for the same new name at once get one module, loaded once.
TEST(DriverModuleThreads, OneModuleForAnameRequestedByTwoThreadsAtOnce) {
    zxtest::EngineModule module;
    for (int round = 0; round < 20; ++round) {
        std::vector<DbRefPtr<DbDllModule>> modules(4);
        std::vector<std::thread> threads;
        std::atomic<bool> go{false};
        for (auto& result : modules) {
            threads.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                GetDriverModule(u"zxdb_fakenovariant.dll", driverFolder(), u"en-US", result,
                                nullptr);
            });
        }
        go = true;
        for (auto& thread : threads)
            thread.join();
        for (auto& result : modules) {
            ASSERT_NE(nullptr, result.get());
            EXPECT_EQ(modules[0].get(), result.get());
        }
        for (auto& result : modules)
            ReleaseDriverModule(result);
    }
}

// Instances initialising on several threads while another tidies: a keep-alive instance is
// published only once initialised, so nothing destroys one in the middle of its initialisation,
// no keep-alive instance makes another, and every initialisation is undone in the end.
TEST(KeepAliveThreads, InstancesInitialiseWhileAnotherThreadTidies) {
    zxtest::EngineModule module;
    FakeDriver driver = fake();
    driver.reset();
    driver.setThreadSafety(1);
    ZxFakeRule slow = FakeDriver::rule("DbInitialize");
    slow.delayMs = 2;
    ASSERT_TRUE(driver.addRule(slow));
    const int32_t initializedBefore = driver.stats().initializeCount;
    std::atomic<bool> stop{false};
    std::thread tidy([&] {
        while (!stop.load()) {
            DeleteKeepAliveDbDlls();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> users;
    for (int t = 0; t < 4; ++t) {
        users.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                DbRefPtr<DbDll> instance = newInstance(u"zxdb_fake.dll");
                ErrorChain err;
                EXPECT_EQ(DbErr_NoError, instance->verifyInitialized(err.out()));
                EXPECT_LE(CountKeepAliveDbDlls(), 1u);
            }
        });
    }
    for (auto& user : users)
        user.join();
    stop = true;
    tidy.join();
    EXPECT_LE(CountKeepAliveDbDlls(), 1u);
    DeleteKeepAliveDbDlls();
    const ZxFakeStats stats = driver.stats();
    EXPECT_EQ(initializedBefore, stats.initializeCount);
    expectNoViolationButPerThread(driver);
}

// The first instances of a name initialising at once leave one keep-alive instance.
TEST(KeepAliveThreads, ConcurrentFirstInstancesLeaveOneKeepAliveInstance) {
    zxtest::EngineModule module;
    FakeDriver driver = fake();
    driver.reset();
    driver.setThreadSafety(1);
    ZxFakeRule slow = FakeDriver::rule("DbInitialize");
    slow.delayMs = 5;
    ASSERT_TRUE(driver.addRule(slow));
    std::vector<DbRefPtr<DbDll>> instances(6);
    std::vector<std::thread> threads;
    for (auto& instance : instances) {
        threads.emplace_back([&instance] {
            instance = newInstance(u"zxdb_fake.dll");
            instance->verifyInitialized(nullptr);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(1u, CountKeepAliveDbDlls());
    instances.clear();
    DeleteKeepAliveDbDlls();
    expectNoViolationButPerThread(driver);
}

} // namespace
