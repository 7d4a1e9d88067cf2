/*
 * Each lookup reads one atomic pointer to an entry that no longer changes, so it takes no lock.
 * Writers append a new entry under the mutex and then switch the pointer, and older entries stay
 * owned, so a worker pointer handed out earlier remains valid.
 */
#include "dbworkercache.h"

#include "dbbackgroundthread.h"

#include <new>

struct DbWorkerCache::Entry {
    const DbThreadPool* pool;
    DbRefPtr<DbBackgroundThread> worker;
};

DbWorkerCache::DbWorkerCache() noexcept = default;

DbWorkerCache::~DbWorkerCache() = default;

DbBackgroundThread* DbWorkerCache::get(const DbThreadPool* pool) const noexcept {
    const Entry* entry = current_.load(std::memory_order_acquire);
    return entry && entry->pool == pool ? entry->worker.get() : nullptr;
}

bool DbWorkerCache::set(const DbThreadPool* pool,
                        const DbRefPtr<DbBackgroundThread>& worker) noexcept {
    std::lock_guard<std::mutex> guard(lock_);
    const Entry* current = current_.load(std::memory_order_relaxed);
    if (current && current->pool == pool && current->worker.get() == worker.get())
        return true;
    try {
        entries_.push_back(std::make_unique<const Entry>(Entry{pool, worker}));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Stored only once the entry is complete and owned by the vector; the release order pairs with
    // the acquire load in get.
    current_.store(entries_.back().get(), std::memory_order_release);
    return true;
}
