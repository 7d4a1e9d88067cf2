/*
 * Converts engine values to the few storage forms of SQLite and binds them. A buffer is read
 * according to its value type, and numbers stay integers wherever that loses nothing, with a real
 * as the fallback. The result owns its text or bytes, so it does not depend on the engine's buffer
 * once it is made.
 */
#include "boundvalue.h"

#include "datetimetext.h"
#include "drivererror.h"

#include "win/globalmem.h"
#include "zxdb_shared/zxdb_values.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace zxsqlite {

namespace {

// Copying the bytes avoids any demand on the buffer's alignment; T must be trivially copyable.
template <class T>
T load(const void* buffer) {
    T value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

// The upper bound is exclusive because 2^63 is one more than an int64_t can hold, while -2^63 just
// fits. The range test must come before the cast, which is undefined outside it. NaN fails the
// first comparison and stays a real.
BoundValue wholeOrReal(long double value) {
    if (std::trunc(value) == value && value >= -9223372036854775808.0L &&
        value < 9223372036854775808.0L)
        return BoundValue::integer(int64_t(value));
    return BoundValue::real(double(value));
}

// The magnitude is a 96-bit integer, Hi32 * 2^64 + Lo64, with the sign held apart. Unscaled values
// that fit take the integer path and avoid floating point. Otherwise each scale step divides by
// 10: Lo64 12300 with scale 2 becomes the integer 123, and 12345 with scale 2 the real 123.45.
BoundValue fromDecimal(const DECIMAL& decimal) {
    long double value = (long double)decimal.Hi32 * 18446744073709551616.0L + decimal.Lo64;
    if (decimal.scale == 0 && decimal.Hi32 == 0 && decimal.Lo64 <= uint64_t(INT64_MAX)) {
        auto whole = int64_t(decimal.Lo64);
        return BoundValue::integer(decimal.sign & DECIMAL_NEG ? -whole : whole);
    }
    for (int i = 0; i < decimal.scale; ++i)
        value /= 10;
    return wholeOrReal(decimal.sign & DECIMAL_NEG ? -value : value);
}

BoundValue fromDateTime(const DbDateTime& value, uint32_t valueType) {
    std::optional<Text> text;
    if (valueType == QEDateValue)
        text = formatDate(value);
    else if (valueType == QETimeValue)
        text = formatTime(value, false);
    else
        text = formatDateTime(value, false);
    // A date or time for which the formatter yields no text is bound as null.
    return text ? BoundValue::text(std::move(*text)) : BoundValue();
}

// A null handle gives null, but a block of size 0 gives an empty byte value, without being locked.
// The bytes are copied and the handle is not freed here.
BoundValue fromBlob(HGLOBAL blob) {
    if (!blob)
        return BoundValue();
    SIZE_T size = GlobalSize(blob);
    BoundValue::Bytes bytes(size);
    if (size != 0) {
        const void* data = GlobalLock(blob);
        if (!data)
            fail(DbErr_ConversionFailed, u"A blob value cannot be read.");
        std::memcpy(bytes.data(), data, size);
        GlobalUnlock(blob);
    }
    return BoundValue::bytes(std::move(bytes));
}

} // namespace

BoundValue BoundValue::fromBuffer(const void* buffer, uint32_t valueType) {
    if (!buffer)
        return BoundValue();
    switch (valueType) {
    case QEInt8sValue:
        return integer(load<int8_t>(buffer));
    case QEInt8uValue:
        return integer(load<uint8_t>(buffer));
    case QEInt16sValue:
        return integer(load<int16_t>(buffer));
    case QEInt16uValue:
        return integer(load<uint16_t>(buffer));
    case QEInt32sValue:
        return integer(load<int32_t>(buffer));
    case QEInt32uValue:
        return integer(load<uint32_t>(buffer));
    case QEInt64sValue:
        return integer(load<int64_t>(buffer));
    // SQLite integers are signed, so values from 2^63 upward become reals and may lose their low
    // digits.
    case QEInt64uValue: {
        auto value = load<uint64_t>(buffer);
        if (value <= uint64_t(std::numeric_limits<int64_t>::max()))
            return integer(int64_t(value));
        return real(double(value));
    }
    case QEBooleanValue:
        return integer(load<uint16_t>(buffer) == 1 ? 1 : 0);
    case QENumberValue:
        return real(load<double>(buffer));
    // Currency counts ten-thousandths: 120000 becomes the integer 12, and 125000 the real 12.5.
    case QECurrencyValue: {
        auto value = load<int64_t>(buffer);
        if (value % 10000 == 0)
            return integer(value / 10000);
        return real(double(value) / 10000.0);
    }
    case QEDecimalValue:
        return fromDecimal(load<DECIMAL>(buffer));
    case QEDateValue:
    case QETimeValue:
    case QEDatetimeValue:
        return fromDateTime(load<DbDateTime>(buffer), valueType);
    case QEStringValue:
    case QEMemoValue:
        return text(Text(static_cast<const DbChar*>(buffer)));
    // The buffer holds the handle of the memory block, not the bytes themselves.
    case QEBlobValue:
        return fromBlob(load<HGLOBAL>(buffer));
    default:
        fail(DbErr_ConversionFailed, u"A value of type " + decimalText(int64_t(valueType)) +
                                         u" cannot be given to SQLite.");
    }
}

// Missing content is tested before the kind, so a value that is not scalar but has no content is
// null and not an error.
BoundValue BoundValue::fromValue(const DbValue& value) {
    if (value.kind == DbValueKind_None || !value.content)
        return BoundValue();
    if (value.kind != DbValueKind_Scalar)
        fail(DbErr_InvalidArgument, u"A single value was expected.");
    return fromBuffer(value.content, value.valueType);
}

int BoundValue::bindTo(sqlite3_stmt* statement, int index) const {
    if (auto* number = asInteger())
        return sqlite3_bind_int64(statement, index, *number);
    if (auto* number = asReal())
        return sqlite3_bind_double(statement, index, *number);
    // The length is given in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes SQLite take
    // its own copy, so this object may be destroyed before the statement runs.
    if (auto* text = asText())
        return sqlite3_bind_text16(statement, index, text->data(), int(text->size() * 2),
                                   SQLITE_TRANSIENT);
    if (auto* data = asBytes()) {
        // An empty vector may have a null data pointer, which sqlite3_bind_blob64 would bind as
        // NULL; the zeroblob keeps an empty blob distinct from null.
        if (data->empty())
            return sqlite3_bind_zeroblob(statement, index, 0);
        return sqlite3_bind_blob64(statement, index, data->data(), data->size(), SQLITE_TRANSIENT);
    }
    return sqlite3_bind_null(statement, index);
}

} // namespace zxsqlite
