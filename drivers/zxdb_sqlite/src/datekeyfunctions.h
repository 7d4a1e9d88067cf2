// The SQL functions zxdate(x), zxtime(x) and zxdatetime(x): the fixed-width text
// ("YYYY-MM-DD", "HH:MM:SS.fff", "YYYY-MM-DD HH:MM:SS.fff") of a date or time stored in any of
// SQLite's forms, read exactly as the driver reads date columns (cell.h); NULL when the value
// is none. Selections compare date columns through them, so that text, Julian-day and Unix
// storage, and a mixture, compare correctly, and in the order of the dates.
#ifndef ZXDB_SQLITE_DATEKEYFUNCTIONS_H
#define ZXDB_SQLITE_DATEKEYFUNCTIONS_H

#include "text16.h"

struct sqlite3;

namespace zxsqlite {

// The function's name for a value type 9, 10 or 15; null for any other.
const char16_t* dateKeyFunction(uint32_t valueType);
// Registers the three functions on the connection; returns SQLite's result code.
int registerDateKeyFunctions(sqlite3* db);

} // namespace zxsqlite

#endif
