// BackgroundThread: a thread that runs the requests posted to it one after the other, in posting
// order, and does idle work while none is waiting. Its life: started, running its loop, stopped
// (stop flag), ended. Once it ends, or when its set-up fails, its queue is closed: what is
// still queued is cancelled and what is posted later is cancelled at once, so no poster waits
// for a thread that will never run its request.
#ifndef ZXQE_DBDLL_BACKGROUNDTHREAD_H
#define ZXQE_DBDLL_BACKGROUNDTHREAD_H

#include "backgroundthreadrequest.h"
#include "dbevent.h"
#include "dbintrusivequeue.h"
#include "dbthread.h"

#include "win/criticalsection.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class BackgroundThread : public DbThread {
public:
    // How long an idle thread sleeps before it looks at its state again, in milliseconds.
    static constexpr DWORD kIdleWaitMilliseconds = 1000;

    BackgroundThread() noexcept;
    // Cancels what is still queued (the requests belong to their posters).
    ~BackgroundThread() override;

    // Queues the request and wakes the thread; a null request is ignored. On a closed queue the
    // request is cancelled at once. Returns how many requests were queued before it.
    size_t post(BackgroundThreadRequest* request) noexcept;
    // Asks the thread for another pass of its loop (idle work included), now or, when it is
    // busy, right after what it does.
    void wake() noexcept;
    // Asks the thread to end at its next look at its state.
    void stop() noexcept;

    // Whether the thread can sleep and be woken (its wake event could be created).
    bool canWait() const noexcept { return wakeEvent.handle() != nullptr; }
    // Whether the thread has been asked to end.
    bool isStopping() const noexcept { return stopFlag.load(std::memory_order_acquire); }
    // Whether the thread accepts no more requests (its set-up failed, or it has stopped).
    bool isClosed() const noexcept { return closed.load(std::memory_order_acquire); }
    // The requests waiting in the queue now.
    size_t getQueueLength() noexcept;
    // 1 while a posted request may be waiting; read without a lock by idle work.
    const std::atomic<uint32_t>& getPendingFlag() const noexcept { return requestPending; }

protected:
    void run() override;
    // Before the loop, on the thread: false ends the thread at once. True here.
    virtual bool threadInit();
    // After the loop, on the thread. True here.
    virtual bool threadUninit();
    // Between requests: true when it got something done (the loop then looks again at once),
    // false when there was nothing to do. Nothing here.
    virtual bool idleWork();
    // Called on the thread once its queue is closed, before it ends. Nothing here.
    virtual void onClosed();

    BackgroundThreadRequest* popRequest() noexcept;
    // Runs the oldest request; false when the queue was empty.
    bool executeNextRequest() noexcept;
    // Cancels every queued request, in order.
    void cancelQueuedRequests() noexcept;
    // The thread has spun for work already when it goes to sleep.
    void waitForWork(DWORD milliseconds) noexcept { wakeEvent.wait(milliseconds, true, false); }

private:
    // Closes the queue and cancels what it holds.
    void closeQueue() noexcept;
    // Whether a request, a wake or the stop came since the pass began.
    bool hasWorkToLookAt() const noexcept;

    DbEvent wakeEvent;
    std::atomic<bool> stopFlag{false};
    CRITICAL_SECTION queueLock;
    DbIntrusiveQueue<BackgroundThreadRequest> requestQueue;
    std::atomic<uint32_t> requestPending{0};
    // Set under the queue lock by wake; cleared by the thread as each idle pass begins.
    std::atomic<bool> wakeRequested{false};
    // Written under the queue lock.
    std::atomic<bool> closed{false};
    // While the thread sleeps on the wake event: set under the queue lock; a post sets the wake
    // event only then.
    std::atomic<bool> asleep{false};
};

#endif
