#include "win/event.h"

#include "eventobject.h"
#include "kernel.h"

#include <new>

using zx::failWith;
using zx::kernel::EventObject;
using zx::kernel::Kernel;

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
