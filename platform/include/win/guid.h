/* GUIDs (class ids, interface ids) with their registry text form "{xxxxxxxx-xxxx-...}". */
#ifndef ZX_WIN_GUID_H
#define ZX_WIN_GUID_H

#include "win/hresult.h"

typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;

typedef GUID IID;
typedef GUID CLSID;

#ifdef __cplusplus
#include <cstring>
#include <functional>

typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
inline BOOL IsEqualGUID(REFGUID a, REFGUID b) { return a == b ? TRUE : FALSE; }
inline BOOL IsEqualIID(REFIID a, REFIID b) { return a == b ? TRUE : FALSE; }
inline BOOL IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b ? TRUE : FALSE; }

namespace zx {

constexpr uint32_t hexDigit(char c) {
    return c >= '0' && c <= '9'   ? uint32_t(c - '0')
           : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
           : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10)
                                  : throw "not a hexadecimal digit";
}

constexpr uint32_t hexValue(const char* s, int digits) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i)
        v = (v << 4) | hexDigit(s[i]);
    return v;
}

/// A GUID from its text "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", checked at compile time.
constexpr GUID makeGuid(const char (&s)[37]) {
    if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        throw "malformed GUID text";
    GUID g{};
    g.Data1 = hexValue(s, 8);
    g.Data2 = uint16_t(hexValue(s + 9, 4));
    g.Data3 = uint16_t(hexValue(s + 14, 4));
    g.Data4[0] = uint8_t(hexValue(s + 19, 2));
    g.Data4[1] = uint8_t(hexValue(s + 21, 2));
    for (int i = 0; i < 6; ++i)
        g.Data4[2 + i] = uint8_t(hexValue(s + 24 + 2 * i, 2));
    return g;
}

/// The interface id of an interface type; each interface declares its own specialisation
/// through ZX_DECLARE_IID.
template <class T>
struct InterfaceId;

struct GuidHash {
    size_t operator()(const GUID& g) const noexcept {
        uint64_t a, b;
        std::memcpy(&a, &g, 8);
        std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
        return std::hash<uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};

} // namespace zx

/// Declares the interface id of interface I from its text form.
#define ZX_DECLARE_IID(I, text)                                                                    \
    template <>                                                                                    \
    struct zx::InterfaceId<I> {                                                                    \
        static constexpr IID value = zx::makeGuid(text);                                           \
    };                                                                                             \
    inline constexpr IID IID_##I = zx::makeGuid(text);

/// The interface id of an interface type or of the type an expression has.
#define ZX_IID_OF(T) (zx::InterfaceId<T>::value)

extern "C" {
#endif

/* "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" into a buffer of at least 39 characters; returns the
   number of characters written with the terminator, or 0 when the buffer is too small. */
ZX_PLATFORM_API int StringFromGUID2(const GUID* guid, LPOLESTR buffer, int cchMax);
/* Parses the braced text form; CO_E_CLASSSTRING when the text is not a GUID. */
ZX_PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out);
ZX_PLATFORM_API HRESULT IIDFromString(LPCOLESTR text, IID* out);

#ifdef __cplusplus
}
#endif

#endif
