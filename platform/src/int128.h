// 128-bit integers for exact DECIMAL, currency and integer arithmetic of the value conversions.
#ifndef ZX_PLATFORM_INT128_H
#define ZX_PLATFORM_INT128_H

namespace zx::oa {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

constexpr u128 kU128Max = ~u128(0);

/// A signed value as sign and magnitude, wide enough for every integer, currency and DECIMAL.
struct SignedMagnitude {
    bool negative = false;
    u128 magnitude = 0;
};

} // namespace zx::oa

#endif
