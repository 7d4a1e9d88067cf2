/* Assertion reports of the driver-support library. A helper that meets input breaking the
   format (an invalid node kind, a missing array, a null entry) reports the source name, the line
   and the expression text to the installed handler and carries on as documented; without a
   handler nothing is reported. The engine installs its logging facade; a driver may install
   its own. The library is linked into each module separately, so each module has its own
   handler. Plain C. */
#ifndef ZXDB_SHARED_ZXDB_ASSERT_H
#define ZXDB_SHARED_ZXDB_ASSERT_H

#include "zxdb_shared/zxdb_types.h"

ZX_EXTERN_C_BEGIN

typedef void (*DbAssertionHandler)(const char* sourceFile, int32_t line, const char* expression);

/* Installs the handler (null: none) and returns the previous one. Safe from any thread. */
DbAssertionHandler SetDbAssertionHandler(DbAssertionHandler handler);

ZX_EXTERN_C_END

#endif
