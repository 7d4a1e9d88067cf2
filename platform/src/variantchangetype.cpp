/*
 * Converts a VARIANT to another type, in place if source and destination are the same. The source
 * is resolved to the value it stands for, coerceValue builds the result in a local VARIANT, and
 * replaceVariant then clears the destination, which stays unchanged if the conversion fails.
 */
#include "coerce.h"
#include "win/oleauto.h"

namespace {

bool isValidTarget(VARTYPE vt) {
    if (vt & VT_ARRAY)
        return (vt & ~(VT_ARRAY | VT_TYPEMASK)) == 0 &&
               zx::oa::isArrayElementType(VARTYPE(vt & VT_TYPEMASK));
    return zx::oa::isScalarType(vt);
}

} // namespace

extern "C" {

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                          VARTYPE vt) {
    return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid,
                            USHORT wFlags, VARTYPE vt) {
    if (!pvargDest || !pvarSrc)
        return E_INVALIDARG;
    if (!isValidTarget(vt))
        return DISP_E_BADVARTYPE;
    zx::oa::VariantView view;
    HRESULT hr = zx::oa::resolveVariantFast(pvarSrc, view);
    if (FAILED(hr))
        return hr;
    if (view.vt == vt) {
        const bool isReference = (pvarSrc->vt & VT_BYREF) || pvarSrc->vt == VT_VARIANT;
        // A reference converted in place must still be copied, because the destination has to hold
        // the value itself.
        return pvargDest == pvarSrc && !isReference ? S_OK : VariantCopyInd(pvargDest, pvarSrc);
    }
    VARIANT result;
    result.vt = VT_EMPTY;
    result.wReserved1 = result.wReserved2 = result.wReserved3 = 0;
    result.llVal = 0;
    hr = zx::oa::coerceValue(view, vt, lcid, wFlags, result);
    if (FAILED(hr))
        return hr;
    return zx::oa::replaceVariant(pvargDest, result);
}

} // extern "C"
