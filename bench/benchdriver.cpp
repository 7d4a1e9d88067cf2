// The benchmarks' driver module: the few entry points a driver call needs, as cheap as a driver
// can be, so that what is measured is the engine's part of the call.
#include "zxdb_shared/zxdb_driver.h"

#include <atomic>

namespace {

std::atomic<int32_t> g_initialized{0};

} // namespace

ZXDB_EXPORT int32_t IsThreadSafe(void) {
    return 0;
}

ZXDB_EXPORT DbResult DbInitialize(const DbInitInfo*, const DbChar*, DbErrorInfo**) {
    ++g_initialized;
    return DbErr_NoError;
}

ZXDB_EXPORT DbResult DbTerminate(const DbChar*, DbErrorInfo**) {
    --g_initialized;
    return DbErr_NoError;
}

// Answers the id itself.
ZXDB_EXPORT DbResult DbGetInfo(DbConnectionHandle, uint32_t infoId, uint32_t* outValue,
                               DbErrorInfo**) {
    if (outValue)
        *outValue = infoId;
    return DbErr_NoError;
}

ZXDB_EXPORT DbResult DbFreeErrorInfo(DbErrorInfo*) {
    return DbErr_NoError;
}
