#include "win/thread.h"

#include "kernel.h"

#include <climits>
#include <new>
#include <pthread.h>

using zx::kernel::Kernel;
using zx::kernel::ObjectKind;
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
    const ThreadStart start = *static_cast<ThreadStart*>(parameter);
    delete static_cast<ThreadStart*>(parameter);

    Kernel& kernel = Kernel::instance();
    const bool adopted = kernel.threads().adopt(*start.record);
    {
        std::unique_lock<std::mutex> lock(kernel.lock());
        start.thread->waitUntilResumed(lock);
    }
    start.record->setExitCode(start.start(start.argument));
    // Normally the record goes when the thread has ended (see ThreadRegistry).
    if (!adopted)
        ThreadRegistry::release(*start.record);
    return nullptr;
}

bool startThread(ThreadStart* start, unsigned stackSize) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    bool ok = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
    if (ok && stackSize != 0)
        ok = pthread_attr_setstacksize(&attributes, stackSize < PTHREAD_STACK_MIN
                                                        ? size_t(PTHREAD_STACK_MIN)
                                                        : size_t(stackSize)) == 0;
    pthread_t id;
    ok = ok && pthread_create(&id, &attributes, threadMain, start) == 0;
    pthread_attr_destroy(&attributes);
    return ok;
}

} // namespace

uintptr_t _beginthreadex(void*, unsigned stackSize, _beginthreadex_proc_type start, void* argument,
                         unsigned flags, unsigned* threadId) {
    if (!start)
        return 0;
    auto* thread = new (std::nothrow) ThreadObject((flags & CREATE_SUSPENDED) ? 1 : 0);
    auto* startInfo = new (std::nothrow) ThreadStart{nullptr, thread, start, argument};
    if (!thread || !startInfo) {
        if (thread)
            thread->release();
        delete startInfo;
        return 0;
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
        return 0;
    }

    ThreadRecord* record = startInfo->record;
    const DWORD id = record->id();
    if (!startThread(startInfo, stackSize)) {
        delete startInfo;
        std::lock_guard<std::mutex> guard(kernel.lock());
        kernel.threads().discard(*record);
        kernel.handles().remove(handle)->release();
        return 0;
    }
    if (threadId)
        *threadId = id;
    return reinterpret_cast<uintptr_t>(handle);
}

DWORD ResumeThread(HANDLE handle) {
    Kernel& kernel = Kernel::instance();
    std::lock_guard<std::mutex> guard(kernel.lock());
    ThreadObject* thread = kernel.find<ThreadObject>(handle, ObjectKind::Thread);
    return thread ? thread->resume() : DWORD(-1);
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    Kernel& kernel = Kernel::instance();
    std::lock_guard<std::mutex> guard(kernel.lock());
    ThreadObject* thread = kernel.find<ThreadObject>(handle, ObjectKind::Thread);
    if (!thread || !exitCode)
        return FALSE;
    *exitCode = thread->exitCode();
    return TRUE;
}

DWORD GetCurrentThreadId(void) {
    return ThreadRegistry::currentId();
}
