// The text conversions of single scalar types, over the same rules as VariantChangeType.
#include "coerce.h"
#include "win/oleauto.h"

#include <cstring>
#include <string>

namespace {

// A null text is a null BSTR, which reads as no value of any type.
template <class T>
HRESULT fromText(LPCOLESTR text, VARTYPE vt, T* out) {
    if (!out)
        return E_INVALIDARG;
    if (!text)
        return DISP_E_TYPEMISMATCH;
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = zx::oa::textToValue(text, std::char_traits<char16_t>::length(text), vt, v);
    if (SUCCEEDED(hr))
        std::memcpy(out, zx::oa::valueAddress(v, vt), sizeof(T));
    return hr;
}

template <class T>
HRESULT toText(VARTYPE vt, T value, bool boolWords, BSTR* out) {
    if (!out)
        return E_INVALIDARG;
    return zx::oa::valueToText(zx::oa::VariantView{vt, &value}, boolWords, 0, *out);
}

} // namespace

extern "C" {

HRESULT VarR8FromStr(LPCOLESTR strIn, LCID, ULONG, DOUBLE* pdblOut) {
    return fromText(strIn, VT_R8, pdblOut);
}

HRESULT VarI4FromStr(LPCOLESTR strIn, LCID, ULONG, LONG* plOut) {
    return fromText(strIn, VT_I4, plOut);
}

HRESULT VarI8FromStr(LPCOLESTR strIn, LCID, ULONG, LONGLONG* pi64Out) {
    return fromText(strIn, VT_I8, pi64Out);
}

HRESULT VarBoolFromStr(LPCOLESTR strIn, LCID, ULONG, VARIANT_BOOL* pboolOut) {
    return fromText(strIn, VT_BOOL, pboolOut);
}

HRESULT VarBstrFromR8(DOUBLE dblIn, LCID, ULONG, BSTR* pbstrOut) {
    return toText(VT_R8, dblIn, false, pbstrOut);
}

HRESULT VarBstrFromBool(VARIANT_BOOL boolIn, LCID, ULONG, BSTR* pbstrOut) {
    return toText(VT_BOOL, boolIn, true, pbstrOut);
}

} // extern "C"
