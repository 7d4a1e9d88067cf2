// The process-wide state of the kernel objects: the one lock that guards every object, wait and
// message queue, the handle table and the thread records. Created on first use and never
// destroyed, so threads that outlive static destruction still find it.
#ifndef ZX_PLATFORM_KERNEL_H
#define ZX_PLATFORM_KERNEL_H

#include "handletable.h"
#include "lasterror.h"
#include "threadregistry.h"

#include <mutex>

namespace zx::kernel {

class Kernel {
public:
    static Kernel& instance();

    std::mutex& lock() { return lock_; }
    HandleTable& handles() { return handles_; }
    ThreadRegistry& threads() { return threads_; }

    // Under the lock: the object of a live handle of T's kind, else null.
    template <class T>
    T* find(HANDLE handle) {
        KernelObject* object = handles_.find(handle);
        return object && object->kind() == T::kKind ? static_cast<T*>(object) : nullptr;
    }

private:
    Kernel() = default;

    std::mutex lock_;
    HandleTable handles_;
    ThreadRegistry threads_;
};

// Runs action(T&) under the kernel lock on the object of a live handle of T's kind and returns
// what it returns; for any other handle the call fails with ERROR_INVALID_HANDLE and `failure`.
template <class T, class R, class Action>
R onObject(HANDLE handle, R failure, Action&& action) {
    Kernel& kernel = Kernel::instance();
    std::lock_guard<std::mutex> guard(kernel.lock());
    T* object = kernel.find<T>(handle);
    return object ? action(*object) : failWith(ERROR_INVALID_HANDLE, failure);
}

} // namespace zx::kernel

#endif
