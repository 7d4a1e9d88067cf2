#include "win/wait.h"

#include "kernel.h"
#include "waiter.h"

#include <chrono>
#include <new>
#include <thread>
#include <unistd.h>

using zx::failWith;
using zx::kernel::Kernel;
using zx::kernel::KernelObject;
using zx::kernel::ThreadRecord;
using zx::kernel::Waiter;

namespace {

constexpr DWORD postedMessages = QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;

// Waits on count handles and, when withQueue is set, for a message of the calling thread as
// object number count. A thread that has no message queue yet has no message either: it waits
// for the handles alone, watched by the posting of its first message, which makes its queue.
DWORD waitFor(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds,
              bool withQueue) {
    if (count > MAXIMUM_WAIT_OBJECTS - (withQueue ? 1 : 0) || (count != 0 && !handles))
        return failWith(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    KernelObject* objects[MAXIMUM_WAIT_OBJECTS];
    Kernel& kernel = Kernel::instance();
    std::unique_lock<std::mutex> lock(kernel.lock());
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = kernel.handles().find(handles[i]);
        if (!objects[i])
            return failWith(ERROR_INVALID_HANDLE, WAIT_FAILED);
        for (DWORD j = 0; j < i; ++j)
            if (objects[j] == objects[i])
                return failWith(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    }
    DWORD total = count;
    ThreadRecord* watching = nullptr;
    if (withQueue) {
        try {
            ThreadRecord& record = kernel.threads().current();
            if (record.hasQueue() || waitAll)
                objects[total++] = &record.queue();
            else
                watching = &record;
        } catch (const std::bad_alloc&) {
            return failWith(ERROR_NOT_ENOUGH_MEMORY, WAIT_FAILED);
        }
    }
    // Closing a handle during the wait must not free its object under the waiter.
    for (DWORD i = 0; i < total; ++i)
        objects[i]->addRef();
    Waiter waiter(objects, total, waitAll);
    if (watching)
        watching->watchForMessages(&waiter, count);
    const DWORD result = waiter.wait(lock, milliseconds);
    if (watching)
        watching->watchForMessages(nullptr, 0);
    for (DWORD i = 0; i < total; ++i)
        objects[i]->release();
    return result;
}

} // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return waitFor(1, &handle, false, milliseconds, false);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0)
        return failWith(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    return waitFor(count, handles, waitAll != FALSE, milliseconds, false);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask) {
    return waitFor(count, handles, waitAll != FALSE, milliseconds,
                   (wakeMask & postedMessages) != 0);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                  DWORD wakeMask, DWORD flags) {
    return waitFor(count, handles, (flags & MWMO_WAITALL) != 0, milliseconds,
                   (wakeMask & postedMessages) != 0);
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;)
            pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
