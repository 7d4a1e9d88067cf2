// DbThread: one operating-system thread of the driver layer, reference-counted. It is created
// without a thread, started once, and runs its virtual run() on the new thread. Its owners keep
// it until the thread has ended (join), since the thread uses the object to the end.
#ifndef ZXQE_DBDLL_DBTHREAD_H
#define ZXQE_DBDLL_DBTHREAD_H

#include "dbrefcount.h"

#include "win/handle.h"

#include <atomic>
#include <cstdint>

class DbThread : public DbRefCount {
public:
    DbThread() noexcept = default;
    // Closes the thread handle.
    ~DbThread() override;

    // Starts the thread; false when it cannot be created. A started thread is never started
    // again: a second call changes nothing and reports success.
    bool start() noexcept;
    // False without a thread and once the thread has ended.
    bool isRunning() const noexcept;
    // Waits, without a time limit and without taking messages, until the thread has ended.
    // Nothing to wait for without a thread.
    void join() noexcept;

    // The operating-system id of the thread; 0 while there is none.
    uint32_t getThreadId() const noexcept { return threadId.load(std::memory_order_acquire); }
    // Whether run() has returned: a cheap look that takes no lock. The thread may still be on its
    // way out; isRunning says when it has gone.
    bool hasFinishedRun() const noexcept { return runFinished.load(std::memory_order_acquire); }

protected:
    // The body of the thread. Does nothing here.
    virtual void run();

private:
    static unsigned threadProc(void* pParam);

    std::atomic<uint32_t> threadId{0};
    HANDLE threadHandle = nullptr;
    std::atomic<bool> runFinished{false};
};

#endif
