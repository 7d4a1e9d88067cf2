// DbParseExpressionOnServer: checks that an expression field's text is one SQLite expression
// over the given tables (by their aliases) and types it: by the declared type when it is a
// bare column, else by the storage class of its first non-null value among a few rows, else as
// a string. SQLite's message is the failure's.
#ifndef ZXDB_SQLITE_EXPRESSIONPARSER_H
#define ZXDB_SQLITE_EXPRESSIONPARSER_H

#include "connection.h"

namespace zxsqlite {

void parseExpression(const Connection& connection, DbFieldInfo& field, uint32_t nTables,
                     DbTableInfo* const* tables);

} // namespace zxsqlite

#endif
