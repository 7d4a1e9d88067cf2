/*
 * Loads a driver library, looks up its entry points, limits how many calls are active in it and
 * balances its per-thread initialisation. load has to succeed first, because initPerThread and
 * uninitPerThread fail without hModule. Every enterCall or successful tryEnterCall needs one
 * leaveCall, as they share activeCallCount. Each thread must undo its own initPerThread calls,
 * since the counts are kept by thread id and must all be gone when the module is destroyed.
 */
#include "dbdllmodule.h"

#include "dbdllmodulemap.h"
#include "dblockguard.h"
#include "dbmoduleerror.h"
#include "drivername.h"
#include "loaddrivermodule.h"
#include "qeassert.h"

#include "nqlib/sthread.h"
#include "win/module.h"
#include "win/thread.h"

#include <new>

using NQLib500::SWCharString;

DbDllModule::DbDllModule(const SWCharString& driverFileName)
    : dllName(driverFileName), dllKey(DriverNameKey(driverFileName.view())) {
    InitializeCriticalSection(&callWaitLock);
    InitializeCriticalSection(&perThreadLock);
}

DbDllModule::~DbDllModule() {
    QE_ASSERT(threadInitCountMap.empty());
    RemoveDriverModule(this);
    DeleteCriticalSection(&perThreadLock);
    DeleteCriticalSection(&callWaitLock);
}

DbResult DbDllModule::load(const SWCharString& searchPath, const SWCharString& languageId,
                           DbErrorInfo** err) {
    QE_ASSERT(hModule == NULL);
    QE_ASSERT(!dllName.isEmpty());
    HMODULE module = LoadDriverModule(dllName, searchPath);
    if (!module)
        return SetModuleNotLoadedError(dllName, languageId, err);
    hModule = module;
    resolveEntryPoints();
    return DbErr_NoError;
}

// One macro list drives the lookup: an entry named DbLogonServer2 sets pfnDbLogonServer2 from the
// export of exactly that name. Callers test the pointers to learn what the driver supports.
void DbDllModule::resolveEntryPoints() {
    // Every name is looked up; a missing one stays null.
#define ZXQE_DBDLL_RESOLVE_ENTRY_POINT(number, name, ret, params)                                  \
    QE_ASSERT(hModule != NULL);                                                                    \
    pfn##name = reinterpret_cast<Pfn##name>(GetProcAddress(hModule, #name));
    ZXDB_ENTRY_POINTS(ZXQE_DBDLL_RESOLVE_ENTRY_POINT)
#undef ZXQE_DBDLL_RESOLVE_ENTRY_POINT
}

bool DbDllModule::tryEnterCall() noexcept {
    int32_t count = activeCallCount.load(std::memory_order_relaxed);
    while (count < kMaxDirectCalls) {
        // A failed exchange reloads count and the loop tests it again, so the total cannot pass
        // kMaxDirectCalls. If another thread takes the last place first, count comes back at the
        // limit and the result is false.
        if (activeCallCount.compare_exchange_weak(count, count + 1, std::memory_order_acquire,
                                                  std::memory_order_relaxed))
            return true;
    }
    return false;
}

void DbDllModule::enterCall() {
    if (tryEnterCall())
        return;
    // One waiter polls for a free place; the others wait for their turn to poll.
    DbLockGuard waiting(callWaitLock);
    // leaveCall does not take callWaitLock, so places can become free while this thread sleeps
    // with the lock held.
    do {
        NQLib500::SThread::Sleep(kCallPollMilliseconds);
    } while (!tryEnterCall());
}

void DbDllModule::leaveCall() {
    const int32_t before = activeCallCount.fetch_sub(1, std::memory_order_release);
    QE_ASSERT(before > 0);
    (void)before;
}

int32_t DbDllModule::getActiveCallCount() {
    return activeCallCount.load(std::memory_order_acquire);
}

DbResult DbDllModule::initPerThread() {
    DbLockGuard lock(perThreadLock);
    if (!hModule) {
        QE_ASSERT(false);
        return DbErr_Unexpected;
    }
    if (!pfnInitPerThread)
        return DbErr_NoError;
    const uint32_t thread = GetCurrentThreadId();
    if (auto found = threadInitCountMap.find(thread); found != threadInitCountMap.end()) {
        int32_t& threadInitCount = found->second;
        QE_ASSERT(threadInitCount > 0);
        ++threadInitCount;
        return DbErr_NoError;
    }
    std::map<uint32_t, int32_t>::iterator entry;
    try {
        // The entry is made before the driver is called, so running out of memory cannot leave an
        // initialised thread without a count.
        entry = threadInitCountMap.emplace(thread, 0).first;
    } catch (const std::bad_alloc&) {
        return DbErr_OutOfMemory;
    }
    try {
        const int32_t bResult = pfnInitPerThread();
        QE_ASSERT(bResult);
    } catch (...) {
        // Not initialised after all.
        threadInitCountMap.erase(entry);
        throw;
    }
    entry->second = 1;
    return DbErr_NoError;
}

DbResult DbDllModule::uninitPerThread() {
    DbLockGuard lock(perThreadLock);
    if (!hModule) {
        QE_ASSERT(false);
        return DbErr_Unexpected;
    }
    if (!pfnUninitPerThread)
        return DbErr_NoError;
    const auto found = threadInitCountMap.find(GetCurrentThreadId());
    if (found == threadInitCountMap.end()) {
        QE_ASSERT(false);
        return DbErr_Unexpected;
    }
    int32_t& threadInitCount = found->second;
    QE_ASSERT(threadInitCount > 0);
    if (threadInitCount > 0)
        --threadInitCount;
    // Only the last matching call reaches the driver. After two initPerThread calls on a thread
    // the count is 2; the first uninitPerThread leaves 1, and the second removes the entry and
    // calls pfnUninitPerThread.
    if (threadInitCount == 0) {
        threadInitCountMap.erase(found);
        const int32_t bResult = pfnUninitPerThread();
        QE_ASSERT(bResult);
    }
    return DbErr_NoError;
}
