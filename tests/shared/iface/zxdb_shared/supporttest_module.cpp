// A driver module that links the driver-support library and releases its records with it. The
// library's functions stay inside the module: only the entry points it defines are exported.
#include "zxdb_shared/zxdb_support.h"

#include <cstdlib>

ZXDB_ENTRY_POINTS(ZXDB_DECLARE_ENTRY_POINT)

ZXDB_EXPORT DbResult DbFreeTableInfo(DbTableInfo* table) {
    FreeDbTableInfo(table);
    std::free(table);
    return DbErr_NoError;
}

ZXDB_EXPORT DbResult DbFreeErrorInfo(DbErrorInfo* error) {
    FreeDbErrorInfo(error);
    std::free(error);
    return DbErr_NoError;
}
