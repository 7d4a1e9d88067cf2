// Exact arithmetic on the 96-bit mantissa of DECIMAL and on scaled 128-bit integers.
#ifndef ZX_PLATFORM_DECIMAL96_H
#define ZX_PLATFORM_DECIMAL96_H

#include "int128.h"
#include "win/oaidl.h"

namespace zx::oa {

constexpr int kMaxDecimalScale = 28;
constexpr u128 kDecimalMantissaMax = (u128(1) << 96) - 1;

/// 10^n for n in 0..38.
u128 pow10u128(int n);

inline u128 decimalMantissa(const DECIMAL& d) {
    return (u128(d.Hi32) << 64) | d.Lo64;
}
inline bool decimalNegative(const DECIMAL& d) {
    return (d.sign & DECIMAL_NEG) != 0;
}
/// Scale 0..28 and a sign byte of 0 or 0x80.
inline bool decimalIsValid(const DECIMAL& d) {
    return d.scale <= kMaxDecimalScale && (d.sign & ~DECIMAL_NEG) == 0;
}
/// Stores a mantissa (at most 96 bits) with its scale; zero is never negative.
void setDecimal(DECIMAL& d, u128 mantissa, int scale, bool negative);

/// Brings m from scale `from` to scale `to`: multiplies when to > from, else divides rounding
/// half to even. False when the result would exceed `limit`.
bool rescale(u128 m, int from, int to, u128 limit, u128& out);
/// Divides by 10^digits rounding towards zero (truncate) or away from zero (ceiling of the
/// magnitude).
u128 divideTruncating(u128 m, int digits, bool awayFromZero);

/// Three-way comparison (-1, 0, 1) of two non-negative scaled values.
int compareScaled(u128 a, int scaleA, u128 b, int scaleB);
/// Three-way comparison of two valid DECIMALs.
int compareDecimals(const DECIMAL& a, const DECIMAL& b);

/// Decimal digits of m into buf (at least 40 characters); returns the count.
int u128Digits(u128 m, char* buf);

} // namespace zx::oa

#endif
