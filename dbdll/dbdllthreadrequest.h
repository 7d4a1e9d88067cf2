// DbDllThreadRequest: a driver call carried to the worker thread that serves its driver
// instance. The calling wrapper builds the request on its stack, hands it to the thread pool and
// waits; on the worker the request makes the call directly, into its own error chain, and keeps
// the call's result code. DbDllCallRequest (dbdllcallrequest.h) is the request of every wrapper.
#ifndef ZXQE_DBDLL_DBDLLTHREADREQUEST_H
#define ZXQE_DBDLL_DBDLLTHREADREQUEST_H

#include "backgroundthreadrequest.h"

#include "zxdb_shared/zxdb_records.h"

class DbDll;

class DbDllThreadRequest : public BackgroundThreadRequest {
public:
    explicit DbDllThreadRequest(DbDll* dbDll) noexcept;
    // Frees the request's own error chain.
    ~DbDllThreadRequest() override;

    // On the worker: runs the call, the thread marked as running a request of the instance, and
    // keeps its code; true when the code is 0. False without an instance.
    bool execute() override;
    // An exception escaped execute, or the worker stopped before running the request: 11.
    void onException() noexcept override;
    void cancel() noexcept override;

    DbDll* getDbDll() const noexcept { return dbDll; }
    DbResult getErrorCode() const noexcept { return errorCode; }
    const DbErrorInfo* getErrorInfo() const noexcept { return errorInfo; }

    // The caller's result once the request is done: 0 when it succeeded; otherwise its code,
    // and a copy of its error chain stored in the caller's out argument when it has one.
    DbResult takeResult(DbErrorInfo** err) const;

protected:
    // The call itself, made directly on the worker.
    virtual DbResult callDll(DbErrorInfo** err) = 0;

private:
    DbResult errorCode = DbErr_NoError;
    DbErrorInfo* errorInfo = nullptr;
    DbDll* dbDll;
};

#endif
