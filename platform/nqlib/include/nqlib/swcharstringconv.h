// Numbers to text and back, locale-neutral (digits, '-', '.'; no grouping), and 8-bit multibyte
// text to UTF-16. The multibyte encoding is UTF-8, the encoding of this system; malformed bytes
// become U+FFFD.
#ifndef NQLIB_SWCHARSTRINGCONV_H
#define NQLIB_SWCHARSTRINGCONV_H

#include "nqlib/swcharstring.h"

#include <concepts>
#include <cstdint>
#include <limits>

namespace NQLib500 {

class NQLIB_API SWCharStringConv {
public:
    /// Decimal digits with a leading '-' for negative values.
    static SWCharString fromInt64(int64_t value);
    /// Digits in the radix (2 to 36; any other radix counts as 10), letters in lower case.
    static SWCharString fromUInt64(uint64_t value, unsigned radix = 10);
    /// At most 15 significant digits, in fixed or exponent form whichever is shorter ("0.3",
    /// "1234.5", "1e+20", "1.5e-07"); -0 gives "0"; non-finite values "nan", "inf", "-inf".
    static SWCharString fromDouble(double value);

    /// Decimal integer: optional white space, an optional sign, at least one digit, optional
    /// white space, nothing else. False, with value 0, when the text does not have that form or
    /// the number lies outside [minValue, maxValue].
    static bool toInt64(std::u16string_view text, int64_t& value,
                        int64_t minValue = std::numeric_limits<int64_t>::min(),
                        int64_t maxValue = std::numeric_limits<int64_t>::max());
    /// The same for unsigned numbers; a '-' sign is refused (except for "-0").
    static bool toUInt64(std::u16string_view text, uint64_t& value,
                         uint64_t maxValue = std::numeric_limits<uint64_t>::max());
    /// toInt64/toUInt64 within the bounds of the integer type.
    template <std::integral T>
    static bool toInteger(std::u16string_view text, T& value) {
        if constexpr (std::is_signed_v<T>) {
            int64_t v = 0;
            const bool ok =
                toInt64(text, v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
            value = T(v);
            return ok;
        } else {
            uint64_t v = 0;
            const bool ok = toUInt64(text, v, std::numeric_limits<T>::max());
            value = T(v);
            return ok;
        }
    }
    /// Decimal number: optional white space, an optional sign, digits with an optional '.'
    /// fraction (at least one digit in all), an optional exponent, optional white space. False,
    /// with value 0, for anything else, for infinities and NaN, and for magnitudes beyond the
    /// range of a double.
    static bool toDouble(std::u16string_view text, double& value);

    /// Converts multibyte text to UTF-16 with a terminating zero and returns the number of
    /// characters written, terminator included. With no destination it returns the number
    /// needed; 0 when the destination is too small (nothing useful is written then).
    static size_t mbcsToWide(std::string_view text, char16_t* destination, size_t destinationChars);
    static SWCharString fromMbcs(std::string_view text);
};

} // namespace NQLib500

#endif
