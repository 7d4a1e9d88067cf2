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

void Waiter::offer(DWORD index) {
    if (done_ || !trySatisfy(index))
        return;
    done_ = true;
    wake_.notify_one();
}

DWORD Waiter::wait(std::unique_lock<std::mutex>& lock, DWORD milliseconds) {
    // Any-waits take the lowest signalled index, as on Windows. Nothing satisfies a wait on no
    // objects: it lasts until the time-out.
    if (waitAll_)
        done_ = count_ > 0 && trySatisfy(0);
    for (DWORD i = 0; !waitAll_ && i < count_ && !done_; ++i)
        done_ = trySatisfy(i);
    if (done_ || milliseconds == 0)
        return result_;

    for (DWORD i = 0; i < count_; ++i) {
        links_[i].waiter = this;
        links_[i].index = i;
        objects_[i]->link(links_[i]);
    }
    if (milliseconds == INFINITE) {
        wake_.wait(lock, [this] { return done_; });
    } else {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        wake_.wait_until(lock, deadline, [this] { return done_; });
    }
    for (DWORD i = 0; i < count_; ++i)
        objects_[i]->unlink(links_[i]);
    return result_;
}

} // namespace zx::kernel
