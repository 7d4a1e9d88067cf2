/* VARIANT lifetime calls: initialise, clear (frees what the value owns) and deep copy. */
#ifndef ZX_WIN_VARIANT_H
#define ZX_WIN_VARIANT_H

#include "win/oaidl.h"

ZX_EXTERN_C_BEGIN

ZX_PLATFORM_API void VariantInit(VARIANTARG* pvarg);
ZX_PLATFORM_API HRESULT VariantClear(VARIANTARG* pvarg);
ZX_PLATFORM_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);

ZX_EXTERN_C_END

#endif
