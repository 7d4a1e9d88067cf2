/*
 * Implements the handle table: allocate takes a block from the C heap, then a slot index, and
 * encodes index and generation into the handle. The other calls go through withSlot, which decodes
 * the handle, locks the slot and checks it before running their action. release retires the
 * generation first and only then returns the index for reuse. Two kinds of lock are in play:
 * freeMutex_ for the free list and segment creation, and each slot's mutex for its block; they are
 * never held together.
 */
#include "globalmemorytable.h"

#include "lasterror.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace zx {
namespace {

// Handle bits: 0-7 a fixed odd tag (so a handle is never an aligned address), 8-31 the slot
// index, 32-63 the slot's generation.
constexpr uintptr_t kHandleTag = 0x5B;
constexpr uintptr_t kIndexMask = 0xFFFFFF;

// Index 2 with generation 1 gives 0x10000025B: generation 1, index 0x000002, tag 0x5B.
HGLOBAL encodeHandle(uint32_t index, uint32_t generation) {
    return reinterpret_cast<HGLOBAL>((uintptr_t(generation) << 32) | (uintptr_t(index) << 8) |
                                     kHandleTag);
}

// Checks only the tag; whether the slot exists and the generation is current is left to withSlot.
bool decodeHandle(HGLOBAL memory, uint32_t& index, uint32_t& generation) {
    const auto value = reinterpret_cast<uintptr_t>(memory);
    if ((value & 0xFF) != kHandleTag)
        return false;
    index = uint32_t((value >> 8) & kIndexMask);
    generation = uint32_t(value >> 32);
    return true;
}

// Never torn down, so blocks can still be freed by destructors that run at process exit.
constinit GlobalMemoryTable g_table;
// With no destructor to run, no teardown is registered for exit.
static_assert(std::is_trivially_destructible_v<GlobalMemoryTable>);

} // namespace

GlobalMemoryTable& GlobalMemoryTable::instance() {
    return g_table;
}

// The upper 14 bits of the index choose the segment and the lower 10 the slot: index 5000 is slot
// 904 of segment 4. The acquire load pairs with the release store in takeFreeIndex, so a segment
// seen here has fully constructed slots. Null means that the segment was never made.
GlobalMemoryTable::Slot* GlobalMemoryTable::find(uint32_t index) const {
    Slot* segment = segments_[index >> kSegmentBits].load(std::memory_order_acquire);
    return segment ? &segment[index & (kSegmentSize - 1)] : nullptr;
}

template <class Result, class Action>
Result GlobalMemoryTable::withSlot(HGLOBAL memory, Result invalid, Action action) {
    uint32_t index = 0, generation = 0;
    if (decodeHandle(memory, index, generation)) {
        if (Slot* slot = find(index)) {
            std::lock_guard guard(slot->mutex);
            // Both checks are needed: a freed slot is not live, and a reused one is live under a
            // newer generation. Checking under the mutex keeps the block from being released while
            // action runs.
            if (slot->live && slot->generation == generation)
                return action(*slot);
        }
    }
    return failWith(ERROR_INVALID_HANDLE, invalid);
}

uint32_t GlobalMemoryTable::takeFreeIndex() {
    std::lock_guard guard(freeMutex_);
    // Freed indexes are reused first, the latest one first; fresh ones are taken only when the
    // list is empty.
    if (freeHead_ != kNoSlot) {
        const uint32_t index = freeHead_;
        freeHead_ = find(index)->nextFree;
        return index;
    }
    if (used_ == kSegmentCount * kSegmentSize)
        return kNoSlot;
    const uint32_t index = used_;
    std::atomic<Slot*>& segment = segments_[index >> kSegmentBits];
    if (!segment.load(std::memory_order_relaxed)) {
        Slot* fresh = new (std::nothrow) Slot[kSegmentSize];
        // used_ has not advanced yet, so a later call tries the same segment again.
        if (!fresh)
            return kNoSlot;
        segment.store(fresh, std::memory_order_release);
    }
    ++used_;
    return index;
}

void GlobalMemoryTable::putFreeIndex(uint32_t index) {
    std::lock_guard guard(freeMutex_);
    find(index)->nextFree = freeHead_;
    freeHead_ = index;
}

HGLOBAL GlobalMemoryTable::allocate(UINT flags, SIZE_T bytes) {
    const bool moveable = (flags & GMEM_MOVEABLE) != 0;
    void* data = nullptr;
    // Only a 0-byte moveable block goes without memory. A 0-byte fixed block gets one byte, so its
    // data is not null.
    if (bytes > 0 || !moveable) {
        data = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1)
                                       : std::malloc(bytes ? bytes : 1);
        if (!data)
            return failWith<HGLOBAL>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    }
    const uint32_t index = takeFreeIndex();
    if (index == kNoSlot) {
        std::free(data);
        return failWith<HGLOBAL>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    }
    Slot& slot = *find(index);
    // The index belongs to this call alone, but a stale handle may still be looking at the slot,
    // so its fields change under the mutex.
    std::lock_guard guard(slot.mutex);
    slot.live = true;
    slot.moveable = moveable;
    slot.locks = 0;
    slot.data = data;
    slot.size = bytes;
    slot.capacity = data ? bytes : 0;
    return encodeHandle(index, slot.generation);
}

HGLOBAL GlobalMemoryTable::reallocate(HGLOBAL memory, SIZE_T bytes, UINT flags) {
    return withSlot(memory, HGLOBAL(nullptr), [&](Slot& slot) -> HGLOBAL {
        // GMEM_MODIFY changes attributes only: bytes is ignored, and a block can become moveable
        // but not fixed again.
        if (flags & GMEM_MODIFY) {
            if (flags & GMEM_MOVEABLE)
                slot.moveable = true;
            return memory;
        }
        // Shrinking keeps the block and its capacity: after 100 bytes become 40, a request for 80
        // is met in place.
        if (bytes > slot.capacity) {
            // Growth beyond the block moves it, which a holder of its address must allow.
            const bool mayMove = (slot.moveable && slot.locks == 0) || (flags & GMEM_MOVEABLE) != 0;
            if (!mayMove)
                return failWith<HGLOBAL>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
            // For a discarded block data is null, and realloc then acts as malloc. On failure the
            // old block stays valid and the slot unchanged.
            void* grown = std::realloc(slot.data, bytes ? bytes : 1);
            if (!grown)
                return failWith<HGLOBAL>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
            slot.data = grown;
            slot.capacity = bytes;
        }
        // Clears from the old size, not the old capacity, because bytes left over from a shrink
        // may hold old data: going from 40 to 80 clears bytes 40 to 79.
        if ((flags & GMEM_ZEROINIT) && bytes > slot.size)
            std::memset(static_cast<char*>(slot.data) + slot.size, 0, bytes - slot.size);
        slot.size = bytes;
        return memory;
    });
}

void* GlobalMemoryTable::lock(HGLOBAL memory) {
    return withSlot(memory, static_cast<void*>(nullptr), [](Slot& slot) {
        // Fixed and discarded blocks are not counted; a discarded one yields null.
        if (slot.data && slot.moveable)
            ++slot.locks;
        return slot.data;
    });
}

BOOL GlobalMemoryTable::unlock(HGLOBAL memory) {
    return withSlot(memory, BOOL(FALSE), [](Slot& slot) -> BOOL {
        if (!slot.moveable) {
            SetLastError(NO_ERROR);
            return FALSE;
        }
        if (slot.locks == 0)
            return failWith<BOOL>(ERROR_NOT_LOCKED, FALSE);
        if (--slot.locks > 0)
            return TRUE;
        // FALSE is also the failure value, so NO_ERROR tells the caller that the last lock has
        // gone.
        SetLastError(NO_ERROR);
        return FALSE;
    });
}

SIZE_T GlobalMemoryTable::size(HGLOBAL memory) {
    return withSlot(memory, SIZE_T(0), [](Slot& slot) { return SIZE_T(slot.size); });
}

UINT GlobalMemoryTable::flags(HGLOBAL memory) {
    return withSlot(memory, UINT(GMEM_INVALID_HANDLE), [](Slot& slot) {
        // Capped so that a large count cannot spill into the flag bits above it.
        const UINT locks = slot.locks < GMEM_LOCKCOUNT ? slot.locks : GMEM_LOCKCOUNT;
        return locks | (slot.data ? 0u : GMEM_DISCARDED);
    });
}

bool GlobalMemoryTable::release(HGLOBAL memory) {
    void* data = nullptr;
    const bool freed = withSlot(memory, false, [&](Slot& slot) {
        data = slot.data;
        slot.live = false;
        slot.data = nullptr;
        slot.size = slot.capacity = 0;
        slot.locks = 0;
        // Every copy of the old handle stops matching from here on.
        ++slot.generation;
        return true;
    });
    if (!freed)
        return false;
    // The slot no longer refers to the block, so it is freed outside the slot's mutex.
    std::free(data);
    uint32_t index = 0, generation = 0;
    decodeHandle(memory, index, generation);
    // Comes last: once listed, the index may be handed to another thread's allocate at once.
    putFreeIndex(index);
    return true;
}

} // namespace zx
