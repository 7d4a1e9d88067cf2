/*
 * Manages the lifetime of a VARIANT: initialising, clearing and copying, with ownership of
 * strings, arrays and interface references. Both copy functions build the new value in a local
 * VARIANT, using copyOwned for anything owned, and only then hand it to replaceVariant, which
 * clears the old contents. A failed copy therefore leaves the destination untouched, and a source
 * reached through the destination is read before it is freed. VariantCopy keeps references as they
 * are, while VariantCopyInd follows them to the value.
 */
#include "varianttypes.h"
#include "win/oleauto.h"

#include <cstring>

namespace {

using zx::oa::isValidVariantType;
using zx::oa::load;

BSTR copyBstr(BSTR s) {
    // Going by byte length keeps embedded nulls and an odd last byte.
    return SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
}

// A copy of what a value of type vt at data owns: strings and arrays duplicated, interfaces
// given a reference. out's type is set only on success.
HRESULT copyOwned(VARTYPE vt, const void* data, VARIANT& out) {
    // Clears the bytes that a narrower value leaves unwritten.
    out.llVal = 0;
    if (vt & VT_ARRAY) {
        const HRESULT hr = SafeArrayCopy(load<SAFEARRAY*>(data), &out.parray);
        if (FAILED(hr))
            return hr;
    } else if (vt == VT_BSTR) {
        const BSTR source = load<BSTR>(data);
        out.bstrVal = source ? copyBstr(source) : nullptr;
        if (source && !out.bstrVal)
            return E_OUTOFMEMORY;
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        IUnknown* source = load<IUnknown*>(data);
        if (source)
            source->AddRef();
        out.punkVal = source;
    } else if (vt == VT_DECIMAL) {
        // A DECIMAL covers the type word too, so the type is written after this copy.
        std::memcpy(&out.decVal, data, sizeof(DECIMAL));
    } else {
        std::memcpy(&out.llVal, data, zx::oa::valueSize(vt));
    }
    out.vt = vt;
    return S_OK;
}

} // namespace

namespace zx::oa {

HRESULT clearAndReplaceVariant(VARIANT* dest, VARIANT& value) {
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        // value was not taken over, so what it owns is freed here instead of leaking.
        VariantClear(&value);
        return hr;
    }
    *dest = value;
    return S_OK;
}

} // namespace zx::oa

extern "C" {

void VariantInit(VARIANTARG* pvarg) {
    if (!pvarg)
        return;
    // The value bytes are left as they were.
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg)
        return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    if (!isValidVariantType(vt))
        return DISP_E_BADVARTYPE;
    // A reference owns nothing, so only the VARIANT itself is reset.
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            if (pvarg->parray) {
                const HRESULT hr = SafeArrayDestroy(pvarg->parray);
                // Returning before the reset keeps the array in the VARIANT, still owned by it.
                if (FAILED(hr))
                    return hr;
            }
        } else if (vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if ((vt == VT_DISPATCH || vt == VT_UNKNOWN) && pvarg->punkVal) {
            pvarg->punkVal->Release();
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc)
        return E_INVALIDARG;
    const VARTYPE vt = pvargSrc->vt;
    if (!isValidVariantType(vt))
        return DISP_E_BADVARTYPE;
    if (pvargDest == pvargSrc)
        return S_OK;
    VARIANT copy;
    if ((vt & VT_BYREF) || vt == VT_VARIANT) { // references are copied as references
        copy = *pvargSrc;
    } else {
        const HRESULT hr = copyOwned(vt, zx::oa::valueAddress(*pvargSrc, vt), copy);
        if (FAILED(hr))
            return hr;
    }
    return zx::oa::replaceVariant(pvargDest, copy);
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (!pvarDest || !pvargSrc)
        return E_INVALIDARG;
    const VARTYPE vt = pvargSrc->vt;
    if (!isValidVariantType(vt))
        return DISP_E_BADVARTYPE;
    if (!(vt & VT_BYREF) && vt != VT_VARIANT)
        return VariantCopy(pvarDest, pvargSrc);
    // A VARIANT referred to by VT_BYREF|VT_VARIANT may not itself be such a reference.
    if (vt == (VT_BYREF | VT_VARIANT) && pvargSrc->pvarVal &&
        pvargSrc->pvarVal->vt == (VT_BYREF | VT_VARIANT))
        return E_INVALIDARG;
    zx::oa::VariantView view;
    HRESULT hr = zx::oa::resolveVariant(pvargSrc, view);
    if (FAILED(hr))
        return hr;
    VARIANT copy;
    // An empty view may have a null data pointer, which must not reach memcpy.
    if (view.vt == VT_EMPTY) {
        VariantInit(&copy);
        copy.llVal = 0;
    } else if (FAILED(hr = copyOwned(view.vt, view.data, copy))) {
        return hr;
    }
    return zx::oa::replaceVariant(pvarDest, copy);
}

} // extern "C"
