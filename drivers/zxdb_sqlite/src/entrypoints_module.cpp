// Entry points of the module as a whole: threading, initialisation, capabilities, the database
// type and events.
#include "driverstate.h"
#include "entrypointguard.h"
#include "entrypoints.h"
#include "heaprecords.h"
#include "infoanswers.h"

#include <sqlite3.h>

using namespace zxsqlite;

int32_t IsThreadSafe(void) {
    // Every connection is opened in serialized mode, which needs a thread-safe SQLite.
    return sqlite3_threadsafe() != 0 ? 1 : 0;
}

void DbForceInitialize(void) {
    sqlite3_initialize();
}

DbResult DbInitialize(const DbInitInfo* info, const DbChar*, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        DriverState::initialize(info);
        return DbErr_NoError;
    });
}

DbResult DbTerminate(const DbChar*, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        DriverState::terminate();
        return DbErr_NoError;
    });
}

DbResult DbGetInfo(DbConnectionHandle, uint32_t infoId, uint32_t* outValue, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        if (!outValue)
            fail(DbErr_InvalidArgument, u"No place for the answer was given.");
        std::optional<uint32_t> answer = infoAnswer(infoId);
        if (!answer)
            return DbResult(DbErr_NotImplemented);
        *outValue = *answer;
        return DbResult(DbErr_NoError);
    });
}

DbResult DbFetchDatabaseType(const DbChar*, DbChar** outText, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        if (!outText)
            fail(DbErr_InvalidArgument, u"No place for the database type was given.");
        *outText = heapText(u"SQLite");
        return DbErr_NoError;
    });
}

DbResult DbNotifyEvent(DbConnectionHandle, uint32_t eventCode, uint64_t, uint64_t arg2,
                       DbErrorInfo** err) {
    return guardedCall(err, [&] {
        // A change of locale needs no refresh: the driver's texts do not depend on it.
        if ((eventCode == 0 || eventCode == 1) && arg2 != 0)
            *reinterpret_cast<uint16_t*>(uintptr_t(arg2)) = 0;
        return DbErr_NoError;
    });
}
