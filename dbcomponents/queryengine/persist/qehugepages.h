// Large blocks of saved data are backed by huge pages where the system offers them: filling
// such a block then takes a few page faults instead of one per page.
#ifndef ZXQE_PERSIST_QEHUGEPAGES_H
#define ZXQE_PERSIST_QEHUGEPAGES_H

#include <cstddef>

inline constexpr size_t kHugePageSize = size_t(2) << 20;

// Asks for huge pages behind the whole huge pages that lie in the block, when it is at least two
// of them long; a refusal changes nothing.
void AdviseHugePages(void* block, size_t size) noexcept;

#endif
