#include "numparse.h"

#include "decimal96.h"

#include <charconv>
#include <cstring>
#include <type_traits>

namespace zx::oa {

namespace {

constexpr int kExponentCap = 1000000;

int digitValue(char32_t c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = int(c - '0');
    else if (c >= 'a' && c <= 'f')
        v = int(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        v = int(c - 'A' + 10);
    return v < base ? v : -1;
}

template <class Char>
bool parseRadix(const Char* s, size_t n, size_t i, ParsedNumber& out) {
    // s[i] is '&'
    if (i + 1 >= n)
        return false;
    const char32_t kind = char32_t(s[i + 1]);
    int base, bits;
    if (kind == 'H' || kind == 'h')
        base = 16, bits = 4;
    else if (kind == 'O' || kind == 'o')
        base = 8, bits = 3;
    else
        return false;
    i += 2;
    bool any = false;
    uint64_t v = 0;
    for (; i < n; ++i) {
        const int d = digitValue(char32_t(s[i]), base);
        if (d < 0)
            break;
        any = true;
        if (v >> (64 - bits) != 0)
            out.radixOverflow = true;
        v = (v << bits) | uint64_t(d);
    }
    while (i < n && isBlank(char32_t(s[i])))
        ++i;
    if (!any || i != n)
        return false;
    out.radix = true;
    out.radixValue = v;
    return true;
}

// The significant digits of a number text as they are read (leading zeros are skipped before
// they get here): kept up to kMaxDigits, the first kLeadingDigits of them also as one number;
// beyond kMaxDigits only whether one is not zero counts. Kept in locals while the text is read,
// so that the stores into the digit array do not make the compiler reload them.
struct DigitReader {
    int count = 0;
    int notKept = 0;
    uint64_t leading = 0;
    bool dropped = false;

    void add(unsigned d, unsigned char* digits) {
        if (count < ParsedNumber::kLeadingDigits) {
            leading = leading * 10 + d;
            digits[count++] = static_cast<unsigned char>(d);
        } else if (count < ParsedNumber::kMaxDigits) {
            digits[count++] = static_cast<unsigned char>(d);
        } else {
            dropped = dropped || d != 0;
            ++notKept;
        }
    }
};

// Four UTF-16 decimal digits at once: their values (most significant first) as one number and
// as four bytes in text order; false when the four characters are not all digits.
[[gnu::always_inline]] inline bool fourDigits(const char16_t* p, uint32_t& value, uint32_t& bytes) {
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    constexpr uint64_t kHigh = 0xFFF0FFF0FFF0FFF0u;
    constexpr uint64_t kZeros = 0x0030003000300030u;
    // Each character is 0x30..0x3F, and stays below 0x40 when 6 is added: 0x30..0x39.
    if ((x & kHigh) != kZeros || ((x + 0x0006000600060006u) & kHigh) != kZeros)
        return false;
    const uint64_t d = x - kZeros; // lanes of 16 bits, the first character lowest
    const uint64_t pairs = (d * 10 + (d >> 16)) & 0x0000FFFF0000FFFFu;
    value = uint32_t((pairs * 100 + (pairs >> 32)) & 0xFFFFFFFFu);
    const uint64_t packed = d | (d >> 8);
    bytes = uint32_t((packed & 0xFFFFu) | ((packed >> 16) & 0xFFFF0000u));
    return true;
}

// The value of a decimal digit character; above 9 for every other character.
template <class Char>
unsigned decimalDigit(Char c) {
    return unsigned(std::make_unsigned_t<Char>(c)) - unsigned('0');
}

// Takes digits four at a time from p while they are all digits and all fit leading; the digit
// loops take the rest one by one.
template <class Char>
[[gnu::always_inline]] inline void readDigitRun(const Char*& p, const Char* end,
                                                DigitReader& digits, unsigned char* array) {
    if constexpr (sizeof(Char) == sizeof(char16_t)) {
        uint32_t value, bytes;
        while (end - p >= 4 && digits.count + 4 <= ParsedNumber::kLeadingDigits &&
               fourDigits(p, value, bytes)) {
            // Digits before the first significant one are never taken here as leading zeros:
            // they come only after one, or were skipped already.
            digits.leading = digits.leading * 10000 + value;
            std::memcpy(array + digits.count, &bytes, sizeof bytes);
            digits.count += 4;
            p += 4;
        }
    }
}

template <class Char>
bool parseText(const Char* s, size_t n, ParsedNumber& out) {
    // The digit array is written as far as it is used, never cleared.
    out.negative = out.radix = out.radixOverflow = out.dropped = false;
    out.radixValue = out.leading = 0;
    out.count = out.exponent = 0;
    const Char* p = s;
    const Char* const end = s + n;
    // The character at q, 0 past the end.
    auto at = [end](const Char* q) {
        return q < end ? char32_t(std::make_unsigned_t<Char>(*q)) : 0;
    };
    while (p < end && isBlank(at(p)))
        ++p;
    bool paren = false, sign = false, currency = false;
    // Most numbers begin with a digit, or a minus and a digit: nothing else comes before it then.
    if (end - p > 1 && *p == '-' && decimalDigit(p[1]) <= 9) {
        sign = out.negative = true;
        ++p;
    } else if (p < end && decimalDigit(*p) > 9) {
        for (;; ++p) {
            const char32_t c = at(p);
            if (c == '(' && !paren && !sign)
                paren = true;
            else if ((c == '+' || c == '-') && !sign && !paren)
                sign = true, out.negative = c == '-';
            else if (c == '$' && !currency)
                currency = true;
            else
                break;
        }
        if (at(p) == '&')
            return !sign && !paren && !currency && parseRadix(s, n, size_t(p - s), out);
    }

    // The integer part: digits, with thousands separators anywhere after its first digit. Zeros
    // before the first significant digit only say that there is a number.
    DigitReader digits;
    bool any = false;
    for (; p < end; ++p) {
        if (*p == '0')
            any = true;
        else if (*p != ',' || !any)
            break;
    }
    readDigitRun(p, end, digits, out.digits);
    any = any || digits.count > 0; // digits taken four at a time are digits too
    for (; p < end; ++p) {
        const unsigned d = decimalDigit(*p);
        if (d <= 9) {
            digits.add(d, out.digits);
            any = true;
        } else if (*p != ',' || !any) {
            break;
        }
    }
    int exponent = digits.notKept;
    // The fraction: every digit kept moves the exponent down by one; so do the zeros that come
    // before the first significant digit.
    if (at(p) == '.') {
        const Char* const afterPoint = ++p;
        if (digits.count == 0) {
            for (; p < end && *p == '0'; ++p)
                --exponent;
        }
        const int before = digits.count;
        readDigitRun(p, end, digits, out.digits);
        for (; p < end; ++p) {
            const unsigned d = decimalDigit(*p);
            if (d > 9)
                break;
            digits.add(d, out.digits);
        }
        any = any || p != afterPoint;
        exponent -= digits.count - before;
    }
    out.count = digits.count;
    out.exponent = exponent;
    out.leading = digits.leading;
    out.dropped = digits.dropped;
    if (!any)
        return false;
    if (p == end) // the common end: nothing after the digits
        return !paren;
    const char32_t e = at(p);
    if (e == 'e' || e == 'E' || e == 'd' || e == 'D') {
        const Char* q = p + 1;
        bool negativeExponent = false;
        if (at(q) == '+' || at(q) == '-')
            negativeExponent = at(q++) == '-';
        if (q >= end || decimalDigit(*q) > 9)
            return false;
        int x = 0;
        for (; q < end && decimalDigit(*q) <= 9; ++q)
            x = x >= kExponentCap ? kExponentCap : x * 10 + int(decimalDigit(*q));
        out.exponent += negativeExponent ? -x : x;
        p = q;
    }
    if (!sign && !paren && (at(p) == '+' || at(p) == '-')) {
        out.negative = at(p) == '-';
        ++p;
    }
    if (paren) {
        if (at(p) != ')')
            return false;
        out.negative = true;
        ++p;
    }
    while (p < end && isBlank(at(p)))
        ++p;
    return p == end;
}

// digits x 10^exponent as "ddd...e-NN" for the standard library's correctly rounded reader.
size_t toScientific(const ParsedNumber& p, char* buf) {
    size_t k = 0;
    for (int i = 0; i < p.count; ++i)
        buf[k++] = char('0' + p.digits[i]);
    int exponent = p.exponent;
    if (p.dropped) { // a non-zero tail: one more digit keeps the rounding direction
        buf[k++] = '1';
        --exponent;
    }
    buf[k++] = 'e';
    k += size_t(std::to_chars(buf + k, buf + k + 16, exponent).ptr - (buf + k));
    return k;
}

template <class Real>
HRESULT parsedToReal(const ParsedNumber& p, Real& out) {
    if (p.radix) {
        if (p.radixOverflow)
            return DISP_E_OVERFLOW;
        out = Real(p.radixValue);
        return S_OK;
    }
    if (p.count == 0) {
        out = 0;
        return S_OK;
    }
    if (exactOperandsToReal(p, out))
        return S_OK;
    char buf[ParsedNumber::kMaxDigits + 24];
    const size_t len = toScientific(p, buf);
    Real v = 0;
    const auto r = std::from_chars(buf, buf + len, v, std::chars_format::scientific);
    if (r.ec == std::errc::result_out_of_range) {
        if (p.count + p.exponent > 0)
            return DISP_E_OVERFLOW;
        v = 0; // below the smallest value
    } else if (r.ec != std::errc()) {
        return DISP_E_TYPEMISMATCH;
    }
    out = p.negative ? -v : v;
    return S_OK;
}

} // namespace

bool parseNumber(const char16_t* text, size_t length, ParsedNumber& out) {
    return parseText(text, length, out);
}

bool parseNumber(const char* text, size_t length, ParsedNumber& out) {
    return parseText(text, length, out);
}

bool scaledInteger(const ParsedNumber& p, int scale, u128 limit, u128& out) {
    out = 0;
    if (p.count == 0)
        return true;
    const int64_t e = int64_t(p.exponent) + scale; // value x 10^scale = digits x 10^e
    const int64_t integerDigits = int64_t(p.count) + e;
    if (integerDigits > 39)
        return false;
    const int kept =
        int(integerDigits < 0 ? 0 : (integerDigits < p.count ? integerDigits : p.count));
    u128 m = 0;
    for (int i = 0; i < kept; ++i) {
        if (m > (kU128Max - 9) / 10)
            return false;
        m = m * 10 + p.digits[i];
    }
    if (e > 0) {
        for (int64_t i = 0; i < e; ++i) {
            if (m > kU128Max / 10)
                return false;
            m *= 10;
        }
    } else if (kept < p.count && integerDigits >= 0) {
        const int round = p.digits[kept];
        bool sticky = p.dropped;
        for (int i = kept + 1; i < p.count && !sticky; ++i)
            sticky = p.digits[i] != 0;
        if (round > 5 || (round == 5 && (sticky || (m & 1) != 0)))
            ++m;
    }
    out = m;
    return m <= limit;
}

HRESULT parsedToDoubleRounded(const ParsedNumber& p, double& out) {
    return parsedToReal(p, out);
}

HRESULT parsedToFloatRounded(const ParsedNumber& p, float& out) {
    return parsedToReal(p, out);
}

HRESULT parsedToDecimal(const ParsedNumber& p, DECIMAL& out) {
    if (p.radix) {
        if (p.radixOverflow)
            return DISP_E_OVERFLOW;
        setDecimal(out, p.radixValue, 0, false);
        return S_OK;
    }
    int scale =
        p.exponent >= 0 ? 0 : (-p.exponent > kMaxDecimalScale ? kMaxDecimalScale : -p.exponent);
    for (;; --scale) {
        u128 m;
        if (scaledInteger(p, scale, kDecimalMantissaMax, m)) {
            setDecimal(out, m, scale, p.negative);
            return S_OK;
        }
        if (scale == 0)
            return DISP_E_OVERFLOW;
    }
}

HRESULT parsedToInteger(const ParsedNumber& p, SignedMagnitude& out, bool& wrap) {
    wrap = p.radix;
    if (p.radix) {
        if (p.radixOverflow)
            return DISP_E_OVERFLOW;
        out = {false, p.radixValue};
        return S_OK;
    }
    u128 m;
    if (!scaledInteger(p, 0, u128(~uint64_t(0)), m))
        return DISP_E_OVERFLOW;
    out = {p.negative, m};
    return S_OK;
}

HRESULT parsedToCurrency(const ParsedNumber& p, int64_t& out) {
    u128 m;
    bool negative = p.negative;
    if (p.radix) {
        if (p.radixOverflow)
            return DISP_E_OVERFLOW;
        m = u128(p.radixValue) * 10000;
        negative = false;
    } else if (!scaledInteger(p, 4, kTwo63, m)) {
        return DISP_E_OVERFLOW;
    }
    return toInt64(negative, m, out) ? S_OK : DISP_E_OVERFLOW;
}

} // namespace zx::oa
