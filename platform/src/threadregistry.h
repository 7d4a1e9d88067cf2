// The records of the live threads, by id. A thread gets its id and record the first time it
// needs one (or from _beginthreadex before it starts); the record is destroyed when the thread
// ends, after the thread's C++ thread-local objects, through a pthread key destructor.
#ifndef ZX_PLATFORM_THREADREGISTRY_H
#define ZX_PLATFORM_THREADREGISTRY_H

#include "threadrecord.h"

#include <pthread.h>
#include <unordered_map>

namespace zx::kernel {

class ThreadRegistry {
public:
    ThreadRegistry();
    ThreadRegistry(const ThreadRegistry&) = delete;
    ThreadRegistry& operator=(const ThreadRegistry&) = delete;

    // The calling thread's id; takes the kernel lock only the first time.
    static DWORD currentId();

    // Under the kernel lock:
    ThreadRecord* find(DWORD id) const;
    // The calling thread's record, created when missing; throws std::bad_alloc.
    ThreadRecord& current();
    // A registered record for a thread about to be started, owning one reference of thread;
    // throws std::bad_alloc (the reference is then still the caller's).
    ThreadRecord& prepare(ThreadObject* thread);
    // Unregisters and destroys a record whose thread could not be started.
    void discard(ThreadRecord& record);

    // On the record's own thread, without the lock: makes the record the thread's own, to be
    // destroyed when the thread ends. False when the thread can't keep it (no memory).
    bool adopt(ThreadRecord& record);
    // On the record's own thread, without the lock: destroys a record that adopt() refused,
    // as the end of the thread would.
    static void release(ThreadRecord& record);

private:
    static void threadEnded(void* record);
    DWORD newId();
    ThreadRecord& add(ThreadObject* thread, DWORD id);

    std::unordered_map<DWORD, ThreadRecord*> records_;
    DWORD lastId_ = 0;
    pthread_key_t key_;
};

} // namespace zx::kernel

#endif
