// The process-wide table of driver modules, keyed by driver name (DriverNameKey). An entry lives
// as long as its module object; an entry without a module remembers that loading the name
// failed, until ClearFailedDriverModules. The table holds no reference.
//
// g_DbDllModuleMapLock (re-entrant) is held while a module is looked up, made and loaded (so a
// library is loaded by one thread at a time), and while the last reference to a module is
// dropped. The driver-instance map lock may be held when it is taken, never the reverse.
#ifndef ZXQE_DBDLL_DBDLLMODULEMAP_H
#define ZXQE_DBDLL_DBDLLMODULEMAP_H

#include "dbdllmodule.h"
#include "dbrefptr.h"

#include "nqlib/swcharstring.h"
#include "win/criticalsection.h"

extern constinit CRITICAL_SECTION g_DbDllModuleMapLock;

// Stores the module of the name in `module` (in place of the one held before), loading it on
// first use: 0; 700 with the "could not be loaded" message for a name whose load failed now or
// before, or that is not a plain file name (such a name is not remembered); 10 when no module
// object can be made.
DbResult GetDriverModule(const NQLib500::SWCharString& driverFileName,
                         const NQLib500::SWCharString& searchPath,
                         const NQLib500::SWCharString& languageId, DbRefPtr<DbDllModule>& module,
                         DbErrorInfo** err);

// Drops the reference under the table's lock.
void ReleaseDriverModule(DbRefPtr<DbDllModule>& module);

// Forgets every failed load, so the next request loads the name again. Returns 0.
DbResult ClearFailedDriverModules();

// Removes the module's own entry (its destructor calls this).
void RemoveDriverModule(const DbDllModule* module);

#endif
