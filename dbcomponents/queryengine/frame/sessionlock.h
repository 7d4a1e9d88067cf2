// The process-wide session lock: created at process attach and deleted at process detach (null
// outside). Sessions hold it while they count themselves in and out of the process and while
// the first one starts and the last one stops the process-wide state. It is the outermost lock
// of the engine.
#ifndef ZXQE_SESSIONLOCK_H
#define ZXQE_SESSIONLOCK_H

#include "win/criticalsection.h"

extern constinit CRITICAL_SECTION* SessionLock;

#endif
