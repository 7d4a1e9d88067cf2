/*
 * Converts one SQLite cell to the value type the engine asks for and hands it over through the
 * output pointers. writeConvertedValue deals with NULL and the plain cases, then storeConverted
 * picks a converter by value type. The converters return an empty optional for what they cannot
 * represent, and the store functions write only a finished value. A refusal travels back as false,
 * and cannotConvert turns it into the one error the caller sees. Memory shortage is reported
 * separately, as std::bad_alloc.
 */
#include "valuewriter.h"

#include "drivererror.h"
#include "literalformatter.h"

#include "win/globalmem.h"
#include "zxdb_shared/zxdb_values.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zxsqlite {

namespace {

// Holds the 96-bit digits of a DECIMAL with room to spare: a value below 2^96 times ten, plus a
// digit, stays below 2^100, so the range can be tested after the multiplication.
__extension__ typedef unsigned __int128 Wide;

[[noreturn]] void cannotConvert(TextView column, uint32_t valueType) {
    fail(DbErr_ConversionFailed, u"The value of the column '" + Text(column) +
                                     u"' cannot be read as the value type " +
                                     decimalText(int64_t(valueType)) + u".");
}

// Trims the text and narrows it for from_chars. One character outside ASCII empties the whole
// result, which parse and decimalOfText both reject as having no number.
std::string asciiOf(TextView text) {
    std::string ascii;
    for (char16_t c : trimmed(text)) {
        if (c > 0x7F)
            return std::string();
        ascii.push_back(char(c));
    }
    return ascii;
}

template <class Number>
std::optional<Number> parse(TextView text) {
    std::string ascii = asciiOf(text);
    const char* begin = ascii.data();
    const char* end = begin + ascii.size();
    // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over.
    if (begin != end && *begin == '+')
        ++begin;
    Number value{};
    auto [stop, error] = std::from_chars(begin, end, value);
    // The number must use up the whole text: "12abc" stops early and is refused, as is a number
    // outside the range of the type.
    if (ascii.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<double> realOf(const Cell& cell) {
    switch (cell.storageClass) {
    case SQLITE_INTEGER:
        return double(cell.integer);
    case SQLITE_FLOAT:
        return cell.real;
    case SQLITE_TEXT:
        return parse<double>(cell.text);
    default:
        return std::nullopt;
    }
}

// A real within [low, high) truncated toward zero.
template <class Integer>
std::optional<Integer> truncated(double value, double low, double high) {
    // The upper bound is exclusive because 2^63 and 2^64 are exact as doubles but one above the
    // largest integer of their type. Converting a double outside the range, or a NaN, would be
    // undefined behaviour, so the test has to come before the cast.
    if (!std::isfinite(value) || value < low || value >= high)
        return std::nullopt;
    return Integer(std::trunc(value));
}

std::optional<int64_t> integerOf(const Cell& cell) {
    if (cell.storageClass == SQLITE_INTEGER)
        return cell.integer;
    if (cell.storageClass == SQLITE_TEXT) {
        // Read as an integer first to keep all digits: "9007199254740993" would become
        // 9007199254740992 by way of a double. A text such as "12.9" fails here and is truncated
        // to 12 below.
        if (auto exact = parse<int64_t>(cell.text))
            return exact;
    }
    auto real = realOf(cell);
    if (!real)
        return std::nullopt;
    return truncated<int64_t>(*real, -9223372036854775808.0, 9223372036854775808.0);
}

std::optional<uint64_t> unsignedOf(const Cell& cell) {
    if (cell.storageClass == SQLITE_INTEGER)
        return cell.integer < 0 ? std::nullopt : std::optional<uint64_t>(uint64_t(cell.integer));
    if (cell.storageClass == SQLITE_TEXT) {
        if (auto exact = parse<uint64_t>(cell.text))
            return exact;
    }
    auto real = realOf(cell);
    if (!real)
        return std::nullopt;
    // The range is tested before truncation, so -0.5 is refused here, while integerOf turns it
    // into 0.
    return truncated<uint64_t>(*real, 0.0, 18446744073709551616.0);
}

std::optional<uint16_t> booleanOf(const Cell& cell) {
    if (cell.storageClass == SQLITE_TEXT) {
        const TextView text = trimmed(cell.text);
        for (const char16_t* yes : {u"true", u"yes"}) {
            if (equalsNoCase(text, yes))
                return uint16_t(1);
        }
        for (const char16_t* no : {u"false", u"no"}) {
            if (equalsNoCase(text, no))
                return uint16_t(0);
        }
    }
    // Any other text has to read as a number, and every nonzero number is true: "0.5" gives 1. NaN
    // is neither true nor false and is refused.
    auto real = realOf(cell);
    if (!real || std::isnan(*real))
        return std::nullopt;
    return uint16_t(*real != 0 ? 1 : 0);
}

// Currency is a 64-bit count of ten-thousandths. Integers are scaled exactly with an overflow
// check; reals and texts go through a double and are rounded.
std::optional<int64_t> currencyOf(const Cell& cell) {
    if (cell.storageClass == SQLITE_INTEGER) {
        int64_t scaled = 0;
        if (__builtin_mul_overflow(cell.integer, int64_t(10000), &scaled))
            return std::nullopt;
        return scaled;
    }
    auto real = realOf(cell);
    if (!real)
        return std::nullopt;
    // Rounds to the nearest ten-thousandth, halves upward: 12.34567 gives 123456.7, then 123457.2
    // after adding 0.5, and 123457 is stored. A product that overflows to infinity is refused by
    // truncated.
    double scaled = std::floor(*real * 10000.0 + 0.5);
    return truncated<int64_t>(scaled, -9223372036854775808.0, 9223372036854775808.0);
}

// A decimal text ("-12.340", "1e+20") as a DECIMAL: at most 28 places after the point (more
// are cut off), the digits within 96 bits.
std::optional<DECIMAL> decimalOfText(TextView input) {
    std::string text = asciiOf(input);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // The number is kept as digits / 10^scale: "-12.340" gives digits 12340, scale 3 and a
    // negative sign, so trailing zeros survive.
    Wide digits = 0;
    int scale = 0;
    bool seenDigit = false;
    bool seenPoint = false;
    const Wide limit = Wide(1) << 96;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        seenDigit = true;
        // Places past the 28th are still checked to be digits but add nothing to the value.
        if (seenPoint && scale == 28)
            continue;
        digits = digits * 10 + Wide(c - '0');
        if (digits >= limit)
            return std::nullopt;
        if (seenPoint)
            ++scale;
    }
    if (!seenDigit)
        return std::nullopt;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E')
            return std::nullopt;
        auto exponent = parse<int32_t>(fromAscii(std::string_view(text).substr(i + 1)));
        // The limit also bounds the two loops below, which run once per power of ten. A missing
        // exponent, as in "1e", does not parse and is refused.
        if (!exponent || *exponent > 60 || *exponent < -60)
            return std::nullopt;
        scale -= *exponent;
    }
    // DECIMAL has no negative scale, so the digits take up the surplus: "1e+20" arrives with
    // digits 1 and scale -20 and leaves with digits 10^20 and scale 0. "1e29" passes 2^96 and is
    // refused.
    while (scale < 0) {
        digits *= 10;
        if (digits >= limit)
            return std::nullopt;
        ++scale;
    }
    // Too many places are cut, not rounded: "1.5e-30" has digits 15 and scale 31, and three
    // divisions leave 0 at scale 28.
    while (scale > 28) {
        digits /= 10;
        --scale;
    }
    DECIMAL decimal{};
    decimal.wReserved = VT_DECIMAL;
    decimal.scale = BYTE(scale);
    // The sign is dropped for zero, so "-0", or a negative number cut down to nothing, does not
    // become a negative zero.
    decimal.sign = negative && digits != 0 ? DECIMAL_NEG : 0;
    decimal.Hi32 = ULONG(digits >> 64);
    decimal.Lo64 = ULONGLONG(digits);
    return decimal;
}

std::optional<DECIMAL> decimalOf(const Cell& cell) {
    switch (cell.storageClass) {
    case SQLITE_INTEGER:
        // Going through decimal text keeps all 64 bits exact and leaves the packing to one
        // function.
        return decimalOfText(decimalText(cell.integer));
    case SQLITE_FLOAT:
        return std::isfinite(cell.real) ? decimalOfText(realText(cell.real))
                                        : std::optional<DECIMAL>();
    case SQLITE_TEXT:
        return decimalOfText(cell.text);
    default:
        return std::nullopt;
    }
}

std::optional<Text> textOf(const Cell& cell) {
    switch (cell.storageClass) {
    case SQLITE_INTEGER:
        return decimalText(cell.integer);
    case SQLITE_FLOAT:
        return realText(cell.real);
    // Text cells do not come here, since storeConverted writes them directly.
    default:
        return std::nullopt;
    }
}

// Never returns null, so callers copy into the result without a test.
void* ownBuffer(size_t bytes) {
    void* buffer = std::malloc(bytes);
    if (!buffer)
        throw std::bad_alloc();
    return buffer;
}

// Into the engine's buffer when it holds the value, else into one of the driver's.
template <class T>
void storeValue(const T& value, const FieldValueOut& out) {
    // A new buffer replaces the pointer in *out.buffer, and the engine's own buffer is neither
    // written nor freed. T is copied as raw bytes and so has to be trivially copyable.
    void* target = *out.buffer;
    if (!target || out.bufferSize < sizeof value) {
        target = ownBuffer(sizeof value);
        *out.buffer = target;
    }
    std::memcpy(target, &value, sizeof value);
}

void storeText(TextView text, const FieldValueOut& out) {
    // The terminator counts too: "abc" needs 8 bytes, and a 6-byte buffer is passed over for a new
    // one.
    size_t bytes = (text.size() + 1) * sizeof(char16_t);
    void* target = *out.buffer;
    if (!target || out.bufferSize < bytes) {
        target = ownBuffer(bytes);
        *out.buffer = target;
    }
    auto* characters = static_cast<char16_t*>(target);
    if (!text.empty())
        std::memcpy(characters, text.data(), text.size() * sizeof(char16_t));
    characters[text.size()] = 0;
}

void storeBlob(const void* data, size_t bytes, const FieldValueOut& out) {
    if (bytes == 0) {
        *out.buffer = nullptr; // an empty blob reads as an empty value
        return;
    }
    // The engine's buffer is not used for blobs: *out.buffer receives the handle itself, not a
    // pointer to the bytes.
    HGLOBAL blob = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* target = blob ? GlobalLock(blob) : nullptr;
    if (!target) {
        GlobalFree(blob);
        throw std::bad_alloc();
    }
    std::memcpy(target, data, bytes);
    // Balances the GlobalLock above, so the handle is passed on unlocked.
    GlobalUnlock(blob);
    *out.buffer = blob;
}

template <class Integer>
bool storeInteger(const Cell& cell, const FieldValueOut& out) {
    auto value = integerOf(cell);
    // The limits are compared as int64_t before narrowing, so 300 is refused for uint8_t instead
    // of wrapping to 44. uint64_t cannot use this template because its maximum does not fit, hence
    // unsignedOf.
    if (!value || *value < int64_t(std::numeric_limits<Integer>::min()) ||
        *value > int64_t(std::numeric_limits<Integer>::max()))
        return false;
    storeValue(Integer(*value), out);
    return true;
}

bool storeDate(const Cell& cell, uint32_t valueType, const FieldValueOut& out) {
    auto value = dateTimeOfCell(cell, valueType);
    if (!value)
        return false;
    storeValue(*value, out);
    return true;
}

// Returns false, with the buffer untouched, when the cell does not convert. Blob cells arrive only
// for QEBlobValue, as writeConvertedValue has refused the others.
bool storeConverted(const Cell& cell, uint32_t valueType, const FieldValueOut& out) {
    switch (valueType) {
    case QEInt8sValue:
        return storeInteger<int8_t>(cell, out);
    case QEInt8uValue:
        return storeInteger<uint8_t>(cell, out);
    case QEInt16sValue:
        return storeInteger<int16_t>(cell, out);
    case QEInt16uValue:
        return storeInteger<uint16_t>(cell, out);
    case QEInt32sValue:
        return storeInteger<int32_t>(cell, out);
    case QEInt32uValue:
        return storeInteger<uint32_t>(cell, out);
    case QEInt64sValue:
        return storeInteger<int64_t>(cell, out);
    case QEInt64uValue: {
        auto value = unsignedOf(cell);
        if (value)
            storeValue(*value, out);
        return value.has_value();
    }
    case QENumberValue: {
        auto value = realOf(cell);
        if (value)
            storeValue(*value, out);
        return value.has_value();
    }
    case QECurrencyValue: {
        auto value = currencyOf(cell);
        if (value)
            storeValue(*value, out);
        return value.has_value();
    }
    case QEBooleanValue: {
        auto value = booleanOf(cell);
        if (value)
            storeValue(*value, out);
        return value.has_value();
    }
    case QEDateValue:
    case QETimeValue:
    case QEDatetimeValue:
        return storeDate(cell, valueType, out);
    case QEStringValue:
    case QEMemoValue: {
        if (cell.storageClass == SQLITE_TEXT) {
            storeText(cell.text, out); // straight from SQLite's UTF-16, without a copy
            return true;
        }
        auto text = textOf(cell);
        if (text)
            storeText(*text, out);
        return text.has_value();
    }
    case QEBlobValue:
        if (cell.storageClass == SQLITE_BLOB) {
            storeBlob(cell.bytes, cell.byteCount, out);
            return true;
        }
        if (cell.storageClass == SQLITE_TEXT) {
            // A text read as a blob gives its UTF-8 bytes, without a terminator.
            std::string bytes = toUtf8(cell.text);
            storeBlob(bytes.data(), bytes.size(), out);
            return true;
        }
        return false;
    case QEDecimalValue: {
        auto value = decimalOf(cell);
        if (value)
            storeValue(*value, out);
        return value.has_value();
    }
    default:
        return false;
    }
}

} // namespace

void writeConvertedValue(const Cell& cell, uint32_t valueType, TextView columnName,
                         const FieldValueOut& out) {
    *out.valueType = valueType;
    *out.flags = 0;
    // NULL is valid for any value type, even an unknown one, and leaves the buffer alone.
    if (cell.isNull()) {
        *out.isNull = 1;
        return;
    }
    // The most common reads first: a value of its storage class's own type.
    if (cell.storageClass == SQLITE_INTEGER && valueType == QEInt64sValue) {
        // The inline path has handled this pair when the engine's buffer was large enough; from
        // there it arrives only when storeValue has to allocate.
        storeValue(cell.integer, out);
        *out.isNull = 0;
        return;
    }
    if (cell.storageClass == SQLITE_FLOAT && valueType == QENumberValue) {
        storeValue(cell.real, out);
        *out.isNull = 0;
        return;
    }
    // A blob converts only to a blob.
    if (cell.storageClass == SQLITE_BLOB && valueType != QEBlobValue)
        cannotConvert(columnName, valueType);
    // cannotConvert does not return, so the value is marked as not null only after it has been
    // stored.
    if (!storeConverted(cell, valueType, out))
        cannotConvert(columnName, valueType);
    *out.isNull = 0;
}

} // namespace zxsqlite
