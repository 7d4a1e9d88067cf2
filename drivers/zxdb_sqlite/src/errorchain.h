// The driver's error chains: one link on the C heap per failure, released with
// DbFreeErrorInfo.
#ifndef ZXDB_SQLITE_ERRORCHAIN_H
#define ZXDB_SQLITE_ERRORCHAIN_H

#include "text16.h"

namespace zxsqlite {

// Null when even the link cannot be allocated.
DbErrorInfo* makeErrorChain(DbResult code, TextView message, uint32_t nativeError) noexcept;
void freeErrorChain(DbErrorInfo* chain) noexcept;

} // namespace zxsqlite

#endif
