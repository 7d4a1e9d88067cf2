// One thread's wait on up to MAXIMUM_WAIT_OBJECTS kernel objects, for any or for all of them.
#ifndef ZX_PLATFORM_WAITER_H
#define ZX_PLATFORM_WAITER_H

#include "kernelobject.h"
#include "win/wait.h"

#include <condition_variable>
#include <mutex>

namespace zx::kernel {

class Waiter {
public:
    // objects: count distinct objects (count <= MAXIMUM_WAIT_OBJECTS), kept alive by the caller.
    Waiter(KernelObject* const* objects, DWORD count, bool waitAll);
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Waits with the kernel lock held in lock (released while blocked). Returns
    // WAIT_OBJECT_0 + index (waiting for any), WAIT_OBJECT_0 (for all) or WAIT_TIMEOUT.
    DWORD wait(std::unique_lock<std::mutex>& lock, DWORD milliseconds);

    // Called under the kernel lock by object index when it is signalled: takes it (and, when
    // waiting for all, the others) if that satisfies the wait.
    void offer(DWORD index);
    // Called under the kernel lock when a message arrives for a thread that waits for one
    // without having a message queue yet: ends a wait for any with WAIT_OBJECT_0 + index.
    void offerMessage(DWORD index);

private:
    bool trySatisfy(DWORD index);
    // Whether the objects satisfy the wait now (taking them when they do).
    bool satisfiedNow();
    void finish();

    KernelObject* const* objects_;
    DWORD count_;
    bool waitAll_;
    bool done_ = false;
    DWORD result_ = WAIT_TIMEOUT;
    std::condition_variable wake_;
    // Only the first count_ are used, and set up when the wait links them.
    WaitLink links_[MAXIMUM_WAIT_OBJECTS];
};

} // namespace zx::kernel

#endif
