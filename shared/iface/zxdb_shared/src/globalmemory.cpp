// Copies of global-memory blocks, the form in which blob values travel.
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include "win/globalmem.h"

#include <cstring>

// The copy is a separate movable block that the caller must free. A null result stands for a null
// or zero-sized source as well as for a failed lock or allocation.
extern "C" HGLOBAL CopyGlobalMemory(HGLOBAL memory) {
    if (memory == nullptr)
        return nullptr;
    const SIZE_T bytes = GlobalSize(memory);
    if (bytes == 0)
        return nullptr;
    const void* source = GlobalLock(memory);
    if (source == nullptr)
        return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, bytes);
    if (copy != nullptr) {
        if (void* target = GlobalLock(copy)) {
            std::memcpy(target, source, bytes);
            GlobalUnlock(copy);
        } else {
            // A block that cannot be locked cannot be filled, so it is freed rather than returned
            // with zeros.
            GlobalFree(copy);
            copy = nullptr;
        }
    }
    GlobalUnlock(memory);
    return copy;
}
