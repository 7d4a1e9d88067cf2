#include "win/event.h"

#include "eventobject.h"
#include "kernel.h"

#include <new>

using zx::kernel::EventObject;
using zx::kernel::Kernel;
using zx::kernel::ObjectKind;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (name)
        return nullptr;
    auto* event = new (std::nothrow) EventObject(manualReset != FALSE, initialState != FALSE);
    if (!event)
        return nullptr;
    Kernel& kernel = Kernel::instance();
    std::lock_guard<std::mutex> guard(kernel.lock());
    HANDLE handle = kernel.handles().insert(event);
    if (!handle)
        event->release();
    return handle;
}

namespace {

// Runs action on the event of a live event handle under the kernel lock.
template <class Action>
BOOL onEvent(HANDLE handle, Action action) {
    Kernel& kernel = Kernel::instance();
    std::lock_guard<std::mutex> guard(kernel.lock());
    EventObject* event = kernel.find<EventObject>(handle, ObjectKind::Event);
    if (!event)
        return FALSE;
    action(*event);
    return TRUE;
}

} // namespace

BOOL SetEvent(HANDLE handle) {
    return onEvent(handle, [](EventObject& event) { event.set(); });
}

BOOL ResetEvent(HANDLE handle) {
    return onEvent(handle, [](EventObject& event) { event.reset(); });
}
