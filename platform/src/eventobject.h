// The kernel object behind an event handle.
#ifndef ZX_PLATFORM_EVENTOBJECT_H
#define ZX_PLATFORM_EVENTOBJECT_H

#include "kernelobject.h"

namespace zx::kernel {

class EventObject final : public KernelObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::Event;

    EventObject(bool manualReset, bool signalled)
        : KernelObject(kKind), manualReset_(manualReset), signalled_(signalled) {}

    bool isSignalled() const override { return signalled_; }
    void acquire() override {
        if (!manualReset_)
            signalled_ = false;
    }

    void set() {
        signalled_ = true;
        wakeWaiters();
    }
    void reset() { signalled_ = false; }

private:
    const bool manualReset_;
    bool signalled_;
};

} // namespace zx::kernel

#endif
