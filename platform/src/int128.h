// 128-bit integers for exact DECIMAL, currency and integer arithmetic of the value conversions.
#ifndef ZX_PLATFORM_INT128_H
#define ZX_PLATFORM_INT128_H

#include <cstdint>

namespace zx::oa {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

constexpr u128 kU128Max = ~u128(0);
constexpr u128 kTwo63 = u128(1) << 63;

/// A signed value as sign and magnitude, wide enough for every integer, currency and DECIMAL.
struct SignedMagnitude {
    bool negative = false;
    u128 magnitude = 0;
};

/// A sign and magnitude as a 64-bit signed integer; false (out untouched) beyond its range.
inline bool toInt64(bool negative, u128 magnitude, int64_t& out) {
    if (negative ? magnitude > kTwo63 : magnitude >= kTwo63)
        return false;
    out = negative ? int64_t(0 - uint64_t(magnitude)) : int64_t(uint64_t(magnitude));
    return true;
}

} // namespace zx::oa

#endif
