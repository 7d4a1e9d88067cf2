// DbDll: the record pools of the instance's rowsets, created on the calling thread and stopped,
// restarted and detached on the worker that fills them, so that none of these overlaps a fill.
#include "dbdll.h"

#include "dbdllcall.h"
#include "dberrorinfo.h"
#include "dbrecordpool.h"
#include "dbthreadpool.h"

DbResult DbDll::createRecordPool(CQESession* session, DbRowsetHandle rowset,
                                 const DbRecordPoolColumns& columnBindings,
                                 DbRecordPool** outPool) {
    if (!outPool)
        return DbErr_InvalidArgument;
    *outPool = nullptr;
    if (!useRecordPooling())
        return DbErr_InvalidArgument;
    if (!g_DbThreadPool)
        return DbErr_Unexpected;
    return g_DbThreadPool->createRecordPool(session, *this, rowset, columnBindings, outPool);
}

template <class Request, class Action>
DbResult DbDll::onRecordPool(DbRecordPool* pool, Action action) {
    if (!pool)
        return DbErr_InvalidArgument;
    auto call = [pool, &action](DbErrorInfo**) -> DbResult { return action(pool); };
    DbErrorInfo* unread = nullptr;
    const DbResult result = carryOrCall<Request>(true, &unread, call);
    ReleaseDbErrorInfo(unread);
    return result;
}

DbResult DbDll::removeRecordPool(DbRecordPool* pool) {
    return onRecordPool<RemoveRecordPoolRequest>(
        pool, [](DbRecordPool* target) { return DbThreadPool::removeRecordPool(target); });
}

DbResult DbDll::restartRecordPool(DbRecordPool* pool) {
    return onRecordPool<RestartRecordPoolRequest>(
        pool, [](DbRecordPool* target) { return target->restart(); });
}

DbResult DbDll::stopRecordPool(DbRecordPool* pool) {
    return onRecordPool<StopRecordPoolRequest>(pool,
                                               [](DbRecordPool* target) { return target->stop(); });
}
