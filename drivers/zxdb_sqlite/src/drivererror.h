// The failure of a driver operation: a result code of the interface, the message of the first
// link of the error chain and the data source's own error number. Thrown inside the driver and
// turned into a result and an error chain at the entry point (entrypointguard.h); it never
// leaves the module.
#ifndef ZXDB_SQLITE_DRIVERERROR_H
#define ZXDB_SQLITE_DRIVERERROR_H

#include "text16.h"

#include <exception>

struct sqlite3;

namespace zxsqlite {

class DriverError : public std::exception {
public:
    DriverError(DbResult code, Text message, uint32_t nativeError = 0)
        : code_(code), message_(std::move(message)), nativeError_(nativeError) {}

    DbResult code() const { return code_; }
    const Text& message() const { return message_; }
    uint32_t nativeError() const { return nativeError_; }
    const char* what() const noexcept override { return "zxdb_sqlite driver error"; }

private:
    DbResult code_;
    Text message_;
    uint32_t nativeError_;
};

[[noreturn]] void fail(DbResult code, Text message);
// A failure reported by SQLite on the connection: SQLite's message and extended result code.
// The caller holds the connection's mutex, so the message is the one of its own call. An
// interrupted statement becomes DbErr_Aborted and a lack of memory DbErr_OutOfMemory; other
// codes give `code`.
[[noreturn]] void failSqlite(sqlite3* db, int sqliteResult, DbResult code);

} // namespace zxsqlite

#endif
