// DbDll: the driver calls about queries and rowsets: commands, execution, attaching, fields,
// bindings, reading records and values, bookmarks, and the releases of what a read returned.
#include "dbdll.h"

#include "dbdllcall.h"
#include "dberrorinfo.h"

#include "win/globalmem.h"
#include "win/oleauto.h"
#include "win/variant.h"

using NQLib500::SWCharString;

namespace {

// The copy of a caller's VARIANT that a driver receives.
class VariantArgument {
public:
    // A null source counts as copied and leaves the copy VT_EMPTY, so the driver gets a valid
    // empty VARIANT and not a null pointer. VariantInit has to come first, because VariantCopy
    // clears its destination before writing to it.
    explicit VariantArgument(const VARIANT* source) {
        VariantInit(&copy_);
        if (source)
            copied_ = SUCCEEDED(VariantCopy(&copy_, source));
    }
    // Frees the string, array or interface reference that the copy owns. This is why the class
    // cannot be copied: two objects with the same bits would release the same content twice.
    ~VariantArgument() { VariantClear(&copy_); }
    VariantArgument(const VariantArgument&) = delete;
    VariantArgument& operator=(const VariantArgument&) = delete;

    const VARIANT* get() const noexcept { return &copy_; }
    bool copied() const noexcept { return copied_; }

private:
    VARIANT copy_;
    bool copied_ = true;
};

} // namespace

DbResult DbDll::buildCommand(DbConnectionHandle connection, const DbQueryDefinition* definition,
                             const DbQueryOptions* options, bool forDisplay, SWCharString& outText,
                             DbErrorInfo** err) {
    // Cleared before the call, so the caller does not find an older command here when the driver
    // fails or has no such entry point.
    outText.clear();
    return callDriver<DbBuildCommandRequest>(
        DbCallRules::buildCommand, err,
        [&](DbErrorInfo** callErr) {
            DbDriverError driverError(*this, callErr);
            DbChar* text = nullptr;
            const DbResult code = driverError.result(
                dllModule->pfnDbBuildCommand(connection, definition, options, forDisplay ? 1 : 0,
                                             &text, driverError.location()));
            // Runs after a failure too, because a driver may have set the text before it failed;
            // it is then released without being copied.
            const DbResult freed = takeText(text, outText, code == DbErr_NoError);
            QE_ASSERT(freed == DbErr_NoError);
            return code;
        },
        &DbDllModule::pfnDbBuildCommand);
}

// Prefers the Ex entry point, the only one of the two that takes the client bindings; the older
// one is called without nBindings and bindings. Both are named to callDriver, and the lambda tests
// only the first, so it relies on at least one of them being there.
DbResult DbDll::executeQuery(DbConnectionHandle connection, uint32_t queryType,
                             const DbQueryDefinition* definition, const DbQueryOptions* options,
                             const SWCharString& commandText, uintptr_t reserved,
                             uint32_t nBindings, DbClientBinding** bindings,
                             DbRowsetHandle* ioRowset, DbValue* outParamValues, DbErrorInfo** err) {
    return callDriver<DbExecuteQueryRequest>(
        DbCallRules::executeQuery, err,
        [&](DbErrorInfo** callErr) {
            // The driver sees an empty command as a null pointer, not as a zero-length text.
            const DbChar* text = commandText.isEmpty() ? nullptr : commandText.c_str();
            DbDriverError driverError(*this, callErr);
            if (dllModule->pfnDbExecuteQueryEx) {
                return driverError.result(dllModule->pfnDbExecuteQueryEx(
                    connection, queryType, definition, options, text, reserved, nBindings, bindings,
                    ioRowset, outParamValues, driverError.location()));
            }
            return driverError.result(dllModule->pfnDbExecuteQuery(
                connection, queryType, definition, options, text, reserved, ioRowset,
                outParamValues, driverError.location()));
        },
        &DbDllModule::pfnDbExecuteQueryEx, &DbDllModule::pfnDbExecuteQuery);
}

// With void as the request type the cancel runs on the calling thread. Carried to the worker, it
// would have to wait behind the very query it is meant to stop.
DbResult DbDll::cancelQuery(DbRowsetHandle rowset, uint32_t option, DbErrorInfo** err) {
    return callEntryPoint<void, &DbDllModule::pfnDbCancelQuery>(DbCallRules::cancelQuery, err,
                                                                rowset, option);
}

DbResult DbDll::canAttachToRowset(const VARIANT* rowsetInfo, uint32_t* outScore,
                                  DbErrorInfo** err) {
    // Set up front, so a driver that fails or cannot be asked leaves a score of 0.
    if (outScore)
        *outScore = 0;
    return callDriver<DbCanAttachToRowsetRequest>(
        DbCallRules::canAttachToRowset, err,
        [&](DbErrorInfo** callErr) {
            // Copied inside the call, so the copy is made, used and cleared on the thread that
            // enters the driver.
            const VariantArgument info(rowsetInfo);
            // The driver is not called without its argument; whatever made VariantCopy fail is
            // reported as out of memory.
            if (!info.copied())
                return DbResult(DbErr_OutOfMemory);
            const SWCharString language = getLanguageId();
            DbDriverError driverError(*this, callErr);
            return driverError.result(dllModule->pfnDbCanAttachToRowset(
                info.get(), language.c_str(), outScore, driverError.location()));
        },
        &DbDllModule::pfnDbCanAttachToRowset);
}

// Resets the name, the logon record and the second text before the call, while ioRowset goes to
// the driver as the caller set it. What the driver returns is copied into engine-owned objects,
// and its originals go back to it.
DbResult DbDll::attachToRowset(const VARIANT* rowsetInfo, DbRowsetHandle* ioRowset,
                               SWCharString& outName, DbRecordPtr<DbLogonInfo>& outLogon,
                               SWCharString& outText2, DbErrorInfo** err) {
    outName.clear();
    outLogon.reset();
    outText2.clear();
    return callDriver<DbAttachToRowsetRequest>(
        DbCallRules::attachToRowset, err,
        [&](DbErrorInfo** callErr) {
            const VariantArgument info(rowsetInfo);
            if (!info.copied())
                return DbResult(DbErr_OutOfMemory);
            const SWCharString language = getLanguageId();
            DbDriverError driverError(*this, callErr);
            DbChar* name = nullptr;
            DbChar* text2 = nullptr;
            DbLogonInfo* logon = nullptr;
            const DbResult code = driverError.result(
                dllModule->pfnDbAttachToRowset(info.get(), language.c_str(), ioRowset, &name,
                                               &logon, &text2, driverError.location()));
            // Only a success is worth copying. The three takes below run in both cases, as each of
            // them also releases what the driver allocated.
            const bool keep = code == DbErr_NoError;
            const DbResult copied =
                takeRecord(logon, outLogon, dllModule->pfnDbFreeLogonInfo, keep);
            takeText(name, outName, keep);
            takeText(text2, outText2, keep);
            // The driver's own failure comes first; after a success, a logon record that could not
            // be copied decides the result.
            return code != DbErr_NoError ? code : copied;
        },
        &DbDllModule::pfnDbAttachToRowset);
}

DbResult DbDll::closeRowset(DbRowsetHandle rowset, DbErrorInfo** err) {
    return callEntryPoint<DbCloseRowsetRequest, &DbDllModule::pfnDbCloseRowset>(
        DbCallRules::closeRowset, err, rowset);
}

DbResult DbDll::updateFilter(DbRowsetHandle rowset, const DbRangeInfo* filter, DbErrorInfo** err) {
    return callEntryPoint<DbUpdateFilterRequest, &DbDllModule::pfnDbUpdateFilter>(
        DbCallRules::updateFilter, err, rowset, filter);
}

DbResult DbDll::fetchRowsetFields(DbRowsetHandle rowset, DbRecordList<DbFieldInfo>& outFields,
                                  DbErrorInfo** err) {
    outFields.clear();
    // Held back and not returned at once, because the fields still have to be adjusted below.
    const DbResult result = callDriver<DbFetchRowsetFieldsRequest>(
        DbCallRules::fetchRowsetFields, err,
        [&](DbErrorInfo** callErr) {
            // fetchList gets the driver's two halves as lambdas: one fills the count and the
            // array, the other hands that same pair back. Both use the module's entry points, so
            // the array returns to the library that allocated it.
            return fetchList(
                callErr, outFields,
                [&](uint32_t* count, DbFieldInfo*** array, DbErrorInfo** location) {
                    return dllModule->pfnDbFetchRowsetFields(rowset, count, array, location);
                },
                [&](uint32_t count, DbFieldInfo** array) {
                    return HandBackToDriver(dllModule->pfnDbFreeFieldList, count, array);
                },
                kKeepEveryRecord);
        },
        &DbDllModule::pfnDbFetchRowsetFields);
    // A rowset's fields belong to no table the engine knows.
    for (auto& field : outFields)
        field->table = nullptr;
    return result;
}

// Binds through the Ex entry point when there is one, else through the older one. The older one
// has no parameter for outUsesClientBuffer, so the 0 stored at the start stands and tells the
// caller that its buffer is not used.
DbResult DbDll::bindToField(DbRowsetHandle rowset, const DbClientBinding* field,
                            uint16_t* outUsesClientBuffer, DbFieldBinding* outBinding,
                            DbErrorInfo** err) {
    if (outUsesClientBuffer)
        *outUsesClientBuffer = 0;
    if (outBinding)
        *outBinding = nullptr;
    return callDriver<DbBindToFieldRequest>(
        DbCallRules::bindToField, err,
        [&](DbErrorInfo** callErr) {
            DbDriverError driverError(*this, callErr);
            if (dllModule->pfnDbBindToFieldEx) {
                return driverError.result(dllModule->pfnDbBindToFieldEx(
                    rowset, field, outUsesClientBuffer, outBinding, driverError.location()));
            }
            return driverError.result(
                dllModule->pfnDbBindToField(rowset, field, outBinding, driverError.location()));
        },
        &DbDllModule::pfnDbBindToFieldEx, &DbDllModule::pfnDbBindToField);
}

DbResult DbDll::freeFieldBinding(DbFieldBinding binding) {
    // The caller cannot receive an error chain, so one made on the way is gathered here and
    // released after the call; only the code is returned.
    DbErrorInfo* unread = nullptr;
    const DbResult result = callDriver<DbFreeFieldBindingRequest>(
        DbCallRules::freeFieldBinding, &unread,
        [&](DbErrorInfo**) { return dllModule->pfnDbFreeFieldBinding(binding); },
        &DbDllModule::pfnDbFreeFieldBinding);
    ReleaseDbErrorInfo(unread);
    return result;
}

DbResult DbDll::readRecord(DbRowsetHandle rowset, uint32_t direction, DbBookmark bookmark,
                           const DbReadOptions* options, DbErrorInfo** err) {
    // Called for every record: the call holds its arguments by value (see callDriver).
    return callEntryPoint<DbReadRecordRequest, &DbDllModule::pfnDbReadRecord>(
        DbCallRules::readRecord, err, rowset, direction, bookmark, options);
}

// Reads a record together with its column values. The output arrays go straight to the driver and,
// unlike the outputs of readFieldValue, are not preset here, so their content means nothing after
// a failure.
DbResult DbDll::readRecordEx(DbRowsetHandle rowset, uint32_t direction, DbBookmark bookmark,
                             const DbReadOptions* options, uint32_t nColumns,
                             const DbFieldBinding* bindings, const uint32_t* valueTypes,
                             const uint32_t* fieldSizes, uint16_t* outNullFlags,
                             uint32_t* outValueTypes, uint32_t* valueFlags, DbErrorInfo** err) {
    return callEntryPoint<DbReadRecordExRequest, &DbDllModule::pfnDbReadRecordEx>(
        DbCallRules::readRecordEx, err, rowset, direction, bookmark, options, nColumns, bindings,
        valueTypes, fieldSizes, outNullFlags, outValueTypes, valueFlags);
}

DbResult DbDll::readFieldValue(DbRowsetHandle rowset, DbFieldBinding column, uint32_t valueType,
                               uint32_t length, void** ioBuffer, uint32_t bufferSize,
                               bool* outIsNull, uint32_t* outValueType, uint32_t* outFlags,
                               DbErrorInfo** err) {
    // The outputs start as a null value of unknown type without flags, so a call that never
    // reaches the driver does not look like a value that was read.
    if (outIsNull)
        *outIsNull = true;
    if (outValueType)
        *outValueType = QEUnknownValue;
    if (outFlags)
        *outFlags = 0;
    // Memo and blob reads follow a call rule of their own; all other types share the ordinary one.
    const bool longValue = valueType == QEMemoValue || valueType == QEBlobValue;
    return callDriver<DbReadFieldValueRequest>(
        longValue ? DbCallRules::readFieldValueLong : DbCallRules::readFieldValue, err,
        // Called for every value: the call holds its arguments by value (see callDriver).
        [=, this](DbErrorInfo** callErr) {
            DbDriverError driverError(*this, callErr);
            // Starts as 1, so a driver that leaves the flag alone reports null. The driver writes
            // a 16-bit flag, hence the local variable in place of the caller's bool.
            uint16_t isNull = 1;
            const DbResult code = driverError.result(dllModule->pfnDbReadFieldValue(
                rowset, column, valueType, length, ioBuffer, bufferSize, &isNull, outValueType,
                outFlags, driverError.location()));
            // Only exactly 1 means null: 0 gives false, and so does 2. The flag is passed on after
            // a failed read as well.
            if (outIsNull)
                *outIsNull = isNull == 1;
            return code;
        },
        &DbDllModule::pfnDbReadFieldValue);
}

DbResult DbDll::readVariantColumnValue(DbRowsetHandle rowset, DbFieldBinding column,
                                       uint32_t valueType, uint32_t length, VARIANT* outValue,
                                       DbErrorInfo** err) {
    // The caller must pass an empty VARIANT: the driver gets it as it is, and nothing here clears
    // an earlier value whose string or array could be lost when overwritten.
    QE_ASSERT(!outValue || V_VT(outValue) == VT_EMPTY);
    return callEntryPoint<DbReadVariantColumnValueRequest,
                          &DbDllModule::pfnDbReadVariantColumnValue>(
        DbCallRules::readVariantColumnValue, err, rowset, column, valueType, length, outValue);
}

DbResult DbDll::getBookmark(DbRowsetHandle rowset, DbBookmark* outBookmark, DbErrorInfo** err) {
    // A null bookmark is what the caller finds if the driver supplies none.
    if (outBookmark)
        *outBookmark = nullptr;
    return callEntryPoint<DbGetBookmarkRequest, &DbDllModule::pfnDbGetBookmark>(
        DbCallRules::getBookmark, err, rowset, outBookmark);
}

DbResult DbDll::freeBookmark(DbBookmark bookmark) {
    // Same pattern as in freeFieldBinding: the chain has no receiver, so it is released here and
    // only the code goes back.
    DbErrorInfo* unread = nullptr;
    const DbResult result = callDriver<DbFreeBookmarkRequest>(
        DbCallRules::freeBookmark, &unread,
        [&](DbErrorInfo**) { return dllModule->pfnDbFreeBookmark(bookmark); },
        &DbDllModule::pfnDbFreeBookmark);
    ReleaseDbErrorInfo(unread);
    return result;
}

DbResult DbDll::getNRecords(DbRowsetHandle rowset, uint32_t option, int32_t* outCount,
                            DbErrorInfo** err) {
    // A failed count reads as 0 records, so callers must look at the result to tell it from an
    // empty rowset.
    if (outCount)
        *outCount = 0;
    return callEntryPoint<DbGetNRecordsRequest, &DbDllModule::pfnDbGetNRecords>(
        DbCallRules::getNRecords, err, rowset, option, outCount);
}

// There is no request type and no place for errors: the release runs on the calling thread, and
// its code is all that comes back.
DbResult DbDll::freeFieldValue(void* value) {
    return callDriver<void>(
        DbCallRules::freeFieldValue, nullptr,
        [&](DbErrorInfo**) { return dllModule->pfnDbFreeFieldValue(value); },
        &DbDllModule::pfnDbFreeFieldValue);
}

DbResult DbDll::freeBlob(HGLOBAL* ioBlob) {
    if (!ioBlob || !*ioBlob || !dllModule)
        return DbErr_NoError;
    // The caller's handle is taken over and cleared before the release, so a second call with the
    // same variable finds null and does nothing, even if the driver reports a failure.
    HGLOBAL blob = *ioBlob;
    *ioBlob = nullptr;
    // A missing release entry point is no error for blobs: the handle is a global memory block,
    // which GlobalFree can release directly.
    if (!dllModule->pfnDbFreeBlob) {
        GlobalFree(blob);
        return DbErr_NoError;
    }
    return callDriver<void>(
        DbCallRules::freeBlob, nullptr,
        [&](DbErrorInfo**) { return dllModule->pfnDbFreeBlob(blob); }, &DbDllModule::pfnDbFreeBlob);
}

// Has the driver write a value as text, on the calling thread. A driver text of zero length is a
// success with an empty outText, whereas a null text becomes DbErr_NotImplemented, so the caller
// can tell an empty value from no conversion.
DbResult DbDll::convertValueToString(DbConnectionHandle connection, const DbValue* value,
                                     uint32_t valueType, uint32_t attributes, bool quote,
                                     SWCharString& outText, DbErrorInfo** err) {
    outText.clear();
    return callDriver<void>(
        DbCallRules::convertValueToString, err,
        [&](DbErrorInfo** callErr) {
            DbDriverError driverError(*this, callErr);
            DbChar* text = nullptr;
            const DbResult code = driverError.result(
                dllModule->pfnDbConvertValueToString(connection, value, valueType, attributes,
                                                     quote ? 1 : 0, &text, driverError.location()));
            // A text set by a failing driver is released uncopied, and outText stays empty.
            if (code != DbErr_NoError) {
                takeText(text, outText, false);
                return code;
            }
            // A success without a text has nothing to offer.
            if (!text)
                return DbResult(DbErr_NotImplemented);
            takeText(text, outText);
            return DbResult(DbErr_NoError);
        },
        &DbDllModule::pfnDbConvertValueToString);
}
