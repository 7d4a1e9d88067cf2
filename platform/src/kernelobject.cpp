#include "kernelobject.h"

#include "waiter.h"

namespace zx::kernel {

void KernelObject::link(WaitLink& link) {
    links_.fetch_add(1, std::memory_order_seq_cst);
    link.prev = last_;
    link.next = nullptr;
    if (last_)
        last_->next = &link;
    else
        first_ = &link;
    last_ = &link;
}

void KernelObject::unlink(WaitLink& link) {
    if (link.prev)
        link.prev->next = link.next;
    else
        first_ = link.next;
    if (link.next)
        link.next->prev = link.prev;
    else
        last_ = link.prev;
    link.prev = link.next = nullptr;
    links_.fetch_sub(1, std::memory_order_seq_cst);
}

void KernelObject::wakeWaiters() {
    // Waiters unlink themselves only after they woke up, which needs the kernel lock that the
    // caller holds, so the list does not change under this walk.
    for (WaitLink* link = first_; link && isSignalled(); link = link->next)
        link->waiter->offer(link->index);
}

} // namespace zx::kernel
