// A numeric VARIANT value of any type read into one exact form, and its conversion to every
// numeric type with the platform's rules: rounding half to even when a fraction becomes an
// integer or fewer decimals, DISP_E_OVERFLOW outside the target's range.
#ifndef ZX_PLATFORM_SCALARNUMBER_H
#define ZX_PLATFORM_SCALARNUMBER_H

#include "int128.h"
#include "win/oaidl.h"

namespace zx::oa {

enum class NumberKind : uint8_t { Integer, Real, Single, Currency, Decimal };

struct Number {
    NumberKind kind = NumberKind::Integer;
    /// The value is a bit pattern: stored in a target of any signedness whose width holds it
    /// (text in &H form, VARIANT_TRUE into an unsigned type).
    bool wrap = false;
    SignedMagnitude integer; // Integer
    double real = 0;         // Real, Single
    int64_t currency = 0;    // Currency, ten-thousandths
    DECIMAL decimal{};       // Decimal

    static Number ofInteger(bool negative, u128 magnitude) {
        Number n;
        n.integer = {negative, magnitude};
        return n;
    }
    static Number ofSigned(int64_t v) {
        return ofInteger(v < 0, v < 0 ? u128(0 - uint64_t(v)) : u128(uint64_t(v)));
    }
};

/// Reads the value of an integer type (isIntegerType); false for any other type.
bool readInteger(VARTYPE vt, const void* data, SignedMagnitude& out);
/// Reads a numeric value (VT_EMPTY as 0, VT_BOOL as its 16-bit value, VT_DATE and VT_ERROR as
/// numbers);
/// DISP_E_TYPEMISMATCH for other types, E_INVALIDARG for a malformed DECIMAL.
HRESULT readNumber(VARTYPE vt, const void* data, Number& out);

bool numberIsZero(const Number& n);
HRESULT numberToInteger(const Number& n, SignedMagnitude& out);
HRESULT numberToDouble(const Number& n, double& out);
HRESULT numberToCurrency(const Number& n, int64_t& out);
HRESULT numberToDecimal(const Number& n, DECIMAL& out);

/// Stores an integer into an integer-typed VARIANT after the range check of the type.
HRESULT storeInteger(const SignedMagnitude& v, bool wrap, VARTYPE target, VARIANT& out);
/// Converts to any numeric target (integers, VT_R4, VT_R8, VT_CY, VT_DATE, VT_DECIMAL,
/// VT_BOOL) and sets out's type; out is not touched on failure.
HRESULT storeNumber(const Number& n, VARTYPE target, VARIANT& out);

/// The double of a DECIMAL, correctly rounded.
double decimalToDouble(const DECIMAL& d);
/// A double's 15 (or a float's 7) significant digits as a DECIMAL.
HRESULT realToDecimal(double v, int significantDigits, DECIMAL& out);
/// Half to even.
double roundHalfEven(double x);

} // namespace zx::oa

#endif
