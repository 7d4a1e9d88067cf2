/*
 * Exposes the global-memory calls as C functions over the one process-wide GlobalMemoryTable,
 * which checks each handle and sets the last error.
 */
#include "globalmemorytable.h"

using zx::GlobalMemoryTable;

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    return GlobalMemoryTable::instance().allocate(flags, bytes);
}

HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags) {
    return GlobalMemoryTable::instance().reallocate(memory, bytes, flags);
}

LPVOID GlobalLock(HGLOBAL memory) {
    return GlobalMemoryTable::instance().lock(memory);
}

BOOL GlobalUnlock(HGLOBAL memory) {
    return GlobalMemoryTable::instance().unlock(memory);
}

SIZE_T GlobalSize(HGLOBAL memory) {
    return GlobalMemoryTable::instance().size(memory);
}

UINT GlobalFlags(HGLOBAL memory) {
    return GlobalMemoryTable::instance().flags(memory);
}

// Null returned means freed, or that null was passed; a handle that was not live comes back
// unchanged.
HGLOBAL GlobalFree(HGLOBAL memory) {
    if (!memory)
        return nullptr;
    return GlobalMemoryTable::instance().release(memory) ? nullptr : memory;
}

} // extern "C"
