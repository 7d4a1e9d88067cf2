/*
 * Closes a handle under the kernel lock and drops its reference; the object lives on while others
 * hold it.
 */
#include "win/handle.h"

#include "kernel.h"

using zx::kernel::Kernel;

BOOL CloseHandle(HANDLE handle) {
    Kernel& kernel = Kernel::instance();
    std::lock_guard<std::mutex> guard(kernel.lock());
    zx::kernel::KernelObject* object = kernel.handles().remove(handle);
    if (!object)
        return zx::failWith<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    object->release();
    return TRUE;
}
