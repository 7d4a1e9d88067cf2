// A prepared SQLite statement of exactly one SQL statement, finalised with the object. Every
// call holds the connection's mutex, so that a failure carries its own message. Failures throw
// DriverError: preparing with DbErr_InvalidArgument (malformed or more than one statement),
// running with DbErr_Unexpected, DbErr_Aborted when cancelled.
#ifndef ZXDB_SQLITE_STATEMENT_H
#define ZXDB_SQLITE_STATEMENT_H

#include "boundvalue.h"

#include <atomic>

#include <sqlite3.h>

namespace zxsqlite {

class Statement {
public:
    Statement(sqlite3* db, TextView sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const BoundValue& value);
    // The values of rendered SQL (sqltext.h), each at its named parameter.
    void bindRendered(const std::vector<BoundValue>& values);
    void bindText(int index, TextView text) { bind(index, BoundValue::text(Text(text))); }

    // True when a row is current, false at the end. `cancel`, when given, stops the step once
    // set (also from another thread).
    bool step(const std::atomic<bool>* cancel = nullptr);
    // Back before the first row; the bindings stay.
    void reset();

    bool readOnly() const { return sqlite3_stmt_readonly(statement_) != 0; }
    int columnCount() const { return sqlite3_column_count(statement_); }
    Text columnName(int column) const;
    // The declared type of a column that is a table column; empty otherwise.
    Text columnDeclaredType(int column) const;
    int columnType(int column) const { return sqlite3_column_type(statement_, column); }
    int64_t columnInteger(int column) const { return sqlite3_column_int64(statement_, column); }
    Text columnText(int column) const;
    bool columnIsNull(int column) const { return columnType(column) == SQLITE_NULL; }

    sqlite3_stmt* handle() const { return statement_; }
    sqlite3* db() const { return db_; }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace zxsqlite

#endif
