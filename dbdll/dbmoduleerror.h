// The error of a driver module that is not loaded: result 700 with message 212, "The database
// connector '%1' could not be loaded. ...", naming the driver.
#ifndef ZXQE_DBDLL_DBMODULEERROR_H
#define ZXQE_DBDLL_DBMODULEERROR_H

#include "nqlib/swcharstring.h"
#include "zxdb_shared/zxdb_records.h"

// The message in the language of the tag; empty when the string table has none.
NQLib500::SWCharString LoadModuleNotLoadedMessage(const NQLib500::SWCharString& driverFileName,
                                                  const NQLib500::SWCharString& languageId);

// Stores a new error (code 700, the message) in the out argument and returns 700. Without a
// message, or when the record cannot be allocated, nothing is stored.
DbResult SetModuleNotLoadedError(const NQLib500::SWCharString& driverFileName,
                                 const NQLib500::SWCharString& languageId, DbErrorInfo** err);

#endif
