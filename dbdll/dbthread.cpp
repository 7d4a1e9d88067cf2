#include "dbthread.h"

#include "qeassert.h"

#include "win/thread.h"
#include "win/wait.h"

DbThread::~DbThread() {
    if (threadHandle)
        CloseHandle(threadHandle);
}

bool DbThread::start() noexcept {
    if (threadHandle) {
        QE_ASSERT(false);
        return true;
    }
    unsigned id = 0;
    threadHandle =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &DbThread::threadProc, this, 0, &id));
    if (!threadHandle)
        return false;
    threadId.store(id, std::memory_order_release);
    return true;
}

bool DbThread::isRunning() const noexcept {
    return threadHandle && WaitForSingleObject(threadHandle, 0) == WAIT_TIMEOUT;
}

void DbThread::join() noexcept {
    if (!threadHandle)
        return;
    const DWORD dwResult = WaitForSingleObject(threadHandle, INFINITE);
    QE_ASSERT(dwResult == WAIT_OBJECT_0);
    (void)dwResult;
}

void DbThread::run() {}

unsigned DbThread::threadProc(void* pParam) {
    QE_ASSERT(pParam != NULL);
    auto* thread = static_cast<DbThread*>(pParam);
    if (!thread)
        return 0;
    // The same id start() keeps; stored here too so that the thread knows it from its first step.
    thread->threadId.store(GetCurrentThreadId(), std::memory_order_release);
    try {
        thread->run();
    } catch (...) {
        // Nothing leaves a driver-layer thread; the thread ends as if run had returned.
        QE_ASSERT(false);
    }
    thread->runFinished.store(true, std::memory_order_release);
    return 0;
}
