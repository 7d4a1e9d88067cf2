// Commands, execution, cancellation, attached rowsets, filters and rowset fields.
#include "entrypointsupport.h"

using namespace zxfake;

namespace {

// The rows a query is served from: the definition's first table, else the table named by the
// command text, else the first table of the script.
std::shared_ptr<const FakeTable> queryTable(FakeState& state, const DbQueryDefinition* definition,
                                            const DbChar* commandText) {
    // The count, the array and its first entry are all tested before use. A name that is not in
    // the script does not end the search: it falls through to the command text and then to the
    // first table.
    if (definition && definition->nTables > 0 && definition->tables && definition->tables[0]) {
        // The qualified name is preferred, and the plain table name is used only when the
        // qualified one is null.
        const DbTableInfo* table = definition->tables[0];
        if (auto found = state.findTable(
                textOf(table->qualifiedName ? table->qualifiedName : table->tableName)))
            return found;
    }
    // The whole command text is looked up as a table name; nothing is parsed out of it.
    if (commandText && *commandText) {
        if (auto found = state.findTable(commandText))
            return found;
    }
    // With an empty script the result is null, and the rowset is made without a table. Users of
    // FakeRowset::table have to allow for that, as DbFetchRowsetFields does.
    return state.tables.empty() ? nullptr : state.tables.front();
}

// DbExecuteQuery and DbExecuteQueryEx. A first call makes a rowset; 300 leaves it pending in
// *ioRowset, and the next call, which passes it back, goes on with it.
DbResult execute(EntryPoint entryPoint, DbConnectionHandle connection, uint32_t queryType,
                 const DbQueryDefinition* definition, const DbQueryOptions* options,
                 const DbChar* commandText, uint32_t nBindings, DbClientBinding** bindings,
                 DbRowsetHandle* ioRowset, DbValue* outParamValues, DbErrorInfo** err) {
    const void* given = ioRowset ? *ioRowset : nullptr;
    // The rowset, not the connection, is the cancelHandle, because DbCancelQuery is given a
    // rowset. The text is the command if there is one, else the definition written out as text.
    FakeCall call(
        entryPoint, err,
        {.handle = connection,
         .handle2 = given,
         .arg1 = queryType,
         .arg2 = nBindings,
         .text = commandText && *commandText ? textOf(commandText) : queryText(definition),
         .cancelHandle = given});
    // As in logon, a blocked call waits here without the lock, so that DbCancelQuery can take it
    // and release the call.
    DbResult result = call.start(DbErr_NoError);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(entryPoint, "DbQueryDefinition", definition, sizeof(DbQueryDefinition));
        state.checkSize(entryPoint, "DbQueryOptions", options, sizeof(DbQueryOptions));
        // A null bindings array skips the loop even when nBindings is not 0.
        for (uint32_t i = 0; bindings && i < nBindings; ++i)
            state.checkSize(entryPoint, "DbClientBinding", bindings[i], sizeof(DbClientBinding));
        FakeRowset* pending = nullptr;
        // There is no special case for an abort as in logon: DbCancelQuery leaves the rowset's
        // state alone, so a cancelled rowset is still Pending here and is closed further down.
        if (given) {
            pending = state.rowset(given, entryPoint, true);
            // A rowset that is not pending is reported and then ignored, so a successful call
            // makes a new one and leaves the old one unchanged.
            if (pending && pending->state != HandleState::Pending) {
                state.violation(Violation::UnknownHandle,
                                std::string(entryPointName(entryPoint)) +
                                    " called again with a rowset that is not pending");
                pending = nullptr;
            }
        }
        FakeConnection* open = state.connection(connection, entryPoint);
        // A missing connection or ioRowset overrides any result, including 300, so a query cannot
        // stay pending on a connection that is not found.
        if (!ioRowset || !open) {
            result = DbErr_InvalidArgument;
        } else if (result == DbErr_NoError || result == DbErr_StillRunning) {
            // The table is chosen when the rowset is made. A continued call keeps that rowset and
            // its rows, even if it passes another definition or command text.
            FakeRowset* rowset =
                pending ? pending
                        : state.newRowset(open, queryTable(state, definition, commandText));
            rowset->state = result == DbErr_NoError ? HandleState::Open : HandleState::Pending;
            *ioRowset = rowset;
            call.setHandle2(rowset);
            // Without a definition the size of outParamValues is unknown, so it is taken as 0 and
            // nothing is written.
            const uint32_t parameters = definition ? definition->nParameters : 0;
            for (const auto& [index, value] : state.outputValues) {
                // Values are written once the query has finished, not while it is pending, and the
                // index test keeps them inside the caller's array. With nParameters 2 and output
                // values for 0 and 5, only outParamValues[0] is set.
                if (result == DbErr_NoError && outParamValues && index < parameters)
                    writeOutputValue(value, &outParamValues[index]);
            }
        }
        // A separate test rather than an else, because the argument check above may just have set
        // DbErr_InvalidArgument, and a pending rowset has to be closed in that case too.
        if (result != DbErr_NoError && result != DbErr_StillRunning) {
            if (pending)
                pending->state = HandleState::Closed;
            if (ioRowset)
                *ioRowset = nullptr;
        }
    }
    return call.finish(result);
}

} // namespace

ZXDB_EXPORT DbResult DbBuildCommand(DbConnectionHandle connection,
                                    const DbQueryDefinition* definition,
                                    const DbQueryOptions* options, uint8_t forDisplay,
                                    DbChar** outText, DbErrorInfo** err) {
    // Built before the call so that the recorded text and the text returned to the caller are the
    // same string. It comes from the definition alone; the options are merely checked for size.
    std::u16string command = queryText(definition);
    FakeCall call(EntryPoint::DbBuildCommand, err,
                  {.handle = connection, .arg1 = forDisplay, .text = command});
    DbResult result = call.start(DbErr_NoError);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(call.entryPoint(), "DbQueryDefinition", definition,
                        sizeof(DbQueryDefinition));
        state.checkSize(call.entryPoint(), "DbQueryOptions", options, sizeof(DbQueryOptions));
        if (result == DbErr_NoError && !state.connection(connection, call.entryPoint()))
            result = DbErr_InvalidArgument;
        // Tested again because a connection that was not found has just changed the result.
        if (result == DbErr_NoError)
            answerText(call, command, outText);
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbExecuteQuery(DbConnectionHandle connection, uint32_t queryType,
                                    const DbQueryDefinition* definition,
                                    const DbQueryOptions* options, const DbChar* commandText,
                                    uintptr_t reserved, DbRowsetHandle* ioRowset,
                                    DbValue* outParamValues, DbErrorInfo** err) {
    (void)reserved;
    // This form has no bindings, so 0 and null are passed and the binding checks are skipped.
    return execute(EntryPoint::DbExecuteQuery, connection, queryType, definition, options,
                   commandText, 0, nullptr, ioRowset, outParamValues, err);
}

ZXDB_EXPORT DbResult DbExecuteQueryEx(DbConnectionHandle connection, uint32_t queryType,
                                      const DbQueryDefinition* definition,
                                      const DbQueryOptions* options, const DbChar* commandText,
                                      uintptr_t reserved, uint32_t nBindings,
                                      DbClientBinding** bindings, DbRowsetHandle* ioRowset,
                                      DbValue* outParamValues, DbErrorInfo** err) {
    (void)reserved;
    // The number of bindings is recorded with the call; the bindings themselves have their sizes
    // checked and do not affect the rows.
    return execute(EntryPoint::DbExecuteQueryEx, connection, queryType, definition, options,
                   commandText, nBindings, bindings, ioRowset, outParamValues, err);
}

ZXDB_EXPORT DbResult DbCancelQuery(DbRowsetHandle rowset, uint32_t option, DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbCancelQuery, err, {.handle = rowset, .arg1 = option});
    DbResult result = call.start(DbErr_NoError);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        // The release does not depend on the result of start, so a cancel scripted to fail still
        // frees the waiting call.
        state.releaseBlocked(
            [&](const BlockedCall& blocked) {
                // Matching by handle also covers DbUpdateFilter and DbFetchRowsetFields, which
                // give their rowset as cancelHandle. A first execute has no rowset yet and is
                // matched by its entry point.
                return blocked.untilCancel &&
                       (blocked.cancelHandle == rowset ||
                        (!blocked.cancelHandle &&
                         (blocked.entryPoint == EntryPoint::DbExecuteQuery ||
                          blocked.entryPoint == EntryPoint::DbExecuteQueryEx)));
            },
            true);
        // The lookup checks the handle, and its return value is not used. The rowset is not closed
        // here: the released execute closes it when it ends in an error, or the caller uses
        // DbCloseRowset.
        if (rowset)
            state.rowset(rowset, call.entryPoint(), true);
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbAttachToRowset(const VARIANT* rowsetInfo, const DbChar* language,
                                      DbRowsetHandle* outRowset, DbChar** outName,
                                      DbLogonInfo** outLogon, DbChar** outText2,
                                      DbErrorInfo** err) {
    (void)language;
    (void)outText2;
    // Just the variant's type tag is recorded; the value inside it is not read.
    FakeCall call(EntryPoint::DbAttachToRowset, err, {.arg1 = rowsetInfo ? rowsetInfo->vt : 0u});
    DbResult result = call.start(DbErr_NoError);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        FakeState& state = call.state();
        if (!outRowset) {
            result = DbErr_InvalidArgument;
        } else {
            // An attached rowset belongs to no connection, hence the null, and is served from the
            // first table of the script, or from no table if there is none.
            FakeRowset* rowset =
                state.newRowset(nullptr, state.tables.empty() ? nullptr : state.tables.front());
            rowset->state = HandleState::Open;
            *outRowset = rowset;
            call.setHandle2(rowset);
            answerText(call, u"FakeRowset", outName);
            // A logon is returned only when the call sets a record size, and it is built without a
            // source logon. Otherwise *outLogon stays as the caller left it.
            if (outLogon && call.setsRecordSize()) {
                *outLogon =
                    DriverRecords(state.memory)
                        .logonInfo(nullptr, call.recordSize(sizeof(DbLogonInfo), kOldestLogonInfo));
                state.memory.handOut(*outLogon, ZxFakeKind_LogonInfo, call.entryPoint());
            }
        }
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbCloseRowset(DbRowsetHandle rowset, DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbCloseRowset, err, {.handle = rowset});
    DbResult result = call.start(DbErr_NoError);
    {
        auto lock = call.lock();
        // The last argument admits a pending rowset, so a query that has not finished can be
        // closed too.
        FakeRowset* open = call.state().rowset(rowset, call.entryPoint(), true);
        // A scripted error is kept and leaves the rowset open; only a successful call closes it.
        if (!open && result == DbErr_NoError)
            result = DbErr_InvalidArgument;
        else if (open && result == DbErr_NoError)
            open->state = HandleState::Closed;
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbUpdateFilter(DbRowsetHandle rowset, const DbRangeInfo* filter,
                                    DbErrorInfo** err) {
    // A null filter is valid and is recorded as an empty text. The rowset is also the
    // cancelHandle, so DbCancelQuery can release this call while it is blocked.
    FakeCall call(
        EntryPoint::DbUpdateFilter, err,
        {.handle = rowset, .text = filter ? selectionText(filter) : u"", .cancelHandle = rowset});
    DbResult result = call.start(DbErr_NoError);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(call.entryPoint(), "DbRangeInfo", filter, sizeof(DbRangeInfo));
        // Unlike in DbCloseRowset, the flag that admits a pending rowset is not passed. On success
        // the position goes back to -1, so reading starts over.
        FakeRowset* open = state.rowset(rowset, call.entryPoint());
        if (!open && result == DbErr_NoError)
            result = DbErr_InvalidArgument;
        else if (open && result == DbErr_NoError)
            open->position = -1; // the filter is logged, not applied
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbFetchRowsetFields(DbRowsetHandle rowset, uint32_t* outCount,
                                         DbFieldInfo*** outArray, DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbFetchRowsetFields, err, {.handle = rowset, .cancelHandle = rowset});
    DbResult result = call.start(DbErr_NoError);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        FakeState& state = call.state();
        FakeRowset* open = state.rowset(rowset, call.entryPoint());
        if (!open || !outCount || !outArray) {
            result = DbErr_InvalidArgument;
        } else {
            // Stands in for the fields of a rowset without a table, which then returns a count of
            // 0. Both sides of the choice below are const vectors, so fields refers to one of them
            // without a copy; being static, this one outlives the reference.
            static const std::vector<FakeField> none;
            const auto& fields = open->table ? open->table->fields : none;
            const uint32_t size = call.recordSize(sizeof(DbFieldInfo), kOldestFieldInfo);
            DriverRecords records(state.memory);
            auto* array =
                records.array<DbFieldInfo>(fields.size(), call.nullEntry(), [&](size_t i) {
                    return records.fieldInfo(fields[i], nullptr, size);
                });
            // As in DbGetConnectionParameters, the array pointer goes before the count pointer.
            handOutArray(call, ZxFakeKind_FieldList, array, uint32_t(fields.size()), outArray,
                         outCount);
        }
    }
    return call.finish(result);
}
