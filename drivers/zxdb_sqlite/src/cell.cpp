/*
 * Reads SQLite values into Cells and interprets a Cell as a date, a time or both. ofValue fetches
 * the content in the form its storage class calls for; ofValueNarrow first tries to widen a short
 * ASCII text into the caller's scratch and leaves the rest to ofValue. dateTimeOfCell brings a
 * number or text to one DbDateTime, then cuts that down to the requested value type.
 */
#include "cell.h"

#include "datetimetext.h"

#include "zxdb_shared/zxdb_qeenums.h"

#include <sqlite3.h>

#include <new>

namespace zxsqlite {

Cell Cell::ofValueNarrow(sqlite3_value* value, int storageClass, NarrowTextScratch& scratch) {
    if (storageClass != SQLITE_TEXT)
        return ofValue(value, storageClass);
    // The text is fetched before its length: this call may convert the value to UTF-8, and the
    // byte count must be that of the converted form.
    const unsigned char* text = sqlite3_value_text(value);
    const size_t length = size_t(sqlite3_value_bytes(value));
    if (!text || length > NarrowTextScratch::kCapacity)
        return ofValue(value, storageClass);
    for (size_t i = 0; i < length; ++i) {
        // A byte above 0x7F belongs to a multi-byte character, so ofValue fetches the whole text
        // instead and the characters already widened go unused.
        if (text[i] > 0x7F)
            return ofValue(value, storageClass);
        scratch.characters[i] = char16_t(text[i]);
    }
    Cell cell;
    cell.storageClass = SQLITE_TEXT;
    // The view points into the scratch, so reusing the scratch for another value changes this
    // cell's text.
    cell.text = TextView(scratch.characters, length);
    return cell;
}

Cell Cell::ofValue(sqlite3_value* value, int storageClass) {
    Cell cell;
    cell.storageClass = storageClass;
    switch (cell.storageClass) {
    case SQLITE_INTEGER:
        cell.integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        cell.real = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT: {
        auto* text = static_cast<const char16_t*>(sqlite3_value_text16(value));
        // SQLite gives no text only when it cannot make its UTF-16 copy.
        if (!text)
            throw std::bad_alloc();
        // The count is in bytes: "abc" gives 6, hence a view of 3 code units.
        cell.text = TextView(text, size_t(sqlite3_value_bytes16(value)) / 2);
        break;
    }
    case SQLITE_BLOB:
        cell.bytes = static_cast<const uint8_t*>(sqlite3_value_blob(value));
        cell.byteCount = size_t(sqlite3_value_bytes(value));
        // SQLite also gives a null pointer for an empty blob, so only null with a nonzero count is
        // a failure.
        if (!cell.bytes && cell.byteCount != 0)
            throw std::bad_alloc();
        break;
    default:
        break;
    }
    return cell;
}

std::optional<DbDateTime> dateTimeOfCell(const Cell& cell, uint32_t valueType) {
    std::optional<DbDateTime> value;
    bool hasDate = true;
    switch (cell.storageClass) {
    case SQLITE_INTEGER:
        value = dateTimeFromUnixSeconds(cell.integer);
        break;
    case SQLITE_FLOAT:
        value = dateTimeFromJulianDay(cell.real);
        break;
    case SQLITE_TEXT:
        if (auto parsed = parseDateTimeText(cell.text)) {
            value = parsed->value;
            hasDate = parsed->hasDate;
            if (!parsed->hasTime) {
                value->seconds = 0;
                value->nanoseconds = 0;
            }
        }
        break;
    default:
        break;
    }
    if (!value)
        return std::nullopt;
    switch (valueType) {
    case QEDateValue:
        if (!hasDate)
            return std::nullopt;
        return DbDateTime{value->julianDay, DbDateTime_NoTime, 0};
    case QETimeValue:
        return DbDateTime{DbDateTime_NoDate, value->seconds, value->nanoseconds};
    default:
        // Value types other than date and time are treated as date-time, which needs a date part.
        if (!hasDate)
            return std::nullopt;
        return value;
    }
}

} // namespace zxsqlite
