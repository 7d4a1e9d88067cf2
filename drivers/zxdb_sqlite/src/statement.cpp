/*
 * Prepares one SQL statement, binds its values, steps through its rows and reads their columns as
 * UTF-16 text. Values are bound before the first step or after reset(), since SQLite refuses to
 * bind to a statement that is running. Preparing, binding and stepping hold the connection's mutex
 * until failSqlite has been called, so the error it reports is their own.
 */
#include "statement.h"

#include "cancelscope.h"
#include "dbmutexlock.h"
#include "drivererror.h"
#include "sqltext.h"

namespace zxsqlite {

namespace {

// Whether only blanks, semicolons and comments follow the first statement.
bool onlyTrailingNoise(const char16_t* tail) {
    const char16_t* p = tail;
    while (p && *p) {
        if (*p == u' ' || *p == u'\t' || *p == u'\r' || *p == u'\n' || *p == u'\f' || *p == u';') {
            ++p;
        } else if (p[0] == u'-' && p[1] == u'-') {
            while (*p && *p != u'\n')
                ++p;
        } else if (p[0] == u'/' && p[1] == u'*') {
            p += 2;
            while (*p && !(p[0] == u'*' && p[1] == u'/'))
                ++p;
            if (*p)
                p += 2;
        } else {
            return false;
        }
    }
    return true;
}

Text textOf(const void* text) {
    return text ? Text(static_cast<const char16_t*>(text)) : Text();
}

} // namespace

Statement::Statement(sqlite3* db, TextView sql) : db_(db) {
    Text text(sql); // zero-terminated, so that the tail can be scanned
    DbMutexLock lock(db_);
    const void* tail = nullptr;
    int rc = sqlite3_prepare16_v3(db_, text.c_str(), int(text.size() * sizeof(char16_t)), 0,
                                  &statement_, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        failSqlite(db_, rc, DbErr_InvalidArgument);
    }
    // SQLite reports success without a statement for a text that is empty or holds only comments.
    if (!statement_)
        fail(DbErr_InvalidArgument, u"The command holds no SQL statement.");
    if (!onlyTrailingNoise(static_cast<const char16_t*>(tail))) {
        // The destructor does not run when a constructor throws, so the statement is finalised
        // here.
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        fail(DbErr_InvalidArgument, u"The command holds more than one SQL statement.");
    }
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

void Statement::bind(int index, const BoundValue& value) {
    DbMutexLock lock(db_);
    int rc = value.bindTo(statement_, index);
    if (rc != SQLITE_OK)
        failSqlite(db_, rc, DbErr_InvalidArgument);
}

void Statement::bindRendered(const std::vector<BoundValue>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        std::string name = toUtf8(SqlText::parameterName(i));
        int index = sqlite3_bind_parameter_index(statement_, name.c_str());
        // Zero means that the statement has no parameter of this name; the value is then skipped.
        if (index > 0)
            bind(index, values[i]);
    }
}

bool Statement::step(const std::atomic<bool>* cancel) {
    if (cancel && cancel->load())
        fail(DbErr_Aborted, u"The query was cancelled.");
    DbMutexLock lock(db_);
    CancelScope scope(cancel);
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    failSqlite(db_, rc, DbErr_Unexpected);
}

void Statement::reset() {
    DbMutexLock lock(db_);
    // The result is ignored, because it only repeats an error that the last step has already
    // thrown.
    sqlite3_reset(statement_);
}

Text Statement::columnName(int column) const {
    return textOf(sqlite3_column_name16(statement_, column));
}

Text Statement::columnDeclaredType(int column) const {
    return textOf(sqlite3_column_decltype16(statement_, column));
}

Text Statement::columnText(int column) const {
    auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement_, column));
    if (!text)
        return Text();
    // The size is asked for after the text, since fetching the text may convert the value to
    // UTF-16. Six bytes make three characters, and a U+0000 inside is kept.
    return Text(text, size_t(sqlite3_column_bytes16(statement_, column)) / 2);
}

} // namespace zxsqlite
