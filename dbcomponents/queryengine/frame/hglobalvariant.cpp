// A blob's global memory as a byte-array VARIANT.
#include "vtconvert.h"

#include "qeassert.h"
#include "variantbytes.h"

#include "win/globalmem.h"
#include "win/variant.h"

#include <cstdint>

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
