/*
 * Runs one driver call under its instance's thread mark and keeps the result code and error chain
 * until the waiting caller collects them. The request owns its chain; takeResult hands out a copy.
 */
#include "dbdllthreadrequest.h"

#include "dberrorinfo.h"
#include "dbinrequestmark.h"
#include "qeassert.h"

DbDllThreadRequest::DbDllThreadRequest(DbDll* instance) noexcept : dbDll(instance) {
    QE_ASSERT(dbDll != NULL);
}

DbDllThreadRequest::~DbDllThreadRequest() {
    ReleaseDbErrorInfo(errorInfo);
}

bool DbDllThreadRequest::execute() {
    if (!dbDll) {
        errorCode = DbErr_Unexpected;
        return false;
    }
    DbInRequestMark mark(dbDll);
    errorCode = callDll(&errorInfo);
    return errorCode == DbErr_NoError;
}

void DbDllThreadRequest::onException() noexcept {
    errorCode = DbErr_Unexpected;
}

void DbDllThreadRequest::cancel() noexcept {
    errorCode = DbErr_Unexpected;
}

DbResult DbDllThreadRequest::takeResult(DbErrorInfo** err) const {
    if (getResult())
        return DbErr_NoError;
    // Failures set by onException or cancel may have no chain; the caller's out argument is then
    // left untouched.
    QE_ASSERT(errorCode != DbErr_NoError);
    if (errorInfo)
        StoreDbErrorInfo(err, NewDbErrorInfoCopy(errorInfo));
    return errorCode;
}
