/*
 * Gives each thread that asks an id and a record, kept in a map guarded by the kernel lock and
 * cached in thread-local variables. current() adds a record and adopts it at once, while prepare()
 * only adds one, for the new thread to adopt itself. The pthread key holds the record's address,
 * so the key's destructor, threadEnded(), can take the lock and remove the record when the thread
 * ends.
 */
#include "threadregistry.h"

#include "kernel.h"

#include <cstdlib>
#include <new>

namespace zx::kernel {

namespace {

constinit thread_local DWORD t_id = 0;
constinit thread_local ThreadRecord* t_record = nullptr;

} // namespace

ThreadRegistry::ThreadRegistry() {
    if (pthread_key_create(&key_, &ThreadRegistry::threadEnded) != 0)
        std::abort(); // only when the process has used up its thread keys
}

DWORD ThreadRegistry::currentId() {
    if (t_id != 0)
        return t_id;
    Kernel& kernel = Kernel::instance();
    std::lock_guard<std::mutex> guard(kernel.lock());
    try {
        return kernel.threads().current().id();
    } catch (const std::bad_alloc&) {
        // An id without a record: the thread works, but nothing can be posted to it.
        t_id = kernel.threads().newId();
        return t_id;
    }
}

// The counter wraps past 4294967295 to 0, which is skipped because t_id uses 0 for no id, as are
// ids still in the map.
DWORD ThreadRegistry::newId() {
    do {
        ++lastId_;
    } while (lastId_ == 0 || records_.count(lastId_) != 0);
    return lastId_;
}

ThreadRecord* ThreadRegistry::find(DWORD id) const {
    const auto it = records_.find(id);
    return it == records_.end() ? nullptr : it->second;
}

ThreadRecord& ThreadRegistry::add(ThreadObject* thread, DWORD id) {
    // The map entry comes first, so a failed insertion leaves no record behind to free.
    const auto entry = records_.emplace(id, nullptr).first;
    try {
        entry->second = new ThreadRecord(id, thread);
    } catch (...) {
        records_.erase(entry); // the reference of thread stays the caller's
        throw;
    }
    return *entry->second;
}

ThreadRecord& ThreadRegistry::current() {
    if (t_record)
        return *t_record;
    ThreadRecord& record = add(nullptr, t_id != 0 ? t_id : newId());
    if (!adopt(record)) {
        discard(record);
        throw std::bad_alloc();
    }
    return record;
}

ThreadRecord& ThreadRegistry::prepare(ThreadObject* thread) {
    return add(thread, newId());
}

void ThreadRegistry::discard(ThreadRecord& record) {
    // Erased first because the id is read from the record.
    records_.erase(record.id());
    delete &record;
}

bool ThreadRegistry::adopt(ThreadRecord& record) {
    t_id = record.id();
    if (pthread_setspecific(key_, &record) != 0)
        return false;
    t_record = &record;
    return true;
}

void ThreadRegistry::release(ThreadRecord& record) {
    threadEnded(&record);
}

void ThreadRegistry::threadEnded(void* record) {
    Kernel& kernel = Kernel::instance();
    {
        std::lock_guard<std::mutex> guard(kernel.lock());
        kernel.threads().discard(*static_cast<ThreadRecord*>(record));
    }
    t_record = nullptr;
}

} // namespace zx::kernel
