// The shape every driver-call wrapper of DbDll shares (included by the files that define the
// wrappers): the call itself, the driver's error chain of one call, and the copying of what a
// driver returns before it is handed back.
#ifndef ZXQE_DBDLL_DBDLLCALL_H
#define ZXQE_DBDLL_DBDLLCALL_H

#include "dbcalllimiterguard.h"
#include "dbdll.h"
#include "dbdllrequests.h"
#include "qeassert.h"

#include <new>
#include <type_traits>

// The driver's error chain of one call: its location goes to the entry point; a failure's chain
// reaches the caller as a copy and goes back to the driver. A chain the driver leaves behind
// anyway (with a success, or with a result returned as it stands) goes back unread.
class DbDriverError {
public:
    DbDriverError(DbDll& dll, DbErrorInfo** err) noexcept : dll_(dll), err_(err) {}
    ~DbDriverError() {
        if (chain_)
            dll_.freeErrorInfo(chain_);
    }
    DbDriverError(const DbDriverError&) = delete;
    DbDriverError& operator=(const DbDriverError&) = delete;

    DbErrorInfo** location() noexcept { return &chain_; }
    DbResult result(DbResult code) {
        return code == DbErr_NoError ? code : dll_.convertDriverError(code, chain_, err_);
    }

private:
    DbDll& dll_;
    DbErrorInfo** err_;
    DbErrorInfo* chain_ = nullptr;
};

template <class Request, class Direct, class... EntryPoints>
DbResult DbDll::callDriver(const DbCallRule& rule, DbErrorInfo** err, Direct&& direct,
                           EntryPoints... entryPoints) {
    if (rule.initialize) {
        const DbResult result = ensureInitialized(err);
        if (result != DbErr_NoError)
            return result;
    }
    if (!dllModule) {
        QE_ASSERT(false);
        return DbErr_ModuleNotLoaded;
    }
    const bool present = (false || ... || (dllModule->*entryPoints != nullptr));
    if (!present)
        return DbErr_NotImplemented;
    if constexpr (!std::is_void_v<Request>) {
        if (rule.carried && needsMarshalling()) {
            // The worker runs a copy of the call, so that the call made here shares nothing
            // with the request: a wrapper whose call holds its arguments by value keeps them in
            // registers on the direct path, which every record read takes.
            auto carried = [this, &rule, direct](DbErrorInfo** callErr) {
                return callHere(rule, callErr, direct);
            };
            Request request(this, carried);
            return executeRequest(request, err);
        }
    }
    return callHere(rule, err, direct);
}

template <class Request, auto EntryPoint, class... Args>
DbResult DbDll::callEntryPoint(const DbCallRule& rule, DbErrorInfo** err, Args... args) {
    return callDriver<Request>(
        rule, err,
        [=, this](DbErrorInfo** callErr) {
            DbDriverError driverError(*this, callErr);
            return driverError.result((dllModule->*EntryPoint)(args..., driverError.location()));
        },
        EntryPoint);
}

template <class Direct>
DbResult DbDll::callHere(const DbCallRule& rule, DbErrorInfo** err, const Direct& direct) {
    DbCallLimiterGuard limiter(rule.limited ? dllModule : nullptr);
    try {
        return direct(err);
    } catch (const std::bad_alloc&) {
        return DbErr_OutOfMemory;
    } catch (...) {
        // Nothing a driver throws goes further than its own call.
        QE_ASSERT(FALSE);
        return DbErr_Unexpected;
    }
}

template <class Request, class Call>
DbResult DbDll::carryOrCall(bool carried, DbErrorInfo** err, Call& call) {
    if constexpr (!std::is_void_v<Request>) {
        if (carried && needsMarshalling()) {
            Request request(this, call);
            return executeRequest(request, err);
        }
    }
    return call(err);
}

// Hands driver data back through its release entry point; without one the data stays where it
// is (13). Both that and a failed release are reported.
template <class Free, class... Args>
DbResult HandBackToDriver(Free freeEntryPoint, Args... args) {
    if (!freeEntryPoint) {
        QE_ASSERT(false);
        return DbErr_NotImplemented;
    }
    const DbResult err = freeEntryPoint(args...);
    QE_ASSERT(err == DbErr_NoError);
    return err;
}

template <class T, class Free>
DbResult DbDll::takeRecord(T*& driverRecord, DbRecordPtr<T>& outRecord, Free freeEntryPoint,
                           bool keep) {
    if (!driverRecord)
        return DbErr_NoError;
    if (keep)
        outRecord = CopyDbRecord(driverRecord);
    HandBackToDriver(freeEntryPoint, driverRecord);
    driverRecord = nullptr;
    return !keep || outRecord ? DbErr_NoError : DbErr_OutOfMemory;
}

template <class T, class Fetch, class HandBack, class Keep>
DbResult DbDll::fetchList(DbErrorInfo** err, DbRecordList<T>& list, Fetch&& fetch,
                          HandBack&& handBack, Keep&& keep) {
    DbDriverError driverError(*this, err);
    uint32_t count = 0;
    T** array = nullptr;
    DbResult result = driverError.result(fetch(&count, &array, driverError.location()));
    if (result == DbErr_NoError && array) {
        try {
            list.reserve(list.size() + count);
            for (uint32_t i = 0; i < count; ++i) {
                if (!array[i]) {
                    QE_ASSERT(false);
                    continue;
                }
                if (!keep(count, *array[i]))
                    continue;
                DbRecordPtr<T> copy = CopyDbRecord<T>(array[i]);
                if (!copy) {
                    result = DbErr_OutOfMemory;
                    break;
                }
                list.push_back(std::move(copy));
            }
        } catch (const std::bad_alloc&) {
            result = DbErr_OutOfMemory;
        }
    }
    // The array goes back also after a failure: the engine keeps none of it.
    if (array)
        handBack(count, array);
    return result;
}

template <class Fetch>
DbResult DbDll::takeParameterList(DbRecordList<DbParameter>& outParameters, Fetch&& fetch,
                                  DbErrorInfo** err) {
    DbDriverError driverError(*this, err);
    uint32_t count = 0;
    DbParameter** array = nullptr;
    const DbResult code = driverError.result(fetch(&count, &array, driverError.location()));
    DbResult copied = DbErr_NoError;
    if (code == DbErr_NoError && array)
        copied = copyParameterList(outParameters, count, array);
    if (array)
        HandBackToDriver(dllModule->pfnDbFreeParametersList, count, array);
    return code != DbErr_NoError ? code : copied;
}

// Every record passes.
inline constexpr auto kKeepEveryRecord = [](uint32_t, const auto&) { return true; };

#endif
