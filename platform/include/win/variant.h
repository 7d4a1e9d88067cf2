/* VARIANT lifetime calls: initialise, clear (frees what the value owns), deep copy, and copy with
   references resolved. */
#ifndef ZX_WIN_VARIANT_H
#define ZX_WIN_VARIANT_H

#include "win/oaidl.h"

ZX_EXTERN_C_BEGIN

ZX_PLATFORM_API void VariantInit(VARIANTARG* pvarg);
/* Frees a BSTR, releases an interface, destroys an array with its contents (DISP_E_ARRAYISLOCKED
   while it is locked, the VARIANT then unchanged), and leaves VT_EMPTY. By-reference values and
   the nested form VT_VARIANT (the address of another VARIANT) own nothing. */
ZX_PLATFORM_API HRESULT VariantClear(VARIANTARG* pvarg);
/* Deep copy: strings and arrays are duplicated, interfaces get a reference; by-reference values
   are copied as references. The destination is cleared only once the copy has succeeded. */
ZX_PLATFORM_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
/* As VariantCopy, but by-reference values (and nested VARIANTs) are replaced by copies of what
   they refer to; source and destination may be the same VARIANT. */
ZX_PLATFORM_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);

ZX_EXTERN_C_END

#endif
