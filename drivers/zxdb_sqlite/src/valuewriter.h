// A cell written as the engine reads a field value of a value type: into the engine's buffer
// when it fits, else into a buffer of the driver's (text; released with DbFreeFieldValue); a
// blob as a new global-memory handle (released with DbFreeBlob). Integers convert to any
// number type within its range, reals to integers by truncation toward zero, texts to numbers,
// Booleans and dates when they read as such; dates come from ISO-8601 texts, Julian day
// numbers (reals) and Unix seconds (integers). What does not convert fails with
// DbErr_ConversionFailed.
#ifndef ZXDB_SQLITE_VALUEWRITER_H
#define ZXDB_SQLITE_VALUEWRITER_H

#include "cell.h"

#include "zxdb_shared/zxdb_qeenums.h"

#include <sqlite3.h>

#include <cstring>

namespace zxsqlite {

struct FieldValueOut {
    void** buffer;
    uint32_t bufferSize;
    uint16_t* isNull;
    uint32_t* valueType;
    uint32_t* flags;
};

// Any read, as writeFieldValue; `columnName` names the column in a failure's message.
void writeConvertedValue(const Cell& cell, uint32_t valueType, TextView columnName,
                         const FieldValueOut& out);

// The reads made most, inline: NULL, and an integer or real read as its own type into the
// engine's buffer.
inline void writeFieldValue(const Cell& cell, uint32_t valueType, TextView columnName,
                            const FieldValueOut& out) {
    const bool ownType = (cell.storageClass == SQLITE_INTEGER && valueType == QEInt64sValue) ||
                         (cell.storageClass == SQLITE_FLOAT && valueType == QENumberValue);
    if (cell.isNull() || (ownType && *out.buffer && out.bufferSize >= sizeof(int64_t))) {
        *out.valueType = valueType;
        *out.flags = 0;
        if (cell.isNull()) {
            *out.isNull = 1;
            return;
        }
        if (cell.storageClass == SQLITE_INTEGER)
            std::memcpy(*out.buffer, &cell.integer, sizeof cell.integer);
        else
            std::memcpy(*out.buffer, &cell.real, sizeof cell.real);
        *out.isNull = 0;
        return;
    }
    writeConvertedValue(cell, valueType, columnName, out);
}

} // namespace zxsqlite

#endif
