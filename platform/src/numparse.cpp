#include "numparse.h"

#include "decimal96.h"

#include <charconv>
#include <cstring>

namespace zx::oa {

namespace {

constexpr int kExponentCap = 1000000;

class DigitSink {
public:
    explicit DigitSink(ParsedNumber& p) : p_(p) {}
    void add(int d, bool fraction) {
        if (p_.count == 0 && d == 0) {
            if (fraction)
                --p_.exponent;
            return;
        }
        if (p_.count < ParsedNumber::kMaxDigits) {
            p_.digits[p_.count++] = static_cast<unsigned char>(d);
            if (fraction)
                --p_.exponent;
        } else {
            p_.dropped = p_.dropped || d != 0;
            if (!fraction)
                ++p_.exponent;
        }
    }

private:
    ParsedNumber& p_;
};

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

template <class Char>
bool parseText(const Char* s, size_t n, ParsedNumber& out) {
    out = ParsedNumber{};
    size_t i = 0;
    auto at = [&](size_t k) { return k < n ? char32_t(s[k]) : char32_t(0); };
    while (i < n && isBlank(at(i)))
        ++i;
    bool paren = false, sign = false, currency = false;
    for (;;) {
        const char32_t c = at(i);
        if (c == '(' && !paren && !sign)
            paren = true;
        else if ((c == '+' || c == '-') && !sign && !paren)
            sign = true, out.negative = c == '-';
        else if (c == '$' && !currency)
            currency = true;
        else
            break;
        ++i;
    }
    if (at(i) == '&')
        return !sign && !paren && !currency && parseRadix(s, n, i, out);

    DigitSink sink(out);
    bool any = false;
    for (; i < n; ++i) {
        const char32_t c = at(i);
        if (c >= '0' && c <= '9') {
            any = true;
            sink.add(int(c - '0'), false);
        } else if (c != ',' || !any) {
            break;
        }
    }
    if (at(i) == '.') {
        for (++i; i < n && at(i) >= '0' && at(i) <= '9'; ++i) {
            any = true;
            sink.add(int(at(i) - '0'), true);
        }
    }
    if (!any)
        return false;
    const char32_t e = at(i);
    if (e == 'e' || e == 'E' || e == 'd' || e == 'D') {
        size_t j = i + 1;
        bool negativeExponent = false;
        if (at(j) == '+' || at(j) == '-')
            negativeExponent = at(j++) == '-';
        if (!(at(j) >= '0' && at(j) <= '9'))
            return false;
        int x = 0;
        for (; j < n && at(j) >= '0' && at(j) <= '9'; ++j)
            x = x >= kExponentCap ? kExponentCap : x * 10 + int(at(j) - '0');
        out.exponent += negativeExponent ? -x : x;
        i = j;
    }
    if (!sign && !paren && (at(i) == '+' || at(i) == '-')) {
        out.negative = at(i) == '-';
        ++i;
    }
    if (paren) {
        if (at(i) != ')')
            return false;
        out.negative = true;
        ++i;
    }
    while (i < n && isBlank(at(i)))
        ++i;
    return i == n;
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

HRESULT parsedToDouble(const ParsedNumber& p, double& out) {
    return parsedToReal(p, out);
}

HRESULT parsedToFloat(const ParsedNumber& p, float& out) {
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
