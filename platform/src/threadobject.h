// The kernel object behind a thread handle: signalled once the thread has ended.
#ifndef ZX_PLATFORM_THREADOBJECT_H
#define ZX_PLATFORM_THREADOBJECT_H

#include "kernelobject.h"
#include "win/thread.h"

#include <condition_variable>
#include <mutex>

namespace zx::kernel {

class ThreadObject final : public KernelObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::Thread;

    explicit ThreadObject(DWORD suspendCount) : KernelObject(kKind), suspendCount_(suspendCount) {}

    bool isSignalled() const override { return ended_; }

    DWORD exitCode() const { return exitCode_; }
    void finish(DWORD exitCode) {
        exitCode_ = exitCode;
        ended_ = true;
        wakeWaiters();
    }

    // The new thread waits here (kernel lock in lock) until it is no longer suspended.
    void waitUntilResumed(std::unique_lock<std::mutex>& lock) {
        resumed_.wait(lock, [this] { return suspendCount_ == 0; });
    }
    // Returns the previous suspend count.
    DWORD resume() {
        const DWORD previous = suspendCount_;
        if (suspendCount_ > 0 && --suspendCount_ == 0)
            resumed_.notify_all();
        return previous;
    }

private:
    DWORD suspendCount_;
    DWORD exitCode_ = STILL_ACTIVE;
    bool ended_ = false;
    std::condition_variable resumed_;
};

} // namespace zx::kernel

#endif
