/*
 * Scaling, rounding and comparison of 128-bit mantissas that carry a decimal scale. Moving a value
 * by k decimal places multiplies or divides it by entry k of one table of powers of ten, built at
 * compile time. Before a multiplication the limit is divided by the factor, because a product that
 * wrapped past 128 bits would look like an ordinary number.
 */
#include "decimal96.h"

namespace zx::oa {

namespace {

// 10^38 is the largest power of ten that fits 128 bits (2^128 is about 3.4 * 10^38).
constexpr int kMaxPow10 = 38;

struct Pow10Table {
    u128 values[kMaxPow10 + 1];
    constexpr Pow10Table() : values() {
        values[0] = 1;
        for (int i = 1; i <= kMaxPow10; ++i)
            values[i] = values[i - 1] * 10;
    }
};
constexpr Pow10Table kPow10;

} // namespace

u128 pow10u128(int n) {
    return kPow10.values[n];
}

void setDecimal(DECIMAL& d, u128 mantissa, int scale, bool negative) {
    // The first word is left alone: inside a VARIANT it is the type.
    d.scale = BYTE(scale);
    d.sign = (negative && mantissa != 0) ? DECIMAL_NEG : 0;
    d.Hi32 = ULONG(mantissa >> 64);
    d.Lo64 = ULONGLONG(mantissa);
}

bool rescale(u128 m, int from, int to, u128 limit, u128& out) {
    if (to >= from) {
        const int up = to - from;
        if (m == 0) {
            out = 0;
            return true;
        }
        if (up > kMaxPow10 || m > limit / kPow10.values[up])
            return false;
        out = m * kPow10.values[up];
        return out <= limit;
    }
    const int down = from - to;
    if (down > kMaxPow10) { // m < 10^39, so m / 10^down < 0.5
        out = 0;
        return true;
    }
    const u128 p = kPow10.values[down];
    u128 q = m / p;
    const u128 r = m % p;
    const u128 half = p / 2;
    // A tie goes to the even neighbour: from scale 1 to 0, 25 leaves q = 2 and r = 5 and stays 2,
    // while 35 leaves q = 3 and becomes 4.
    if (r > half || (r == half && (q & 1) != 0))
        ++q;
    out = q;
    return q <= limit;
}

u128 divideTruncating(u128 m, int digits, bool awayFromZero) {
    if (digits <= 0)
        return m;
    if (digits > kMaxPow10)
        return (awayFromZero && m != 0) ? 1 : 0;
    const u128 p = kPow10.values[digits];
    u128 q = m / p;
    if (awayFromZero && m % p != 0)
        ++q;
    return q;
}

// The value with the smaller scale is brought up to the other's; the scales may differ by at most
// 38, the last table index.
int compareScaled(u128 a, int scaleA, u128 b, int scaleB) {
    if (scaleA < scaleB) {
        const u128 p = kPow10.values[scaleB - scaleA];
        // Here a * p would pass the largest u128, so it is greater than whatever b holds.
        if (a > kU128Max / p)
            return 1;
        a *= p;
    } else if (scaleB < scaleA) {
        const u128 p = kPow10.values[scaleA - scaleB];
        if (b > kU128Max / p)
            return -1;
        b *= p;
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compareDecimals(const DECIMAL& a, const DECIMAL& b) {
    const u128 ma = decimalMantissa(a), mb = decimalMantissa(b);
    // A zero with its sign bit set counts as non-negative, so it equals a plain zero.
    const bool na = decimalNegative(a) && ma != 0, nb = decimalNegative(b) && mb != 0;
    if (na != nb)
        return na ? -1 : 1;
    const int c = compareScaled(ma, a.scale, mb, b.scale);
    return na ? -c : c;
}

int u128Digits(u128 m, char* buf) {
    char tmp[40];
    int n = 0;
    do {
        tmp[n++] = char('0' + int(m % 10));
        m /= 10;
    } while (m != 0);
    for (int i = 0; i < n; ++i)
        buf[i] = tmp[n - 1 - i];
    return n;
}

} // namespace zx::oa
