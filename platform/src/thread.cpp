/*
 * Runs threads on detached pthreads behind kernel handles. _beginthreadex creates the thread
 * object, its handle and its record under the kernel lock, and only then starts the pthread, which
 * takes over the start block, waits while suspended and runs the caller's function. The object has
 * one reference for the handle and one for the running thread, so either may go first. A failure
 * at any step undoes the earlier ones.
 */
#include "win/thread.h"

#include "kernel.h"

#include <cerrno>
#include <climits>
#include <new>
#include <pthread.h>

using zx::failWith;
using zx::kernel::Kernel;
using zx::kernel::ThreadObject;
using zx::kernel::ThreadRecord;
using zx::kernel::ThreadRegistry;

namespace {

struct ThreadStart {
    ThreadRecord* record;
    ThreadObject* thread; // kept alive by the record
    _beginthreadex_proc_type start;
    void* argument;
};

void* threadMain(void* parameter) {
    // The new thread owns the start block from here on, so it works from a copy on its own stack
    // and frees the original.
    const ThreadStart start = *static_cast<ThreadStart*>(parameter);
    delete static_cast<ThreadStart*>(parameter);

    Kernel& kernel = Kernel::instance();
    const bool adopted = kernel.threads().adopt(*start.record);
    {
        // The wait gives up the kernel lock while the thread is suspended. The scope ends before
        // the caller's function runs, which would otherwise hold up every other user of the lock.
        std::unique_lock<std::mutex> lock(kernel.lock());
        start.thread->waitUntilResumed(lock);
    }
    start.record->setExitCode(start.start(start.argument));
    // Normally the record goes when the thread has ended (see ThreadRegistry).
    if (!adopted)
        ThreadRegistry::release(*start.record);
    return nullptr;
}

// Starts the thread; returns the error code of a failure (ERROR_SUCCESS when it runs).
DWORD startThread(ThreadStart* start, unsigned stackSize) {
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error != 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    error = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // Zero keeps the system's default stack size; a smaller request than PTHREAD_STACK_MIN is
    // raised to it.
    if (error == 0 && stackSize != 0)
        error = pthread_attr_setstacksize(&attributes, stackSize < PTHREAD_STACK_MIN
                                                           ? size_t(PTHREAD_STACK_MIN)
                                                           : size_t(stackSize));
    pthread_t id;
    if (error == 0)
        error = pthread_create(&id, &attributes, threadMain, start);
    pthread_attr_destroy(&attributes);
    // EINVAL is a stack size the system refuses; anything else (EAGAIN: too many threads, or no
    // memory for the stack) is a lack of resources.
    return error == 0 ? ERROR_SUCCESS
                      : (error == EINVAL ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
}

} // namespace

uintptr_t _beginthreadex(void*, unsigned stackSize, _beginthreadex_proc_type start, void* argument,
                         unsigned flags, unsigned* threadId) {
    if (!start)
        return failWith<uintptr_t>(ERROR_INVALID_PARAMETER, 0);
    // A suspended thread is still started as a pthread, but its count of 1 holds it in
    // waitUntilResumed until ResumeThread brings the count to 0.
    auto* thread = new (std::nothrow) ThreadObject((flags & CREATE_SUSPENDED) ? 1 : 0);
    auto* startInfo = new (std::nothrow) ThreadStart{nullptr, thread, start, argument};
    if (!thread || !startInfo) {
        if (thread)
            thread->release();
        delete startInfo;
        return failWith<uintptr_t>(ERROR_NOT_ENOUGH_MEMORY, 0);
    }

    Kernel& kernel = Kernel::instance();
    HANDLE handle = nullptr;
    {
        std::lock_guard<std::mutex> guard(kernel.lock());
        handle = kernel.handles().insert(thread); // the handle's reference
        if (handle) {
            thread->addRef(); // the running thread's reference, held by its record
            try {
                startInfo->record = &kernel.threads().prepare(thread);
            } catch (const std::bad_alloc&) {
                // Gives back the running thread's reference, then the handle's, which remove hands
                // over.
                thread->release();
                kernel.handles().remove(handle)->release();
                handle = nullptr;
            }
        } else {
            thread->release();
        }
    }
    if (!handle) {
        delete startInfo;
        return failWith<uintptr_t>(ERROR_NOT_ENOUGH_MEMORY, 0);
    }

    ThreadRecord* record = startInfo->record;
    // Read before the start: once the detached thread runs, it may end and its record may go at
    // any time.
    const DWORD id = record->id();
    if (const DWORD error = startThread(startInfo, stackSize); error != ERROR_SUCCESS) {
        // No pthread was created, so the start block still belongs to this function.
        delete startInfo;
        std::lock_guard<std::mutex> guard(kernel.lock());
        kernel.threads().discard(*record);
        kernel.handles().remove(handle)->release();
        return failWith<uintptr_t>(error, 0);
    }
    if (threadId)
        *threadId = id;
    return reinterpret_cast<uintptr_t>(handle);
}

DWORD ResumeThread(HANDLE handle) {
    // Returns the count before the call: 1 means the thread now runs, 0 that it was not suspended.
    return zx::kernel::onObject<ThreadObject>(handle, DWORD(-1),
                                              [](ThreadObject& thread) { return thread.resume(); });
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    return zx::kernel::onObject<ThreadObject>(handle, BOOL(FALSE), [&](ThreadObject& thread) {
        if (!exitCode)
            return failWith<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
        *exitCode = thread.exitCode();
        return BOOL(TRUE);
    });
}

DWORD GetCurrentThreadId(void) {
    return ThreadRegistry::currentId();
}
