/*
 * The event functions, in two groups. The first works on handles, which are resolved to an event
 * object for each call. The second takes the object pointer from ZxGetEventObject and skips that
 * lookup, so setting an event nobody waits for needs no kernel lock. Both groups act on the same
 * flag in the object and can be mixed.
 */
#include "win/event.h"

#include "eventobject.h"
#include "kernel.h"

#include <new>

using zx::failWith;
using zx::kernel::EventObject;
using zx::kernel::Kernel;

namespace zx::kernel {

void EventObject::setUnlocked() {
    // Counted before the flag is stored: whoever sees the flag and closes the last handle
    // finds this set inside and leaves the freeing to it.
    unlockedSets_.fetch_add(1, std::memory_order_acq_rel);
    signalled_.store(true, std::memory_order_seq_cst);
    if (linkCount() != 0) {
        std::lock_guard<std::mutex> guard(Kernel::instance().lock());
        wakeWaiters();
    }
    // fetch_sub returns the value before the subtraction, so kReleased + 1 means the object was
    // released and this was the last set inside. With two sets inside, the first to leave sees
    // kReleased + 2 and leaves the deletion to the other.
    if (unlockedSets_.fetch_sub(1, std::memory_order_acq_rel) == kReleased + 1)
        delete this;
}

void EventObject::destroy() {
    // The mark and the look at the count are one atomic step, so exactly one side deletes: this
    // call if no set is inside, otherwise the last set to leave.
    if ((unlockedSets_.fetch_or(kReleased, std::memory_order_acq_rel) & ~kReleased) == 0)
        delete this;
}

} // namespace zx::kernel

namespace {

EventObject* eventOf(ZXEVENTOBJECT event) {
    return reinterpret_cast<EventObject*>(event);
}

} // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (name)
        return failWith<HANDLE>(ERROR_NOT_SUPPORTED, nullptr);
    auto* event = new (std::nothrow) EventObject(manualReset != FALSE, initialState != FALSE);
    if (!event)
        return failWith<HANDLE>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    Kernel& kernel = Kernel::instance();
    std::lock_guard<std::mutex> guard(kernel.lock());
    HANDLE handle = kernel.handles().insert(event);
    if (!handle) {
        // Without a handle no caller could ever close the event, so it is given up here.
        event->release();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return handle;
}

BOOL SetEvent(HANDLE handle) {
    return zx::kernel::onObject<EventObject>(handle, BOOL(FALSE), [](EventObject& event) {
        event.set();
        return TRUE;
    });
}

BOOL ResetEvent(HANDLE handle) {
    return zx::kernel::onObject<EventObject>(handle, BOOL(FALSE), [](EventObject& event) {
        event.reset();
        return TRUE;
    });
}

ZXEVENTOBJECT ZxGetEventObject(HANDLE handle) {
    // The lambda adds no reference for the pointer it returns, so the caller must keep a handle
    // open while using it.
    return zx::kernel::onObject<EventObject>(
        handle, ZXEVENTOBJECT(nullptr),
        [](EventObject& event) { return reinterpret_cast<ZXEVENTOBJECT>(&event); });
}

void ZxSetEventObject(ZXEVENTOBJECT event) {
    if (event)
        eventOf(event)->setUnlocked();
}

void ZxResetEventObject(ZXEVENTOBJECT event) {
    if (event)
        eventOf(event)->reset();
}

BOOL ZxIsEventObjectSignalled(ZXEVENTOBJECT event) {
    return event && eventOf(event)->isSignalled() ? TRUE : FALSE;
}
