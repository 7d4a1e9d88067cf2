// DbThreadPool: the process's driver worker threads, reached through g_DbThreadPool. It finds or
// creates the worker that serves a driver instance, carries requests to it and waits for them,
// attaches record pools to it, and stops every worker at shut-down.
//
// Workers are created lazily: one per driver name (the name key of drivername.h) for instances
// that are not thread-safe, shared by every instance of that name, and one of its own for each
// thread-safe instance that pools records. A worker that has ended is reaped and, for a name,
// replaced at the next request. While no pool exists (g_DbThreadPool is null) no call is carried:
// every call runs on its caller's thread.
//
// Locks: the pool lock guards the lists and maps; it is held while workers are created, started,
// reaped and, in stopAll, joined, and never while a caller waits for a request. It comes after
// the session lock and before a worker's own locks. A carried call takes it only when the
// worker that its instance used last has ended (DbWorkerCache).
#ifndef ZXQE_DBDLL_DBTHREADPOOL_H
#define ZXQE_DBDLL_DBTHREADPOOL_H

#include "dbbackgroundthread.h"
#include "dbrecordpoolcolumns.h"
#include "dbrefptr.h"

#include "nqlib/swcharstring.h"
#include "win/criticalsection.h"
#include "zxdb_shared/zxdb_records.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class CQESession;
class DbDll;
class DbDllThreadRequest;
class DbRecordPool;

class DbThreadPool {
public:
    // Makes a worker (not started); null when it cannot be allocated.
    using WorkerFactory = DbBackgroundThread* (*)();

    // Workers are DbBackgroundThreads unless a factory is given.
    explicit DbThreadPool(WorkerFactory factory = nullptr) noexcept;
    // Stops and joins every worker.
    ~DbThreadPool();
    DbThreadPool(const DbThreadPool&) = delete;
    DbThreadPool& operator=(const DbThreadPool&) = delete;

    // The worker that serves the instance, created and started when needed: 0; 10 when it
    // cannot be allocated or started; 11 without an instance.
    DbResult getThread(const DbDll* dbDll, DbRefPtr<DbBackgroundThread>& outWorker);
    // The same, found first among the instance's own: the worker that carried its last call,
    // while that one still lives, without the pool's lock. The worker stays alive for as long
    // as the instance (DbWorkerCache).
    DbResult findThread(const DbDll& dbDll, DbBackgroundThread*& outWorker);
    // The id of that worker; 0 when there is none.
    uint32_t getThreadId(const DbDll& dbDll);
    // Posts the request to the worker of its instance and waits for it without a time limit,
    // keeping the caller's messages flowing: 0 once it has run (or been cancelled); 10 or 11
    // when no worker could be had, 10 when the request has no done event to wait on (the
    // request did not run then). On the worker itself the request runs at once.
    DbResult postAndWait(DbDllThreadRequest& request);
    // postAndWait, then the request's own result (DbDllThreadRequest::takeResult).
    DbResult execute(DbDllThreadRequest& request, DbErrorInfo** err);

    // Creates a record pool for the rowset on the instance's worker (DbBackgroundThread::
    // addRecordPool); on the caller's thread.
    DbResult createRecordPool(CQESession* session, DbDll& dbDll, DbRowsetHandle rowset,
                              const DbRecordPoolColumns& columnBindings, DbRecordPool** outPool);
    // Detaches the pool from the worker that fills it. 0; 12 without a pool.
    static DbResult removeRecordPool(const DbRecordPool* pool);

    // The instance goes away: its own worker, if it has one, is stopped and reaped later.
    void forgetInstance(const DbDll& dbDll);

    // Stops every worker, waits for each to end, and forgets them all. Requests still queued
    // complete with 11.
    void stopAll();

    // The workers not yet reaped.
    size_t getThreadCount();

private:
    void reapFinishedThreads();
    // A new started worker, kept in the list: 0, or 10.
    DbResult createThread(DbRefPtr<DbBackgroundThread>& outWorker);
    static bool isUsable(const DbBackgroundThread& worker) noexcept;

    CRITICAL_SECTION poolLock;
    WorkerFactory workerFactory;
    std::vector<DbRefPtr<DbBackgroundThread>> threadList;
    // The worker of each driver name, for instances that are not thread-safe.
    std::map<NQLib500::SWCharString, DbRefPtr<DbBackgroundThread>> nameMap;
    // The worker of each thread-safe instance that pools records.
    std::map<const DbDll*, DbRefPtr<DbBackgroundThread>> instanceMap;
};

extern constinit DbThreadPool* g_DbThreadPool;

// Creates the process's pool when there is none: 0, or 10. No worker starts.
DbResult InitDbThreadPool();
// Destroys the process's pool (stopping and joining every worker) when there is one. 0.
DbResult TermDbThreadPool();

#endif
