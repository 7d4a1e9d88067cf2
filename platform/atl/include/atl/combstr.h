// Owns one BSTR. A null BSTR is the empty text, as in every BSTR call. Constructors and
// operators that cannot allocate raise the class library's exception with E_OUTOFMEMORY;
// the named methods return it.
#ifndef ZX_ATL_COMBSTR_H
#define ZX_ATL_COMBSTR_H

#include "atl/atlexception.h"
#include "win/oleauto.h"

#include <cstring>
#include <memory>
#include <string_view>

class CComBSTR {
public:
    CComBSTR() noexcept = default;
    CComBSTR(std::nullptr_t) noexcept {}
    CComBSTR(const OLECHAR* text) : m_str(allocOrThrow(text, text != nullptr)) {}
    // nSize characters from text (zeros when text is null).
    CComBSTR(UINT nSize, const OLECHAR* text) : m_str(::SysAllocStringLen(text, nSize)) {
        if (!m_str)
            AtlThrow(E_OUTOFMEMORY);
    }
    CComBSTR(std::u16string_view text) : CComBSTR(UINT(text.size()), text.data()) {}
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {
        if (other.m_str && !m_str)
            AtlThrow(E_OUTOFMEMORY);
    }
    CComBSTR(CComBSTR&& other) noexcept : m_str(other.m_str) { other.m_str = nullptr; }
    ~CComBSTR() { ::SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& other) {
        if (this != std::addressof(other))
            replace(other.Copy(), other.m_str != nullptr);
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept {
        if (this != std::addressof(other)) {
            ::SysFreeString(m_str);
            m_str = other.m_str;
            other.m_str = nullptr;
        }
        return *this;
    }
    CComBSTR& operator=(const OLECHAR* text) {
        if (text != m_str)
            replace(::SysAllocString(text), text != nullptr);
        return *this;
    }
    CComBSTR& operator+=(const CComBSTR& other) {
        HRESULT hr = Append(other);
        if (FAILED(hr))
            AtlThrow(hr);
        return *this;
    }

    operator BSTR() const noexcept { return m_str; }
    bool operator!() const noexcept { return m_str == nullptr; }
    // The slot for an out parameter. A string still held is freed first, so filling a
    // non-empty CComBSTR cannot leak it.
    BSTR* operator&() noexcept {
        Empty();
        return &m_str;
    }

    UINT Length() const noexcept { return ::SysStringLen(m_str); }
    UINT ByteLength() const noexcept { return ::SysStringByteLen(m_str); }
    std::u16string_view view() const noexcept { return {m_str ? m_str : u"", Length()}; }

    // A new BSTR with the same bytes (embedded zeros and odd byte lengths kept); null for null.
    BSTR Copy() const noexcept {
        if (!m_str)
            return nullptr;
        return ::SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_str), ByteLength());
    }
    HRESULT CopyTo(BSTR* pbstr) const noexcept {
        if (!pbstr)
            return E_POINTER;
        *pbstr = Copy();
        return (m_str && !*pbstr) ? E_OUTOFMEMORY : S_OK;
    }
    void Empty() noexcept {
        ::SysFreeString(m_str);
        m_str = nullptr;
    }
    void Attach(BSTR src) noexcept {
        if (src != m_str) {
            ::SysFreeString(m_str);
            m_str = src;
        }
    }
    BSTR Detach() noexcept {
        BSTR held = m_str;
        m_str = nullptr;
        return held;
    }

    HRESULT Append(const OLECHAR* text, UINT length) noexcept {
        if (length == 0)
            return S_OK;
        if (!text)
            return E_INVALIDARG;
        UINT old = Length();
        BSTR joined = ::SysAllocStringLen(nullptr, old + length);
        if (!joined)
            return E_OUTOFMEMORY;
        if (old)
            std::memcpy(joined, m_str, old * sizeof(OLECHAR));
        std::memcpy(joined + old, text, length * sizeof(OLECHAR));
        ::SysFreeString(m_str);
        m_str = joined;
        return S_OK;
    }
    HRESULT Append(const OLECHAR* text) noexcept {
        return Append(std::u16string_view(text ? text : u""));
    }
    HRESULT Append(std::u16string_view text) noexcept {
        return Append(text.data(), UINT(text.size()));
    }
    HRESULT Append(const CComBSTR& other) noexcept { return Append(other.m_str, other.Length()); }

    // Texts compare by their characters; null and empty are equal.
    friend bool operator==(const CComBSTR& a, const CComBSTR& b) noexcept {
        return a.view() == b.view();
    }
    friend bool operator==(const CComBSTR& a, const OLECHAR* b) noexcept {
        return a.view() == std::u16string_view(b ? b : u"");
    }

    BSTR m_str = nullptr;

private:
    static BSTR allocOrThrow(const OLECHAR* text, bool wanted) {
        BSTR s = ::SysAllocString(text);
        if (wanted && !s)
            AtlThrow(E_OUTOFMEMORY);
        return s;
    }
    void replace(BSTR fresh, bool wanted) {
        if (wanted && !fresh)
            AtlThrow(E_OUTOFMEMORY);
        ::SysFreeString(m_str);
        m_str = fresh;
    }
};

#endif
