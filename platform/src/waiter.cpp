#include "waiter.h"

#include <chrono>

namespace zx::kernel {

Waiter::Waiter(KernelObject* const* objects, DWORD count, bool waitAll)
    : objects_(objects), count_(count), waitAll_(waitAll) {}

bool Waiter::trySatisfy(DWORD index) {
    if (!waitAll_) {
        if (!objects_[index]->isSignalled())
            return false;
        objects_[index]->acquire();
        result_ = WAIT_OBJECT_0 + index;
        return true;
    }
    for (DWORD i = 0; i < count_; ++i)
        if (!objects_[i]->isSignalled())
            return false;
    for (DWORD i = 0; i < count_; ++i)
        objects_[i]->acquire();
    result_ = WAIT_OBJECT_0;
    return true;
}

bool Waiter::satisfiedNow() {
    // Any-waits take the lowest signalled index, as on Windows. Nothing satisfies a wait on no
    // objects: it lasts until the time-out.
    if (waitAll_)
        return count_ > 0 && trySatisfy(0);
    for (DWORD i = 0; i < count_; ++i)
        if (trySatisfy(i))
            return true;
    return false;
}

void Waiter::finish() {
    done_ = true;
    wake_.notify_one();
}

void Waiter::offer(DWORD index) {
    if (!done_ && trySatisfy(index))
        finish();
}

void Waiter::offerMessage(DWORD index) {
    if (done_ || waitAll_)
        return;
    result_ = WAIT_OBJECT_0 + index;
    finish();
}

DWORD Waiter::wait(std::unique_lock<std::mutex>& lock, DWORD milliseconds) {
    done_ = satisfiedNow();
    if (done_ || milliseconds == 0)
        return result_;

    for (DWORD i = 0; i < count_; ++i) {
        links_[i] = WaitLink{this, i, nullptr, nullptr};
        objects_[i]->link(links_[i]);
    }
    // An event may be set without the kernel lock: one set before it saw the links is seen
    // here (eventobject.h).
    done_ = satisfiedNow();
    if (!done_) {
        if (milliseconds == INFINITE) {
            wake_.wait(lock, [this] { return done_; });
        } else {
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            wake_.wait_until(lock, deadline, [this] { return done_; });
        }
    }
    for (DWORD i = 0; i < count_; ++i)
        objects_[i]->unlink(links_[i]);
    return result_;
}

} // namespace zx::kernel
