// The process-wide state of the kernel objects: the one lock that guards every object, wait and
// message queue, the handle table and the thread records. Created on first use and never
// destroyed, so threads that outlive static destruction still find it.
#ifndef ZX_PLATFORM_KERNEL_H
#define ZX_PLATFORM_KERNEL_H

#include "handletable.h"
#include "threadregistry.h"

#include <mutex>

namespace zx::kernel {

class Kernel {
public:
    static Kernel& instance();

    std::mutex& lock() { return lock_; }
    HandleTable& handles() { return handles_; }
    ThreadRegistry& threads() { return threads_; }

    // Under the lock: the object of a live handle of that kind, else null.
    template <class T>
    T* find(HANDLE handle, ObjectKind kind) {
        KernelObject* object = handles_.find(handle);
        return object && object->kind() == kind ? static_cast<T*>(object) : nullptr;
    }

private:
    Kernel() = default;

    std::mutex lock_;
    HandleTable handles_;
    ThreadRegistry threads_;
};

} // namespace zx::kernel

#endif
