// The kernel object behind an event handle.
//
// Its state is an atomic flag, so that it can be set, reset and looked at without the kernel
// lock (ZxSetEventObject and its kin, win/event.h). A set without the lock takes the lock only
// when a wait is linked to the event: a waiter links itself under the lock before it looks at
// the flag a last time, and the setter stores the flag before it counts the links, so one of
// the two always sees the other.
//
// Such a set is still inside the object for a moment after it stored the flag, while a waiter
// that saw the flag may already close the last handle. The object is then freed by that set as
// it leaves, not by the closing.
#ifndef ZX_PLATFORM_EVENTOBJECT_H
#define ZX_PLATFORM_EVENTOBJECT_H

#include "kernelobject.h"

#include <atomic>
#include <cstdint>

namespace zx::kernel {

class EventObject final : public KernelObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::Event;

    EventObject(bool manualReset, bool signalled)
        : KernelObject(kKind), manualReset_(manualReset), signalled_(signalled) {}

    bool isManualReset() const { return manualReset_; }
    // Safe without the kernel lock.
    bool isSignalled() const override { return signalled_.load(std::memory_order_seq_cst); }
    void acquire() override {
        if (!manualReset_)
            signalled_.store(false, std::memory_order_seq_cst);
    }

    // Under the kernel lock.
    void set() {
        signalled_.store(true, std::memory_order_seq_cst);
        wakeWaiters();
    }
    // Without the kernel lock (it is taken when a wait is linked).
    void setUnlocked();
    // With or without the kernel lock.
    void reset() { signalled_.store(false, std::memory_order_seq_cst); }

protected:
    void destroy() override;

private:
    // Marks the object whose last reference is gone in unlockedSets_.
    static constexpr uint32_t kReleased = 0x80000000u;

    const bool manualReset_;
    std::atomic<bool> signalled_;
    // The sets without the lock still inside the object, and kReleased.
    std::atomic<uint32_t> unlockedSets_{0};
};

} // namespace zx::kernel

#endif
