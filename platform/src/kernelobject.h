// The base of every waitable kernel object (events, threads, message queues). All state of
// all kernel objects is guarded by the one kernel lock (Kernel::lock), which makes a wait on
// several objects at once, and taking them all together, simple and exact.
#ifndef ZX_PLATFORM_KERNELOBJECT_H
#define ZX_PLATFORM_KERNELOBJECT_H

#include "win/wintypes.h"

#include <atomic>
#include <cstdint>

namespace zx::kernel {

class Waiter;

// One object's entry in a wait; lives inside the Waiter, so waiting allocates nothing. Set up
// only when the wait links it.
struct WaitLink {
    Waiter* waiter;
    DWORD index;
    WaitLink* prev;
    WaitLink* next;
};

enum class ObjectKind { Event, Thread, MessageQueue };

// Every member is called with the kernel lock held, except linkCount, which an event reads
// without it (eventobject.h).
class KernelObject {
public:
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    ObjectKind kind() const { return kind_; }
    virtual bool isSignalled() const = 0;
    // Called when a wait is satisfied by this object; an auto-reset event resets itself here.
    virtual void acquire() {}

    void addRef() { ++refs_; }
    void release() {
        if (--refs_ == 0)
            destroy();
    }

    void link(WaitLink& link);
    void unlink(WaitLink& link);
    // The waits linked to the object now.
    uint32_t linkCount() const { return links_.load(std::memory_order_seq_cst); }

protected:
    explicit KernelObject(ObjectKind kind) : kind_(kind) {}
    virtual ~KernelObject() = default;
    // Offers the object, oldest waiter first, to the waits on it while it stays signalled.
    // Called after the object has become signalled.
    void wakeWaiters();
    // The last reference is gone. Deletes the object here.
    virtual void destroy() { delete this; }

private:
    const ObjectKind kind_;
    uint32_t refs_ = 1;
    WaitLink* first_ = nullptr;
    WaitLink* last_ = nullptr;
    // Changed under the kernel lock, read without it.
    std::atomic<uint32_t> links_{0};
};

} // namespace zx::kernel

#endif
