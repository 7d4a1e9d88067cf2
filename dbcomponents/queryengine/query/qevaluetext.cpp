/*
 * Converts a VARIANT to text through the platform's type change and makes text a VT_BSTR again;
 * the original type is not kept, so a number comes back as a string.
 */
#include "qevaluetext.h"

#include "variantaccessors.h"

#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "win/variant.h"

#include <new>

HRESULT ValueToString(const VARIANT& value, NQLib500::SWCharString& text) {
    text.clear();
    const VARTYPE type = VariantGetType(value);
    if (type == VT_EMPTY || type == VT_NULL || VariantIsArray(value) || VariantIsObject(value))
        return S_OK;
    CComVariant converted;
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_BSTR)) || converted.vt != VT_BSTR)
        return kQEValueNotText;
    try {
        text.assign(std::u16string_view(converted.bstrVal ? converted.bstrVal : u"",
                                        SysStringLen(converted.bstrVal)));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ValueFromString(std::u16string_view text, VARIANT& value) {
    // The old value goes before the copy is made, so text must not point into the string that
    // value holds.
    VariantClear(&value);
    BSTR copy = SysAllocStringLen(text.data(), UINT(text.size()));
    if (!copy)
        return E_OUTOFMEMORY;
    value.vt = VT_BSTR;
    value.bstrVal = copy;
    return S_OK;
}
