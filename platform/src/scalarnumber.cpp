/*
 * Converts scalar VARIANT values between types through one intermediate Number, which holds an
 * integer, a real, a currency or a decimal. readNumber fills it from raw data, trying the integer
 * types first, and storeNumber picks the numberTo function for the target type and writes the
 * result. Integer targets end in storeInteger, which checks the width. Values out of range give
 * DISP_E_OVERFLOW, and the output VARIANT is written only after the conversion has succeeded; its
 * former content is not released.
 */
#include "scalarnumber.h"

#include "decimal96.h"
#include "numparse.h"
#include "oledate.h"
#include "varianttypes.h"

#include <cfloat>
#include <charconv>
#include <cmath>

namespace zx::oa {

namespace {

struct IntegerTarget {
    int bits;
    bool isSigned;
};

bool integerTarget(VARTYPE vt, IntegerTarget& out) {
    switch (vt) {
    case VT_I1:
        return out = {8, true}, true;
    case VT_UI1:
        return out = {8, false}, true;
    case VT_I2:
        return out = {16, true}, true;
    case VT_UI2:
        return out = {16, false}, true;
    case VT_I4:
    case VT_INT:
        return out = {32, true}, true;
    case VT_UI4:
    case VT_UINT:
        return out = {32, false}, true;
    case VT_I8:
        return out = {64, true}, true;
    case VT_UI8:
        return out = {64, false}, true;
    default:
        return false;
    }
}

HRESULT currencyFrom(bool negative, u128 magnitude, int64_t& out) {
    return toInt64(negative, magnitude, out) ? S_OK : DISP_E_OVERFLOW;
}

// Negates in unsigned arithmetic, because the lowest int64_t has no positive counterpart: it gives
// 2^63.
u128 magnitudeOf(int64_t v) {
    return v < 0 ? u128(0 - uint64_t(v)) : u128(uint64_t(v));
}

// Correctly rounded from the decimal digits (rounding through a double could round twice).
template <class Real>
Real decimalToReal(const DECIMAL& d) {
    char buf[64];
    // Builds text such as 12345e-2 for mantissa 12345 and scale 2, which from_chars rounds once to
    // the nearest Real. The sign is applied afterwards, as the mantissa carries none.
    int k = u128Digits(decimalMantissa(d), buf);
    buf[k++] = 'e';
    buf[k++] = '-';
    k += int(std::to_chars(buf + k, buf + sizeof buf, int(d.scale)).ptr - (buf + k));
    Real v = 0;
    std::from_chars(buf, buf + k, v, std::chars_format::scientific);
    return decimalNegative(d) ? -v : v;
}

} // namespace

double roundHalfEven(double x) {
    double f = std::floor(x);
    const double diff = x - f;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0))
        f += 1.0;
    return f;
}

namespace {

bool signedValue(int64_t v, SignedMagnitude& out) {
    out = {v < 0, magnitudeOf(v)};
    return true;
}

bool unsignedValue(uint64_t v, SignedMagnitude& out) {
    out = {false, v};
    return true;
}

} // namespace

// Accepts the true integer types only; VT_BOOL and VT_ERROR return false, and readNumber treats
// them separately.
bool readInteger(VARTYPE vt, const void* data, SignedMagnitude& out) {
    switch (vt) {
    case VT_I1:
        return signedValue(load<int8_t>(data), out);
    case VT_I2:
        return signedValue(load<int16_t>(data), out);
    case VT_I4:
    case VT_INT:
        return signedValue(load<int32_t>(data), out);
    case VT_I8:
        return signedValue(load<int64_t>(data), out);
    case VT_UI1:
        return unsignedValue(load<uint8_t>(data), out);
    case VT_UI2:
        return unsignedValue(load<uint16_t>(data), out);
    case VT_UI4:
    case VT_UINT:
        return unsignedValue(load<uint32_t>(data), out);
    case VT_UI8:
        return unsignedValue(load<uint64_t>(data), out);
    default:
        return false;
    }
}

HRESULT readNumber(VARTYPE vt, const void* data, Number& out) {
    if (SignedMagnitude integer; readInteger(vt, data, integer)) {
        out = Number{};
        out.integer = integer;
        return S_OK;
    }
    switch (vt) {
    case VT_EMPTY:
        out = Number::ofSigned(0);
        return S_OK;
    case VT_ERROR:
        // Read as signed, so an error code with the top bit set is negative and does not fit an
        // unsigned target.
        out = Number::ofSigned(load<int32_t>(data));
        return S_OK;
    case VT_BOOL:
        // Its 16-bit value, also one that is neither VARIANT_TRUE nor VARIANT_FALSE (1 stays
        // 1); a bit pattern, so VARIANT_TRUE into an unsigned type is all ones.
        out = Number::ofSigned(load<VARIANT_BOOL>(data));
        out.wrap = true;
        return S_OK;
    case VT_R4:
        out = Number{};
        // Kept apart from Real although both use `real`, since numberToDecimal takes fewer digits
        // from a float.
        out.kind = NumberKind::Single;
        out.real = load<float>(data);
        return S_OK;
    case VT_R8:
    case VT_DATE:
        out = Number{};
        out.kind = NumberKind::Real;
        out.real = load<double>(data);
        return S_OK;
    case VT_CY:
        out = Number{};
        out.kind = NumberKind::Currency;
        out.currency = load<int64_t>(data);
        return S_OK;
    case VT_DECIMAL:
        out = Number{};
        out.kind = NumberKind::Decimal;
        out.decimal = load<DECIMAL>(data);
        return decimalIsValid(out.decimal) ? S_OK : E_INVALIDARG;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Tests the unrounded value, so currency 0.0001 is not zero although it becomes integer 0. A NaN
// is not zero either.
bool numberIsZero(const Number& n) {
    switch (n.kind) {
    case NumberKind::Integer:
        return n.integer.magnitude == 0;
    case NumberKind::Real:
    case NumberKind::Single:
        return n.real == 0;
    case NumberKind::Currency:
        return n.currency == 0;
    case NumberKind::Decimal:
        return decimalMantissa(n.decimal) == 0;
    }
    return true;
}

HRESULT numberToInteger(const Number& n, SignedMagnitude& out) {
    switch (n.kind) {
    case NumberKind::Integer:
        out = n.integer;
        return S_OK;
    case NumberKind::Real:
    case NumberKind::Single: {
        if (!std::isfinite(n.real))
            return DISP_E_OVERFLOW;
        const double r = roundHalfEven(n.real);
        const double a = std::fabs(r);
        // 2^64 is the first double that no longer fits uint64_t; the cast below is defined only
        // under it. The narrower limits of the target are left to storeInteger.
        if (a >= 18446744073709551616.0)
            return DISP_E_OVERFLOW;
        out = {r < 0, u128(uint64_t(a))};
        return S_OK;
    }
    case NumberKind::Currency: {
        u128 m;
        // Going from scale 4 to 0 only shrinks the value, so it stays within the limit and the
        // result needs no check.
        rescale(magnitudeOf(n.currency), 4, 0, kU128Max, m);
        // The sign follows the source, so -0.0001 becomes a negative zero, which storeInteger
        // accepts for unsigned targets.
        out = {n.currency < 0, m};
        return S_OK;
    }
    case NumberKind::Decimal: {
        u128 m;
        rescale(decimalMantissa(n.decimal), n.decimal.scale, 0, kU128Max, m);
        out = {decimalNegative(n.decimal), m};
        return S_OK;
    }
    }
    return DISP_E_TYPEMISMATCH;
}

double decimalToDouble(const DECIMAL& d) {
    return decimalToReal<double>(d);
}

HRESULT realToDecimal(double v, int significantDigits, DECIMAL& out) {
    if (!std::isfinite(v))
        return DISP_E_OVERFLOW;
    char buf[48];
    // The precision counts digits after the point, hence one less. With 7 digits the float 0.1,
    // held as 0.10000000149, is written as 1.000000e-01 and becomes exactly 0.1.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific,
                                 significantDigits - 1);
    ParsedNumber p;
    if (!parseNumber(buf, size_t(r.ptr - buf), p))
        return DISP_E_TYPEMISMATCH;
    // The digits of the shortest form: trailing zeros of the rounded mantissa carry no scale.
    while (p.count > 0 && p.digits[p.count - 1] == 0) {
        // `leading` holds the first kLeadingDigits digits as a number, so it changes only when the
        // dropped zero is one of them.
        if (p.count <= ParsedNumber::kLeadingDigits)
            p.leading /= 10;
        --p.count;
        // Each dropped zero divides the digits by ten, and the exponent makes up for it.
        ++p.exponent;
    }
    return parsedToDecimal(p, out);
}

HRESULT numberToDouble(const Number& n, double& out) {
    switch (n.kind) {
    case NumberKind::Integer:
        out = n.integer.negative ? -double(n.integer.magnitude) : double(n.integer.magnitude);
        return S_OK;
    case NumberKind::Real:
    case NumberKind::Single:
        out = n.real;
        return S_OK;
    case NumberKind::Currency:
        out = double(n.currency) / 10000.0;
        return S_OK;
    case NumberKind::Decimal:
        out = decimalToDouble(n.decimal);
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT numberToCurrency(const Number& n, int64_t& out) {
    switch (n.kind) {
    case NumberKind::Integer:
        // Bounds the magnitude before multiplying, so the product stays far below 128 bits.
        // currencyFrom then applies the real limit: 922337203685477 fits, one more does not.
        if (n.integer.magnitude > kTwo63)
            return DISP_E_OVERFLOW;
        return currencyFrom(n.integer.negative, n.integer.magnitude * 10000, out);
    case NumberKind::Real:
    case NumberKind::Single: {
        if (!std::isfinite(n.real))
            return DISP_E_OVERFLOW;
        const double r = roundHalfEven(n.real * 10000.0);
        // The upper limit is exclusive because 2^63 is a double but not an int64_t. A product that
        // grew to infinity fails here too.
        if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
            return DISP_E_OVERFLOW;
        out = int64_t(r);
        return S_OK;
    }
    case NumberKind::Currency:
        out = n.currency;
        return S_OK;
    case NumberKind::Decimal: {
        u128 m;
        // Allows a magnitude of exactly 2^63, which only a negative amount may have; currencyFrom
        // settles that by the sign.
        if (!rescale(decimalMantissa(n.decimal), n.decimal.scale, 4, kTwo63, m))
            return DISP_E_OVERFLOW;
        return currencyFrom(decimalNegative(n.decimal), m, out);
    }
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT numberToDecimal(const Number& n, DECIMAL& out) {
    switch (n.kind) {
    case NumberKind::Integer:
        if (n.integer.magnitude > kDecimalMantissaMax)
            return DISP_E_OVERFLOW;
        setDecimal(out, n.integer.magnitude, 0, n.integer.negative);
        return S_OK;
    case NumberKind::Real:
        // 15 digits drop the binary noise of a double: 0.1 + 0.2 becomes 0.3.
        return realToDecimal(n.real, 15, out);
    case NumberKind::Single:
        return realToDecimal(n.real, 7, out);
    case NumberKind::Currency:
        // A currency counts ten-thousandths, so scale 4 keeps it exact: 1.5 is mantissa 15000.
        setDecimal(out, magnitudeOf(n.currency), 4, n.currency < 0);
        return S_OK;
    case NumberKind::Decimal:
        setDecimal(out, decimalMantissa(n.decimal), n.decimal.scale, decimalNegative(n.decimal));
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT storeInteger(const SignedMagnitude& v, bool wrap, VARTYPE target, VARIANT& out) {
    IntegerTarget t;
    if (!integerTarget(target, t))
        return DISP_E_TYPEMISMATCH;
    // Held in 128 bits, since 2^64 is needed for the 64-bit types.
    const u128 span = u128(1) << t.bits; // 2^bits
    const u128 half = span >> 1;
    bool fits;
    // With wrap, -1 into VT_UI1 passes (1 <= 128) and is stored as 255; without it a negative
    // value other than zero is refused for unsigned types.
    if (wrap) // any bit pattern of the width, read as signed or unsigned
        fits = v.negative ? v.magnitude <= half : v.magnitude < span;
    else if (t.isSigned)
        fits = v.negative ? v.magnitude <= half : v.magnitude < half;
    else
        fits = v.negative ? v.magnitude == 0 : v.magnitude < span;
    if (!fits)
        return DISP_E_OVERFLOW;
    // Unsigned negation gives the two's complement pattern; the casts below keep its low bits.
    const uint64_t bits = v.negative ? 0 - uint64_t(v.magnitude) : uint64_t(v.magnitude);
    // Clears the whole field first, so the bytes beyond a narrow value are zero.
    out.llVal = 0;
    switch (t.bits) {
    case 8:
        out.bVal = BYTE(bits);
        break;
    case 16:
        out.uiVal = USHORT(bits);
        break;
    case 32:
        out.ulVal = ULONG(bits);
        break;
    default:
        out.ullVal = bits;
        break;
    }
    out.vt = target;
    return S_OK;
}

HRESULT storeNumber(const Number& n, VARTYPE target, VARIANT& out) {
    switch (target) {
    case VT_R4: {
        double d;
        const HRESULT hr = numberToDouble(n, d);
        if (FAILED(hr))
            return hr;
        // Tested as a double, before narrowing. Infinities fail here too.
        if (d < -double(FLT_MAX) || d > double(FLT_MAX))
            return DISP_E_OVERFLOW;
        out.llVal = 0;
        // A decimal is converted again from its digits; `d` served only for the range test.
        out.fltVal = n.kind == NumberKind::Decimal ? decimalToReal<float>(n.decimal) : float(d);
        out.vt = VT_R4;
        return S_OK;
    }
    case VT_R8:
    case VT_DATE: {
        double d;
        const HRESULT hr = numberToDouble(n, d);
        if (FAILED(hr))
            return hr;
        if (target == VT_DATE && !oleDateInRange(d))
            return DISP_E_OVERFLOW;
        out.dblVal = d;
        out.vt = target;
        return S_OK;
    }
    case VT_CY: {
        int64_t c;
        const HRESULT hr = numberToCurrency(n, c);
        if (FAILED(hr))
            return hr;
        out.cyVal.int64 = c;
        out.vt = VT_CY;
        return S_OK;
    }
    case VT_DECIMAL: {
        DECIMAL d{};
        const HRESULT hr = numberToDecimal(n, d);
        if (FAILED(hr))
            return hr;
        out.decVal = d;
        // decVal overlaps the whole VARIANT, vt included, so vt must be set after it.
        out.vt = VT_DECIMAL;
        return S_OK;
    }
    case VT_BOOL:
        out.llVal = 0;
        out.boolVal = numberIsZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
        out.vt = VT_BOOL;
        return S_OK;
    // Also reached by targets that are no number type; storeInteger turns those away with
    // DISP_E_TYPEMISMATCH.
    default: {
        SignedMagnitude v;
        const HRESULT hr = numberToInteger(n, v);
        if (FAILED(hr))
            return hr;
        return storeInteger(v, n.wrap, target, out);
    }
    }
}

} // namespace zx::oa
