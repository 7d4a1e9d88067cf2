// The layout of a BSTR: a 32-bit length in bytes just before the first character, and a zero
// character after the last. Allocated only by the SysAllocString calls (bstr.cpp).
#ifndef ZX_PLATFORM_BSTRLAYOUT_H
#define ZX_PLATFORM_BSTRLAYOUT_H

#include "win/wintypes.h"

#include <cstdint>
#include <cstring>

namespace zx::oa {

inline constexpr size_t kBstrPrefix = sizeof(uint32_t);

/// The length in bytes of a BSTR; 0 for a null one.
inline UINT bstrByteLength(const OLECHAR* text) {
    if (!text)
        return 0;
    uint32_t length;
    std::memcpy(&length, reinterpret_cast<const char*>(text) - kBstrPrefix, kBstrPrefix);
    return length;
}

} // namespace zx::oa

#endif
