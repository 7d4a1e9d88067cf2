// The base of every waitable kernel object (events, threads, message queues). All state of
// all kernel objects is guarded by the one kernel lock (Kernel::lock), which makes a wait on
// several objects at once, and taking them all together, simple and exact.
#ifndef ZX_PLATFORM_KERNELOBJECT_H
#define ZX_PLATFORM_KERNELOBJECT_H

#include "win/wintypes.h"

namespace zx::kernel {

class Waiter;

// One object's entry in a wait; lives inside the Waiter, so waiting allocates nothing.
struct WaitLink {
    Waiter* waiter = nullptr;
    DWORD index = 0;
    WaitLink* prev = nullptr;
    WaitLink* next = nullptr;
};

enum class ObjectKind { Event, Thread, MessageQueue };

// Every member is called with the kernel lock held.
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
            delete this;
    }

    void link(WaitLink& link);
    void unlink(WaitLink& link);

protected:
    explicit KernelObject(ObjectKind kind) : kind_(kind) {}
    virtual ~KernelObject() = default;
    // Offers the object, oldest waiter first, to the waits on it while it stays signalled.
    // Called after the object has become signalled.
    void wakeWaiters();

private:
    const ObjectKind kind_;
    uint32_t refs_ = 1;
    WaitLink* first_ = nullptr;
    WaitLink* last_ = nullptr;
};

} // namespace zx::kernel

#endif
