/*
 * Finds, loads and forgets driver modules through one map of raw pointers, with each function
 * holding the same lock from start to end. A request gets the mapped module, repeats the failure
 * kept as a null entry, or creates, loads and then maps a new module. The last release runs the
 * module's destructor, which comes back through RemoveDriverModule on the same thread, so the lock
 * must allow re-entry.
 */
#include "dbdllmodulemap.h"

#include "dblockguard.h"
#include "dbmoduleerror.h"
#include "drivername.h"

#include <map>
#include <new>

using NQLib500::SWCharString;

constinit CRITICAL_SECTION g_DbDllModuleMapLock = ZX_CRITICAL_SECTION_INIT;

namespace {

using DbDllModuleMap = std::map<SWCharString, DbDllModule*>;

// Never destroyed: modules may go after static destruction has begun.
DbDllModuleMap& moduleMap() {
    static DbDllModuleMap* map = new DbDllModuleMap;
    return *map;
}

} // namespace

DbResult GetDriverModule(const SWCharString& driverFileName, const SWCharString& searchPath,
                         const SWCharString& languageId, DbRefPtr<DbDllModule>& module,
                         DbErrorInfo** err) {
    DbLockGuard lock(g_DbDllModuleMapLock);
    if (!IsDriverFileName(driverFileName.view())) {
        // A name with a folder in it would load a library from outside the search path.
        module.reset();
        return SetModuleNotLoadedError(driverFileName, languageId, err);
    }
    try {
        const SWCharString key = DriverNameKey(driverFileName.view());
        DbDllModuleMap& map = moduleMap();
        if (auto found = map.find(key); found != map.end()) {
            // A null entry empties the caller's reference here, before the remembered failure is
            // reported.
            module.reset(found->second);
            if (!found->second)
                return SetModuleNotLoadedError(driverFileName, languageId, err);
            return DbErr_NoError;
        }
        DbDllModule* created = new (std::nothrow) DbDllModule(driverFileName);
        if (!created)
            return DbErr_OutOfMemory;
        module.reset(created);
        const DbResult result = created->load(searchPath, languageId, err);
        if (result != DbErr_NoError) {
            module.reset();
            map.emplace(key, nullptr);
            return result;
        }
        map.emplace(key, created);
        return DbErr_NoError;
    } catch (const std::bad_alloc&) {
        // If the map cannot grow, the new module is dropped again, and neither a success nor a
        // failure is remembered for the name.
        module.reset();
        return DbErr_OutOfMemory;
    }
}

void ReleaseDriverModule(DbRefPtr<DbDllModule>& module) {
    DbLockGuard lock(g_DbDllModuleMapLock);
    module.reset();
}

DbResult ClearFailedDriverModules() {
    DbLockGuard lock(g_DbDllModuleMapLock);
    std::erase_if(moduleMap(), [](const auto& entry) { return entry.second == nullptr; });
    return DbErr_NoError;
}

void RemoveDriverModule(const DbDllModule* module) {
    DbLockGuard lock(g_DbDllModuleMapLock);
    DbDllModuleMap& map = moduleMap();
    const auto found = map.find(module->getDllKey());
    // The pointer must match too: a module whose load failed was never mapped, and its destruction
    // must not erase another entry under the same key.
    if (found != map.end() && found->second == module)
        map.erase(found);
}
