// The entry points of the module, declared with C linkage and default visibility; the module
// defines those it implements, and its version script exports exactly those.
#ifndef ZXDB_SQLITE_ENTRYPOINTS_H
#define ZXDB_SQLITE_ENTRYPOINTS_H

#include "zxdb_shared/zxdb_driver.h"

ZXDB_ENTRY_POINTS(ZXDB_DECLARE_ENTRY_POINT)

#endif
