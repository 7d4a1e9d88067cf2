// DbThreadPool: what the driver instances ask of the process's driver thread pool, the one place
// through which a driver call is carried to a worker thread. While no pool exists
// (g_DbThreadPool is null) no call is carried: every call runs on its caller's thread.
#ifndef ZXQE_DBDLL_DBTHREADPOOL_H
#define ZXQE_DBDLL_DBTHREADPOOL_H

#include "zxdb_shared/zxdb_records.h"

#include <cstdint>

class DbDll;
class DbDllThreadRequest;

class DbThreadPool {
public:
    virtual ~DbThreadPool() = default;

    // Runs the request on the worker that serves its instance and waits for it: the request's
    // result (DbDllThreadRequest::takeResult), or 10 or 11 when no worker can be had.
    virtual DbResult execute(DbDllThreadRequest& request, DbErrorInfo** err) = 0;
    // The operating-system id of the worker that serves the instance; 0 when there is none.
    virtual uint32_t getThreadId(const DbDll& instance) = 0;
};

extern constinit DbThreadPool* g_DbThreadPool;

#endif
