// DbDllCallRequest: the request of every carried driver call. It carries the wrapper's direct
// call, which refers to the wrapper's arguments in the waiting caller's frame, and runs it on the
// worker, where the thread is marked as running a request of the instance so that the call goes
// straight to the driver. The kind names the request (dbdllrequests.h).
#ifndef ZXQE_DBDLL_DBDLLCALLREQUEST_H
#define ZXQE_DBDLL_DBDLLCALLREQUEST_H

#include "dbdllrequestkind.h"
#include "dbdllthreadrequest.h"

template <DbRequestKind Kind>
class DbDllCallRequest final : public DbDllThreadRequest {
public:
    static constexpr DbRequestKind kind = Kind;

    // The call lives in the caller's frame for as long as the request does.
    template <class Call>
    DbDllCallRequest(DbDll* instance, Call& call) noexcept
        : DbDllThreadRequest(instance), call_(&call), invoke_(&invoke<Call>) {}

protected:
    DbResult callDll(DbErrorInfo** err) override { return invoke_(call_, err); }

private:
    template <class Call>
    static DbResult invoke(void* call, DbErrorInfo** err) {
        return (*static_cast<Call*>(call))(err);
    }

    void* call_;
    DbResult (*invoke_)(void* call, DbErrorInfo** err);
};

#endif
