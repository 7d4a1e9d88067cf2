// Owns one VARIANT (the class is the VARIANT, so it passes where a VARIANT* is wanted).
// Copies are deep (VariantCopy). A copy that fails, and a string that cannot be allocated,
// leave VT_ERROR with the failure's code and raise the class library's exception with it.
#ifndef ZX_ATL_COMVARIANT_H
#define ZX_ATL_COMVARIANT_H

#include "atl/atlexception.h"
#include "atl/combstr.h"
#include "win/oleauto.h"
#include "win/variant.h"

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace zx::atl {

// The scalar types a CComVariant holds directly: the VARTYPE each gives and how it is stored.
template <class T>
struct VariantScalar;

#define ZX_ATL_VARIANT_SCALAR(T, type, member)                                                     \
    template <>                                                                                    \
    struct VariantScalar<T> {                                                                      \
        static constexpr VARTYPE vt = type;                                                        \
        static void store(VARIANT& v, T x) noexcept { v.member = x; }                              \
    };
ZX_ATL_VARIANT_SCALAR(int8_t, VT_I1, cVal)
ZX_ATL_VARIANT_SCALAR(uint8_t, VT_UI1, bVal)
ZX_ATL_VARIANT_SCALAR(int16_t, VT_I2, iVal)
ZX_ATL_VARIANT_SCALAR(uint16_t, VT_UI2, uiVal)
ZX_ATL_VARIANT_SCALAR(int32_t, VT_I4, lVal)
ZX_ATL_VARIANT_SCALAR(uint32_t, VT_UI4, ulVal)
ZX_ATL_VARIANT_SCALAR(int64_t, VT_I8, llVal)
ZX_ATL_VARIANT_SCALAR(uint64_t, VT_UI8, ullVal)
ZX_ATL_VARIANT_SCALAR(float, VT_R4, fltVal)
ZX_ATL_VARIANT_SCALAR(double, VT_R8, dblVal)
ZX_ATL_VARIANT_SCALAR(CY, VT_CY, cyVal)
#undef ZX_ATL_VARIANT_SCALAR

template <>
struct VariantScalar<bool> {
    static constexpr VARTYPE vt = VT_BOOL;
    static void store(VARIANT& v, bool x) noexcept { v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; }
};

template <class T>
concept VariantScalarType = requires {
    VariantScalar<T>::vt;
};

// The other VARTYPEs a scalar may be stored as: a 32-bit integer as VT_INT or an error code,
// an unsigned one as VT_UINT, a double as a date.
template <class T>
constexpr bool variantAccepts(VARTYPE vt) noexcept {
    if (vt == VariantScalar<T>::vt)
        return true;
    if constexpr (std::is_same_v<T, int32_t>)
        return vt == VT_INT || vt == VT_ERROR;
    else if constexpr (std::is_same_v<T, uint32_t>)
        return vt == VT_UINT;
    else if constexpr (std::is_same_v<T, double>)
        return vt == VT_DATE;
    else
        return false;
}

} // namespace zx::atl

class CComVariant : public VARIANT {
public:
    CComVariant() noexcept { ::VariantInit(this); }
    ~CComVariant() { ::VariantClear(this); }

    CComVariant(const CComVariant& src) : CComVariant() { copyOrThrow(&src); }
    CComVariant(const VARIANT& src) : CComVariant() { copyOrThrow(&src); }
    CComVariant(CComVariant&& src) noexcept : VARIANT(src) { src.vt = VT_EMPTY; }

    template <zx::atl::VariantScalarType T>
    CComVariant(T value) noexcept : CComVariant() {
        setScalar(value, zx::atl::VariantScalar<T>::vt);
    }
    // value stored as type vt (e.g. a 32-bit integer as VT_ERROR, a double as VT_DATE); a
    // type that does not fit the value gives VT_ERROR with E_INVALIDARG.
    template <zx::atl::VariantScalarType T>
    CComVariant(T value, VARTYPE vtSrc) noexcept : CComVariant() {
        setScalar(value, vtSrc);
    }
    CComVariant(const OLECHAR* text) : CComVariant() { setString(text); }
    CComVariant(std::u16string_view text) : CComVariant() { setString(text); }
    CComVariant(const CComBSTR& text) : CComVariant() { setString(text.view()); }
    CComVariant(IUnknown* punk) noexcept : CComVariant() { setInterface(VT_UNKNOWN, punk); }
    CComVariant(IDispatch* pdisp) noexcept : CComVariant() { setInterface(VT_DISPATCH, pdisp); }

    CComVariant& operator=(const CComVariant& src) {
        if (this != &src)
            copyOrThrow(&src);
        return *this;
    }
    CComVariant& operator=(const VARIANT& src) {
        if (static_cast<const VARIANT*>(this) != &src)
            copyOrThrow(&src);
        return *this;
    }
    CComVariant& operator=(CComVariant&& src) noexcept {
        if (this != &src) {
            ::VariantClear(this);
            static_cast<VARIANT&>(*this) = src;
            src.vt = VT_EMPTY;
        }
        return *this;
    }
    template <zx::atl::VariantScalarType T>
    CComVariant& operator=(T value) noexcept {
        ::VariantClear(this);
        setScalar(value, zx::atl::VariantScalar<T>::vt);
        return *this;
    }
    CComVariant& operator=(const OLECHAR* text) { return assignString(text); }
    CComVariant& operator=(std::u16string_view text) { return assignString(text); }
    CComVariant& operator=(const CComBSTR& text) { return assignString(text.view()); }
    CComVariant& operator=(IUnknown* punk) noexcept { return assignInterface(VT_UNKNOWN, punk); }
    CComVariant& operator=(IDispatch* pdisp) noexcept {
        return assignInterface(VT_DISPATCH, pdisp);
    }

    HRESULT Clear() noexcept { return ::VariantClear(this); }
    HRESULT Copy(const VARIANT* src) noexcept { return ::VariantCopy(this, src); }
    // Takes over src's value; src is left VT_EMPTY.
    HRESULT Attach(VARIANT* src) noexcept {
        if (!src)
            return E_INVALIDARG;
        HRESULT hr = ::VariantClear(this);
        if (FAILED(hr))
            return hr;
        static_cast<VARIANT&>(*this) = *src;
        src->vt = VT_EMPTY;
        return S_OK;
    }
    // Hands the value over to dest (whose old value is cleared); this is left VT_EMPTY.
    HRESULT Detach(VARIANT* dest) noexcept {
        if (!dest)
            return E_POINTER;
        HRESULT hr = ::VariantClear(dest);
        if (FAILED(hr))
            return hr;
        *dest = *this;
        vt = VT_EMPTY;
        return S_OK;
    }

private:
    template <class T>
    void setScalar(T value, VARTYPE vtSrc) noexcept {
        if (!zx::atl::variantAccepts<T>(vtSrc)) {
            setError(E_INVALIDARG);
            return;
        }
        zx::atl::VariantScalar<T>::store(*this, value);
        vt = vtSrc;
    }
    // Text into a fresh BSTR; a null pointer gives VT_BSTR with a null BSTR (the empty text).
    void setString(const OLECHAR* text) {
        vt = VT_BSTR;
        bstrVal = nullptr;
        if (text && !(bstrVal = ::SysAllocString(text)))
            failWith(E_OUTOFMEMORY);
    }
    void setString(std::u16string_view text) {
        vt = VT_BSTR;
        bstrVal = ::SysAllocStringLen(text.data(), UINT(text.size()));
        if (!bstrVal)
            failWith(E_OUTOFMEMORY);
    }
    template <class Text>
    CComVariant& assignString(Text text) {
        // Built before the old value goes, since the text may live in it.
        CComVariant fresh(text);
        return *this = static_cast<CComVariant&&>(fresh);
    }
    template <class I>
    void setInterface(VARTYPE type, I* itf) noexcept {
        vt = type;
        if constexpr (std::is_same_v<I, IDispatch>)
            pdispVal = itf;
        else
            punkVal = itf;
        if (itf)
            itf->AddRef();
    }
    template <class I>
    CComVariant& assignInterface(VARTYPE type, I* itf) noexcept {
        if (itf)
            itf->AddRef(); // before the old value goes, which may hold the only reference
        ::VariantClear(this);
        setInterface(type, itf);
        if (itf)
            itf->Release();
        return *this;
    }
    // A failed copy may or may not have cleared the old value (VariantCopy refuses some
    // sources before it touches the destination), so it is cleared here before VT_ERROR.
    void copyOrThrow(const VARIANT* src) {
        HRESULT hr = ::VariantCopy(this, src);
        if (FAILED(hr)) {
            ::VariantClear(this);
            failWith(hr);
        }
    }
    void setError(HRESULT hr) noexcept {
        vt = VT_ERROR;
        scode = hr;
    }
    [[noreturn]] void failWith(HRESULT hr) {
        setError(hr);
        AtlThrow(hr);
    }
};

static_assert(sizeof(CComVariant) == sizeof(VARIANT), "CComVariant is a VARIANT");

#endif
