/*
 * Converts a VARIANT's value from one type to another. coerceValue picks the route from the source
 * and target types: text goes to textToValue, a text target to valueToText, arrays, objects and
 * error codes to helpers of their own, and the remaining scalars pass through a common Number.
 * Results own their string, array or interface reference. The type of out is set only once a
 * conversion has succeeded, so callers can rely on it after a failure.
 */
#include "coerce.h"

#include "bstrlayout.h"
#include "datetext.h"
#include "decimal96.h"
#include "numformat.h"
#include "numparse.h"
#include "scalarnumber.h"
#include "win/oleauto.h"

#include <cstring>

namespace zx::oa {

namespace {

constexpr IID kNullIid{};

char16_t foldAscii(char16_t c) {
    return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
}

// Only the text is folded, so word must be given in lower case. Both must end together: "tru" and
// "truex" do not match "true".
bool equalsWord(const char16_t* s, size_t n, const char* word) {
    size_t k = 0;
    for (; k < n && word[k]; ++k)
        if (foldAscii(s[k]) != char16_t(word[k]))
            return false;
    return k == n && word[k] == 0;
}

HRESULT textToBool(const char16_t* s, size_t n, VARIANT& out) {
    // Blanks are trimmed here for the two words only; parseNumber is given the whole text and
    // applies its own rules for blanks.
    size_t b = 0, e = n;
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    bool value;
    if (equalsWord(s + b, e - b, "true")) {
        value = true;
    } else if (equalsWord(s + b, e - b, "false")) {
        value = false;
    } else {
        ParsedNumber p;
        if (!parseNumber(s, n, p))
            return DISP_E_TYPEMISMATCH;
        // Text that is neither word counts as a number, and any number but zero is true: "2" gives
        // VARIANT_TRUE.
        value = !p.isZero();
    }
    // Clears all eight bytes first, because the Boolean fills only two of them.
    out.llVal = 0;
    out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    out.vt = VT_BOOL;
    return S_OK;
}

[[gnu::always_inline]] inline HRESULT textToNumber(const char16_t* s, size_t n, VARTYPE target,
                                                   VARIANT& out) {
    ParsedNumber p;
    if (!parseNumber(s, n, p))
        return DISP_E_TYPEMISMATCH;
    HRESULT hr;
    switch (target) {
    case VT_R8: {
        double d;
        if (FAILED(hr = parsedToDouble(p, d)))
            return hr;
        out.dblVal = d;
        break;
    }
    case VT_R4: {
        float f;
        if (FAILED(hr = parsedToFloat(p, f)))
            return hr;
        out.llVal = 0;
        out.fltVal = f;
        break;
    }
    case VT_CY: {
        int64_t c;
        if (FAILED(hr = parsedToCurrency(p, c)))
            return hr;
        out.cyVal.int64 = c;
        break;
    }
    case VT_DECIMAL: {
        DECIMAL d{};
        if (FAILED(hr = parsedToDecimal(p, d)))
            return hr;
        // A DECIMAL covers the whole VARIANT, its type field included, so the type must be written
        // after this, as the end of the function does.
        out.decVal = d;
        break;
    }
    default: {
        if (!isIntegerType(target))
            return DISP_E_TYPEMISMATCH;
        SignedMagnitude v;
        bool wrap;
        if (FAILED(hr = parsedToInteger(p, v, wrap)))
            return hr;
        // Returns directly, as storeInteger completes out for integer targets, including the range
        // check that wrap influences.
        return storeInteger(v, wrap, target, out);
    }
    }
    out.vt = target;
    return S_OK;
}

// The rare conversions from here to coerceError are kept out of line, so that coerceValue's
// common paths stay short.
__attribute__((noinline)) HRESULT bstrToArray(BSTR s, VARIANT& out) {
    const UINT bytes = SysStringByteLen(s);
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, bytes);
    if (!psa)
        return E_OUTOFMEMORY;
    // A null or empty string becomes an array of no elements, with nothing to copy.
    if (bytes)
        std::memcpy(psa->pvData, s, bytes);
    out.parray = psa;
    out.vt = VT_ARRAY | VT_UI1;
    return S_OK;
}

__attribute__((noinline)) HRESULT arrayToBstr(SAFEARRAY* psa, VARIANT& out) {
    if (!psa || SafeArrayGetDim(psa) != 1)
        return DISP_E_TYPEMISMATCH;
    void* data;
    HRESULT hr = SafeArrayAccessData(psa, &data);
    if (FAILED(hr))
        return hr;
    // The element count serves as a byte count, which holds because coerceArray lets only VT_UI1
    // arrays through. An odd count is kept: 3 elements give a BSTR of 3 bytes.
    BSTR b = SysAllocStringByteLen(static_cast<LPCSTR>(data), psa->rgsabound[0].cElements);
    SafeArrayUnaccessData(psa);
    if (!b)
        return E_OUTOFMEMORY;
    out.bstrVal = b;
    out.vt = VT_BSTR;
    return S_OK;
}

// Arrays convert only between a byte array and the string of its bytes.
__attribute__((noinline)) HRESULT coerceArray(const VariantView& view, VARTYPE target,
                                              VARIANT& out) {
    if (view.vt == (VT_ARRAY | VT_UI1) && target == VT_BSTR)
        return arrayToBstr(load<SAFEARRAY*>(view.data), out);
    if (view.vt == VT_BSTR && target == (VT_ARRAY | VT_UI1))
        return bstrToArray(load<BSTR>(view.data), out);
    return DISP_E_TYPEMISMATCH;
}

// Objects: to another interface by QueryInterface; to a scalar through the object's value
// property (DISPID_VALUE) unless VARIANT_NOVALUEPROP.
__attribute__((noinline)) HRESULT coerceObject(const VariantView& view, VARTYPE target, LCID lcid,
                                               USHORT flags, VARIANT& out) {
    IUnknown* object = load<IUnknown*>(view.data);
    if (target == VT_UNKNOWN || target == VT_DISPATCH) {
        void* result = nullptr;
        // A null object converts to a null pointer of the other interface type, and that is a
        // success.
        if (object) {
            const HRESULT hr = object->QueryInterface(
                target == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &result);
            if (FAILED(hr))
                return hr;
        }
        // byref shares its storage with the interface pointers. The reference that QueryInterface
        // added now belongs to out.
        out.byref = result;
        out.vt = target;
        return S_OK;
    }
    if ((flags & VARIANT_NOVALUEPROP) || !object)
        return DISP_E_TYPEMISMATCH;
    IDispatch* dispatch = nullptr;
    // Whatever goes wrong in reaching the value property, here or in Invoke, is told as a type
    // mismatch, not with the object's own code.
    if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
        return DISP_E_TYPEMISMATCH;
    DISPPARAMS none{};
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = dispatch->Invoke(DISPID_VALUE, kNullIid, lcid, DISPATCH_PROPERTYGET, &none, &value,
                                  nullptr, nullptr);
    dispatch->Release();
    if (FAILED(hr))
        return DISP_E_TYPEMISMATCH;
    // Converts in place. The added VARIANT_NOVALUEPROP stops the search after one step: if the
    // value property yields another object, that one is not asked for its value in turn, so
    // objects that refer to each other cannot recurse without end.
    hr = VariantChangeTypeEx(&value, &value, lcid, USHORT(flags | VARIANT_NOVALUEPROP), target);
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    // A plain copy hands over whatever value owns, so value must not be cleared after it.
    out = value;
    return S_OK;
}

// VT_ERROR carries its code as a 32-bit integer to and from the integer types only.
__attribute__((noinline)) HRESULT coerceError(const VariantView& view, VARTYPE target,
                                              VARIANT& out) {
    if (view.vt == VT_ERROR)
        return isIntegerType(target)
                   ? storeNumber(Number::ofSigned(load<SCODE>(view.data)), target, out)
                   : DISP_E_TYPEMISMATCH;
    if (!isIntegerType(view.vt))
        return DISP_E_TYPEMISMATCH;
    Number n;
    HRESULT hr = readNumber(view.vt, view.data, n);
    // The code is stored as a VT_I4 and then only relabelled, so a number that storeInteger
    // refuses for VT_I4 is refused here too.
    if (FAILED(hr) || FAILED(hr = storeInteger(n.integer, false, VT_I4, out)))
        return hr;
    out.vt = VT_ERROR;
    return S_OK;
}

} // namespace

HRESULT textToValue(const char16_t* text, size_t length, VARTYPE target, VARIANT& out) {
    switch (target) {
    case VT_BOOL:
        return textToBool(text, length, out);
    case VT_DATE: {
        double d;
        // No flags are passed, so both the date and the time of the text are kept.
        const HRESULT hr = parseDateText(text, length, 0, d);
        if (FAILED(hr))
            return hr;
        out.date = d;
        out.vt = VT_DATE;
        return S_OK;
    }
    default:
        return textToNumber(text, length, target, out);
    }
}

namespace {

// An integer written straight into its BSTR.
HRESULT integerToText(bool negative, uint64_t magnitude, BSTR& out) {
    // The digits end at the end of the buffer and first marks where they begin, so the length is
    // the distance between the two.
    char16_t text[kIntegerTextMax];
    char16_t* const end = text + kIntegerTextMax;
    const char16_t* first = writeInteger(negative, magnitude, end);
    out = SysAllocStringLen(first, UINT(end - first));
    return out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

HRESULT valueToText(const VariantView& view, bool boolWords, ULONG dateFlags, BSTR& out) {
    // Integer types are settled first and never use the buffer below, which is sized for the
    // longer of a number and a date.
    if (SignedMagnitude integer; readInteger(view.vt, view.data, integer))
        return integerToText(integer.negative, uint64_t(integer.magnitude), out);
    char buf[kNumberTextMax > kDateTextMax ? kNumberTextMax : kDateTextMax];
    size_t n = 0;
    switch (view.vt) {
    // An empty value leaves n at 0 and becomes an empty string, not a null one.
    case VT_EMPTY:
        break;
    case VT_R4:
        n = formatSingle(load<float>(view.data), buf);
        break;
    case VT_R8:
        n = formatReal(load<double>(view.data), 15, buf);
        break;
    case VT_CY:
        n = formatCurrency(load<int64_t>(view.data), buf);
        break;
    case VT_DECIMAL: {
        const DECIMAL d = load<DECIMAL>(view.data);
        // The fields of a DECIMAL come from the caller, so they are checked before the formatter
        // relies on them.
        if (!decimalIsValid(d))
            return E_INVALIDARG;
        n = formatDecimal(d, buf);
        break;
    }
    case VT_DATE: {
        const HRESULT hr = formatDateText(load<double>(view.data), dateFlags, buf, n);
        if (FAILED(hr))
            return hr;
        break;
    }
    case VT_BOOL: {
        // Without words a Boolean is its 16-bit value, also one that is neither
        // VARIANT_TRUE nor VARIANT_FALSE (1 is "1"); with words any non-zero value is true.
        const VARIANT_BOOL value = load<VARIANT_BOOL>(view.data);
        if (!boolWords)
            return integerToText(value < 0, uint64_t(value < 0 ? -int32_t(value) : value), out);
        const char* text = value != VARIANT_FALSE ? "True" : "False";
        n = std::strlen(text);
        std::memcpy(buf, text, n);
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    return allocBstrFromAscii(buf, n, &out);
}

// The order of the tests matters: each one removes types that the later ones need not expect. By
// the end both source and target are plain scalars that Number can carry.
HRESULT coerceValue(const VariantView& view, VARTYPE target, LCID lcid, USHORT flags,
                    VARIANT& out) {
    const VARTYPE source = view.vt;
    // Text read as a number, a Boolean or a date: the commonest conversion, looked at first.
    if (source == VT_BSTR && target > VT_NULL && target != VT_BSTR && isScalarType(target) &&
        target != VT_DISPATCH && target != VT_UNKNOWN) {
        // A null BSTR is read as empty text. The division drops an odd last byte.
        const BSTR s = load<BSTR>(view.data);
        return textToValue(s ? s : u"", bstrByteLength(s) / sizeof(OLECHAR), target, out);
    }
    // Comes before any look at the source, so VT_NULL, error codes and arrays can become VT_EMPTY
    // as well.
    if (target == VT_EMPTY) {
        out.vt = VT_EMPTY;
        return S_OK;
    }
    // Every scalar value, objects included, converts to VT_NULL (the value is dropped); an error
    // code and an array do not. VT_NULL itself converts to nothing else.
    if (target == VT_NULL) {
        if (source == VT_ERROR || (source & VT_ARRAY))
            return DISP_E_TYPEMISMATCH;
        out.vt = VT_NULL;
        return S_OK;
    }
    if (source == VT_NULL)
        return DISP_E_TYPEMISMATCH;
    // The combined bits catch an array on either side; coerceArray then accepts its two pairs and
    // refuses the rest.
    if ((source | target) & VT_ARRAY)
        return coerceArray(view, target, out);
    if (source == VT_DISPATCH || source == VT_UNKNOWN)
        return coerceObject(view, target, lcid, flags, out);
    // Only an object can become an object, and those sources have already been dealt with.
    if (target == VT_DISPATCH || target == VT_UNKNOWN)
        return DISP_E_TYPEMISMATCH;
    if (target == VT_BSTR) {
        // Held apart from out, which therefore stays untouched if the formatting fails.
        BSTR text;
        const HRESULT hr =
            valueToText(view, (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) != 0, 0, text);
        if (FAILED(hr))
            return hr;
        out.bstrVal = text;
        out.vt = VT_BSTR;
        return S_OK;
    }
    if (source == VT_ERROR || target == VT_ERROR)
        return coerceError(view, target, out);
    // Going through Number means one reader and one writer per type instead of code for every pair
    // of types.
    Number n;
    const HRESULT hr = readNumber(source, view.data, n);
    return FAILED(hr) ? hr : storeNumber(n, target, out);
}

} // namespace zx::oa
