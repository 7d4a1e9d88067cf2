// Helpers for the OLE Automation value tests: typed VARIANT builders, a comparison that prints
// the value, and COM objects that count their references.
#ifndef ZX_TESTS_OLEAUTTEST_H
#define ZX_TESTS_OLEAUTTEST_H

#include "win/oleauto.h"
#include "win/utf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

namespace oatest {

/// A value to build a VARIANT from: the type, the bits of a scalar, or the text of a BSTR.
struct Val {
    VARTYPE vt = VT_EMPTY;
    VARIANT bits{};
    std::u16string text;
    bool nullText = false;

    /// A fresh VARIANT holding the value (a new BSTR for text); the caller clears it.
    VARIANT make() const {
        VARIANT v = bits;
        v.vt = vt;
        if (vt == VT_BSTR)
            v.bstrVal = nullText ? nullptr : SysAllocStringLen(text.data(), UINT(text.size()));
        return v;
    }
};

template <class T>
Val typed(VARTYPE vt, T x) {
    Val v;
    v.vt = vt;
    std::memcpy(&v.bits.llVal, &x, sizeof x);
    return v;
}

inline Val Empty() {
    return Val{};
}
inline Val Null() {
    return typed<int64_t>(VT_NULL, 0);
}
inline Val I1(int8_t x) {
    return typed(VT_I1, x);
}
inline Val UI1(uint8_t x) {
    return typed(VT_UI1, x);
}
inline Val I2(int16_t x) {
    return typed(VT_I2, x);
}
inline Val UI2(uint16_t x) {
    return typed(VT_UI2, x);
}
inline Val I4(int32_t x) {
    return typed(VT_I4, x);
}
inline Val UI4(uint32_t x) {
    return typed(VT_UI4, x);
}
inline Val Int(int32_t x) {
    return typed(VT_INT, x);
}
inline Val UInt(uint32_t x) {
    return typed(VT_UINT, x);
}
inline Val I8(int64_t x) {
    return typed(VT_I8, x);
}
inline Val UI8(uint64_t x) {
    return typed(VT_UI8, x);
}
inline Val R4(float x) {
    return typed(VT_R4, x);
}
inline Val R8(double x) {
    return typed(VT_R8, x);
}
inline Val Date(double x) {
    return typed(VT_DATE, x);
}
inline Val Cy(int64_t tenThousandths) {
    return typed(VT_CY, tenThousandths);
}
inline Val Bool(bool b) {
    return typed<VARIANT_BOOL>(VT_BOOL, b ? VARIANT_TRUE : VARIANT_FALSE);
}
inline Val Err(int32_t x) {
    return typed(VT_ERROR, x);
}
inline Val Str(std::u16string s) {
    Val v;
    v.vt = VT_BSTR;
    v.text = std::move(s);
    return v;
}
inline Val NullStr() {
    Val v;
    v.vt = VT_BSTR;
    v.nullText = true;
    return v;
}

inline DECIMAL makeDecimal(uint64_t hi32, uint64_t lo64, int scale, bool negative) {
    DECIMAL d{};
    d.Hi32 = ULONG(hi32);
    d.Lo64 = lo64;
    d.scale = BYTE(scale);
    d.sign = negative ? DECIMAL_NEG : 0;
    return d;
}
inline Val Dec(uint64_t lo64, int scale = 0, bool negative = false, uint32_t hi32 = 0) {
    Val v;
    v.vt = VT_DECIMAL;
    v.bits.decVal = makeDecimal(hi32, lo64, scale, negative);
    v.bits.vt = VT_DECIMAL;
    return v;
}

/// The value of a VARIANT as text for messages and comparisons: "VT=3 42".
inline std::string describe(const VARIANT& v) {
    std::string s = "VT=" + std::to_string(v.vt) + " ";
    switch (v.vt) {
    case VT_I1:
        return s + std::to_string(v.cVal);
    case VT_UI1:
        return s + std::to_string(v.bVal);
    case VT_I2:
        return s + std::to_string(v.iVal);
    case VT_UI2:
        return s + std::to_string(v.uiVal);
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        return s + std::to_string(v.lVal);
    case VT_UI4:
    case VT_UINT:
        return s + std::to_string(v.ulVal);
    case VT_I8:
    case VT_CY:
        return s + std::to_string(v.llVal);
    case VT_UI8:
        return s + std::to_string(v.ullVal);
    case VT_R4: {
        char b[40];
        snprintf(b, sizeof b, "%.9g", double(v.fltVal));
        return s + b;
    }
    case VT_R8:
    case VT_DATE: {
        char b[40];
        snprintf(b, sizeof b, "%.17g", v.dblVal);
        return s + b;
    }
    case VT_BOOL:
        return s + std::to_string(v.boolVal);
    case VT_BSTR:
        // Appended piece by piece: GCC 12 at -O3 takes "\"" + std::string for an overlap.
        if (!v.bstrVal)
            return s + "null";
        s += '"';
        s += zx::toUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)));
        s += '"';
        return s;
    case VT_DECIMAL: {
        char b[80];
        snprintf(b, sizeof b, "hi=%u lo=%llu scale=%u sign=%u", v.decVal.Hi32,
                 static_cast<unsigned long long>(v.decVal.Lo64), v.decVal.scale, v.decVal.sign);
        return s + b;
    }
    default:
        return s;
    }
}

/// Same type and same value (R4/R8/DATE bit for bit; NaN equals NaN).
inline bool sameValue(const VARIANT& a, const VARIANT& b) {
    return describe(a) == describe(b);
}

/// Clears a VARIANT at the end of a scope.
struct ScopedVariant {
    VARIANT v;
    ScopedVariant() { VariantInit(&v); }
    explicit ScopedVariant(const Val& x) : v(x.make()) {}
    ~ScopedVariant() { VariantClear(&v); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    VARIANT* operator&() { return &v; }
};

inline std::u16string text(BSTR b) {
    return b ? std::u16string(b, SysStringLen(b)) : u"<null>";
}

/// One VariantChangeTypeEx case: the source, the target type and flags, and the documented
/// result.
struct Conversion {
    const char* name;
    Val source;
    VARTYPE target;
    HRESULT hr;
    Val expected; // compared when hr succeeds (not for an expected VT_EMPTY)
    USHORT flags = 0;
};

inline void PrintTo(const Conversion& c, std::ostream* os) {
    *os << c.name;
}

/// Runs the case: the result, the value of the target's type on success, a destination left
/// alone on failure, and the source untouched.
inline void expectConversion(const Conversion& c) {
    SCOPED_TRACE(c.name);
    ScopedVariant src(c.source), dst;
    const HRESULT hr = VariantChangeTypeEx(&dst, &src, LOCALE_USER_DEFAULT, c.flags, c.target);
    ASSERT_EQ(c.hr, hr) << describe(dst.v);
    if (SUCCEEDED(hr) && c.expected.vt != VT_EMPTY) {
        ScopedVariant want(c.expected);
        EXPECT_TRUE(sameValue(want.v, dst.v))
            << "want " << describe(want.v) << ", got " << describe(dst.v);
    }
    if (FAILED(hr))
        EXPECT_EQ(VT_EMPTY, dst.v.vt) << "a failed conversion leaves the destination alone";
    else
        EXPECT_EQ(c.target, dst.v.vt);
    ScopedVariant again(c.source);
    EXPECT_TRUE(sameValue(again.v, src.v)) << "the source is untouched";
}

/// An object that counts its references and, when asked, answers a value property.
class CountedObject : public IDispatch {
public:
    explicit CountedObject(bool hasValue = false, LONG value = 0)
        : hasValue_(hasValue), value_(value) {}
    virtual ~CountedObject() = default;
    ULONG refs() const { return refs_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*,
                                     VARIANT* result, EXCEPINFO*, UINT*) override {
        if (!hasValue_ || id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || !result)
            return E_NOTIMPL;
        result->vt = VT_I4;
        result->lVal = value_;
        return S_OK;
    }

private:
    ULONG refs_ = 1;
    bool hasValue_;
    LONG value_;
};

} // namespace oatest

#endif
