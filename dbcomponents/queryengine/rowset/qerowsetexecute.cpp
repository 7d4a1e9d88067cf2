// CQERowset: executing the driver query, completing an asynchronous open, restarting and
// replacing the query.
#include "qerowset.h"

#include "dbdll.h"
#include "dberrorinfo.h"
#include "qeassert.h"
#include "qeconnection.h"
#include "qeerrorraise.h"
#include "qelogging.h"
#include "qequeryinfo.h"
#include "qerowsetcolumn.h"
#include "qesession.h"
#include "rangeinfotree.h"

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <cstdlib>

using NQLib500::SWCharString;

const DbQueryOptions& CQERowset::queryOptions() {
    return queryInfo->getDbQueryOptions(parentRowset == nullptr);
}

// Both results are cleared first, so a failure leaves no definition behind instead of the previous
// query's. The table map filled here is needed again when setupParentLinkFilter converts the range
// nodes for this definition.
HRESULT CQERowset::buildQueryDef() {
    queryTableMap.clear();
    queryDef.reset();
    // The selection is not part of it: the driver gets it with the command it builds, and the
    // rowset tests it itself where the driver does not.
    DbQueryDefinition* made = nullptr;
    const HRESULT hr = queryInfo->buildQueryDefinition(&made, queryTableMap, false);
    if (FAILED(hr))
        return hr;
    queryDef.reset(made);
    return S_OK;
}

HRESULT CQERowset::buildCommand(SWCharString& commandText) {
    DbErrorInfo* chain = nullptr;
    const DbResult result = dbDll->buildCommand(connection->getDllServerHandle(), queryDef.get(),
                                                &queryOptions(), false, commandText, &chain);
    // A driver that does not build commands is no failure: the text stays empty, and execute hands
    // the driver the query definition with that empty text.
    if (result == DbErr_NotImplemented) {
        ReleaseDbErrorInfo(chain);
        commandText.clear();
        return S_OK;
    }
    if (result != 0)
        return raiseDriver(result, chain, __LINE__);
    return S_OK;
}

// The handle and the state are reset before the event fires, so a sink that looks at the rowset
// from its handler finds it closed. The error itself is raised last, after the sinks have run.
HRESULT CQERowset::failExecute(DbResult result, DbErrorInfo* chain, int32_t line) {
    dllRowsetHandle = nullptr;
    state = QERowsetClosed;
    Fire_OpenComplete(rowsetFace(), QEEventStatus_Error);
    return raiseDriver(result, chain, line);
}

// Runs the query, or adopts a driver rowset the connection has kept, then builds and binds the
// columns and announces the open. It is also the second half of an asynchronous open: a call that
// finds the state at QERowsetOpening goes on to read the first record once the driver has
// finished.
HRESULT CQERowset::execute() {
    trace("Beginning CQERowset::execute");
    if (!connection || !queryInfo)
        return raise(E_UNEXPECTED, 0, __LINE__);
    // Remembered here because the state is overwritten below, and the end of the method must still
    // know whether this call completes a pending open.
    const QERowsetStateEnum oldState = state;
    const uint32_t queryType = queryInfo->getQueryType();

    // Has to precede buildCommand: it puts the record selection into queryDef, and the command is
    // built from that definition.
    if (const HRESULT hr = setupParentLinkFilter(); FAILED(hr))
        return hr;

    SWCharString commandText = queryInfo->getCommandText();
    if (commandText.isEmpty()) {
        if (queryType == QueryType_CommandText)
            return raise(E_INVALIDARG, 0, __LINE__);
        const HRESULT hr = buildCommand(commandText);
        if (FAILED(hr))
            return hr;
    }

    const LONG nParameters = queryInfo->getNParameters();
    // The array is allocated once and reused when the query runs again. Its entries are
    // initialized one by one as values of unknown type before the driver gets the array.
    if (nParameters > 0 && !paramOutputValues) {
        paramOutputValues =
            static_cast<DbValue*>(std::calloc(size_t(nParameters), sizeof(DbValue)));
        if (!paramOutputValues)
            return raise(E_OUTOFMEMORY, 0, __LINE__);
        nParamOutputValues = uint32_t(nParameters);
        for (uint32_t i = 0; i < nParamOutputValues; ++i)
            InitDbValue(&paramOutputValues[i], QEUnknownValue);
    }
    parameterOutputValueCollection.Release();

    // A driver rowset the connection keeps for the same command text is taken instead of
    // running the query again.
    bool executed = false;
    DbRowsetHandle kept = queryType == QueryType_CommandText
                              ? connection->findKeptDriverRowset(commandText)
                              : nullptr;
    if (kept) {
        // A handle the rowset already has is left in place. Otherwise a schema-only rowset merely
        // borrows the kept one, which stays with the connection, while a rowset that will read
        // records takes it out of the connection's store and becomes its owner.
        if (!dllRowsetHandle) {
            dllRowsetHandle = kept;
            if (!forSchemaOnly) {
                connection->forgetKeptDriverRowset(commandText);
                handleOwnedByConnection = false;
            } else {
                handleOwnedByConnection = true;
            }
        }
    } else {
        // The bindings have to exist before the call, since their pointers are passed to
        // executeQuery along with the query.
        if (driverTakesClientBuffers() && !bindingInfos.empty()) {
            const HRESULT hr = makeClientBindings();
            if (FAILED(hr))
                return hr;
        }
        // The driver keeps no pointer into the definition it is given: the copy goes as soon as
        // the call returns, whatever it answered.
        DbRecordPtr<DbQueryDefinition> copy;
        if (queryDef) {
            copy = CopyDbRecord(queryDef.get());
            if (!copy)
                return raise(E_OUTOFMEMORY, 0, __LINE__);
            const HRESULT hr = connection->setOrbitaneLogonParameterValues(
                copy->nParameters, copy->parameters, copy->parameterValues);
            if (FAILED(hr))
                return hr;
        }
        DbErrorInfo* chain = nullptr;
        const DbResult result = dbDll->executeQuery(
            connection->getDllServerHandle(), queryType, copy.get(), &queryOptions(), commandText,
            0, uint32_t(clientBindingPointers.size()),
            clientBindingPointers.empty() ? nullptr : clientBindingPointers.data(),
            &dllRowsetHandle, paramOutputValues, &chain);
        copy.reset();
        // Success here means only that the query was started. Columns, bindings and the completion
        // event are left to a later call, so nothing may be read while the state is
        // QERowsetOpening.
        if (result == DbErr_StillRunning) {
            ReleaseDbErrorInfo(chain);
            state = QERowsetOpening;
            return S_OK;
        }
        if (result != 0)
            return failExecute(result, chain, __LINE__);
        executed = true;
    }
    // A rowset executed just for its schema is left with the connection, so that a later rowset
    // with the same command text can pick it up above. The ownership flag records that the handle
    // is no longer this rowset's own.
    if (executed && dllRowsetHandle && forSchemaOnly &&
        !connection->canHandleParameterizedCommand()) {
        const HRESULT hr = connection->keepDriverRowset(commandText, dllRowsetHandle);
        if (FAILED(hr))
            return hr;
        pendingCommandText = commandText;
        handleOwnedByConnection = true;
    }

    state = QERowsetOpen;
    HRESULT hr = S_OK;
    // A plain command text has no field list to build columns from beforehand, so they come from
    // the open driver rowset. This must happen before bindColumns, which needs them.
    if (rowsetColumns.empty() && queryType == QueryType_CommandText)
        hr = buildColumnsFromRowset();
    if (SUCCEEDED(hr))
        hr = bindColumns();
    if (FAILED(hr))
        return hr;
    position = ROW_POS_BEFORE_FIRST;
    lookupFoundNoRows = false;
    // A rowset that may take part in batch lookups reads without a record pool: a batch reads
    // its parent ahead and moves it back, and keeps a child's records for its parents, through
    // the record cache, which a forward-only pooled read neither fills nor rereads.
    if (dbDll->useRecordPooling() && !recordPool && !usesBatchLookup()) {
        const DbResult result =
            dbDll->createRecordPool(getQESession(), dllRowsetHandle, rowsetColumns, &recordPool);
        if (result != 0)
            return raiseDriver(result, nullptr, __LINE__);
    }
    Fire_OpenComplete(rowsetFace(), QEEventStatus_Ok);
    // The first record is read after the completion event, so sinks learn of the open before any
    // record is read for it. A synchronous open leaves the position before the first record.
    if (oldState == QERowsetOpening) {
        hr = readFirstRecord();
        if (FAILED(hr))
            return hr;
    }
    trace("Finishing CQERowset::execute");
    return S_OK;
}

// Tells whether cached records can serve every parent, which holds only for a query on exactly one
// table. It is true when the driver cannot filter that table, or when the link is not pushed down
// and no batch lookup is in use. A missing definition or two joined tables give false.
bool CQERowset::keepsCache() {
    if (!queryDef || queryDef->nTables != 1 || !queryDef->tables || !queryDef->tables[0])
        return false;
    const uint32_t tableType = queryDef->tables[0]->tableType;
    if ((!connection || !connection->canPushDownOnStoredProcedures()) &&
        (tableType == QETableType_StoredProc || tableType == QETableType_RowsetTable))
        return true;
    if (!connection || !connection->canPushDownSelection())
        return true;
    return !connection->addLinkPushDownToFilter() && !usesBatchLookup();
}

// Tries the cheapest way first: the cached records, then repositioning the open driver rowset,
// then closing it and executing again. Only the first two can serve a restart at the last record.
HRESULT CQERowset::restart(bool toFirst) {
    trace("Beginning CQERowset::restart");
    position = toFirst ? ROW_POS_BEFORE_FIRST : ROW_POS_PAST_END;
    invalidateRecord();
    // Asked only where it decides: it reads the connection's capabilities.
    int keepCache = -1;
    const auto keeps = [&] {
        if (keepCache < 0)
            keepCache = keepsCache() ? 1 : 0;
        return keepCache == 1;
    };
    if (recordSetFullyCached) {
        // With a parent link, cached records are reusable only if they were kept without regard to
        // the parent; otherwise they may belong to the previous parent and are dropped by setting
        // the count to zero.
        if (cacheHoldsRecordSet() && queryDef && (!parentLinkRangeInfo || keeps())) {
            trace("Finishing CQERowset::restart <using cached records>");
            return S_OK;
        }
        recordSetFullyCached = false;
        numRecordsCached = 0;
    }
    if (canRestartInPlace && dllRowsetHandle) {
        // The pool is stopped before the filter and the driver's position change under it.
        if (recordPool)
            dbDll->stopRecordPool(recordPool);
        if (const HRESULT hr = setupParentLinkFilter(); FAILED(hr))
            return hr;
        DbErrorInfo* chain = nullptr;
        // When the cache is to serve every parent, the driver's filter is left as it is, because
        // narrowing it to one parent would leave the cache incomplete.
        if (!(keeps() && maxRecordsToCache != 0)) {
            dbDll->updateFilter(dllRowsetHandle, queryDef ? queryDef->recordSelection : nullptr,
                                &chain);
            ReleaseDbErrorInfo(chain);
        }
        // A pooled rowset executes again, so that a driver that cannot reposition never
        // reaches the pool's reads.
        if (!recordPool) {
            DbReadOptions options;
            InitDbReadOptions(&options);
            options.readFlag = 1;
            const DbResult result = dbDll->readRecord(
                dllRowsetHandle, toFirst ? DbRead_First : DbRead_Last, nullptr, &options, &chain);
            if (result == 0)
                return S_OK;
            // No record at all is a valid outcome: the rowset stands past its end and the flag
            // notes that the lookup found nothing, but the caller gets success.
            if (result == DbErr_EndOfData) {
                ReleaseDbErrorInfo(chain);
                lookupFoundNoRows = true;
                position = ROW_POS_PAST_END;
                trace("Finishing CQERowset::restart <an empty rowset>");
                return S_OK;
            }
            if (result != DbErr_CannotReposition)
                return raiseDriver(result, chain, __LINE__);
            ReleaseDbErrorInfo(chain);
            // Remembered so that later restarts skip the attempt and go directly to a new
            // execution.
            canRestartInPlace = false;
        }
    }
    // A new execution starts before the first record, so it cannot answer a request for the last
    // one.
    if (!toFirst)
        return raise(E_FAIL, 0, __LINE__);
    HRESULT hr = close(false);
    if (SUCCEEDED(hr))
        hr = execute();
    trace("Finishing CQERowset::restart");
    return hr;
}

// Moves the rowset to another query while keeping the driver bindings of fields that occur in
// both. With old columns A, B, C and new ones A, C, D, A and C take over their bindings, B's is
// freed, and D stays unbound, which makes validColumnBindings false.
HRESULT CQERowset::rebuildQuery(CQEQueryInfo* newQueryInfo) {
    if (!newQueryInfo)
        return raise(E_POINTER, 0, __LINE__);
    // The pool reads the column list that is about to be replaced.
    removeRecordPool();
    queryDef.reset();
    queryTableMap.clear();
    bool deleted = false;
    disconnectFromParent(deleted, true);
    if (deleted)
        return raise(E_UNEXPECTED, 0, __LINE__);
    queryInfo = newQueryInfo;
    newQueryInfo->addChild(this);
    HRESULT hr = buildQueryDef();
    if (FAILED(hr))
        return hr;

    // The old columns are set aside, not released, since their bindings are still to be handed on.
    // Everything else that points at them is cleared before the new columns are built.
    std::vector<CQERowsetColumn*> oldColumns = std::move(rowsetColumns);
    rowsetColumns.clear();
    collectionColumns.clear();
    collectionBuilt = false;
    fieldToColumnMap.clear();
    forgetLocalSelection();
    hr = buildColumns();
    bool allBound = !rowsetColumns.empty();
    for (CQERowsetColumn* column : rowsetColumns) {
        const SWCharString fieldName = column->getFieldName();
        // Taking over leaves the old column with handle 0, so a second new column of the same name
        // cannot receive the same binding. After a failure no more bindings are moved, but the old
        // columns are still released below.
        for (CQERowsetColumn* old : oldColumns)
            if (SUCCEEDED(hr) && old && old->getFieldName() == fieldName &&
                old->getBindingHandle() != 0) {
                hr = column->takeOverFrom(*old);
                break;
            }
        allBound = allBound && column->getBindingHandle() != 0;
    }
    // The bindings no new column took are freed with the old columns.
    for (CQERowsetColumn* old : oldColumns) {
        if (!old)
            continue;
        if (old->getBindingHandle() != 0)
            dbDll->freeFieldBinding(reinterpret_cast<DbFieldBinding>(old->getBindingHandle()));
        // Zeroed before the release so that the column no longer refers to a binding that has been
        // freed.
        old->setBindingHandle(0);
        bool gone = false;
        releaseChild(old, gone);
    }
    validColumnBindings = validColumnBindings && allBound;
    if (FAILED(hr))
        return hr;
    setRestartAndCase();
    return S_OK;
}

IQEParameterValues* CQERowset::getParameterInputValues() {
    return queryInfo ? queryInfo->getParameterValues() : nullptr;
}

// Combines the rowset's own criteria with the link to its parent and stores the result as the
// definition's record selection. It runs before each execution and each restart in place, because
// the link's values differ from parent to parent.
HRESULT CQERowset::setupParentLinkFilter() {
    QE_ASSERT(!parentRowsetLinkTree == !parentLinkRangeInfo);
    const bool pushDown = connection ? connection->addLinkPushDownToFilter() : true;
    if (!localRangeInfo && queryInfo)
        localRangeInfo = queryInfo->getRangeInfo();
    // What the local test read of the selection is read again for this query.
    forgetLocalSelection();

    CComPtr<IQERangeInfoNode> filter;
    // A child whose cached records answer every parent reads them without the link: with the
    // link in the driver's filter the cache would hold the first parent's records only.
    const bool withLink =
        parentLinkRangeInfo && pushDown && !(maxRecordsToCache != 0 && keepsCache());
    // For example, with maxRecordsToCache at 100 and keepsCache() true, the filter is the local
    // criteria alone even though a parent link exists. With both parts in use a new AND node joins
    // them, so neither shared tree is altered.
    if (!withLink) {
        filter = localRangeInfo;
    } else if (localRangeInfo) {
        CQESession* session = getQESession();
        if (!session)
            return raise(E_UNEXPECTED, 0, __LINE__);
        HRESULT hr = session->CreateRangeInfoNode(&filter);
        if (SUCCEEDED(hr))
            hr = filter->put_NodeType(QERange_AndNode);
        if (SUCCEEDED(hr))
            hr = filter->AppendANDedCriteria(parentLinkRangeInfo);
        if (SUCCEEDED(hr))
            hr = filter->AppendANDedCriteria(localRangeInfo);
        if (FAILED(hr))
            return hr;
    } else {
        filter = parentLinkRangeInfo;
    }
    if (queryInfo)
        queryInfo->setRangeIncludesParentLink(withLink);

    if (!queryDef)
        return S_OK;
    // The old selection goes before the new one is built, so with no filter, or after a failed
    // conversion, the definition holds null and not the previous parent's criteria.
    if (queryDef->recordSelection) {
        FreeDbRangeInfo(queryDef->recordSelection);
        std::free(queryDef->recordSelection);
        queryDef->recordSelection = nullptr;
    }
    if (!filter)
        return S_OK;
    // Allocated with malloc because the selection is released with free, after FreeDbRangeInfo has
    // released its contents. The definition takes ownership only once the conversion has
    // succeeded.
    auto* record = static_cast<DbRangeInfo*>(std::malloc(sizeof(DbRangeInfo)));
    if (!record)
        return raise(E_OUTOFMEMORY, 0, __LINE__);
    InitDbRangeInfo(record);
    const HRESULT hr = ConvertIQERangeInfoNodeToDbRangeInfo(
        filter, *record, getQESession(), &queryTableMap, queryInfo ? queryInfo->getParameterValues() : nullptr);
    if (FAILED(hr)) {
        FreeDbRangeInfo(record);
        std::free(record);
        return hr;
    }
    queryDef->recordSelection = record;
    return S_OK;
}
