// The map a conversion of fields into driver records is given: from each table object of the
// driver call (its IQETable pointer, compared as an address) to the driver table record built
// for it. The map and the records belong to the caller.
#ifndef ZXQE_CATALOG_QETABLETODBTABLEMAP_H
#define ZXQE_CATALOG_QETABLETODBTABLEMAP_H

#include "iqetable.h"
#include "zxdb_shared/zxdb_types.h"

#include <map>

using QETableToDbTableMap = std::map<IQETable*, DbTableInfo*>;

#endif
