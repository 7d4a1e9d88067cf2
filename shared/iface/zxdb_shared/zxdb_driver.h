/* The driver interface: the one header a driver module includes. Plain C, usable from C11 and
   C++20. A driver module is a shared library "zxdb_<name>.so" that exports any of the entry
   points of zxdb_entrypoints.h, declared with ZXDB_EXPORT. */
#ifndef ZXDB_SHARED_ZXDB_DRIVER_H
#define ZXDB_SHARED_ZXDB_DRIVER_H

#include "zxdb_shared/zxdb_capabilities.h"
#include "zxdb_shared/zxdb_dates.h"
#include "zxdb_shared/zxdb_entrypoints.h"
#include "zxdb_shared/zxdb_jointree.h"
#include "zxdb_shared/zxdb_properties.h"
#include "zxdb_shared/zxdb_qeenums.h"
#include "zxdb_shared/zxdb_query.h"
#include "zxdb_shared/zxdb_records.h"
#include "zxdb_shared/zxdb_types.h"
#include "zxdb_shared/zxdb_values.h"

#endif
