// DbDll: the driver calls about the driver itself and its connections: information, logon
// dialogs, connection parameters, data-file probes, server functions and events.
#include "dbdll.h"

#include "dbdllcall.h"
#include "dberrorinfo.h"

using NQLib500::SWCharString;

// The arguments go to the driver as they are, because it returns nothing that has to be copied or
// freed; methods that take over driver text or records use callDriver with a lambda instead. The
// driver's answer lands directly in outValue, which is not preset here, so read it only after
// DbErr_NoError.
DbResult DbDll::getInfo(DbConnectionHandle connection, uint32_t infoId, uint32_t* outValue,
                        DbErrorInfo** err) {
    return callEntryPoint<DbGetInfoRequest, &DbDllModule::pfnDbGetInfo>(
        DbCallRules::getInfo, err, connection, infoId, outValue);
}

DbResult DbDll::fetchDatabaseType(SWCharString& outText, DbErrorInfo** err) {
    // Emptied before anything can fail, so the caller does not see an old text when the driver is
    // not reached.
    outText.clear();
    const DbResult result = callDriver<DbFetchDatabaseTypeRequest>(
        DbCallRules::fetchDatabaseType, err,
        [&](DbErrorInfo** callErr) {
            const SWCharString language = getLanguageId();
            DbDriverError driverError(*this, callErr);
            DbChar* text = nullptr;
            // location() gives the driver a place for its error information, and result() then
            // turns the outcome into the code to return. That is why driverError is created before
            // the call and has to outlive it.
            const DbResult code = driverError.result(
                dllModule->pfnDbFetchDatabaseType(language.c_str(), &text, driverError.location()));
            takeText(text, outText, code == DbErr_NoError);
            return code;
        },
        &DbDllModule::pfnDbFetchDatabaseType);
    // DbErr_NotImplemented can mean that the driver lacks this entry point or that the driver
    // itself answered so. The assertion fires only for the missing entry point; the caller gets
    // the code in both cases.
    if (result == DbErr_NotImplemented && dllModule && !dllModule->pfnDbFetchDatabaseType)
        QE_ASSERT(false);
    return result;
}

DbResult DbDll::fetchServerName(DbConnectionHandle connection, SWCharString& outText,
                                DbErrorInfo** err) {
    outText.clear();
    return callDriver<DbFetchServerNameRequest>(
        DbCallRules::fetchServerName, err,
        [&](DbErrorInfo** callErr) {
            DbDriverError driverError(*this, callErr);
            DbChar* text = nullptr;
            const DbResult code = driverError.result(
                dllModule->pfnDbFetchServerName(connection, &text, driverError.location()));
            // The driver's text pointer is handed over after a failure as well, with the last
            // argument telling takeText whether the call succeeded.
            takeText(text, outText, code == DbErr_NoError);
            return code;
        },
        &DbDllModule::pfnDbFetchServerName);
}

// The handle is passed by value, so the caller's variable still holds it after a successful logoff
// and the caller has to clear it.
DbResult DbDll::logoffServer(DbConnectionHandle connection, DbErrorInfo** err) {
    return callEntryPoint<DbLogoffServerRequest, &DbDllModule::pfnDbLogoffServer>(
        DbCallRules::logoffServer, err, connection);
}

DbResult DbDll::cancelLogon(DbConnectionHandle connection, DbErrorInfo** err) {
    return callEntryPoint<DbCancelLogonRequest, &DbDllModule::pfnDbCancelLogon>(
        DbCallRules::cancelLogon, err, connection);
}

DbResult DbDll::notifyEvent(DbConnectionHandle connection, uint32_t eventCode, uint64_t arg1,
                            uint64_t arg2, DbErrorInfo** err) {
    return callEntryPoint<DbNotifyEventRequest, &DbDllModule::pfnDbNotifyEvent>(
        DbCallRules::notifyEvent, err, connection, eventCode, arg1, arg2);
}

// Prefers pfnDbFetchLogonUIInfo2, which takes the product and viewing locales separately, and
// falls back to pfnDbFetchLogonUIInfo, which takes one language id. Both return their record
// through the same pointer, so the steps after the choice are shared.
DbResult DbDll::fetchLogonUIInfo(DbConnectionHandle connection, const DbLogonInfo* logon,
                                 const SWCharString& currentDirectory,
                                 DbRecordPtr<DbLogonInfo>& outLogon, DbErrorInfo** err) {
    outLogon.reset();
    return callDriver<DbFetchLogonUIInfoRequest>(
        DbCallRules::fetchLogonUIInfo, err,
        [&](DbErrorInfo** callErr) {
            DbDriverError driverError(*this, callErr);
            DbLogonInfo* returned = nullptr;
            DbResult code;
            if (dllModule->pfnDbFetchLogonUIInfo2) {
                code = dllModule->pfnDbFetchLogonUIInfo2(
                    connection, logon, currentDirectory.c_str(), productLocale, preferredViewLocale,
                    &returned, driverError.location());
            } else {
                // The older pointer is called without a test, so this lambda must run only when at
                // least one of the two pointers passed to callDriver is set.
                const SWCharString language = getLanguageId();
                code = dllModule->pfnDbFetchLogonUIInfo(connection, logon, currentDirectory.c_str(),
                                                        language.c_str(), &returned,
                                                        driverError.location());
            }
            code = driverError.result(code);
            // The record comes from the driver, so takeRecord also gets the driver's free function
            // for that kind of record. Property collections and server function lists have their
            // own free functions and must not be mixed up with this one.
            const DbResult copied = takeRecord(returned, outLogon, dllModule->pfnDbFreeLogonInfo,
                                               code == DbErr_NoError);
            // The driver's failure outranks a failed copy. If the driver reports DbErr_NoError but
            // the record cannot be taken over, the caller gets the code in copied; if the driver
            // failed, its own code is returned whatever takeRecord said.
            return code != DbErr_NoError ? code : copied;
        },
        &DbDllModule::pfnDbFetchLogonUIInfo2, &DbDllModule::pfnDbFetchLogonUIInfo);
}

DbResult DbDll::updateLogonInfo(DbConnectionHandle connection, const DbLogonInfo* logon,
                                DbRecordPtr<DbLogonInfo>& outLogon,
                                const SWCharString& currentDirectory, DbErrorInfo** err) {
    // The old record is dropped before the driver reads logon, so logon must not point to the
    // record that outLogon holds on entry.
    outLogon.reset();
    return callDriver<DbUpdateLogonInfoRequest>(
        DbCallRules::updateLogonInfo, err,
        [&](DbErrorInfo** callErr) {
            const SWCharString language = getLanguageId();
            DbDriverError driverError(*this, callErr);
            DbLogonInfo* returned = nullptr;
            const DbResult code = driverError.result(dllModule->pfnDbUpdateLogonInfo(
                connection, logon, &returned, currentDirectory.c_str(), language.c_str(),
                driverError.location()));
            const DbResult copied = takeRecord(returned, outLogon, dllModule->pfnDbFreeLogonInfo,
                                               code == DbErr_NoError);
            return code != DbErr_NoError ? code : copied;
        },
        &DbDllModule::pfnDbUpdateLogonInfo);
}

// Asking can initialise the driver, because its entry points are known only after that. The error
// information is released at once, since a failure simply counts as yes. A false answer therefore
// means that initialisation succeeded but there is no entry point for matching.
bool DbDll::canMatchLogonInfo() {
    DbErrorInfo* info = nullptr;
    const DbResult result = ensureInitialized(&info);
    ReleaseDbErrorInfo(info);
    // An instance that cannot be initialised is compared by its logon properties alone.
    return result != DbErr_NoError || (dllModule && dllModule->pfnDbMatchLogonInfo);
}

DbResult DbDll::matchLogonInfo(const DbLogonInfo* first, const DbLogonInfo* second,
                               const SWCharString& firstDirectory,
                               const SWCharString& secondDirectory,
                               const DbMatchLogonOptions* options, bool* outMatch,
                               DbErrorInfo** err) {
    if (outMatch)
        *outMatch = false;
    // The entry point gives no error information: only the instance's own failures have one.
    return callDriver<DbMatchLogonInfoRequest>(
        DbCallRules::matchLogonInfo, err,
        [&](DbErrorInfo**) {
            const SWCharString language = getLanguageId();
            uint16_t match = 0;
            const DbResult code = dllModule->pfnDbMatchLogonInfo(
                first, second, firstDirectory.c_str(), secondDirectory.c_str(), language.c_str(),
                options, &match);
            // Only the value 1 counts as a match; 0 and 2 both give false. Since match starts at
            // 0, a driver that fails without writing it gives false too. Check the result code to
            // tell a failed comparison from logons that differ.
            if (outMatch)
                *outMatch = match == 1;
            return code;
        },
        &DbDllModule::pfnDbMatchLogonInfo);
}

DbResult DbDll::canOpenDataFile(const SWCharString& filePath, const SWCharString& currentDirectory,
                                uint32_t* outScore, DbErrorInfo** err) {
    // A score of 0 is what the caller sees when the driver is not reached. Otherwise the driver
    // writes to outScore directly, and a null outScore is passed on as null.
    if (outScore)
        *outScore = 0;
    return callDriver<DbCanOpenDataFileRequest>(
        DbCallRules::canOpenDataFile, err,
        [&](DbErrorInfo** callErr) {
            const SWCharString language = getLanguageId();
            DbDriverError driverError(*this, callErr);
            return driverError.result(dllModule->pfnDbCanOpenDataFile(
                filePath.c_str(), currentDirectory.c_str(), language.c_str(), outScore,
                driverError.location()));
        },
        &DbDllModule::pfnDbCanOpenDataFile);
}

// The properties argument is read-only input and the driver's reply is a separate record, so the
// caller's collection stays its own and the reply goes to outProperties.
DbResult DbDll::handleUIPropertyRequest(DbConnectionHandle connection, uint32_t requestId,
                                        const DbPropertyCollection* properties,
                                        const SWCharString& currentDirectory,
                                        const SWCharString& context,
                                        DbRecordPtr<DbPropertyCollection>& outProperties,
                                        DbErrorInfo** err) {
    outProperties.reset();
    return callDriver<void>(
        DbCallRules::handleUIPropertyRequest, err,
        [&](DbErrorInfo** callErr) {
            const SWCharString language = getLanguageId();
            DbDriverError driverError(*this, callErr);
            DbPropertyCollection* returned = nullptr;
            const DbResult code = driverError.result(dllModule->pfnDbHandleUIPropertyRequest(
                connection, requestId, properties, currentDirectory.c_str(), language.c_str(),
                context.c_str(), &returned, driverError.location()));
            const DbResult copied =
                takeRecord(returned, outProperties, dllModule->pfnDbFreePropertyCollection,
                           code == DbErr_NoError);
            return code != DbErr_NoError ? code : copied;
        },
        &DbDllModule::pfnDbHandleUIPropertyRequest);
}

DbResult DbDll::getNativeConnectionPtr(DbConnectionHandle connection, IUnknown** outObject,
                                       DbErrorInfo** err) {
    // Without this, a call that fails before it reaches the driver would leave an old pointer in
    // place that looks like a live object.
    if (outObject)
        *outObject = nullptr;
    return callEntryPoint<void, &DbDllModule::pfnDbGetNativeConnectionPtr>(
        DbCallRules::getNativeConnectionPtr, err, connection, outObject);
}

DbResult DbDll::getConnectionParameters(DbConnectionHandle connection,
                                        const DbConnectionParameterOptions* options,
                                        DbRecordList<DbParameter>& outParameters,
                                        DbErrorInfo** err) {
    outParameters.clear();
    return callDriver<DbGetConnectionParametersRequest>(
        DbCallRules::getConnectionParameters, err,
        [&](DbErrorInfo** callErr) {
            // takeParameterList makes the driver call through the inner lambda, which adds
            // connection and options to the count, array and error location it is given. No
            // DbDriverError is needed here, because callErr goes to takeParameterList and the
            // location comes from there.
            return takeParameterList(
                outParameters,
                [&](uint32_t* count, DbParameter*** array, DbErrorInfo** location) {
                    return dllModule->pfnDbGetConnectionParameters(connection, options, count,
                                                                   array, location);
                },
                callErr);
        },
        &DbDllModule::pfnDbGetConnectionParameters);
}

// Only a result code comes back, so there is no record to take over. Both arrays belong to the
// caller and must stay valid until the call returns.
DbResult DbDll::setConnectionParameterValues(DbConnectionHandle connection, uint32_t count,
                                             DbParameter** parameters, DbValue** values,
                                             DbErrorInfo** err) {
    return callEntryPoint<DbSetConnectionParameterValuesRequest,
                          &DbDllModule::pfnDbSetConnectionParameterValues>(
        DbCallRules::setConnectionParameterValues, err, connection, count, parameters, values);
}

DbResult DbDll::getServerFunctionInfo(DbConnectionHandle connection, uint32_t selection,
                                      DbRecordPtr<DbServerFunctionList>& outInfo,
                                      DbErrorInfo** err) {
    outInfo.reset();
    return callDriver<DbGetServerFunctionInfoRequest>(
        DbCallRules::getServerFunctionInfo, err,
        [&](DbErrorInfo** callErr) {
            DbDriverError driverError(*this, callErr);
            DbServerFunctionList* returned = nullptr;
            const DbResult code = driverError.result(dllModule->pfnDbGetServerFunctionInfo(
                connection, selection, &returned, driverError.location()));
            const DbResult copied = takeRecord(
                returned, outInfo, dllModule->pfnDbFreeServerFunctionInfo, code == DbErr_NoError);
            return code != DbErr_NoError ? code : copied;
        },
        &DbDllModule::pfnDbGetServerFunctionInfo);
}
