#include "cell.h"

#include "datetimetext.h"

#include "zxdb_shared/zxdb_qeenums.h"

#include <sqlite3.h>

namespace zxsqlite {

Cell Cell::ofColumn(sqlite3_stmt* statement, int column) {
    Cell cell;
    cell.storageClass = sqlite3_column_type(statement, column);
    switch (cell.storageClass) {
    case SQLITE_INTEGER:
        cell.integer = sqlite3_column_int64(statement, column);
        break;
    case SQLITE_FLOAT:
        cell.real = sqlite3_column_double(statement, column);
        break;
    case SQLITE_TEXT: {
        auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
        size_t length = size_t(sqlite3_column_bytes16(statement, column)) / 2;
        cell.text = text ? TextView(text, length) : TextView();
        break;
    }
    case SQLITE_BLOB:
        cell.bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
        cell.byteCount = size_t(sqlite3_column_bytes(statement, column));
        break;
    default:
        break;
    }
    return cell;
}

Cell Cell::ofValue(sqlite3_value* value) {
    Cell cell;
    cell.storageClass = sqlite3_value_type(value);
    switch (cell.storageClass) {
    case SQLITE_INTEGER:
        cell.integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        cell.real = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT: {
        auto* text = static_cast<const char16_t*>(sqlite3_value_text16(value));
        size_t length = size_t(sqlite3_value_bytes16(value)) / 2;
        cell.text = text ? TextView(text, length) : TextView();
        break;
    }
    case SQLITE_BLOB:
        cell.bytes = static_cast<const uint8_t*>(sqlite3_value_blob(value));
        cell.byteCount = size_t(sqlite3_value_bytes(value));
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
        if (!hasDate)
            return std::nullopt;
        return value;
    }
}

} // namespace zxsqlite
