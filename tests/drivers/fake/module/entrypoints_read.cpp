// Field bindings, record movement, bookmarks, column values and value-to-text conversion.
#include "entrypointsupport.h"
#include "fakebinding.h"
#include "fakebookmark.h"

using namespace zxfake;

namespace {

// DbBindToField and DbBindToFieldEx: by ordinal from 1, or by name (the nameIndex-th repeat of
// it); 400 for a name the rowset does not have.
DbResult bind(EntryPoint entryPoint, DbRowsetHandle rowset, const DbClientBinding* field,
              uint16_t* outUsesClientBuffer, DbFieldBinding* outBinding, DbErrorInfo** err) {
    FakeCall call(entryPoint, err,
                  {.handle = rowset,
                   .arg1 = field ? field->bindingKind : 0u,
                   .arg2 = field ? field->ordinal : 0u,
                   .text = field ? textOf(field->fieldName) : u""});
    DbResult result = call.start(DbErr_NoError);
    // The calls in these read entry points share one shape: start gives the result, the body runs
    // only when that is DbErr_NoError, and finish is reached on success and failure alike.
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(entryPoint, "DbClientBinding", field, sizeof(DbClientBinding));
        FakeRowset* open = state.rowset(rowset, entryPoint);
        // Stays -1 when the ordinal is out of range, the name is null or not found, or the rowset
        // has no table. The code below turns that into DbErr_BindNameNotAccepted.
        int32_t column = -1;
        if (open && open->table && field) {
            // Ordinals count from 1 and columns from 0. With three fields, ordinal 1 gives column
            // 0 and ordinal 3 gives column 2, while 0 and 4 leave column at -1. The lower bound is
            // tested before the subtraction.
            if (field->bindingKind == DbBinding_ByOrdinal) {
                if (field->ordinal >= 1 && field->ordinal <= open->table->fields.size())
                    column = int32_t(field->ordinal) - 1;
            } else if (field->fieldName) {
                column = open->table->findField(field->fieldName, field->nameIndex);
            }
        }
        // Missing arguments are tested before the column, since they leave column at -1 too and
        // would otherwise be reported as an unknown name.
        if (!open || !field || !outBinding) {
            result = DbErr_InvalidArgument;
        } else if (column < 0) {
            result = DbErr_BindNameNotAccepted;
        } else {
            // The same answered value goes to the caller and into the binding, so what the caller
            // was told agrees with what DbReadRecordEx later does with the binding.
            const uint16_t usesClientBuffer =
                outUsesClientBuffer ? uint16_t(call.answer(field->bufferLocation != nullptr)) : 0;
            // The binding stores the address of the client's buffer, so that buffer must stay
            // valid for as long as DbReadRecordEx is called with this binding.
            auto* binding = static_cast<FakeBinding*>(state.memory.allocate(sizeof(FakeBinding)));
            *binding = FakeBinding{open, column, field->bufferLocation, field->bufferSize,
                                   usesClientBuffer};
            if (outUsesClientBuffer)
                *outUsesClientBuffer = usesClientBuffer;
            *outBinding = binding;
            // Registers the block under its kind. The lookup in binding() and the release in
            // DbFreeFieldBinding both depend on this entry.
            state.memory.handOut(binding, ZxFakeKind_FieldBinding, entryPoint);
        }
    }
    return call.finish(result);
}

// Moves the rowset: 0 when a row is current, else 500 (or 12 for an unknown direction or
// bookmark).
DbResult move(FakeState& state, EntryPoint caller, FakeRowset& rowset, uint32_t direction,
              DbBookmark bookmark) {
    // Positions run from -1 (before the first row) through 0 to count - 1 (the rows) to count
    // (after the last row).
    const int64_t count = rowset.rowCount();
    int64_t position = rowset.position;
    switch (direction) {
    case DbRead_First:
        position = 0;
        break;
    // Stops at count. With three rows, repeated calls from -1 give 0, 1, 2, 3 and then stay at 3,
    // so a single step back from the end lands on row 2.
    case DbRead_Next:
        position = position < count ? position + 1 : count;
        break;
    // Stops at -1, so the next forward step lands on row 0 however often the caller stepped back.
    case DbRead_Previous:
        position = position > 0 ? position - 1 : -1;
        break;
    // For an empty rowset this is -1, the position before the first row, so the move ends without
    // a current row.
    case DbRead_Last:
        position = count - 1;
        break;
    case DbRead_Bookmark: {
        const auto* mark = static_cast<const FakeBookmark*>(bookmark);
        // The lookup must come first: mark is only dereferenced once the handle is known to be a
        // bookmark. A bookmark of another rowset is refused too, because its row number means
        // nothing here.
        if (!state.memory.find(bookmark, ZxFakeKind_Bookmark) || mark->rowset != &rowset) {
            state.violation(Violation::UnknownHandle,
                            std::string(entryPointName(caller)) + " with an unknown bookmark");
            return DbErr_InvalidArgument;
        }
        position = mark->row;
        break;
    }
    default:
        return DbErr_InvalidArgument;
    }
    // The position is stored only here, so an unknown direction or bookmark, which returns
    // earlier, leaves the rowset where it was. Running off either end does move it.
    rowset.position = position < 0 ? -1 : position;
    return rowset.onRow() ? DbErr_NoError : DbErr_EndOfData;
}

// The binding of a call on the rowset, or null (flagged).
FakeBinding* binding(FakeState& state, EntryPoint caller, FakeRowset* rowset,
                     DbFieldBinding handle) {
    auto* found = static_cast<FakeBinding*>(handle);
    // As with bookmarks, the handle is looked up before it is dereferenced. A binding made on
    // another rowset is refused because its column index belongs to that rowset's table.
    if (!state.memory.find(handle, ZxFakeKind_FieldBinding) || found->rowset != rowset) {
        state.violation(Violation::UnknownHandle,
                        std::string(entryPointName(caller)) + " with an unknown field binding");
        return nullptr;
    }
    return found;
}

// The current row's cell of a binding, or null when there is no current row.
const FakeCell* currentCell(const FakeRowset& rowset, const FakeBinding& binding) {
    // Must precede the indexing: a position of -1 cast to size_t would become a huge row index.
    if (!rowset.onRow())
        return nullptr;
    return &rowset.table->rows[size_t(rowset.position)][size_t(binding.column)];
}

// The current row's cell of a value read through a binding of the rowset; null (flagged as the
// lookups do) for an unknown rowset or binding, null when there is no current row.
const FakeCell* cellToRead(FakeCall& call, DbRowsetHandle rowset, DbFieldBinding column) {
    FakeState& state = call.state();
    FakeRowset* open = state.rowset(rowset, call.entryPoint());
    // The binding is looked up only when the rowset is known, so one bad rowset handle is not also
    // reported as a bad binding.
    FakeBinding* bound = open ? binding(state, call.entryPoint(), open, column) : nullptr;
    return bound ? currentCell(*open, *bound) : nullptr;
}

} // namespace

// Passing null for outUsesClientBuffer gives a binding that does not use the client's buffer, even
// when field has a bufferLocation. DbReadRecordEx skips such bindings, and their values are
// fetched through DbReadFieldValue or DbReadVariantColumnValue.
ZXDB_EXPORT DbResult DbBindToField(DbRowsetHandle rowset, const DbClientBinding* field,
                                   DbFieldBinding* outBinding, DbErrorInfo** err) {
    return bind(EntryPoint::DbBindToField, rowset, field, nullptr, outBinding, err);
}

ZXDB_EXPORT DbResult DbBindToFieldEx(DbRowsetHandle rowset, const DbClientBinding* field,
                                     uint16_t* outUsesClientBuffer, DbFieldBinding* outBinding,
                                     DbErrorInfo** err) {
    return bind(EntryPoint::DbBindToFieldEx, rowset, field, outUsesClientBuffer, outBinding, err);
}

// Only moves the rowset; no column value is delivered. The readFlag goes into the call record and
// has no part in the move.
ZXDB_EXPORT DbResult DbReadRecord(DbRowsetHandle rowset, uint32_t direction, DbBookmark bookmark,
                                  const DbReadOptions* options, DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbReadRecord, err,
                  {.handle = rowset,
                   .handle2 = bookmark,
                   .arg1 = direction,
                   .arg2 = options ? options->readFlag : 0u,
                   .cancelHandle = rowset});
    DbResult result = call.start(DbErr_NoError);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(call.entryPoint(), "DbReadOptions", options, sizeof(DbReadOptions));
        FakeRowset* open = state.rowset(rowset, call.entryPoint());
        result = open ? move(state, call.entryPoint(), *open, direction, bookmark)
                      : DbResult(DbErr_InvalidArgument);
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbGetBookmark(DbRowsetHandle rowset, DbBookmark* outBookmark,
                                   DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbGetBookmark, err, {.handle = rowset});
    DbResult result = call.start(DbErr_NoError);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        FakeState& state = call.state();
        FakeRowset* open = state.rowset(rowset, call.entryPoint());
        // A bookmark needs a current row, so before the first read or after the end this is an
        // invalid argument.
        if (!open || !open->onRow() || !outBookmark) {
            result = DbErr_InvalidArgument;
        } else {
            // Holds the rowset and its zero-based position at this moment. Later moves do not
            // change it, and DbReadRecord with DbRead_Bookmark returns to that row.
            auto* mark = static_cast<FakeBookmark*>(state.memory.allocate(sizeof(FakeBookmark)));
            *mark = FakeBookmark{open, open->position};
            *outBookmark = mark;
            state.memory.handOut(mark, ZxFakeKind_Bookmark, call.entryPoint());
        }
    }
    return call.finish(result);
}

// The option is recorded but does not choose what is counted: the number put to answer is the
// rowset's row count, wherever the current position is.
ZXDB_EXPORT DbResult DbGetNRecords(DbRowsetHandle rowset, uint32_t option, int32_t* outCount,
                                   DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbGetNRecords, err,
                  {.handle = rowset, .arg1 = option, .cancelHandle = rowset});
    DbResult result = call.start(DbErr_NoError);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        FakeRowset* open = call.state().rowset(rowset, call.entryPoint());
        if (!open || !outCount)
            result = DbErr_InvalidArgument;
        else
            *outCount = int32_t(call.answer(uint32_t(open->rowCount())));
    }
    return call.finish(result);
}

// The value comes in the cell's own type, reported through outValueType; the requested valueType
// and length are only recorded. Where the value lands, in the caller's buffer, a module buffer or
// a blob handle, decides how it must be released.
ZXDB_EXPORT DbResult DbReadFieldValue(DbRowsetHandle rowset, DbFieldBinding column,
                                      uint32_t valueType, uint32_t length, void** ioBuffer,
                                      uint32_t bufferSize, uint16_t* outIsNull,
                                      uint32_t* outValueType, uint32_t* outFlags,
                                      DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbReadFieldValue, err,
                  {.handle = rowset,
                   .handle2 = column,
                   .arg1 = valueType,
                   .arg2 = length,
                   .cancelHandle = rowset});
    DbResult result = call.start(DbErr_NoError);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        FakeState& state = call.state();
        const FakeCell* cell = cellToRead(call, rowset, column);
        // No current row counts as an invalid argument here, not as end of data. For a null cell
        // the branch after this one sets only the null flag and the type, leaving *ioBuffer alone
        // with nothing to release.
        if (!cell || !ioBuffer || !outIsNull || !outValueType || !outFlags) {
            result = DbErr_InvalidArgument;
        } else if (cell->isNull) {
            *outIsNull = 1;
            *outValueType = cell->valueType;
        } else if (cell->valueType == QEBlobValue) {
            // A blob ignores the caller's buffer and its size: *ioBuffer is overwritten with a
            // global memory handle, which the caller gives back through DbFreeBlob.
            HGLOBAL blob = blobOf(*cell);
            *ioBuffer = blob;
            state.memory.handOut(blob, ZxFakeKind_Blob, call.entryPoint());
            *outIsNull = 0;
            *outValueType = QEBlobValue;
        } else {
            const size_t bytes = cellBufferSize(*cell);
            // A cell of 8 bytes fits a bufferSize of 8 and is written in place; with a bufferSize
            // of 4 the module allocates a buffer of its own. Flags on the call can force that even
            // when the value would fit.
            if (call.has(ZxFake_DriverBuffer | ZxFake_KeepBuffer) || !*ioBuffer ||
                bytes > bufferSize) {
                // A value of zero bytes still gets a one-byte block, so there is a real address to
                // give out and take back.
                void* own = state.memory.allocate(bytes ? bytes : 1);
                writeCell(*cell, own);
                *ioBuffer = own;
                // A kept buffer stays with the module: it is listed in keptBuffers instead of
                // being handed out, and the flag tells the caller not to free it. The flag is
                // or-ed in, so the caller must set *outFlags before the call.
                if (call.has(ZxFake_KeepBuffer)) {
                    *outFlags |= DbValue_DoNotFreeBuffer;
                    state.keptBuffers.push_back(own);
                } else {
                    // This buffer now belongs to the caller, who returns it through
                    // DbFreeFieldValue.
                    state.memory.handOut(own, ZxFakeKind_FieldValue, call.entryPoint());
                }
            } else {
                // Nothing is allocated or handed out here, so the caller has nothing to return for
                // this value.
                writeCell(*cell, *ioBuffer);
            }
            *outIsNull = 0;
            *outValueType = cell->valueType;
        }
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbReadVariantColumnValue(DbRowsetHandle rowset, DbFieldBinding column,
                                              uint32_t valueType, uint32_t length,
                                              VARIANT* outValue, DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbReadVariantColumnValue, err,
                  {.handle = rowset,
                   .handle2 = column,
                   .arg1 = valueType,
                   .arg2 = length,
                   .cancelHandle = rowset});
    DbResult result = call.start(DbErr_NoError);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        const FakeCell* cell = cellToRead(call, rowset, column);
        if (!cell || !outValue)
            result = DbErr_InvalidArgument;
        else if (!writeVariant(*cell, outValue))
            result = DbErr_ConversionFailed;
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbReadRecordEx(DbRowsetHandle rowset, uint32_t direction, DbBookmark bookmark,
                                    const DbReadOptions* options, uint32_t nColumns,
                                    const DbFieldBinding* bindings, const uint32_t* valueTypes,
                                    const uint32_t* fieldSizes, uint16_t* outNullFlags,
                                    uint32_t* outValueTypes, uint32_t* valueFlags,
                                    DbErrorInfo** err) {
    (void)valueTypes;
    (void)fieldSizes;
    FakeCall call(EntryPoint::DbReadRecordEx, err,
                  {.handle = rowset,
                   .handle2 = bookmark,
                   .arg1 = direction,
                   .arg2 = nColumns,
                   .cancelHandle = rowset});
    DbResult result = call.start(DbErr_NoError);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(call.entryPoint(), "DbReadOptions", options, sizeof(DbReadOptions));
        FakeRowset* open = state.rowset(rowset, call.entryPoint());
        result = open ? move(state, call.entryPoint(), *open, direction, bookmark)
                      : DbResult(DbErr_InvalidArgument);
        // Columns bound to client buffers are written into them; the others stay as preset.
        for (uint32_t i = 0; result == DbErr_NoError && bindings && i < nColumns; ++i) {
            // The loop is entered only after a successful move, so open is not null. An unknown
            // binding is flagged and skipped, and the remaining columns are still filled.
            FakeBinding* bound = binding(state, call.entryPoint(), open, bindings[i]);
            if (!bound || !bound->usesClientBuffer)
                continue;
            // Dereferenced without a test because the successful move guarantees a current row.
            const FakeCell& cell = *currentCell(*open, *bound);
            // A null cell leaves the client's buffer untouched, so the caller must look at
            // outNullFlags before using what is in it.
            if (!cell.isNull)
                writeClientCell(cell, bound->clientBuffer, bound->clientBufferSize);
            // Each output array is optional and shares its index with bindings. If only bindings 0
            // and 2 use client buffers, entries 0 and 2 are written and entry 1 keeps its preset
            // value.
            if (outNullFlags)
                outNullFlags[i] = cell.isNull ? 1 : 0;
            if (outValueTypes)
                outValueTypes[i] = cell.valueType;
            // The value lies in the client's own memory, so there is no buffer to give back.
            if (valueFlags)
                valueFlags[i] = DbValue_DoNotFreeBuffer;
        }
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbConvertValueToString(DbConnectionHandle connection, const DbValue* value,
                                            uint32_t valueType, uint32_t attributes, uint16_t quote,
                                            DbChar** outText, DbErrorInfo** err) {
    (void)attributes;
    std::u16string text;
    // Converted before the call is opened so that the call record can carry the text. Only a quote
    // of exactly 1 asks for quoting.
    const bool shown = valueText(value, quote == 1, text);
    FakeCall call(EntryPoint::DbConvertValueToString, err,
                  {.handle = connection, .arg1 = valueType, .arg2 = quote, .text = text});
    DbResult result = call.start(DbErr_NoError);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        // A value without a text form fails only when the call neither brings its own text nor has
        // ZxFake_NoText; in those two cases answerText decides what the caller gets.
        if (!shown && !call.text() && !call.has(ZxFake_NoText))
            result = DbErr_ConversionFailed;
        else
            answerText(call, text, outText);
    }
    return call.finish(result);
}
