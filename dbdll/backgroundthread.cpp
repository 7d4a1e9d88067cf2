#include "backgroundthread.h"

#include "dblockguard.h"
#include "dbspinwait.h"
#include "qeassert.h"

BackgroundThread::BackgroundThread() noexcept {
    InitializeCriticalSection(&queueLock);
}

BackgroundThread::~BackgroundThread() {
    cancelQueuedRequests();
    DeleteCriticalSection(&queueLock);
}

size_t BackgroundThread::post(BackgroundThreadRequest* request) noexcept {
    if (!request) {
        QE_ASSERT(false);
        return 0;
    }
    bool queued = false;
    bool sleeping = false;
    size_t ahead = 0;
    {
        DbLockGuard lock(queueLock);
        if (!closed.load(std::memory_order_relaxed)) {
            ahead = requestQueue.size();
            requestQueue.push(request);
            requestPending.store(1, std::memory_order_release);
            queued = true;
            // A thread that is not asleep sees the request at its next look.
            sleeping = asleep.load(std::memory_order_relaxed);
        }
    }
    if (!queued)
        request->cancelNow();
    else if (sleeping)
        wakeEvent.set();
    return ahead;
}

void BackgroundThread::wake() noexcept {
    // Noted under the queue lock, so that the loop cannot reset the wake event between its
    // last look for work and its sleep, which would sleep over this wake.
    {
        DbLockGuard lock(queueLock);
        wakeRequested.store(true, std::memory_order_release);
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
    BackgroundThreadRequest* request = requestQueue.pop();
    // The last one taken: nothing waits now (a post sets the flag again under this lock).
    if (requestQueue.empty())
        requestPending.store(0, std::memory_order_relaxed);
    return request;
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
            asleep.store(false, std::memory_order_relaxed);
            waitMark = false;
        }
        if (stopFlag.load(std::memory_order_acquire)) {
            threadUninit();
            closeQueue();
            onClosed();
            return;
        }
        // The queue is looked at only while a request may wait in it.
        if (requestPending.load(std::memory_order_acquire) != 0 && executeNextRequest())
            continue;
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
        // A request that comes soon (a caller's next call) is taken without sleeping.
        if (DbSpinUntil([this] { return hasWorkToLookAt(); }))
            continue;
        // The event is reset and the sleep noted only with the queue empty and no wake noted
        // since the pass began, under the queue lock; post and wake look at the sleep and set
        // the event after changing those under the same lock: no request, wake or stop is slept
        // over.
        DbLockGuard lock(queueLock);
        if (requestQueue.empty() && !wakeRequested.load(std::memory_order_relaxed)) {
            wakeEvent.reset();
            asleep.store(true, std::memory_order_relaxed);
            waitMark = true;
        }
    }
}

bool BackgroundThread::hasWorkToLookAt() const noexcept {
    return requestPending.load(std::memory_order_acquire) != 0 ||
           wakeRequested.load(std::memory_order_acquire) ||
           stopFlag.load(std::memory_order_acquire);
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
