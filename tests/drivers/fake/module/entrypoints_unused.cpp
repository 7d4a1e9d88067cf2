// The entry points the engine resolves but never calls: a call is a fault of the caller.
#include "entrypointsupport.h"

using namespace zxfake;

namespace {

// Turns a call of any of six resolved entry points into a recorded violation. Each exported
// function passes its own id to neverCalled, which logs the call through FakeCall, lets a script
// rule replace the DbErr_NotImplemented default and adds the violation under the lock. The lock
// has its own scope because finish takes the same non-recursive mutex and would deadlock on it.
DbResult neverCalled(EntryPoint entryPoint) {
    FakeCall call(entryPoint, nullptr);
    DbResult result = call.start(DbErr_NotImplemented);
    {
        auto lock = call.lock();
        call.state().violation(Violation::NeverCalled,
                               std::string(entryPointName(entryPoint)) + " was called");
    }
    return call.finish(result);
}

} // namespace

ZXDB_EXPORT DbResult DbGetTableRelationships(void) {
    return neverCalled(EntryPoint::DbGetTableRelationships);
}

ZXDB_EXPORT DbResult DbFreeRelationshipInfoList(void) {
    return neverCalled(EntryPoint::DbFreeRelationshipInfoList);
}

ZXDB_EXPORT DbResult DbUpdateSort(void) {
    return neverCalled(EntryPoint::DbUpdateSort);
}

ZXDB_EXPORT DbResult DbGetChildRowsetInfo(void) {
    return neverCalled(EntryPoint::DbGetChildRowsetInfo);
}

ZXDB_EXPORT DbResult DbFreeChildRowsetInfoList(void) {
    return neverCalled(EntryPoint::DbFreeChildRowsetInfoList);
}

ZXDB_EXPORT DbResult DbForceTerminate(void) {
    return neverCalled(EntryPoint::DbForceTerminate);
}
