/*
 * Stores, finds, counts and deletes driver instances, holding one lock whenever the map is used.
 * Names are turned into keys before the lock is taken. A pointer from FindKeepAliveDbDll outlives
 * that lock, so it is good only until DeleteKeepAliveDbDlls runs.
 */
#include "dbdllinstancemap.h"

#include "dbdll.h"
#include "dblockguard.h"
#include "drivername.h"

#include <map>
#include <new>

using NQLib500::SWCharString;

constinit CRITICAL_SECTION g_DbDllInstanceMapLock = ZX_CRITICAL_SECTION_INIT;

namespace {

using DbDllInstanceMap = std::map<SWCharString, DbDll*>;

// Never destroyed, like the module table.
DbDllInstanceMap& instanceMap() {
    static DbDllInstanceMap* map = new DbDllInstanceMap;
    return *map;
}

} // namespace

bool HasKeepAliveDbDll(const SWCharString& driverFileName) {
    return FindKeepAliveDbDll(driverFileName) != nullptr;
}

const DbDll* FindKeepAliveDbDll(const SWCharString& driverFileName) {
    const SWCharString key = DriverNameKey(driverFileName.view());
    DbLockGuard lock(g_DbDllInstanceMapLock);
    const DbDllInstanceMap& map = instanceMap();
    const auto found = map.find(key);
    return found == map.end() ? nullptr : found->second;
}

bool AddKeepAliveDbDll(DbDll* instance) {
    bool added = false;
    // The try block covers building the key as well as the insertion, so running out of memory in
    // either counts as a refusal.
    try {
        const SWCharString key = DriverNameKey(instance->getDllName().view());
        DbLockGuard lock(g_DbDllInstanceMapLock);
        added = instanceMap().emplace(key, instance).second;
    } catch (const std::bad_alloc&) {
        added = false;
    }
    // The lock guard has gone out of scope here, so a refused instance is destroyed without
    // blocking other users of the map.
    if (!added)
        delete instance;
    return added;
}

void DeleteKeepAliveDbDlls() {
    DbLockGuard lock(g_DbDllInstanceMapLock);
    DbDllInstanceMap& map = instanceMap();
    for (auto& [name, instance] : map)
        delete instance;
    map.clear();
}

size_t CountKeepAliveDbDlls() {
    DbLockGuard lock(g_DbDllInstanceMapLock);
    return instanceMap().size();
}
