// The process-wide table behind the global-memory handles. A handle encodes a slot index and
// the slot's generation, which changes whenever the slot's block is freed, so a stale or forged
// handle is told apart by arithmetic and table lookups alone, never by reading through it.
// Slots live in segments that are never moved or freed, so a lookup needs no table-wide lock:
// it takes only the slot's own mutex.
#ifndef ZX_PLATFORM_GLOBALMEMORYTABLE_H
#define ZX_PLATFORM_GLOBALMEMORYTABLE_H

#include "win/globalmem.h"

#include <atomic>
#include <mutex>

namespace zx {

class GlobalMemoryTable {
public:
    static GlobalMemoryTable& instance();

    HGLOBAL allocate(UINT flags, SIZE_T bytes);
    HGLOBAL reallocate(HGLOBAL memory, SIZE_T bytes, UINT flags);
    void* lock(HGLOBAL memory);
    BOOL unlock(HGLOBAL memory);
    SIZE_T size(HGLOBAL memory);
    UINT flags(HGLOBAL memory);
    /// True when the handle was live and its block is freed.
    bool release(HGLOBAL memory);

private:
    struct Slot {
        std::mutex mutex;
        bool live = false;
        bool moveable = false;
        uint32_t generation = 1;
        uint32_t locks = 0;
        void* data = nullptr; // null for a discarded (0-byte moveable) block
        size_t size = 0;
        size_t capacity = 0;
        uint32_t nextFree = 0; // free-list link, guarded by freeMutex_
    };

    static constexpr uint32_t kSegmentBits = 10;
    static constexpr uint32_t kSegmentSize = 1u << kSegmentBits;
    static constexpr uint32_t kIndexBits = 24;
    static constexpr uint32_t kSegmentCount = 1u << (kIndexBits - kSegmentBits);
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

    /// Runs action on the live slot of the handle under the slot's mutex; otherwise sets
    /// ERROR_INVALID_HANDLE and returns invalid.
    template <class Result, class Action>
    Result withSlot(HGLOBAL memory, Result invalid, Action action);
    Slot* find(uint32_t index) const;
    /// An unused slot index, or kNoSlot when the table is full or a segment cannot be made.
    uint32_t takeFreeIndex();
    void putFreeIndex(uint32_t index);

    std::mutex freeMutex_;
    uint32_t freeHead_ = kNoSlot;
    uint32_t used_ = 0;
    std::atomic<Slot*> segments_[kSegmentCount] = {};
};

} // namespace zx

#endif
