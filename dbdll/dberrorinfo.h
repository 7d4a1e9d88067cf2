// The engine's own DbErrorInfo chains: made on the C heap like every record of the driver
// interface, handed to callers through their DbErrorInfo** out arguments, and released with
// ReleaseDbErrorInfo.
#ifndef ZXQE_DBDLL_DBERRORINFO_H
#define ZXQE_DBDLL_DBERRORINFO_H

#include "zxdb_shared/zxdb_records.h"

// A single link; null when it cannot be allocated.
DbErrorInfo* NewDbErrorInfo(uint32_t errorCode, const DbChar* message) noexcept;
// A deep copy of the whole chain; null for null or when it cannot be allocated.
DbErrorInfo* NewDbErrorInfoCopy(const DbErrorInfo* chain) noexcept;
// Frees the whole chain; the pointer becomes null.
void ReleaseDbErrorInfo(DbErrorInfo*& chain) noexcept;
// Stores the chain in the out argument, in place of a chain held there before; without an out
// argument the chain is released.
void StoreDbErrorInfo(DbErrorInfo** err, DbErrorInfo* chain) noexcept;

#endif
