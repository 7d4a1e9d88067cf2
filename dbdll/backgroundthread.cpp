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

void BackgroundThread::wake() noexcept {
    // Noted under the queue lock, so that the loop cannot reset the wake event between its
    // last look for work and its sleep, which would sleep over this wake.
    {
        DbLockGuard lock(queueLock);
        wakeRequested.store(true, std::memory_order_relaxed);
    }
    wakeEvent.set();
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
        // A wake from now on asks for another pass.
        wakeRequested.store(false, std::memory_order_relaxed);
        bool progress = false;
        try {
            progress = idleWork();
        } catch (...) {
            QE_ASSERT(false);
        }
        if (progress)
            continue;
        // The event is reset only with the queue empty and no wake noted since the pass began,
        // under the queue lock; post and wake set it after changing those under the same lock:
        // no request, wake or stop is slept over.
        DbLockGuard lock(queueLock);
        if (requestQueue.empty() && !wakeRequested.load(std::memory_order_relaxed)) {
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
