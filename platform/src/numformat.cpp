/*
 * Turns doubles, floats, currency and decimal values into ASCII text in a caller's buffer, and
 * integers into UTF-16 text. The integer writer fills backwards from an end pointer; the others
 * write forwards and return a length, without a terminator. Floats take the path of doubles after
 * ties are adjusted, while currency and decimals become a digit string with a scale and share one
 * routine that places the point. The last function widens finished ASCII text into a new BSTR.
 */
#include "numformat.h"

#include "decimal96.h"
#include "win/oleauto.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zx::oa {

namespace {

size_t copyText(const char* text, char* buf) {
    const size_t n = std::strlen(text);
    std::memcpy(buf, text, n);
    return n;
}

// The integer digits, then a fraction of `scale` digits without its trailing zeros.
size_t writeScaled(bool negative, const char* digits, int count, int scale, char* buf) {
    size_t k = 0;
    if (negative)
        buf[k++] = '-';
    // Zero or negative when the value is below 1. Digits "12345" with scale 4 give 1 and "1.2345";
    // "50" with scale 4 gives -2 and "0.005".
    const int integerDigits = count - scale;
    if (integerDigits <= 0) {
        buf[k++] = '0';
    } else {
        std::memcpy(buf + k, digits, size_t(integerDigits));
        k += size_t(integerDigits);
    }
    int last = count; // fraction ends before trailing zeros
    // Stopping at integerDigits protects zeros of the integer part: "100000" with scale 4 stays
    // "10". The test against 0 ends the scan for a zero value, whose text is then just "0".
    while (last > integerDigits && last > 0 && digits[last - 1] == '0')
        --last;
    if (last > (integerDigits > 0 ? integerDigits : 0)) {
        buf[k++] = '.';
        // A negative count of integer digits is the number of zeros between the point and the
        // first digit.
        for (int i = integerDigits; i < 0; ++i)
            buf[k++] = '0';
        const int from = integerDigits > 0 ? integerDigits : 0;
        std::memcpy(buf + k, digits + from, size_t(last - from));
        k += size_t(last - from);
    }
    return k;
}

} // namespace

namespace {

// Two digits a step.
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324"
                               "25262728293031323334353637383940414243444546474849"
                               "50515253545556575859606162636465666768697071727374"
                               "75767778798081828384858687888990919293949596979899";

template <class Unsigned>
char16_t* writeDigits(Unsigned v, char16_t* first) {
    // 12345 yields 45, then 23, and leaves 1 for the code below. At least 1 always remains, so no
    // leading zero appears.
    while (v >= 100) {
        const unsigned pair = unsigned(v % 100) * 2;
        v /= 100;
        *--first = char16_t(kDigitPairs[pair + 1]);
        *--first = char16_t(kDigitPairs[pair]);
    }
    if (v >= 10) {
        const unsigned pair = unsigned(v) * 2;
        *--first = char16_t(kDigitPairs[pair + 1]);
        *--first = char16_t(kDigitPairs[pair]);
    } else {
        *--first = char16_t('0' + v);
    }
    return first;
}

} // namespace

char16_t* writeInteger(bool negative, uint64_t magnitude, char16_t* end) {
    // Most values fit 32 bits, whose divisions are cheaper.
    char16_t* first = magnitude <= UINT32_MAX ? writeDigits(uint32_t(magnitude), end)
                                              : writeDigits(magnitude, end);
    // The sign is separate from the magnitude, so -2^63 needs no special case. A negative zero
    // would be written as "-0".
    if (negative)
        *--first = u'-';
    return first;
}

size_t formatReal(double v, int significantDigits, char* buf) {
    if (std::isnan(v))
        return copyText("1.#QNAN", buf);
    if (std::isinf(v))
        return copyText(v < 0 ? "-1.#INF" : "1.#INF", buf);
    // Also true for -0.0, which to_chars would write as "-0".
    if (v == 0)
        return copyText("0", buf);
    // The general form goes scientific when the exponent is below -4 or reaches the digit count:
    // with 15 digits, 1e14 is written out in full and 1e15 becomes "1E+15". The buffer must really
    // hold kNumberTextMax characters.
    const auto r =
        std::to_chars(buf, buf + kNumberTextMax, v, std::chars_format::general, significantDigits);
    const size_t n = size_t(r.ptr - buf);
    for (size_t i = 0; i < n; ++i)
        if (buf[i] == 'e')
            buf[i] = 'E';
    return n;
}

namespace {

// Whether the value lies exactly halfway between two numbers of `digits` significant digits.
// A float's exact decimal expansion has at most 112 significant digits.
bool isDecimalTie(double v, int digits) {
    char exact[160];
    // 120 digits after the point make 121 in all, more than a float can need, so nothing is
    // rounded and the digits can be judged one by one.
    const auto r =
        std::to_chars(exact, exact + sizeof exact, v, std::chars_format::scientific, 120);
    // "-d.ddd...e+XX": the digits, first one before the point.
    const char* p = exact;
    if (*p == '-')
        ++p;
    int position = 0;
    for (; p < r.ptr && *p != 'e'; ++p) {
        if (*p == '.')
            continue;
        // The first digit beyond those kept must be 5 and all later ones 0. For 7 digits,
        // 1048576.5 is a tie and 1048576.25 is not.
        if (position == digits && *p != '5')
            return false;
        if (position > digits && *p != '0')
            return false;
        ++position;
    }
    return position > digits;
}

} // namespace

size_t formatSingle(float v, char* buf) {
    // Widening is exact, so the tie test sees the float's own value.
    double d = v;
    // A tie moves a hair away from zero, where rounding to 7 digits goes away from zero; the
    // float's neighbours lie far beyond that hair.
    if (std::isfinite(d) && d != 0 && isDecimalTie(d, 7))
        d = std::nextafter(d, d > 0 ? HUGE_VAL : -HUGE_VAL);
    return formatReal(d, 7, buf);
}

size_t formatCurrency(int64_t v, char* buf) {
    const bool negative = v < 0;
    // Negating as unsigned avoids the overflow that -v would have for the smallest int64_t.
    const uint64_t magnitude = negative ? 0 - uint64_t(v) : uint64_t(v);
    char digits[24];
    const int count = int(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    // A value of -15000 becomes "-1.5".
    return writeScaled(negative, digits, count, 4, buf);
}

size_t formatDecimal(const DECIMAL& d, char* buf) {
    char digits[40];
    const u128 m = decimalMantissa(d);
    const int count = u128Digits(m, digits);
    // A zero mantissa drops the sign, so a negative zero is written as "0".
    return writeScaled(decimalNegative(d) && m != 0, digits, count, d.scale, buf);
}

HRESULT allocBstrFromAscii(const char* text, size_t length, BSTR* out) {
    // A null source only reserves the room; the loop below fills it. On failure *out is left
    // untouched.
    BSTR b = SysAllocStringLen(nullptr, UINT(length));
    if (!b)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < length; ++i)
        b[i] = char16_t(static_cast<unsigned char>(text[i]));
    *out = b;
    return S_OK;
}

} // namespace zx::oa
