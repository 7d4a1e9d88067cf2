// The table behind kernel-object handles. A handle carries a slot index and the slot's
// generation, so a closed or made-up handle is recognised and refused instead of being followed.
// Used under the kernel lock.
#ifndef ZX_PLATFORM_HANDLETABLE_H
#define ZX_PLATFORM_HANDLETABLE_H

#include "kernelobject.h"

#include <vector>

namespace zx::kernel {

class HandleTable {
public:
    // Takes over one reference of the object; null when the table can't grow.
    HANDLE insert(KernelObject* object);
    // The object of a live handle, without a reference of its own; null for anything else.
    KernelObject* find(HANDLE handle) const;
    // Closes the handle and hands back its reference; null for a handle that is not live.
    KernelObject* remove(HANDLE handle);

private:
    struct Slot {
        KernelObject* object;
        uint32_t generation;
    };
    const Slot* slotOf(HANDLE handle) const;

    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

} // namespace zx::kernel

#endif
