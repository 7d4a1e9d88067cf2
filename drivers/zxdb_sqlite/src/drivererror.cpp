/*
 * Raises the driver's failures as DriverError, either with the caller's own text or with the text
 * and error number that SQLite gives.
 */
#include "drivererror.h"

#include <sqlite3.h>

namespace zxsqlite {

void fail(DbResult code, Text message) {
    throw DriverError(code, std::move(message));
}

void failSqlite(sqlite3* db, int sqliteResult, DbResult code) {
    int extended = db ? sqlite3_extended_errcode(db) : sqliteResult;
    Text message;
    if (db) {
        auto* text = static_cast<const char16_t*>(sqlite3_errmsg16(db));
        message = text ? Text(text) : Text();
    } else {
        message = fromUtf8(sqlite3_errstr(sqliteResult));
    }
    // The low byte is the primary code: SQLITE_IOERR_READ, 266, gives 10, SQLITE_IOERR, and so
    // keeps the caller's code.
    switch (sqliteResult & 0xFF) {
    case SQLITE_INTERRUPT:
        code = DbErr_Aborted;
        message = u"The query was cancelled.";
        break;
    case SQLITE_NOMEM:
        code = DbErr_OutOfMemory;
        break;
    default:
        break;
    }
    throw DriverError(code, std::move(message), uint32_t(extended));
}

} // namespace zxsqlite
