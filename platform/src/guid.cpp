/*
 * Converts GUIDs to and from the braced text form of 38 characters. Parsing moves one cursor
 * through the text with expect and readHex, each of which advances it only on a match, so the
 * first mismatch ends the parse.
 */
#include "win/guid.h"

namespace {

template <class Ch>
int hexDigitOf(Ch c) {
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

// Reads exactly digits characters, most significant first: "1F" gives 0x1F. A terminator is not a
// hex digit, so a short text stops here before anything beyond its end is read.
bool readHex(LPCOLESTR& p, int digits, uint32_t& out) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        int d = hexDigitOf(p[i]);
        if (d < 0)
            return false;
        v = (v << 4) | uint32_t(d);
    }
    p += digits;
    out = v;
    return true;
}

bool expect(LPCOLESTR& p, OLECHAR c) {
    if (*p != c)
        return false;
    ++p;
    return true;
}

} // namespace

// Returns the characters written including the terminator, which is 39, or 0 when the buffer is
// too small.
extern "C" int StringFromGUID2(const GUID* guid, LPOLESTR buffer, int cchMax) {
    if (!guid || !buffer || cchMax < 39)
        return 0;
    static const char digits[] = "0123456789ABCDEF";
    int n = 0;
    auto put = [&](char c) { buffer[n++] = OLECHAR(c); };
    auto hex = [&](uint32_t v, int count) {
        for (int i = count - 1; i >= 0; --i)
            put(digits[(v >> (4 * i)) & 0xF]);
    };
    put('{');
    hex(guid->Data1, 8);
    put('-');
    hex(guid->Data2, 4);
    put('-');
    hex(guid->Data3, 4);
    put('-');
    hex(guid->Data4[0], 2);
    hex(guid->Data4[1], 2);
    put('-');
    for (int i = 2; i < 8; ++i)
        hex(guid->Data4[i], 2);
    put('}');
    buffer[n++] = 0;
    return n;
}

extern "C" HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out) {
    // out is cleared before the text is looked at, so a failed parse leaves a zero GUID and never
    // a partial one.
    if (!out)
        return E_INVALIDARG;
    *out = GUID{};
    if (!text)
        return CO_E_CLASSSTRING;
    LPCOLESTR p = text;
    GUID g{};
    uint32_t v = 0;
    if (!expect(p, u'{') || !readHex(p, 8, g.Data1) || !expect(p, u'-') || !readHex(p, 4, v))
        return CO_E_CLASSSTRING;
    g.Data2 = uint16_t(v);
    if (!expect(p, u'-') || !readHex(p, 4, v))
        return CO_E_CLASSSTRING;
    g.Data3 = uint16_t(v);
    if (!expect(p, u'-'))
        return CO_E_CLASSSTRING;
    for (int i = 0; i < 8; ++i) {
        // The last dash follows the second byte of Data4, splitting it into groups of 4 and 12
        // digits.
        if (i == 2 && !expect(p, u'-'))
            return CO_E_CLASSSTRING;
        if (!readHex(p, 2, v))
            return CO_E_CLASSSTRING;
        g.Data4[i] = uint8_t(v);
    }
    // Text after the closing brace is refused.
    if (!expect(p, u'}') || *p != 0)
        return CO_E_CLASSSTRING;
    *out = g;
    return S_OK;
}

// Same parse, but a malformed or null text is reported as E_INVALIDARG.
extern "C" HRESULT IIDFromString(LPCOLESTR text, IID* out) {
    HRESULT hr = CLSIDFromString(text, out);
    return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}
