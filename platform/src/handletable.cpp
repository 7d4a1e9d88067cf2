#include "handletable.h"

#include <new>

namespace zx::kernel {

namespace {

// Handle value: generation in the high 32 bits, (slot index + 1) * 4 in the low ones. It is
// never 0 nor INVALID_HANDLE_VALUE, and, like Windows handles, a multiple of 4.
constexpr uint32_t maxSlots = 0x3FFFFFFFu;

HANDLE makeHandle(uint32_t index, uint32_t generation) {
    return reinterpret_cast<HANDLE>((uintptr_t(generation) << 32) | (uintptr_t(index + 1) << 2));
}

} // namespace

HANDLE HandleTable::insert(KernelObject* object) {
    try {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (slots_.size() >= maxSlots)
                return nullptr;
            slots_.push_back(Slot{nullptr, 1});
            // Room for every slot in the free list, so that remove() never has to allocate.
            if (free_.capacity() < slots_.size())
                free_.reserve(slots_.capacity());
            index = uint32_t(slots_.size() - 1);
        }
        slots_[index].object = object;
        return makeHandle(index, slots_[index].generation);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const HandleTable::Slot* HandleTable::slotOf(HANDLE handle) const {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    const uint32_t low = uint32_t(value);
    if ((low & 3u) != 0 || low == 0)
        return nullptr;
    const uint32_t index = (low >> 2) - 1;
    if (index >= slots_.size())
        return nullptr;
    const Slot& slot = slots_[index];
    if (!slot.object || slot.generation != uint32_t(value >> 32))
        return nullptr;
    return &slot;
}

KernelObject* HandleTable::find(HANDLE handle) const {
    const Slot* slot = slotOf(handle);
    return slot ? slot->object : nullptr;
}

KernelObject* HandleTable::remove(HANDLE handle) {
    Slot* slot = const_cast<Slot*>(slotOf(handle));
    if (!slot)
        return nullptr;
    KernelObject* object = slot->object;
    slot->object = nullptr;
    if (++slot->generation == 0)
        slot->generation = 1;
    free_.push_back(uint32_t(slot - slots_.data()));
    return object;
}

} // namespace zx::kernel
