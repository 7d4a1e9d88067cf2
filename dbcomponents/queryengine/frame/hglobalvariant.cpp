// A blob's global memory as a byte-array VARIANT, and back.
#include "vtconvert.h"

#include "qeassert.h"
#include "safearrayhelpers.h"
#include "variantaccessors.h"
#include "variantbytes.h"

#include "win/globalmem.h"
#include "win/safearray.h"
#include "win/variant.h"

#include <cstdint>
#include <cstring>

// The VARIANT is cleared first, so no path leaves its old value. A block that cannot be locked or
// has size 0 gives an empty VARIANT and still counts as success.
DbResult HGlobalToByteArrayVariant(HGLOBAL handle, VARIANT& v) {
    VariantClear(&v);
    if ((GlobalFlags(handle) & GMEM_INVALID_HANDLE) != 0) {
        QE_ASSERT(false);
        return DbErr_Unexpected;
    }
    const void* bytes = GlobalLock(handle);
    if (bytes == nullptr)
        return DbErr_NoError;
    const SIZE_T size = GlobalSize(handle);
    // An array holds at most 2^32 - 1 bytes; a block beyond that leaves the VARIANT empty too.
    if (size > 0 && size <= UINT32_MAX)
        BufferToByteArrayVariant(static_cast<const BYTE*>(bytes), uint32_t(size), &v);
    GlobalUnlock(handle);
    return DbErr_NoError;
}

// Copies the bytes into a new block that the caller then owns. An empty array succeeds with a null
// handle, so success alone does not mean there is a block.
DbResult ByteArrayVariantToHGlobal(const VARIANT& v, HGLOBAL& handle) {
    handle = nullptr;
    if (!VariantIsByteArray(v))
        return DbErr_ConversionFailed;
    SAFEARRAY* array = VariantGetArray(v);
    const int32_t count = SafeArrayGetCount(array);
    if (count <= 0)
        return DbErr_NoError;
    void* bytes = nullptr;
    if (FAILED(SafeArrayAccessData(array, &bytes)) || !bytes)
        return DbErr_Unexpected;
    // This result stands for both a failed allocation and a failed lock; only a finished copy
    // replaces it.
    DbResult result = DbErr_OutOfMemory;
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, SIZE_T(count))) {
        if (void* target = GlobalLock(block)) {
            std::memcpy(target, bytes, size_t(count));
            GlobalUnlock(block);
            // The handle is passed out only once the block is filled and unlocked, so the caller
            // never sees a partial one.
            handle = block;
            result = DbErr_NoError;
        } else {
            GlobalFree(block);
        }
    }
    // Balances SafeArrayAccessData on success and failure alike; otherwise the array would stay
    // locked.
    SafeArrayUnaccessData(array);
    return result;
}
