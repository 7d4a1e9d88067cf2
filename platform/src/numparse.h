// Reading numbers from text in the forms of locale 1033 (see platform/oleaut-text-forms.md):
// blanks around, a sign before or after, parentheses for negative, a dollar sign, thousands
// separators, a decimal point, an exponent, or &H / &O radix forms. Nothing is allocated.
#ifndef ZX_PLATFORM_NUMPARSE_H
#define ZX_PLATFORM_NUMPARSE_H

#include "int128.h"
#include "win/oaidl.h"

#include <cstddef>
#include <string>

namespace zx::oa {

/// The exact decimal value of a number text: digits x 10^exponent, leading zeros removed,
/// trailing zeros kept (they carry the written scale). parseNumber sets every field it reads
/// later, so a new one is not cleared first.
struct ParsedNumber {
    static constexpr int kMaxDigits = 800;
    /// The digits of leading, at most: 19 decimal digits always fit 64 bits.
    static constexpr int kLeadingDigits = 19;
    bool negative;
    bool radix;         // &H / &O text: the value is radixValue
    bool radixOverflow; // more than 64 bits of radix digits
    bool dropped;       // non-zero digits beyond kMaxDigits
    uint64_t radixValue;
    int count;
    int exponent;
    /// The first kLeadingDigits digits as one number: the whole of them when count is at most
    /// kLeadingDigits.
    uint64_t leading;
    unsigned char digits[kMaxDigits]; // digit values 0..9; only [0, count) is set

    bool isZero() const { return radix ? (radixValue == 0 && !radixOverflow) : count == 0; }
};

/// The blanks accepted around numbers and dates.
inline bool isBlank(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

/// False when the text is not a number.
bool parseNumber(const char16_t* text, size_t length, ParsedNumber& out);
bool parseNumber(const char* text, size_t length, ParsedNumber& out);

/// The magnitude of value x 10^scale rounded half to even; false when it exceeds limit.
bool scaledInteger(const ParsedNumber& p, int scale, u128 limit, u128& out);

/// 10^0 .. 10^22: every one of them is exact in a double, those up to 10^10 in a float too.
inline constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/// The value when its digits and its power of ten are both exact in Real (most texts): one
/// multiplication or division of exact operands is then correctly rounded, as the text's value
/// itself would be. False when that does not hold, and for radix text and zero.
template <class Real>
bool exactOperandsToReal(const ParsedNumber& p, Real& out) {
    constexpr bool isDouble = sizeof(Real) == sizeof(double);
    constexpr int maxPower = isDouble ? 22 : 10;
    constexpr uint64_t maxDigits = uint64_t(1) << (isDouble ? 53 : 24);
    if (p.radix || p.count == 0 || p.dropped || p.count > ParsedNumber::kLeadingDigits ||
        p.leading > maxDigits || p.exponent < -maxPower || p.exponent > maxPower)
        return false;
    const Real digits = Real(int64_t(p.leading)); // exact, and a signed conversion is one step
    const Real power = Real(kExactPowers[p.exponent < 0 ? -p.exponent : p.exponent]);
    const Real v = p.exponent < 0 ? digits / power : digits * power;
    out = p.negative ? -v : v;
    return true;
}

HRESULT parsedToDoubleRounded(const ParsedNumber& p, double& out);
HRESULT parsedToFloatRounded(const ParsedNumber& p, float& out);

/// Correctly rounded; DISP_E_OVERFLOW beyond the type's range, 0 for values below it.
inline HRESULT parsedToDouble(const ParsedNumber& p, double& out) {
    return exactOperandsToReal(p, out) ? S_OK : parsedToDoubleRounded(p, out);
}
inline HRESULT parsedToFloat(const ParsedNumber& p, float& out) {
    return exactOperandsToReal(p, out) ? S_OK : parsedToFloatRounded(p, out);
}
/// Keeps the written scale when it fits (at most 28 and 29 digits), else rounds half to even.
HRESULT parsedToDecimal(const ParsedNumber& p, DECIMAL& out);
/// Rounded half to even to an integer of at most 64 bits of magnitude. wrap is set for radix
/// text, whose value is a bit pattern of the target's width.
HRESULT parsedToInteger(const ParsedNumber& p, SignedMagnitude& out, bool& wrap);
/// Ten-thousandths, rounded half to even.
HRESULT parsedToCurrency(const ParsedNumber& p, int64_t& out);

/// A zero-terminated text, as the VarXxxFromStr calls take it, read and given to convert (one
/// of the above): DISP_E_TYPEMISMATCH when it is not a number, a null text (a null BSTR)
/// included.
template <class Out>
HRESULT convertNumberText(const char16_t* text, Out& out,
                          HRESULT (*convert)(const ParsedNumber&, Out&)) {
    if (!text)
        return DISP_E_TYPEMISMATCH;
    ParsedNumber p;
    if (!parseNumber(text, std::char_traits<char16_t>::length(text), p))
        return DISP_E_TYPEMISMATCH;
    return convert(p, out);
}

} // namespace zx::oa

#endif
