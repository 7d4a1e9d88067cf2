#include "backgroundthread.h"

#include "dblockguard.h"
#include "qeassert.h"

BackgroundThread::BackgroundThread() noexcept {
    InitializeCriticalSection(&queueLock);
}

BackgroundThread::~BackgroundThread() {
    cancelQueuedRequests();
    DeleteCriticalSection(&queueLock);
}

void BackgroundThread::post(BackgroundThreadRequest* request) noexcept {
    if (!request) {
        QE_ASSERT(false);
        return;
    }
    bool queued = false;
    {
        DbLockGuard lock(queueLock);
        if (!closed.load(std::memory_order_relaxed)) {
            requestQueue.push(request);
            requestPending.store(1, std::memory_order_relaxed);
            queued = true;
        }
    }
    if (queued)
        wakeEvent.set();
    else
        request->cancelNow();
}

void BackgroundThread::stop() noexcept {
    stopFlag.store(true, std::memory_order_release);
    wake();
}

size_t BackgroundThread::getQueueLength() noexcept {
    DbLockGuard lock(queueLock);
    return requestQueue.size();
}

BackgroundThreadRequest* BackgroundThread::popRequest() noexcept {
    DbLockGuard lock(queueLock);
    return requestQueue.pop();
}

bool BackgroundThread::executeNextRequest() noexcept {
    BackgroundThreadRequest* request = popRequest();
    if (!request)
        return false;
    request->runNow();
    return true;
}

void BackgroundThread::cancelQueuedRequests() noexcept {
    while (BackgroundThreadRequest* request = popRequest())
        request->cancelNow();
}

void BackgroundThread::closeQueue() noexcept {
    {
        DbLockGuard lock(queueLock);
        closed.store(true, std::memory_order_release);
    }
    cancelQueuedRequests();
}

void BackgroundThread::run() {
    if (!threadInit()) {
        closeQueue();
        onClosed();
        return;
    }
    bool waitMark = false;
    for (;;) {
        if (waitMark) {
            waitForWork(kIdleWaitMilliseconds);
            waitMark = false;
        }
        if (stopFlag.load(std::memory_order_acquire)) {
            threadUninit();
            closeQueue();
            onClosed();
            return;
        }
        if (executeNextRequest())
            continue;
        requestPending.store(0, std::memory_order_relaxed);
        bool progress = false;
        try {
            progress = idleWork();
        } catch (...) {
            QE_ASSERT(false);
        }
        if (progress)
            continue;
        // The event is reset only with the queue empty and under its lock, and post sets it
        // after queueing under the same lock: no request is slept over.
        DbLockGuard lock(queueLock);
        if (requestQueue.empty()) {
            wakeEvent.reset();
            waitMark = true;
        }
    }
}

bool BackgroundThread::threadInit() {
    return true;
}

bool BackgroundThread::threadUninit() {
    return true;
}

bool BackgroundThread::idleWork() {
    return false;
}

void BackgroundThread::onClosed() {}
