// The cost of a driver call: the entry point called directly, a call through a driver
// instance's wrapper made on the calling thread, and a call carried to the driver's worker
// thread and back; beside them the two plain hand-offs between two threads that a carried call
// is measured against, a std::binary_semaphore round trip and a mutex with two condition
// variables. The ratios follow the table.
#include "benchratios.h"
#include "dbdll.h"
#include "dbdllinstancemap.h"
#include "dbthreadpool.h"
#include "dllmain.h"

#include "win/module.h"
#include "zxdb_shared/zxdb_driver.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <semaphore>
#include <thread>

namespace {

int g_anchor = 0;

// The engine attached with the program's own module handle, the driver thread pool made, and
// the benchmark driver loaded.
class BenchEngine {
public:
    BenchEngine() {
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&g_anchor), &instance_);
        DllMain(instance_, DLL_PROCESS_ATTACH, nullptr);
        InitDbThreadPool();
        module_ = dlopen(ZXBENCH_DRIVER_DIR "/zxdb_bench.so", RTLD_NOW | RTLD_LOCAL);
        if (!module_) {
            std::fprintf(stderr, "%s\n", dlerror());
            std::exit(1);
        }
        getInfo_ = reinterpret_cast<PfnDbGetInfo>(dlsym(module_, "DbGetInfo"));
    }
    ~BenchEngine() {
        DeleteKeepAliveDbDlls();
        TermDbThreadPool();
        DllMain(instance_, DLL_PROCESS_DETACH, nullptr);
    }

    PfnDbGetInfo getInfo() const { return getInfo_; }

    // A connection's instance of the benchmark driver; served by its worker when
    // useDriverThread is set (the driver answers that it is not thread-safe).
    static DbRefPtr<DbDll> instance(bool useDriverThread) {
        DbRefPtr<DbDll> made(new DbDll(u"zxdb_bench.dll", 1033, 1033, 1033,
                                       NQLib500::SWCharString::fromUtf8(ZXBENCH_DRIVER_DIR),
                                       u"/tmp/", useDriverThread, 0, nullptr, 0));
        if (made->verifyInitialized(nullptr) != DbErr_NoError) {
            std::fprintf(stderr, "zxdb_bench.so does not initialise\n");
            std::exit(1);
        }
        return made;
    }

private:
    HINSTANCE instance_ = nullptr;
    void* module_ = nullptr;
    PfnDbGetInfo getInfo_ = nullptr;
};

// Made by main before the benchmarks run and destroyed after them.
BenchEngine* g_engine = nullptr;

void EntryPointDirectly(benchmark::State& state) {
    const PfnDbGetInfo getInfo = g_engine->getInfo();
    uint32_t value = 0;
    uint32_t id = 0;
    for (auto _ : state) {
        getInfo(nullptr, ++id, &value, nullptr);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(EntryPointDirectly);

// ThreadSafe Mode off: the instance calls the driver on the calling thread, through the call
// limiter.
void WrapperOnTheCallingThread(benchmark::State& state) {
    DbRefPtr<DbDll> dll = BenchEngine::instance(false);
    uint32_t value = 0;
    uint32_t id = 0;
    for (auto _ : state) {
        dll->getInfo(nullptr, ++id, &value, nullptr);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(WrapperOnTheCallingThread);

// The driver is not thread-safe: each call goes to its worker and back.
void CarriedToTheWorker(benchmark::State& state) {
    DbRefPtr<DbDll> dll = BenchEngine::instance(true);
    uint32_t value = 0;
    uint32_t id = 0;
    for (auto _ : state) {
        dll->getInfo(nullptr, ++id, &value, nullptr);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(CarriedToTheWorker)->UseRealTime();

// Several callers at once on the one worker.
void CarriedFromSeveralThreads(benchmark::State& state) {
    static DbRefPtr<DbDll> dll;
    if (state.thread_index() == 0)
        dll = BenchEngine::instance(true);
    uint32_t value = 0;
    uint32_t id = 0;
    for (auto _ : state) {
        dll->getInfo(nullptr, ++id, &value, nullptr);
        benchmark::DoNotOptimize(value);
    }
    if (state.thread_index() == 0)
        dll.reset();
}
BENCHMARK(CarriedFromSeveralThreads)->Threads(4)->UseRealTime();

// A second thread that answers each request of the first at once, through two binary
// semaphores.
class SemaphoreEcho {
public:
    SemaphoreEcho()
        : thread_([this] {
              for (;;) {
                  request_.acquire();
                  if (stop_)
                      return;
                  answer_.release();
              }
          }) {}
    ~SemaphoreEcho() {
        stop_ = true;
        request_.release();
        thread_.join();
    }
    void roundTrip() {
        request_.release();
        answer_.acquire();
    }

private:
    std::binary_semaphore request_{0};
    std::binary_semaphore answer_{0};
    bool stop_ = false; // written before the release that the thread acquires
    std::thread thread_;
};

// The same through a mutex and two condition variables.
class ConditionEcho {
public:
    ConditionEcho()
        : thread_([this] {
              std::unique_lock<std::mutex> lock(mutex_);
              for (;;) {
                  requested_.wait(lock, [this] { return pending_ || stop_; });
                  if (stop_)
                      return;
                  pending_ = false;
                  answered_.notify_one();
              }
          }) {}
    ~ConditionEcho() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        requested_.notify_one();
        thread_.join();
    }
    void roundTrip() {
        std::unique_lock<std::mutex> lock(mutex_);
        pending_ = true;
        requested_.notify_one();
        answered_.wait(lock, [this] { return !pending_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable requested_;
    std::condition_variable answered_;
    bool pending_ = false;
    bool stop_ = false;
    std::thread thread_;
};

template <class Echo>
void RoundTrip(benchmark::State& state) {
    Echo echo;
    for (auto _ : state)
        echo.roundTrip();
}

void SemaphoreRoundTrip(benchmark::State& state) {
    RoundTrip<SemaphoreEcho>(state);
}
BENCHMARK(SemaphoreRoundTrip)->UseRealTime();

void ConditionVariableHandOff(benchmark::State& state) {
    RoundTrip<ConditionEcho>(state);
}
BENCHMARK(ConditionVariableHandOff)->UseRealTime();

// The fixed-count mode (benchratios.h).
void countAll(int64_t n) {
    {
        DbRefPtr<DbDll> dll = BenchEngine::instance(false);
        zxbench::countCalls("WrapperOnTheCallingThread", n, [&] {
            uint32_t value = 0;
            dll->getInfo(nullptr, 1, &value, nullptr);
        });
    }
    {
        DbRefPtr<DbDll> dll = BenchEngine::instance(true);
        uint32_t value = 0;
        dll->getInfo(nullptr, 1, &value, nullptr); // the worker started
        zxbench::countCalls("CarriedToTheWorker", n, [&] {
            uint32_t answer = 0;
            dll->getInfo(nullptr, 1, &answer, nullptr);
        });
    }
    {
        SemaphoreEcho echo;
        zxbench::countCalls("SemaphoreRoundTrip", n, [&] { echo.roundTrip(); });
    }
    {
        ConditionEcho echo;
        zxbench::countCalls("ConditionVariableHandOff", n, [&] { echo.roundTrip(); });
    }
}

} // namespace

int main(int argc, char** argv) {
    g_engine = new BenchEngine;
    const int result = zxbench::runBenchmarks(argc, argv,
                                              {{"CarriedToTheWorker", "SemaphoreRoundTrip"},
                                               {"CarriedToTheWorker", "ConditionVariableHandOff"},
                                               {"SemaphoreRoundTrip", "ConditionVariableHandOff"},
                                               {"CarriedToTheWorker", "WrapperOnTheCallingThread"}},
                                              countAll);
    delete g_engine;
    return result;
}
