// A driver module that declares every entry point through the list and defines a few, for the
// test of the export macros: the defined ones are visible under their plain names, nothing else.
#include "zxdb_shared/zxdb_driver.h"

#include <cstdlib>

ZXDB_ENTRY_POINTS(ZXDB_DECLARE_ENTRY_POINT)

ZXDB_EXPORT int32_t IsThreadSafe(void) {
    return 1;
}

ZXDB_EXPORT void DbForceInitialize(void) {}

ZXDB_EXPORT DbResult DbGetInfo(DbConnectionHandle connection, uint32_t infoId, uint32_t* outValue,
                               DbErrorInfo** err) {
    (void)err;
    if (outValue == nullptr)
        return DbErr_InvalidArgument;
    *outValue = connection == nullptr ? infoId : 0;
    return DbErr_NoError;
}

ZXDB_EXPORT DbResult DbFreeString(DbChar* text) {
    std::free(text);
    return DbErr_NoError;
}

// Not exported: C linkage alone does not make a name visible from the module.
extern "C" int zxdbHeaderTestHidden(void) {
    return 7;
}
