// The cost of a driver call: the entry point called directly, a call through a driver
// instance's wrapper made on the calling thread, and a call carried to the driver's worker
// thread and back.
#include "dbdll.h"
#include "dbdllinstancemap.h"
#include "dbthreadpool.h"
#include "dllmain.h"

#include "win/module.h"
#include "zxdb_shared/zxdb_driver.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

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

} // namespace

int main(int argc, char** argv) {
    g_engine = new BenchEngine;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_engine;
    return 0;
}
