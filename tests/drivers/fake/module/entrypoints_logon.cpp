// Logon, logoff, logon dialogs and connection parameters.
#include "entrypointsupport.h"

using namespace zxfake;

namespace {

// Turns the three logon options into the bit set that the call records. Null options give 0. With
// asynchronous and initializeOnly set and designOnly zero, the result is ZxFakeLogon_Asynchronous
// | ZxFakeLogon_InitializeOnly.
uint32_t optionFlags(const DbLogonOptions* options) {
    if (!options)
        return 0;
    // Tests the flag for nonzero instead of using its value, so a flag holding 2 or 0xFFFF still
    // gives exactly its one bit and cannot spill into a neighbour's.
    const auto bit = [](DbFlag flag, uint32_t value) { return flag ? value : 0u; };
    return bit(options->asynchronous, ZxFakeLogon_Asynchronous) |
           bit(options->designOnly, ZxFakeLogon_DesignOnly) |
           bit(options->initializeOnly, ZxFakeLogon_InitializeOnly);
}

// DbLogonServer and DbLogonServer2. A first call makes a connection; 300 leaves it pending in
// *ioConnection, and the next call, which passes it back, goes on with it.
DbResult logon(EntryPoint entryPoint, const DbLogonInfo* logonInfo, DbLogonInfo** outUpdatedLogon,
               const DbLogonOptions* options, DbConnectionHandle* ioConnection, uint32_t arg1,
               uint32_t arg2, DbErrorInfo** err) {
    // The handle is read once, at entry, because *ioConnection is overwritten further down. Null
    // here means a first call, or a call without ioConnection, which ends in
    // DbErr_InvalidArgument.
    const void* given = ioConnection ? *ioConnection : nullptr;
    // The incoming handle serves twice: as the call's handle and as cancelHandle, which
    // DbCancelLogon compares with the connection it is given. On a first call both are null, and
    // DbCancelLogon then goes by the entry point instead.
    FakeCall call(entryPoint, err,
                  {.handle = given,
                   .arg1 = arg1,
                   .arg2 = arg2,
                   .options = optionFlags(options),
                   .text = logonText(logonInfo),
                   .cancelHandle = given,
                   .logon = logonInfo});
    // start must run before the lock is taken. The call may be blocked in it until DbCancelLogon
    // releases it, and DbCancelLogon needs the lock to do so.
    DbResult result = call.start(DbErr_NoError);
    {
        // From here to the end of the block the lock guards the state, the connection's fields and
        // the records made from state.memory. It is given up before finish runs.
        auto lock = call.lock();
        FakeState& state = call.state();
        // The structure sizes are checked whatever start returned, so a call scripted to fail
        // still has its arguments examined.
        state.checkSize(entryPoint, "DbLogonInfo", logonInfo, sizeof(DbLogonInfo));
        state.checkSize(entryPoint, "DbLogonOptions", options, sizeof(DbLogonOptions));
        FakeConnection* pending = nullptr;
        // The aborted case comes first so that the closed connection is not looked up again.
        // pending stays null, and the failure branch below then finds no connection to close.
        if (given && result == DbErr_Aborted) {
            // Cancelled while blocked: DbCancelLogon has closed the pending connection.
            *ioConnection = nullptr;
        } else if (given) {
            // The last argument admits a connection whose logon is still pending, which is the
            // normal case when a logon is continued.
            pending = state.connection(given, entryPoint, true);
            // An open or otherwise finished connection passed back is reported and then treated as
            // if none had been given. If the result is success, a new connection replaces the
            // handle in *ioConnection, and the old one keeps the state it had.
            if (pending && pending->state != HandleState::Pending) {
                state.violation(Violation::UnknownHandle,
                                std::string(entryPointName(entryPoint)) +
                                    " called again with a connection that is not pending");
                pending = nullptr;
            }
        }
        // This test precedes the branches that write through ioConnection, and it overrides
        // whatever result start gave.
        if (!ioConnection) {
            result = DbErr_InvalidArgument;
        } else if (result == DbErr_NoError || result == DbErr_StillRunning) {
            // Reusing the pending object keeps the handle the same over the whole logon. A first
            // call ending in 300 stores a new connection as Pending; a second call that passes it
            // back and ends in DbErr_NoError turns that same object to Open.
            FakeConnection* connection = pending ? pending : state.newConnection();
            // Written on each pass, so after a continued logon the text is that of the latest
            // call.
            connection->logonText = logonText(logonInfo);
            connection->state = result == DbErr_NoError ? HandleState::Open : HandleState::Pending;
            *ioConnection = connection;
            // The connection may not have existed when the call was set up, so it is added to the
            // call now.
            call.setHandle2(connection);
            // An updated logon is made just for a finished logon, and then only if the call sets a
            // record size or supplies updated text. In other cases *outUpdatedLogon is left
            // untouched, so the caller has to initialise it.
            if (result == DbErr_NoError && outUpdatedLogon &&
                (call.setsRecordSize() || call.updatedLogon())) {
                *outUpdatedLogon = DriverRecords(state.memory)
                                       .logonInfo(logonInfo,
                                                  call.recordSize(sizeof(DbLogonInfo),
                                                                  kOldestLogonInfo),
                                                  call.updatedLogon());
                state.memory.handOut(*outUpdatedLogon, ZxFakeKind_LogonInfo, entryPoint);
            }
        } else {
            // A failed continuation ends the logon for good: the pending connection is closed and
            // the caller's handle cleared, so there is nothing left to pass back.
            if (pending)
                pending->state = HandleState::Closed;
            *ioConnection = nullptr;
            // With ZxFake_LeaveHandle a failed call still returns a non-null handle, which lets a
            // test see what the caller does with it. After a failed first call, or after a cancel,
            // there is no pending connection and one is made for the purpose.
            if (call.has(ZxFake_LeaveHandle)) {
                FakeConnection* stray = pending ? pending : state.newConnection();
                // The left-over handle is marked Closed, so it never counts as an open connection
                // although the caller holds it.
                stray->state = HandleState::Closed;
                *ioConnection = stray;
                call.setHandle2(stray);
            }
        }
    }
    // The result may have been changed since start, so finish gets the final value, and what
    // finish returns is what the caller sees.
    return call.finish(result);
}

// DbFetchLogonUIInfo, DbFetchLogonUIInfo2 and DbUpdateLogonInfo: a copy of the given logon.
DbResult logonRecord(EntryPoint entryPoint, DbConnectionHandle connection, bool connectionOptional,
                     const DbLogonInfo* logonInfo, DbLogonInfo** outLogon, DbResult normal,
                     uint32_t arg1, uint32_t arg2, DbErrorInfo** err) {
    FakeCall call(entryPoint, err,
                  {.handle = connection,
                   .arg1 = arg1,
                   .arg2 = arg2,
                   .text = logonText(logonInfo),
                   .logon = logonInfo});
    // normal is the result to use when nothing else is asked of the call; start may return
    // another. DbUpdateLogonInfo passes DbErr_NotImplemented here, so it copies a logon just when
    // start answers DbErr_NoError instead.
    DbResult result = call.start(normal);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(entryPoint, "DbLogonInfo", logonInfo, sizeof(DbLogonInfo));
        // Arguments are judged only if the call would otherwise succeed, so a scripted error
        // reaches the caller unchanged.
        if (result == DbErr_NoError) {
            // A null connection skips the lookup when connectionOptional is true. With
            // connectionOptional false, null goes to the lookup like any other handle, and a
            // lookup that finds nothing gives DbErr_InvalidArgument.
            if ((connection || !connectionOptional) && !state.connection(connection, entryPoint))
                result = DbErr_InvalidArgument;
            else if (!outLogon)
                result = DbErr_InvalidArgument;
        }
        // Tested again because the checks above may have replaced DbErr_NoError. Past this point
        // outLogon is known to be non-null; on failure *outLogon is not written.
        if (result == DbErr_NoError) {
            *outLogon = DriverRecords(state.memory)
                            .logonInfo(logonInfo,
                                       call.recordSize(sizeof(DbLogonInfo), kOldestLogonInfo),
                                       call.updatedLogon());
            // The record is handed out under the same lock under which it was made, together with
            // its kind and the entry point that gave it.
            state.memory.handOut(*outLogon, ZxFakeKind_LogonInfo, entryPoint);
        }
    }
    return call.finish(result);
}

} // namespace

ZXDB_EXPORT DbResult DbLogonServer(const DbLogonInfo* logonInfo, DbLogonInfo** outUpdatedLogon,
                                   const DbLogonOptions* options, const DbChar* currentDirectory,
                                   const DbChar* language, DbConnectionHandle* ioConnection,
                                   DbErrorInfo** err) {
    (void)currentDirectory;
    (void)language;
    // This older form has no locale numbers, so arg1 carries the raw asynchronous value, with 0
    // for null options, and arg2 is 0. The directory and language take no part in the result.
    return logon(EntryPoint::DbLogonServer, logonInfo, outUpdatedLogon, options, ioConnection,
                 options ? options->asynchronous : 0u, 0, err);
}

ZXDB_EXPORT DbResult DbLogonServer2(const DbLogonInfo* logonInfo, DbLogonInfo** outUpdatedLogon,
                                    const DbLogonOptions* options, const DbChar* currentDirectory,
                                    uint32_t productLcid, uint32_t preferredViewLcid,
                                    DbConnectionHandle* ioConnection, DbErrorInfo** err) {
    (void)currentDirectory;
    // Here arg1 and arg2 hold the two locale ids. Whether the logon was asked to be asynchronous
    // shows only in the option bits from optionFlags.
    return logon(EntryPoint::DbLogonServer2, logonInfo, outUpdatedLogon, options, ioConnection,
                 productLcid, preferredViewLcid, err);
}

ZXDB_EXPORT DbResult DbLogoffServer(DbConnectionHandle connection, DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbLogoffServer, err, {.handle = connection});
    // The lookup below is made for any result, but the connection is closed just on success. A
    // call scripted to fail therefore keeps its own error and leaves the connection as it was.
    DbResult result = call.start(DbErr_NoError);
    {
        auto lock = call.lock();
        // A logon still pending may be logged off as well.
        FakeConnection* open = call.state().connection(connection, call.entryPoint(), true);
        // A handle that is not found turns success into DbErr_InvalidArgument but does not hide an
        // error that start already gave.
        if (!open && result == DbErr_NoError)
            result = DbErr_InvalidArgument;
        else if (open && result == DbErr_NoError)
            open->state = HandleState::Closed; // its rowsets stay usable
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbCancelLogon(DbConnectionHandle connection, DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbCancelLogon, err, {.handle = connection});
    DbResult result = call.start(DbErr_NoError);
    {
        // Releasing the blocked logon and closing its connection happen under one lock. The
        // released call needs that lock to go on, so by the time it looks at the state the
        // connection is already Closed, as logon expects for DbErr_Aborted.
        auto lock = call.lock();
        FakeState& state = call.state();
        // Done whatever start returned: even a cancel scripted to fail lets the waiting logon go,
        // so no thread stays blocked on it.
        state.releaseBlocked(
            [&](const BlockedCall& blocked) {
                // Calls that wait for something other than a cancel are left alone. A continued
                // logon is matched by its handle. A first logon has no handle yet, so it is
                // matched by entry point, and a cancel for any connection accepts it; with two
                // first logons blocked, both fit.
                return blocked.untilCancel &&
                       (blocked.cancelHandle == connection ||
                        (!blocked.cancelHandle &&
                         (blocked.entryPoint == EntryPoint::DbLogonServer ||
                          blocked.entryPoint == EntryPoint::DbLogonServer2)));
            },
            true);
        // When a first logon is cancelled the caller may have no connection to name. Null then
        // skips the lookup, and there is nothing to close.
        if (connection) {
            if (FakeConnection* pending = state.connection(connection, call.entryPoint(), true))
                pending->state = HandleState::Closed;
        }
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbFetchServerName(DbConnectionHandle connection, DbChar** outText,
                                       DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbFetchServerName, err, {.handle = connection});
    DbResult result = call.start(DbErr_NoError);
    // The connection is looked up only on success, so with a scripted error neither the state nor
    // outText is touched.
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        if (call.state().connection(connection, call.entryPoint()))
            answerText(call, u"FakeServer", outText);
        else
            result = DbErr_InvalidArgument;
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbMatchLogonInfo(const DbLogonInfo* first, const DbLogonInfo* second,
                                      const DbChar* firstDirectory, const DbChar* secondDirectory,
                                      const DbChar* language, const DbMatchLogonOptions* options,
                                      uint16_t* outMatch) {
    (void)firstDirectory;
    (void)secondDirectory;
    (void)language;
    // Both logons are joined into one text, so logons shown as A and B are recorded as \"A | B\",
    // while the logon field holds the first alone. The function has no error parameter, hence the
    // null.
    FakeCall call(EntryPoint::DbMatchLogonInfo, nullptr,
                  {.arg1 = options ? options->optionWord : 0u,
                   .text = logonText(first) + u" | " + logonText(second),
                   .logon = first});
    DbResult result = call.start(DbErr_NoError);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(call.entryPoint(), "DbLogonInfo", first, sizeof(DbLogonInfo));
        state.checkSize(call.entryPoint(), "DbLogonInfo", second, sizeof(DbLogonInfo));
        state.checkSize(call.entryPoint(), "DbMatchLogonOptions", options,
                        sizeof(DbMatchLogonOptions));
        // Equality of the two identities is the default answer, 1 for a match and 0 for none, and
        // call.answer may put another value in its place. A null outMatch is accepted without an
        // error.
        if (result == DbErr_NoError && outMatch)
            *outMatch = uint16_t(call.answer(logonIdentity(first) == logonIdentity(second)));
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbFetchLogonUIInfo2(DbConnectionHandle connection,
                                         const DbLogonInfo* logonInfo,
                                         const DbChar* currentDirectory, uint32_t productLcid,
                                         uint32_t preferredViewLcid, DbLogonInfo** outLogon,
                                         DbErrorInfo** err) {
    (void)currentDirectory;
    // The true makes the connection optional, so a logon can be asked about before any connection
    // exists. The two locale ids are passed on to be recorded.
    return logonRecord(EntryPoint::DbFetchLogonUIInfo2, connection, true, logonInfo, outLogon,
                       DbErr_NoError, productLcid, preferredViewLcid, err);
}

ZXDB_EXPORT DbResult DbFetchLogonUIInfo(DbConnectionHandle connection, const DbLogonInfo* logonInfo,
                                        const DbChar* currentDirectory, const DbChar* language,
                                        DbLogonInfo** outLogon, DbErrorInfo** err) {
    (void)currentDirectory;
    (void)language;
    // Differs from DbFetchLogonUIInfo2 in having a language string in place of locale ids; the
    // string is dropped and both arguments are 0.
    return logonRecord(EntryPoint::DbFetchLogonUIInfo, connection, true, logonInfo, outLogon,
                       DbErr_NoError, 0, 0, err);
}

ZXDB_EXPORT DbResult DbUpdateLogonInfo(DbConnectionHandle connection, const DbLogonInfo* logonInfo,
                                       DbLogonInfo** outLogon, const DbChar* currentDirectory,
                                       const DbChar* language, DbErrorInfo** err) {
    (void)currentDirectory;
    (void)language;
    // The false makes a connection mandatory, and the usual result is DbErr_NotImplemented. Mind
    // the parameter order: outLogon comes before the directory and language here, unlike in the
    // two fetch functions.
    return logonRecord(EntryPoint::DbUpdateLogonInfo, connection, false, logonInfo, outLogon,
                       DbErr_NotImplemented, 0, 0, err);
}

ZXDB_EXPORT DbResult DbHandleUIPropertyRequest(DbConnectionHandle connection, uint32_t requestId,
                                               const DbPropertyCollection* properties,
                                               const DbChar* currentDirectory,
                                               const DbChar* language, const DbChar* context,
                                               DbPropertyCollection** outProperties,
                                               DbErrorInfo** err) {
    (void)currentDirectory;
    (void)language;
    // The text is the context, a separator and the properties. A null context is replaced by an
    // empty string, because a std::u16string must not be built from a null pointer.
    FakeCall call(EntryPoint::DbHandleUIPropertyRequest, err,
                  {.handle = connection,
                   .arg1 = requestId,
                   .text = std::u16string(context ? context : u"") + u" | " +
                           propertiesText(properties)});
    DbResult result = call.start(DbErr_NoError);
    // The default answer is 0, which means success with no properties returned and *outProperties
    // left as it was. A nonzero answer makes the function give back a copy of the properties it
    // received.
    if (result == DbErr_NoError && call.answer(0) && outProperties) {
        auto lock = call.lock();
        FakeState& state = call.state();
        *outProperties = DriverRecords(state.memory).propertyCollection(properties);
        state.memory.handOut(*outProperties, ZxFakeKind_PropertyCollection, call.entryPoint());
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbGetNativeConnectionPtr(DbConnectionHandle connection, IUnknown** outObject,
                                              DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbGetNativeConnectionPtr, err, {.handle = connection});
    // DbErr_NotImplemented is the usual result. If start returns success instead, the caller gets
    // a null object and has to cope with that.
    DbResult result = call.start(DbErr_NotImplemented);
    if (result == DbErr_NoError && outObject)
        *outObject = nullptr; // the module has no native object to give
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbGetConnectionParameters(DbConnectionHandle connection,
                                               const DbConnectionParameterOptions* options,
                                               uint32_t* outCount, DbParameter*** outArray,
                                               DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbGetConnectionParameters, err, {.handle = connection});
    DbResult result = call.start(DbErr_NoError);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(call.entryPoint(), "DbConnectionParameterOptions", options,
                        sizeof(DbConnectionParameterOptions));
        // Without any parameters the function counts as unsupported. If the call has an explicit
        // result, an empty list goes on and is returned as a count of 0. This test comes before
        // the argument checks, so an empty list gives DbErr_NotImplemented even when outCount is
        // null.
        if (result == DbErr_NoError && state.connectionParameters.empty() &&
            !call.has(ZxFake_Result))
            result = DbErr_NotImplemented;
        // The out pointers are tested first, so the connection is not looked up when one of them
        // is missing.
        if (result == DbErr_NoError &&
            (!outCount || !outArray || !state.connection(connection, call.entryPoint())))
            result = DbErr_InvalidArgument;
        if (result == DbErr_NoError) {
            // A reference into the shared state, not a copy, so it may be used only while the lock
            // is held.
            const auto& parameters = state.connectionParameters;
            // One size is worked out for the whole list, between the current DbParameter and the
            // oldest form, so that all entries have the same layout.
            const uint32_t size = call.recordSize(sizeof(DbParameter), kOldestParameter);
            DriverRecords records(state.memory);
            auto* array =
                records.array<DbParameter>(parameters.size(), call.nullEntry(), [&](size_t i) {
                    return records.parameter(parameters[i], size);
                });
            // handOutArray takes the array pointer before the count pointer, the reverse of this
            // function's own parameters.
            handOutArray(call, ZxFakeKind_ParameterList, array, uint32_t(parameters.size()),
                         outArray, outCount);
        }
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbSetConnectionParameterValues(DbConnectionHandle connection, uint32_t count,
                                                    DbParameter** parameters, DbValue** values,
                                                    DbErrorInfo** err) {
    // The text is built before any check is made, so count has to fit both arrays on entry.
    FakeCall call(EntryPoint::DbSetConnectionParameterValues, err,
                  {.handle = connection,
                   .arg1 = count,
                   .text = parameterArrayText(count, parameters, values)});
    DbResult result = call.start(DbErr_NoError);
    // The new values are recorded with the call and not stored: a later DbGetConnectionParameters
    // still returns the list held in the state.
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        if (!call.state().connection(connection, call.entryPoint()))
            result = DbErr_InvalidArgument;
    }
    return call.finish(result);
}
