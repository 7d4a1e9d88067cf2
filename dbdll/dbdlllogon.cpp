// DbDll: logging on, and the rules that depend on the driver's name.
#include "dbdll.h"

#include "configregistry.h"
#include "dbdllcall.h"
#include "dbinrequestmark.h"
#include "dbthreadpool.h"
#include "drivername.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <cstdlib>

using NQLib500::SWCharString;

bool DbDll::isNotSemanticLayerDriver() const {
    return !IsDriverNamed(dllName.view(), u"zxdb_zolvane");
}

bool DbDll::isBeanLinkOrXmlFeedDriver() const {
    return IsDriverNamed(dllName.view(), u"zxdb_beanlink") ||
           IsDriverNamed(dllName.view(), u"zxdb_xmlfeed");
}

// Decides whether the password given may be sent to the driver. A missing property, a missing
// value or a value of kind None is not treated as an empty password and is allowed. For a Password
// of "" the AvoidEmptyPasswordLogon setting decides: yes gives false, no gives true. Without logon
// information or its properties the answer is false.
bool DbDll::allowLogonWithPassword(const DbLogonInfo* logon) const {
    if (!logon || !logon->logonProperties)
        return false;
    const DbChar* const names[] = {u"Password"};
    const DbProperty* password = FindDbProperties(logon->logonProperties, names, 1);
    if (!password || !password->value || password->value->kind == DbValueKind_None)
        return true;
    DbChar* text = DbValueToString(password->value);
    // A null text does not count as empty, so the logon is allowed in that case.
    const bool empty = text && *text == u'\0';
    std::free(text);
    if (!empty)
        return true;
    return !ReadConfigYesNo(nullptr, u"AvoidEmptyPasswordLogon");
}

// Appends copies to parameters without clearing it first. Null entries are skipped: with a count
// of 3 and a null second entry, two records are added. When memory runs out, the copies made so
// far stay in the list, so use it only after DbErr_NoError.
DbResult DbDll::copyParameterList(DbRecordList<DbParameter>& parameters, uint32_t count,
                                  DbParameter** driverParameters) const {
    if (count == 0 || !driverParameters)
        return DbErr_NoError;
    const bool rewriteTokenParameters = isBeanLinkOrXmlFeedDriver();
    for (uint32_t i = 0; i < count; ++i) {
        if (!driverParameters[i]) {
            QE_ASSERT(false);
            continue;
        }
        DbRecordPtr<DbParameter> copy = CopyDbRecord<DbParameter>(driverParameters[i]);
        if (!copy)
            return DbErr_OutOfMemory;
        if (rewriteTokenParameters && copy->parameterName &&
            (SWCharString::equalsNoCase(copy->parameterName, u"QMTOKEN") ||
             SWCharString::equalsNoCase(copy->parameterName, u"QMUSER"))) {
            // Only the copy is changed; the driver's own record keeps its direction and type. The
            // names are compared without regard to case, so qmtoken is rewritten too.
            copy->direction = QEReturnColumnParameter;
            copy->valueType = QEPointerValue;
        }
        try {
            parameters.push_back(std::move(copy));
        } catch (const std::bad_alloc&) {
            return DbErr_OutOfMemory;
        }
    }
    return DbErr_NoError;
}

DbResult DbDll::logonServer(const DbLogonInfo* logon, DbRecordPtr<DbLogonInfo>& outLogon,
                            const DbLogonOptions* options, const SWCharString& currentDirectory,
                            DbConnectionHandle* ioConnection, DbErrorInfo** err) {
    outLogon.reset();
    const DbResult ready = ensureInitialized(err);
    if (ready != DbErr_NoError)
        return ready;
    if (!dllModule) {
        QE_ASSERT(false);
        return DbErr_ModuleNotLoaded;
    }
    // Tested before the thread question below, so an instance that cannot log on is not moved to
    // another thread for nothing.
    if (!dllModule->pfnDbLogonServer2 && !dllModule->pfnDbLogonServer)
        return DbErr_NotImplemented;

    // Whether this logon can be served from any thread, asked on the calling thread before the
    // first handle exists; a different answer moves the instance to or from its worker thread.
    if (dllModule->pfnDbCanMakeThreadSafeConnection && useDriverThread &&
        !DbInRequestMark::isMarked(this) && (!ioConnection || !*ioConnection) &&
        recordPoolSize == 0) {
        const SWCharString language = getLanguageId();
        uint16_t canBeThreadSafe = 0;
        // Keeps this value if the driver throws, so the answer is then ignored and threadSafe
        // stays as it was.
        DbResult asked = DbErr_Unexpected;
        try {
            asked = dllModule->pfnDbCanMakeThreadSafeConnection(logon, currentDirectory.c_str(),
                                                                language.c_str(), &canBeThreadSafe);
        } catch (...) {
            QE_ASSERT(FALSE);
        }
        const bool newThreadSafe = canBeThreadSafe != 0;
        if (asked == DbErr_NoError && newThreadSafe != threadSafe.load(std::memory_order_relaxed)) {
            // The order matters: the per-thread state is released under the old setting, the
            // setting is switched, and the state is set up again under the new one. When
            // threadSafe goes from true to false, driverThreadId is also stored before
            // initPerThread runs.
            uninitPerThread();
            threadSafe.store(newThreadSafe, std::memory_order_relaxed);
            if (!newThreadSafe && g_DbThreadPool)
                driverThreadId.store(g_DbThreadPool->getThreadId(*this), std::memory_order_relaxed);
            initPerThread();
        }
    }

    return callDriver<DbLogonServerRequest>(
        DbCallRules::logonServer, err,
        [&](DbErrorInfo** callErr) -> DbResult {
            // An unwanted empty password is stopped here, before the driver sees it, and the
            // caller gets DbErr_LogonSkipped. The test does not apply to the driver named
            // zxdb_zolvane or when options has a nonzero initializeOnly; null options count as a
            // real logon.
            if (isNotSemanticLayerDriver() && (!options || options->initializeOnly == 0) &&
                !allowLogonWithPassword(logon))
                return DbErr_LogonSkipped;
            DbDriverError driverError(*this, callErr);
            DbLogonInfo* returned = nullptr;
            DbResult code = DbErr_NoError;
            try {
                if (dllModule->pfnDbLogonServer2) {
                    code = dllModule->pfnDbLogonServer2(
                        logon, &returned, options, currentDirectory.c_str(), productLocale,
                        preferredViewLocale, ioConnection, driverError.location());
                } else {
                    const SWCharString language = getLanguageId();
                    code = dllModule->pfnDbLogonServer(logon, &returned, options,
                                                       currentDirectory.c_str(), language.c_str(),
                                                       ioConnection, driverError.location());
                }
            } catch (...) {
                QE_ASSERT(FALSE);
                // The driver may have written the handle before it threw, so it is cleared to keep
                // the caller from using a connection whose logon did not finish.
                if (ioConnection)
                    *ioConnection = nullptr;
                return DbErr_Unexpected;
            }
            // Updated logon information is taken whatever the result.
            const DbResult copied = takeRecord(returned, outLogon, dllModule->pfnDbFreeLogonInfo);
            if (copied != DbErr_NoError)
                return copied;
            return driverError.result(code);
        },
        &DbDllModule::pfnDbLogonServer2, &DbDllModule::pfnDbLogonServer);
}
