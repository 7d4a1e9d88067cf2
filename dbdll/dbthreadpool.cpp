/*
 * Gives driver instances their background workers and sends requests and record pools to them.
 * findThread tries the instance's own cache first and falls back to getThread, which finds or
 * creates a worker under poolLock. threadList keeps a reference to each worker until it is reaped
 * or stopAll runs, while the two maps tell which worker serves which instance or key.
 */
#include "dbthreadpool.h"

#include "dbdll.h"
#include "dbdllthreadrequest.h"
#include "dblockguard.h"
#include "dbrecordpool.h"
#include "qeassert.h"

#include "win/thread.h"

#include <algorithm>
#include <new>

constinit DbThreadPool* g_DbThreadPool = nullptr;

namespace {

DbBackgroundThread* newBackgroundThread() {
    return new (std::nothrow) DbBackgroundThread;
}

} // namespace

DbThreadPool::DbThreadPool(WorkerFactory factory) noexcept
    : workerFactory(factory ? factory : &newBackgroundThread) {
    InitializeCriticalSection(&poolLock);
}

DbThreadPool::~DbThreadPool() {
    // stopAll takes poolLock, so the lock can be deleted only after it.
    stopAll();
    DeleteCriticalSection(&poolLock);
}

bool DbThreadPool::isUsable(const DbBackgroundThread& worker) noexcept {
    return worker.getThreadId() != 0 && !worker.hasFinishedRun() && !worker.isClosed();
}

void DbThreadPool::reapFinishedThreads() {
    // The cheap look first: only a worker whose loop has ended is asked whether its thread has.
    const auto finished = [](const DbRefPtr<DbBackgroundThread>& worker) {
        // An id of 0 means the thread never started. Otherwise both tests are needed:
        // hasFinishedRun turns true while the thread is still on its way out, and dropping the
        // last reference then would delete the object under it.
        return worker->getThreadId() == 0 || (worker->hasFinishedRun() && !worker->isRunning());
    };
    if (std::none_of(threadList.begin(), threadList.end(), finished))
        return;
    const auto refersToFinished = [&finished](const auto& entry) { return finished(entry.second); };
    std::erase_if(nameMap, refersToFinished);
    std::erase_if(instanceMap, refersToFinished);
    std::erase_if(threadList, finished);
}

// The caller holds poolLock, since threadList changes here.
DbResult DbThreadPool::createThread(DbRefPtr<DbBackgroundThread>& outWorker) {
    outWorker.reset(workerFactory());
    // A worker without its wake event could never sleep.
    if (!outWorker || !outWorker->canWait()) {
        outWorker.reset();
        return DbErr_OutOfMemory;
    }
    // Listed before it is started: if the list cannot grow, there is no running thread yet that
    // would have to be stopped.
    try {
        threadList.push_back(outWorker);
    } catch (const std::bad_alloc&) {
        outWorker.reset();
        return DbErr_OutOfMemory;
    }
    // A worker that does not start leaves the list at the next reaping.
    if (!outWorker->start()) {
        outWorker.reset();
        return DbErr_OutOfMemory;
    }
    return DbErr_NoError;
}

DbResult DbThreadPool::getThread(const DbDll* dbDll, DbRefPtr<DbBackgroundThread>& outWorker) {
    outWorker.reset();
    if (!dbDll)
        return DbErr_Unexpected;
    // Lookup and creation share one hold of the lock, so two callers asking for the same key
    // cannot each create a worker.
    DbLockGuard lock(poolLock);
    reapFinishedThreads();
    const bool threadSafe = dbDll->getIsThreadSafe();
    QE_ASSERT(!dbDll->getIsThreadSafe() || dbDll->useRecordPooling());
    // Take two instances with the same key. If they are not thread-safe, both find the one nameMap
    // entry and share its worker; if they are, each is looked up by its own address and gets a
    // separate worker.
    if (threadSafe) {
        const auto found = instanceMap.find(dbDll);
        if (found != instanceMap.end() && isUsable(*found->second)) {
            outWorker = found->second;
            return DbErr_NoError;
        }
    } else {
        const auto found = nameMap.find(dbDll->getDllKey());
        if (found != nameMap.end() && isUsable(*found->second)) {
            outWorker = found->second;
            return DbErr_NoError;
        }
    }
    const DbResult created = createThread(outWorker);
    if (created != DbErr_NoError)
        return created;
    try {
        // The key may still have an entry whose worker is no longer usable; a plain insert would
        // keep that one.
        if (threadSafe)
            instanceMap.insert_or_assign(dbDll, outWorker);
        else
            nameMap.insert_or_assign(dbDll->getDllKey(), outWorker);
    } catch (const std::bad_alloc&) {
        // Nobody could find it again: it ends and is reaped.
        outWorker->stop();
        outWorker.reset();
        return DbErr_OutOfMemory;
    }
    return DbErr_NoError;
}

DbResult DbThreadPool::findThread(const DbDll& dbDll, DbBackgroundThread*& outWorker) {
    DbWorkerCache& cache = dbDll.getWorkerCache();
    outWorker = cache.get(this);
    // The cached worker may have ended or been told to stop since it was stored, so it is tested
    // on each call. Only when it fails the test does the call go on to getThread and its lock.
    if (outWorker && isUsable(*outWorker) && !outWorker->isStopping())
        return DbErr_NoError;
    outWorker = nullptr;
    DbRefPtr<DbBackgroundThread> found;
    const DbResult result = getThread(&dbDll, found);
    if (result != DbErr_NoError)
        return result;
    // outWorker carries no reference of its own, and found gives its reference up on return. A
    // worker that cannot be cached is therefore reported as a failure and not handed out.
    if (!cache.set(this, found))
        return DbErr_OutOfMemory;
    outWorker = found.get();
    return DbErr_NoError;
}

// Asking for the id can create and start the worker; 0 means that none could be had.
uint32_t DbThreadPool::getThreadId(const DbDll& dbDll) {
    DbRefPtr<DbBackgroundThread> worker;
    if (getThread(&dbDll, worker) != DbErr_NoError)
        return 0;
    return worker->getThreadId();
}

// The result tells only whether the request was run. What the request itself returned is fetched
// separately, with takeResult.
DbResult DbThreadPool::postAndWait(DbDllThreadRequest& request) {
    DbDll* dbDll = request.getDbDll();
    if (!dbDll)
        return DbErr_Unexpected;
    // Without its done event the request could not be waited for.
    if (!request.canBeWaitedFor())
        return DbErr_OutOfMemory;
    DbBackgroundThread* worker = nullptr;
    const DbResult found = findThread(*dbDll, worker);
    if (found != DbErr_NoError)
        return found;
    // Posting to itself would wait for ever.
    if (worker->getThreadId() == GetCurrentThreadId()) {
        request.runNow();
        return DbErr_NoError;
    }
    // Behind other requests the wait is long: the caller sleeps at once rather than spin.
    const bool next = worker->post(&request) == 0;
    request.waitUntilDone(next);
    return DbErr_NoError;
}

DbResult DbThreadPool::execute(DbDllThreadRequest& request, DbErrorInfo** err) {
    const DbResult posted = postAndWait(request);
    // When the request was not run there is no result to take, and err is left untouched.
    if (posted != DbErr_NoError)
        return posted;
    return request.takeResult(err);
}

DbResult DbThreadPool::createRecordPool(CQESession* session, DbDll& dbDll, DbRowsetHandle rowset,
                                        const DbRecordPoolColumns& columnBindings,
                                        DbRecordPool** outPool) {
    if (!outPool)
        return DbErr_InvalidArgument;
    *outPool = nullptr;
    DbBackgroundThread* worker = nullptr;
    const DbResult found = findThread(dbDll, worker);
    if (found != DbErr_NoError)
        return found;
    // The worker comes from the same lookup that postAndWait uses, so a pool is filled by the
    // thread that also serves its instance's requests.
    return worker->addRecordPool(session, dbDll, rowset, columnBindings, outPool);
}

DbResult DbThreadPool::removeRecordPool(const DbRecordPool* pool) {
    if (!pool)
        return DbErr_InvalidArgument;
    // Goes to the worker the pool was created with. A new lookup could give a different one if
    // that worker has since ended.
    return pool->getWorker()->removeRecordPool(pool);
}

// The map key is the instance's address, so the entry has to go before the instance does; a later
// instance at the same address could otherwise find the old worker. Workers shared through nameMap
// are not touched.
void DbThreadPool::forgetInstance(const DbDll& dbDll) {
    DbLockGuard lock(poolLock);
    const auto found = instanceMap.find(&dbDll);
    if (found == instanceMap.end())
        return;
    // There is no join here: threadList still holds the worker, and a later getThread reaps it
    // once its thread has ended.
    found->second->stop();
    instanceMap.erase(found);
}

void DbThreadPool::stopAll() {
    DbLockGuard lock(poolLock);
    // All workers are told to stop before the first join, so they wind down side by side. Three
    // that need 10, 20 and 30 ms take about 30 ms together, not 60.
    for (const auto& worker : threadList)
        worker->stop();
    // poolLock stays held during the joins, so a worker must not need it on its way out. The
    // references are dropped only afterwards, because a thread uses its object to the end.
    for (const auto& worker : threadList)
        worker->join();
    nameMap.clear();
    instanceMap.clear();
    threadList.clear();
}

size_t DbThreadPool::getThreadCount() {
    DbLockGuard lock(poolLock);
    return threadList.size();
}

DbResult InitDbThreadPool() {
    // A repeated call keeps the existing pool and its workers.
    if (g_DbThreadPool)
        return DbErr_NoError;
    g_DbThreadPool = new (std::nothrow) DbThreadPool;
    return g_DbThreadPool ? DbErr_NoError : DbErr_OutOfMemory;
}

DbResult TermDbThreadPool() {
    DbThreadPool* pool = g_DbThreadPool;
    // The global is cleared first, so code that looks at it while the workers are being joined
    // finds no pool. Without a pool, the delete does nothing.
    g_DbThreadPool = nullptr;
    delete pool;
    return DbErr_NoError;
}
