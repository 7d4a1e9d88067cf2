// DbDllThreadRequest: a driver call carried to the worker thread that serves its driver
// instance. The calling wrapper builds the request on its stack, hands it to the thread pool and
// waits; on the worker the request runs the same call directly, into its own error chain.
// DbDllCallRequest is the request of every wrapper: it runs the wrapper's direct call.
#ifndef ZXQE_DBDLL_DBDLLTHREADREQUEST_H
#define ZXQE_DBDLL_DBDLLTHREADREQUEST_H

#include "zxdb_shared/zxdb_records.h"

class DbDll;

class DbDllThreadRequest {
public:
    explicit DbDllThreadRequest(DbDll* dbDll) noexcept;
    // Frees the request's own error chain.
    virtual ~DbDllThreadRequest();
    DbDllThreadRequest(const DbDllThreadRequest&) = delete;
    DbDllThreadRequest& operator=(const DbDllThreadRequest&) = delete;

    // On the worker: runs the call, the thread marked as running a request of the instance, and
    // keeps its code; true when the code is 0. False without an instance.
    bool execute();
    // An exception escaped execute, or the worker stopped before running the request: 11.
    void onException() noexcept;
    void cancel() noexcept;

    DbDll* getDbDll() const noexcept { return dbDll; }
    DbResult getErrorCode() const noexcept { return errorCode; }
    const DbErrorInfo* getErrorInfo() const noexcept { return errorInfo; }

    // The caller's result once the request is done: 0 when its code is 0; otherwise the code,
    // and a copy of the request's error chain stored in the caller's out argument.
    DbResult takeResult(DbErrorInfo** err) const;

protected:
    // The call itself, made directly on the worker.
    virtual DbResult callDll(DbErrorInfo** err) = 0;

private:
    DbResult errorCode = DbErr_NoError;
    DbErrorInfo* errorInfo = nullptr;
    DbDll* dbDll;
};

template <class Call>
class DbDllCallRequest final : public DbDllThreadRequest {
public:
    DbDllCallRequest(DbDll* instance, Call& call) noexcept
        : DbDllThreadRequest(instance), call_(call) {}

protected:
    DbResult callDll(DbErrorInfo** err) override { return call_(err); }

private:
    Call& call_;
};

#endif
