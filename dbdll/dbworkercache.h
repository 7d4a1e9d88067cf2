// DbWorkerCache: the worker that carried a driver instance's last call, kept by the instance, so
// that its next carried call finds the worker without the thread pool's lock and without a
// reference count of its own: every worker the instance has kept stays alive for as long as
// the instance (workers are replaced only when they end, which is rare). It is filled and read
// by the thread pool only, which checks that the worker still lives before using it.
#ifndef ZXQE_DBDLL_DBWORKERCACHE_H
#define ZXQE_DBDLL_DBWORKERCACHE_H

#include "dbrefptr.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class DbBackgroundThread;
class DbThreadPool;

class DbWorkerCache {
public:
    DbWorkerCache() noexcept;
    ~DbWorkerCache();
    DbWorkerCache(const DbWorkerCache&) = delete;
    DbWorkerCache& operator=(const DbWorkerCache&) = delete;

    // The worker kept last for the pool, valid while the cache lives; null when none is kept,
    // or one of another pool.
    DbBackgroundThread* get(const DbThreadPool* pool) const noexcept;
    // Keeps the worker as the one of the pool; it stays alive with the cache. False when it
    // cannot be kept (no memory): the cache then stays as it was.
    bool set(const DbThreadPool* pool, const DbRefPtr<DbBackgroundThread>& worker) noexcept;

private:
    struct Entry;

    std::atomic<const Entry*> current_{nullptr};
    std::mutex lock_;
    // Every entry made, the current one last; under lock_.
    std::vector<std::unique_ptr<const Entry>> entries_;
};

#endif
