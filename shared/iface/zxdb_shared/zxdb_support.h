/* The driver-support library (zxdbshared): every helper of the driver-interface records,
   property collections, join trees, values, value conversion and common services. Linked
   statically into the engine and into our driver modules. Plain C. */
#ifndef ZXDB_SHARED_ZXDB_SUPPORT_H
#define ZXDB_SHARED_ZXDB_SUPPORT_H

#include "zxdb_shared/zxdb_assert.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbconvert.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbjointree.h"
#include "zxdb_shared/zxdb_dbvalue.h"
#include "zxdb_shared/zxdb_driver.h"
#include "zxdb_shared/zxdb_propcoll.h"

#endif
