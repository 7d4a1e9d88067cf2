/*
 * Advises the kernel to use huge pages for the aligned middle of a block, as its ends need not lie
 * on huge page boundaries.
 */
#include "qehugepages.h"

#include <sys/mman.h>

#include <cstdint>

void AdviseHugePages(void* block, size_t size) noexcept {
    if (!block || size < 2 * kHugePageSize)
        return;
    const uintptr_t first = reinterpret_cast<uintptr_t>(block);
    // The start is rounded up and the end down: 5 MB beginning at address 1 MB give the range from
    // 2 MB to 6 MB.
    const uintptr_t start = (first + kHugePageSize - 1) & ~uintptr_t(kHugePageSize - 1);
    const uintptr_t end = (first + size) & ~uintptr_t(kHugePageSize - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
