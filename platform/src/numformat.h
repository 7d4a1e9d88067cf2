// Writing numbers as text in the forms of locale 1033: no thousands separators, "." as the
// decimal point, "-" before negative values; doubles with 15 significant digits and floats with
// 7 in the shortest of fixed and "1.5E+20" notation. ASCII into a caller's buffer.
#ifndef ZX_PLATFORM_NUMFORMAT_H
#define ZX_PLATFORM_NUMFORMAT_H

#include "win/oaidl.h"

#include <cstddef>

namespace zx::oa {

/// Room for any text these functions write.
constexpr size_t kNumberTextMax = 64;

/// Room for the text of any 64-bit integer, its sign included.
constexpr size_t kIntegerTextMax = 21;
/// The decimal text of an integer given by sign and magnitude, written as UTF-16 so that it ends
/// just before end; returns its first character.
char16_t* writeInteger(bool negative, uint64_t magnitude, char16_t* end);
/// Correctly rounded to the digits (a tie, exactly halfway, to even).
size_t formatReal(double v, int significantDigits, char* buf);
/// A float's 7 significant digits as the platform's C run-time writes them: correctly rounded,
/// a tie away from zero (1048576.5 is "1048577").
size_t formatSingle(float v, char* buf);
/// Ten-thousandths without trailing zeros in the fraction.
size_t formatCurrency(int64_t v, char* buf);
/// Without trailing zeros in the fraction.
size_t formatDecimal(const DECIMAL& d, char* buf);

/// A BSTR of ASCII text; E_OUTOFMEMORY when it cannot be had.
HRESULT allocBstrFromAscii(const char* text, size_t length, BSTR* out);

} // namespace zx::oa

#endif
