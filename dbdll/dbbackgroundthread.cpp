/*
 * Keeps the record pools of one worker: other threads attach them, and the worker fills them in
 * turn while no request waits. The list and the flag for accepting pools are guarded by
 * poolListLock; poolCount repeats the list's size so that idle work can return early without the
 * lock. Removal belongs on the worker, because the walk goes by position. When the worker closes,
 * the list is emptied, later pools are refused and those left are abandoned.
 */
#include "dbbackgroundthread.h"

#include "dbdll.h"
#include "dblockguard.h"
#include "dbrecordpool.h"
#include "qeassert.h"

#include "win/objbase.h"

#include <algorithm>
#include <new>

DbBackgroundThread::DbBackgroundThread() noexcept {
    InitializeCriticalSection(&poolListLock);
}

DbBackgroundThread::~DbBackgroundThread() {
    DeleteCriticalSection(&poolListLock);
}

bool DbBackgroundThread::threadInit() {
    // S_FALSE, for COM already initialised on this thread, counts as success too and needs its
    // CoUninitialize just the same.
    return SUCCEEDED(CoInitialize(nullptr));
}

bool DbBackgroundThread::threadUninit() {
    CoUninitialize();
    return true;
}

DbResult DbBackgroundThread::addRecordPool(CQESession* session, DbDll& dbDll, DbRowsetHandle rowset,
                                           const DbRecordPoolColumns& columnBindings,
                                           DbRecordPool** outPool) {
    if (!outPool)
        return DbErr_InvalidArgument;
    *outPool = nullptr;
    DbRecordPool* pool = new (std::nothrow)
        DbRecordPool(session, dbDll, rowset, columnBindings, dbDll.getRecordPoolSize(), *this);
    if (!pool)
        return DbErr_OutOfMemory;
    DbResult result = DbErr_NoError;
    {
        DbLockGuard lock(poolListLock);
        // onClosed clears the flag under this same lock, so a pool either joins the list in time
        // to be abandoned there or is refused here.
        if (!acceptsPools) {
            result = DbErr_Unexpected;
        } else {
            try {
                recordPools.push_back(pool);
                poolCount.store(recordPools.size(), std::memory_order_relaxed);
            } catch (const std::bad_alloc&) {
                result = DbErr_OutOfMemory;
            }
        }
    }
    if (result != DbErr_NoError) {
        delete pool;
        return result;
    }
    *outPool = pool;
    // The new pool starts filling in the worker's next idle work.
    wake();
    return DbErr_NoError;
}

DbResult DbBackgroundThread::removeRecordPool(const DbRecordPool* pool) {
    DbLockGuard lock(poolListLock);
    // Takes out every entry equal to the pool; a pool that is not listed changes nothing and still
    // gives 0.
    std::erase(recordPools, pool);
    poolCount.store(recordPools.size(), std::memory_order_relaxed);
    return DbErr_NoError;
}

size_t DbBackgroundThread::getRecordPoolCount() {
    DbLockGuard lock(poolListLock);
    return recordPools.size();
}

DbRecordPool* DbBackgroundThread::poolAt(size_t index, bool& pastEnd) {
    DbLockGuard lock(poolListLock);
    pastEnd = index >= recordPools.size();
    return pastEnd ? nullptr : recordPools[index];
}

bool DbBackgroundThread::idleWork() {
    // Without pools there is nothing to walk (a pool attached meanwhile wakes the thread).
    if (poolCount.load(std::memory_order_relaxed) == 0)
        return false;
    bool progress = false;
    for (size_t index = 0;; ++index) {
        // Looked at before each pool, so that a request arriving during the walk waits for one
        // fill at most.
        if (getPendingFlag().load(std::memory_order_relaxed) != 0)
            return true;
        // Pools are removed only on this thread, by requests, so positions hold during the walk;
        // appends from other threads only lengthen the list.
        bool pastEnd = false;
        DbRecordPool* recordPool = poolAt(index, pastEnd);
        if (pastEnd)
            break;
        QE_ASSERT(recordPool != NULL);
        if (!recordPool || recordPool->isFinished())
            continue;
        const HRESULT hr = recordPool->fill();
        QE_ASSERT(SUCCEEDED(hr));
        if (hr != DbRecordPool::kPoolFull)
            progress = true;
    }
    return progress;
}

void DbBackgroundThread::onClosed() {
    std::vector<DbRecordPool*> abandoned;
    {
        DbLockGuard lock(poolListLock);
        acceptsPools = false;
        // Only the swap needs the lock; the pools are abandoned from the local list after it is
        // released.
        abandoned.swap(recordPools);
        poolCount.store(0, std::memory_order_relaxed);
    }
    for (DbRecordPool* pool : abandoned) {
        if (pool)
            pool->abandon();
    }
}
