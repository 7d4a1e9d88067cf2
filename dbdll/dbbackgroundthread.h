// DbBackgroundThread: the worker thread of the driver layer. It lives in a single-threaded COM
// apartment, runs the requests carried to it, and between them fills the record pools attached
// to it. The list of pools has a lock of its own, taken around each append, removal and step of
// the walk, never while a pool fills: pools are attached from the threads that create them and
// filled and removed on the worker.
#ifndef ZXQE_DBDLL_DBBACKGROUNDTHREAD_H
#define ZXQE_DBDLL_DBBACKGROUNDTHREAD_H

#include "backgroundthread.h"
#include "dbrecordpoolcolumns.h"

#include "win/criticalsection.h"
#include "zxdb_shared/zxdb_types.h"

#include <atomic>
#include <cstddef>
#include <vector>

class CQESession;
class DbDll;
class DbRecordPool;

class DbBackgroundThread : public BackgroundThread {
public:
    DbBackgroundThread() noexcept;
    // Frees the list of pools, not the pools.
    ~DbBackgroundThread() override;

    // Creates a pool that reads the rowset ahead, with the instance's record pool size as its
    // capacity, and attaches it: 0 with the pool in *outPool (the caller owns it); 10 when it
    // cannot be allocated, 11 when the worker accepts no more work (*outPool null then).
    DbResult addRecordPool(CQESession* session, DbDll& dbDll, DbRowsetHandle rowset,
                           const DbRecordPoolColumns& columnBindings, DbRecordPool** outPool);
    // Detaches every entry of the pool. 0.
    DbResult removeRecordPool(const DbRecordPool* pool);
    size_t getRecordPoolCount();

protected:
    bool threadInit() override;
    bool threadUninit() override;
    // Fills each unfinished pool in turn; yields as soon as a request waits.
    bool idleWork() override;
    // The pools still attached will never be filled again: they end their reading.
    void onClosed() override;

private:
    // The pool at the position, null past the end.
    DbRecordPool* poolAt(size_t index, bool& pastEnd);

    CRITICAL_SECTION poolListLock;
    std::vector<DbRecordPool*> recordPools;
    // The size of the list, written under its lock, read without it.
    std::atomic<size_t> poolCount{0};
    bool acceptsPools = true;
};

#endif
