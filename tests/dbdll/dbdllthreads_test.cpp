// Driver instances and modules under several threads: the one place where a call is carried to
// a worker thread (served here by a one-thread stand-in for the driver thread pool), the mark of
// a thread that runs a request, one module for a name requested by two threads at once, and
// keep-alive instances made while another thread tidies.
#include "dbdlltesting.h"
#include "dbdllthreadrequest.h"
#include "dbthreadpool.h"

#include "win/thread.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace dbdlltest;
using namespace std::chrono_literals;

// One worker thread that runs the requests posted to it in order, as a driver worker does.
class OneWorkerPool final : public DbThreadPool {
public:
    OneWorkerPool() : worker_([this] { run(); }) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return threadId_ != 0; });
    }
    ~OneWorkerPool() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        ready_.notify_all();
        worker_.join();
    }

    DbResult execute(DbDllThreadRequest& request, DbErrorInfo** err) override {
        Post post{&request};
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(&post);
            ++carried_;
        }
        ready_.notify_all();
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return post.done; });
        return request.takeResult(err);
    }
    uint32_t getThreadId(const DbDll&) override { return threadId_; }

    uint32_t threadId() const { return threadId_; }
    int carried() {
        std::lock_guard lock(mutex_);
        return carried_;
    }
    // While on, requests are cancelled instead of run, as at a worker's stop.
    void setCancelling(bool on) {
        std::lock_guard lock(mutex_);
        cancel_ = on;
    }

private:
    struct Post {
        DbDllThreadRequest* request;
        bool done = false;
    };

    void run() {
        {
            std::lock_guard lock(mutex_);
            threadId_ = GetCurrentThreadId();
        }
        ready_.notify_all();
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            Post* post = queue_.front();
            queue_.pop_front();
            const bool cancel = cancel_;
            lock.unlock();
            if (cancel) {
                post->request->cancel();
            } else {
                try {
                    post->request->execute();
                } catch (...) {
                    post->request->onException();
                }
            }
            lock.lock();
            post->done = true;
            ready_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Post*> queue_;
    bool stop_ = false;
    bool cancel_ = false;
    int carried_ = 0;
    uint32_t threadId_ = 0;
    std::thread worker_;
};

class CarriedCallTest : public DriverLayerTest {
protected:
    void SetUp() override {
        DriverLayerTest::SetUp();
        driver.reset();
        g_DbThreadPool = &pool;
    }
    void TearDown() override {
        driver.release();
        instance.reset();
        DriverLayerTest::TearDown(); // the keep-alive instances, while the worker still runs
        g_DbThreadPool = nullptr;
    }

    void makeInstance(const InstanceSettings& settings = {}) {
        instance = newInstance(u"zxdb_fake.dll", settings);
        ErrorChain err;
        ASSERT_EQ(DbErr_NoError, instance->verifyInitialized(err.out()));
    }

    // Every call of the entry point ran on the worker.
    void expectOnWorker(const char* entryPoint) {
        const auto calls = driver.callsTo(entryPoint);
        EXPECT_FALSE(calls.empty()) << entryPoint;
        for (const auto& call : calls)
            EXPECT_EQ(pool.threadId(), call.threadId) << entryPoint;
    }

    void expectNoViolation() {
        EXPECT_EQ(0u, driver.stats().violations) << ::testing::PrintToString(driver.violations());
    }

    OneWorkerPool pool;
    FakeDriver driver = fake();
    DbRefPtr<DbDll> instance;
};

// A driver that is not thread-safe is served by its worker: initialisation, per-thread set-up
// and every carried call run there; the driver's own first steps and the releases run on the
// caller's thread.
TEST_F(CarriedCallTest, ANotThreadSafeDriverIsCalledOnItsWorker) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    EXPECT_FALSE(instance->getIsThreadSafe());
    EXPECT_EQ(pool.threadId(), instance->getDriverThreadId());
    EXPECT_TRUE(instance->needsMarshalling());
    expectOnWorker("DbInitialize");
    expectOnWorker("InitPerThread");
    // DbForceInitialize runs on the calling thread and again on the worker, for the instance
    // and for its keep-alive instance.
    const auto force = driver.callsTo("DbForceInitialize");
    ASSERT_EQ(4u, force.size());
    EXPECT_EQ(driver.currentThreadId(), force[0].threadId);
    EXPECT_EQ(pool.threadId(), force[1].threadId);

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

uint32_t workerThreadId(uint64_t) {
    return GetCurrentThreadId();
}

// A call made from inside a request, on the worker, runs there directly.
TEST_F(CarriedCallTest, CallsMadeOnTheWorkerRunDirectly) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    uint32_t thread = 0;
    EXPECT_EQ(DbErr_NoError, instance->marshalCallback(&workerThreadId, 0, &thread, nullptr));
    EXPECT_EQ(pool.threadId(), thread);

    static DbDll* nested = nullptr;
    nested = instance.get();
    const auto nestedCall = [](uint64_t) -> uint32_t {
        uint32_t value = 0;
        return nested->needsMarshalling() ? 99u : nested->getInfo(nullptr, 1, &value, nullptr);
    };
    const int before = pool.carried();
    uint32_t result = 0;
    EXPECT_EQ(DbErr_NoError, instance->marshalCallback(nestedCall, 0, &result, nullptr));
    EXPECT_EQ(uint32_t(DbErr_NotImplemented), result);
    EXPECT_EQ(before + 1, pool.carried());
}

TEST_F(CarriedCallTest, ThreadSafeInstancesAreCarriedOnlyWhenTheyPoolRecords) {
    driver.setThreadSafety(1);
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    EXPECT_TRUE(instance->getIsThreadSafe());
    EXPECT_EQ(0u, instance->getDriverThreadId());
    EXPECT_FALSE(instance->needsMarshalling());
    const int before = pool.carried();
    uint32_t value = 0;
    instance->getInfo(nullptr, 1, &value, nullptr);
    EXPECT_EQ(before, pool.carried());

    InstanceSettings pooling;
    pooling.recordPoolSize = 20;
    ASSERT_NO_FATAL_FAILURE(makeInstance(pooling));
    EXPECT_TRUE(instance->getIsThreadSafe());
    EXPECT_EQ(pool.threadId(), instance->getDriverThreadId());
    EXPECT_TRUE(instance->needsMarshalling());
    instance->getInfo(nullptr, 1, &value, nullptr);
    EXPECT_EQ(before + 3, pool.carried())
        << "its per-thread set-up and initialisation, then the call";
}

TEST_F(CarriedCallTest, ACancelledRequestGives11) {
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    driver.reset();
    pool.setCancelling(true);
    uint32_t value = 0;
    ErrorChain err;
    EXPECT_EQ(DbErr_Unexpected, instance->getInfo(nullptr, 1, &value, err.out()));
    EXPECT_EQ(nullptr, err.get());
    EXPECT_EQ(0u, countCalls(driver, "DbGetInfo"));
    pool.setCancelling(false);
}

// Instances released on another thread than the one that initialised them cannot undo that
// thread's per-thread initialisation (UninitPerThread must run on the thread that ran
// InitPerThread); the fake may see a thread initialised again later. Nothing else may go wrong.
void expectNoViolationButPerThread(const FakeDriver& driver) {
    const ZxFakeStats stats = driver.stats();
    EXPECT_EQ(stats.perThreadMismatches, stats.violations)
        << ::testing::PrintToString(driver.violations());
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
