// The process-wide map of keep-alive driver instances: for each driver name (DriverNameKey) one
// initialised instance that keeps the driver initialised between connections. The map owns its
// instances (their count stays 0) and destroys them when the session tidies or the last session
// shuts the driver layer down. g_DbDllInstanceMapLock is taken after the session lock and
// before the module table's lock.
#ifndef ZXQE_DBDLL_DBDLLINSTANCEMAP_H
#define ZXQE_DBDLL_DBDLLINSTANCEMAP_H

#include "nqlib/swcharstring.h"
#include "win/criticalsection.h"

#include <cstddef>

class DbDll;

extern constinit CRITICAL_SECTION g_DbDllInstanceMapLock;

// Whether the driver name has its keep-alive instance.
bool HasKeepAliveDbDll(const NQLib500::SWCharString& driverFileName);
// The keep-alive instance of the name (null when it has none), for looking at only.
const DbDll* FindKeepAliveDbDll(const NQLib500::SWCharString& driverFileName);
// Takes over an instance that has finished its initialisation (successful or not) as the
// keep-alive instance of its name, unless the name has one already: then the new instance is
// destroyed. True when it was taken.
bool AddKeepAliveDbDll(DbDll* instance);
// Destroys every keep-alive instance (each terminates its driver) and empties the map.
void DeleteKeepAliveDbDlls();
size_t CountKeepAliveDbDlls();

#endif
