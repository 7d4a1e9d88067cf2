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

namespace zxsqlite {

struct FieldValueOut {
    void** buffer;
    uint32_t bufferSize;
    uint16_t* isNull;
    uint32_t* valueType;
    uint32_t* flags;
};

// `columnName` names the column in a failure's message.
void writeFieldValue(const Cell& cell, uint32_t valueType, TextView columnName,
                     const FieldValueOut& out);

} // namespace zxsqlite

#endif
