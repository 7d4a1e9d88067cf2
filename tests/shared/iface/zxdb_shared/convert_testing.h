// Test support for the value converters: value buffers written as byte strings, so that tables
// of cases can give sources and expected destinations of any type.
#ifndef ZXDB_TEST_CONVERT_TESTING_H
#define ZXDB_TEST_CONVERT_TESTING_H

#include "zxdb_shared/zxdb_support.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zxdbtest {

// The bytes of a value buffer.
using Bytes = std::string;

template <class T>
Bytes bytesOf(const T& value) {
    Bytes bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// UTF-16 text with its terminator.
inline Bytes textBytes(std::u16string_view text) {
    Bytes bytes((text.size() + 1) * sizeof(char16_t), '\0');
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
    return bytes;
}

// Multibyte text with its terminator.
inline Bytes mbcsBytes(std::string_view text) {
    return Bytes(text) + '\0';
}

inline Bytes dateTimeBytes(int32_t day, int32_t seconds, uint32_t nanoseconds) {
    return bytesOf(DbDateTime{day, seconds, nanoseconds});
}

// A decimal buffer: first word 14, the given scale and sign, 96 bits from hi and lo.
inline Bytes decimalBytes(uint64_t lo, uint8_t scale = 0, bool negative = false, uint32_t hi = 0) {
    DECIMAL decimal{};
    decimal.wReserved = VT_DECIMAL;
    decimal.scale = scale;
    decimal.sign = negative ? DECIMAL_NEG : 0;
    decimal.Hi32 = hi;
    decimal.Lo64 = lo;
    return bytesOf(decimal);
}

inline Bytes currencyBytes(int64_t tenThousandths) {
    CY value{};
    value.int64 = tenThousandths;
    return bytesOf(value);
}

} // namespace zxdbtest

#endif
