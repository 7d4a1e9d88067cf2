// One SQLite value as the driver reads it, from a column of the current row or from a copied
// value: its storage class and content. Text is UTF-16 and, like bytes, stays valid until the
// source moves on.
#ifndef ZXDB_SQLITE_CELL_H
#define ZXDB_SQLITE_CELL_H

#include "text16.h"

#include "zxdb_shared/zxdb_dates.h"

#include <optional>

#include <sqlite3.h>

namespace zxsqlite {

// Room for a short text widened from SQLite's UTF-8 (see Cell::ofValueNarrow).
struct NarrowTextScratch {
    static constexpr size_t kCapacity = 64;
    char16_t characters[kCapacity];
};

struct Cell {
    int storageClass = 5; // SQLITE_NULL
    int64_t integer = 0;
    double real = 0;
    TextView text;
    const uint8_t* bytes = nullptr;
    size_t byteCount = 0;

    // With the connection's mutex held for a text or blob (reading one may convert it and
    // allocate); a number or NULL is read without a lock. A text or blob SQLite cannot give
    // throws std::bad_alloc.
    static Cell ofValue(sqlite3_value* value) { return ofValue(value, sqlite3_value_type(value)); }
    // As ofValue, with the value's storage class known.
    static Cell ofValue(sqlite3_value* value, int storageClass);
    // As ofValue, for a value read as anything but bytes: a text of ASCII characters that fits
    // the scratch is widened into it from SQLite's UTF-8, so that SQLite makes no UTF-16 copy
    // of its own (an allocation per value); a longer or other text comes as UTF-16 from
    // SQLite.
    static Cell ofValueNarrow(sqlite3_value* value, int storageClass, NarrowTextScratch& scratch);
    // A value of storage class `storageClass` that is not a text or blob, without a lock.
    static Cell ofNumber(sqlite3_value* value, int storageClass) {
        Cell cell;
        cell.storageClass = storageClass;
        if (storageClass == SQLITE_INTEGER)
            cell.integer = sqlite3_value_int64(value);
        else if (storageClass == SQLITE_FLOAT)
            cell.real = sqlite3_value_double(value);
        return cell;
    }

    bool isNull() const { return storageClass == 5; }
};

// The date, time or date-time (valueType 9, 10 or 15) a cell holds: Unix seconds when it is
// an integer, a Julian day number when it is real, ISO-8601 text (datetimetext.h). A date has
// no time part, a time no date part; a date-only text is a time of midnight, a time-only text
// is no date. Null when the cell holds no such value.
std::optional<DbDateTime> dateTimeOfCell(const Cell& cell, uint32_t valueType);

} // namespace zxsqlite

#endif
