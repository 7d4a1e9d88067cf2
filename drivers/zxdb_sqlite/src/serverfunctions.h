// The server functions the driver offers to expressions: SQLite's core string, math and
// date/time functions (selection bit 1) and the aggregates with the driver's own (bit 2), as a
// record for DbGetServerFunctionInfo, and its release.
#ifndef ZXDB_SQLITE_SERVERFUNCTIONS_H
#define ZXDB_SQLITE_SERVERFUNCTIONS_H

#include "text16.h"

namespace zxsqlite {

enum : uint32_t { kServerFunctions = 1, kAggregateFunctions = 2 };

DbServerFunctionList* makeServerFunctionList(uint32_t selection);
void releaseServerFunctionList(DbServerFunctionList* list) noexcept;

} // namespace zxsqlite

#endif
