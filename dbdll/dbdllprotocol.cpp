// DbDll: the call protocol: where a call runs, the per-thread initialisation, the driver's
// initialisation and termination, and the driver's error chains and texts.
#include "dbdll.h"

#include "dbdllcall.h"
#include "dberrorinfo.h"
#include "dbinrequestmark.h"
#include "dbthreadpool.h"

#include "nqlib/slocale.h"
#include "win/thread.h"

using NQLib500::SWCharString;

// Decides whether a call must be carried to the worker. A call made from inside one of this
// instance's own requests stays where it is, since the request already runs on the right thread.
// Without a pool there is no worker to carry it, so it also runs in place.
bool DbDll::needsMarshallingHere() const {
    if (DbInRequestMark::isMarked(this))
        return false;
    if (!g_DbThreadPool)
        return false;
    return GetCurrentThreadId() != driverThreadId.load(std::memory_order_relaxed);
}

// Unlike needsMarshallingHere, which falls back to a direct call, this needs the pool and fails
// with DbErr_Unexpected without one.
DbResult DbDll::executeRequest(DbDllThreadRequest& request, DbErrorInfo** err) {
    if (!g_DbThreadPool)
        return DbErr_Unexpected;
    return g_DbThreadPool->execute(request, err);
}

DbResult DbDll::initPerThread() {
    if (!dllModule) {
        QE_ASSERT(false);
        return DbErr_ModuleNotLoaded;
    }
    // The method has no error parameter, so a chain produced on the way is collected here and
    // released unread.
    DbErrorInfo* unread = nullptr;
    const DbResult result = callDriver<DbInitPerThreadRequest>(
        DbCallRules::initPerThread, &unread,
        [this](DbErrorInfo**) {
            // The thread id is read inside the call, so it names the thread that ran the
            // initialisation, which may be the worker and not the caller. It is stored only on
            // success, because uninitPerThread takes it as proof that there is a count to give
            // back.
            const DbResult done = dllModule->initPerThread();
            if (done == DbErr_NoError)
                perThreadInitThread.store(GetCurrentThreadId(), std::memory_order_relaxed);
            return done;
        },
        &DbDllModule::pfnInitPerThread);
    ReleaseDbErrorInfo(unread);
    // A module without the entry point has nothing to do per thread.
    if (result == DbErr_NotImplemented)
        return DbErr_NoError;
    return result;
}

DbResult DbDll::uninitPerThread() {
    if (!dllModule) {
        QE_ASSERT(false);
        return DbErr_ModuleNotLoaded;
    }
    DbErrorInfo* unread = nullptr;
    const DbResult result = callDriver<DbUninitPerThreadRequest>(
        DbCallRules::uninitPerThread, &unread,
        [this](DbErrorInfo**) -> DbResult {
            // Another thread's count is not this instance's to take away.
            if (perThreadInitThread.load(std::memory_order_relaxed) != GetCurrentThreadId())
                return DbErr_Unexpected;
            // Cleared before the count is given back, so a second call on this thread gets
            // DbErr_Unexpected and cannot take a count twice.
            perThreadInitThread.store(0, std::memory_order_relaxed);
            return dllModule->uninitPerThread();
        },
        &DbDllModule::pfnUninitPerThread);
    ReleaseDbErrorInfo(unread);
    if (result == DbErr_NotImplemented)
        return DbErr_NoError;
    return result;
}

// Optional step without a result: a missing entry point is passed over. The module pointer is not
// tested here, so the caller must have done that.
void DbDll::forceInitialize() {
    if (!dllModule->pfnDbForceInitialize)
        return;
    try {
        // An exception from the driver must stop here; in the worker's call it would otherwise
        // unwind through the code carrying the request.
        dllModule->pfnDbForceInitialize();
    } catch (...) {
        QE_ASSERT(FALSE);
    }
}

DbResult DbDll::initializeDriver(const DbInitInfo* info, DbErrorInfo** err) {
    QE_ASSERT(initialized && dllModule != NULL);
    if (!dllModule) {
        QE_ASSERT(false);
        return DbErr_ModuleNotLoaded;
    }
    // On the calling thread before anything else, and again on the worker that carries the
    // initialisation.
    forceInitialize();
    // The lambda below captures this string by reference, so it has to outlive the driver call,
    // also when a worker makes it.
    const SWCharString language = NQLib500::SLocale::LCIDToLanguageId(processLocale);
    return callDriver<DbInitializeRequest>(
        DbCallRules::initializeDriver, err,
        [&](DbErrorInfo** callErr) {
            if (DbInRequestMark::isMarked(this))
                forceInitialize();
            DbDriverError driverError(*this, callErr);
            return driverError.result(
                dllModule->pfnDbInitialize(info, language.c_str(), driverError.location()));
        },
        &DbDllModule::pfnDbInitialize);
}

DbResult DbDll::terminate(DbErrorInfo** err) {
    const SWCharString language = getLanguageId();
    return callEntryPoint<DbTerminateRequest, &DbDllModule::pfnDbTerminate>(DbCallRules::terminate,
                                                                            err, language.c_str());
}

// Gives the caller an engine-made copy of the driver's error chain and hands the original back to
// the driver. The code passes through unchanged, and with a null err the copy is skipped but the
// chain is still released.
DbResult DbDll::convertDriverError(DbResult code, DbErrorInfo*& driverError, DbErrorInfo** err) {
    if (!driverError)
        return code;
    if (err)
        StoreDbErrorInfo(err, NewDbErrorInfoCopy(driverError));
    freeErrorInfo(driverError);
    // Without the release entry point the driver's chain stays the driver's.
    driverError = nullptr;
    return code;
}

namespace {

// Hands a driver's pointer back through its release entry point on the calling thread.
template <class T, class Free>
DbResult freeDriverPointer(const DbDllModule* module, T*& pointer, Free DbDllModule::*entryPoint) {
    // Null counts as already released, so callers can pass on whatever the driver left in its
    // output.
    if (!pointer)
        return DbErr_NoError;
    if (!module) {
        QE_ASSERT(false);
        return DbErr_ModuleNotLoaded;
    }
    const Free freeEntryPoint = module->*entryPoint;
    if (!freeEntryPoint) {
        QE_ASSERT(false);
        return DbErr_NotImplemented;
    }
    const DbResult result = freeEntryPoint(pointer);
    // Cleared whatever the driver answered, so a failed release is not tried again on the same
    // pointer.
    pointer = nullptr;
    return result;
}

} // namespace

DbResult DbDll::freeErrorInfo(DbErrorInfo*& driverError) {
    return freeDriverPointer(dllModule, driverError, &DbDllModule::pfnDbFreeErrorInfo);
}

DbResult DbDll::freeString(DbChar*& driverText) {
    return freeDriverPointer(dllModule, driverText, &DbDllModule::pfnDbFreeString);
}

DbResult DbDll::marshalCallback(DbMarshalCallback routine, uint64_t argument, uint32_t* result,
                                DbErrorInfo** err) {
    if (!routine)
        return DbErr_InvalidArgument;
    // The routine's answer travels only through result. A routine that returns 5 still gives
    // DbErr_NoError here, with 5 stored in *result, so an error code from this method does not
    // come from the routine.
    auto call = [&](DbErrorInfo**) -> DbResult {
        const uint32_t answer = routine(argument);
        if (result)
            *result = answer;
        return DbErr_NoError;
    };
    return carryOrCall<MarshalCallbackRequest>(DbCallRules::marshalCallback.carried, err, call);
}

// Copies the driver's text if keep is set and releases it in either case. A failed copy outranks
// the outcome of the release: out of memory followed by a good release returns DbErr_OutOfMemory.
DbResult DbDll::takeText(DbChar*& driverText, SWCharString& outText, bool keep) {
    if (!driverText)
        return DbErr_NoError;
    DbResult copied = DbErr_NoError;
    // The exception is caught before the release, as otherwise the driver's text would leak when
    // the copy runs out of memory.
    try {
        if (keep)
            outText.assign(driverText);
    } catch (const std::bad_alloc&) {
        copied = DbErr_OutOfMemory;
    }
    const DbResult freed = freeString(driverText);
    return copied != DbErr_NoError ? copied : freed;
}
