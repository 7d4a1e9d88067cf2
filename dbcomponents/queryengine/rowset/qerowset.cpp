// CQERowset: creation, state, events, closing and the rowset's own properties.
#include "qerowset.h"

#include "dbdll.h"
#include "dberrorinfo.h"
#include "dbrecordpool.h"
#include "iqeparameter.h"
#include "qeassert.h"
#include "qeconnection.h"
#include "qeerrorraise.h"
#include "qelogging.h"
#include "qeparametervalues.h"
#include "qequeryinfo.h"
#include "qerowsetcolumn.h"
#include "qetable.h"
#include "qevalueconversion.h"

#include "atl/comobject.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <cstdlib>
#include <new>
#include <string>

using NQLib500::SWCharString;

// Passes 0 as the line number, as the text comes from a caller elsewhere; traceState() logs with
// its own line.
void CQERowset::trace(const char* line, int32_t level) {
    LogRuntimeInfoA(kSourceFile, 0, line, level);
}

// Both helpers do nothing when their work was done earlier; freeBookmarks() still needs dbDll,
// which is alive until this body ends.
CQERowset::~CQERowset() {
    freeClientBindings();
    freeBookmarks();
}

HRESULT CQERowset::raise(HRESULT hr, uint32_t messageId, int32_t line) const noexcept {
    return SetQEError(kSourceFile, line, hr, messageId, getQESession());
}

// The callers hand over their error chain and do not touch it afterwards. get_RowCount(), which
// raises nothing from the driver, releases its chain itself.
HRESULT CQERowset::raiseDriver(DbResult result, DbErrorInfo* chain, int32_t line) const noexcept {
    return SetQEDbError(kSourceFile, line, getQESession(), result, chain, true);
}

// ---- Creation ---------------------------------------------------------------------------------

namespace {

// A new object with one reference for the caller, initialised by init; a failure deletes it.
template <class Init>
HRESULT createRowset(CQERowset** ppRowset, Init&& init) noexcept {
    if (!ppRowset)
        return E_POINTER;
    *ppRowset = nullptr;
    CComObject<CQERowset>* made = nullptr;
    HRESULT hr = CComObject<CQERowset>::CreateInstance(&made);
    if (FAILED(hr) || !made)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // The caller's reference is taken before init runs, so references taken and dropped meanwhile
    // cannot delete the object. On failure the Release below gives it back.
    made->AddRef();
    try {
        hr = init(*made);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    *ppRowset = made;
    return S_OK;
}

} // namespace

// Prepares the query definition and the columns but does not run the query.
HRESULT CQERowset::CreateInstance(CQERowset** ppRowset, CQESession* session,
                                  CQEConnection* connection, CQEQueryInfo* queryInfo) noexcept {
    return createRowset(
        ppRowset, [&](CQERowset& rowset) { return rowset.init(session, connection, queryInfo); });
}

// Takes over a rowset the driver already has, so the result is open at once and stands before the
// first row.
HRESULT CQERowset::CreateAttached(CQERowset** ppRowset, CQESession* session,
                                  CQEConnection* connection, bool caseSensitive,
                                  const VARIANT& driverRowset) noexcept {
    return createRowset(ppRowset, [&](CQERowset& rowset) {
        return rowset.initAttached(session, connection, caseSensitive, driverRowset);
    });
}

HRESULT CQERowset::takeConnection(CQESession* session, CQEConnection* owner) {
    setQESession(session, true);
    if (owner) {
        // The reference is counted by hand; prepareForDeletion() gives it back, also after a
        // failed initialisation.
        static_cast<IQEConnection*>(owner)->AddRef();
        connection = owner;
        dbDll = DbRefPtr<DbDll>(owner->getDbDll());
    }
    // Catches a missing connection as well, since dbDll is only set from one. The lines below can
    // therefore use connection without a test.
    if (!dbDll)
        return raise(kNoDriver, kNoDriverMessage, __LINE__);
    joinedTableCache = connection->useJoinedTableCache();
    batchLookupSize = connection->getBatchLookupSize();
    return S_OK;
}

// The steps build on each other: the driver comes from the connection, and setRestartAndCase()
// reads the query info stored here.
HRESULT CQERowset::init(CQESession* session, CQEConnection* owner, CQEQueryInfo* query) {
    HRESULT hr = takeConnection(session, owner);
    if (FAILED(hr))
        return hr;
    if (!query)
        return raise(E_POINTER, 0, __LINE__);
    queryInfo = query;
    // The rowset belongs to its query info's tree: a client holding the rowset keeps the query
    // info alive.
    query->addChild(this);
    hr = buildQueryDef();
    if (FAILED(hr))
        return hr;
    hr = buildColumns();
    if (FAILED(hr))
        return hr;
    setRestartAndCase();
    fetchValuesSequentially = connection->fetchValuesSequentially();
    return S_OK;
}

// Only a query over several tables is marked as not restartable in place. An unknown type is
// treated the same way after the assert, which is the more careful choice.
void CQERowset::setRestartAndCase() {
    switch (queryInfo->getQueryType()) {
    case QueryType_CommandText:
    case QueryType_StoredProcedure:
    case QueryType_SingleTable:
    case QueryType_AttachToRowset:
        canRestartInPlace = true;
        break;
    case QueryType_Tables:
        canRestartInPlace = false;
        break;
    default:
        QE_ASSERT(false);
        canRestartInPlace = false;
        break;
    }
    caseSensitive = queryInfo->isCaseSensitive();
}

// No query info is set on this path, so the case sensitivity comes from the caller, and code that
// uses queryInfo has to test it first.
HRESULT CQERowset::initAttached(CQESession* session, CQEConnection* owner, bool caseSensitiveFlag,
                                const VARIANT& driverRowset) {
    HRESULT hr = takeConnection(session, owner);
    if (FAILED(hr))
        return hr;
    // The driver call hands back logon and text2 too, but only the handle and the name are used.
    DbRecordPtr<DbLogonInfo> logon;
    SWCharString text2;
    DbErrorInfo* chain = nullptr;
    const DbResult result =
        dbDll->attachToRowset(&driverRowset, &dllRowsetHandle, name, logon, text2, &chain);
    if (result != 0) {
        // With a null handle close() does nothing, so deletion does not try to close a rowset that
        // was never attached.
        dllRowsetHandle = nullptr;
        return raiseDriver(result, chain, __LINE__);
    }
    // From here on the handle is valid: if the columns cannot be built, deletion closes the
    // driver's rowset through close().
    hr = buildColumnsFromRowset();
    if (FAILED(hr))
        return hr;
    caseSensitive = caseSensitiveFlag;
    fetchValuesSequentially = connection->fetchValuesSequentially();
    canRestartInPlace = true;
    state = QERowsetOpen;
    position = ROW_POS_BEFORE_FIRST;
    return S_OK;
}

// ---- Deletion -------------------------------------------------------------------------------

void CQERowset::prepareForDeletion() {
    CQERowsetBase::prepareForDeletion();
    // Must come first, because close() still uses the connection, the driver and the columns that
    // are released below. Its result is dropped, as deletion cannot be stopped.
    close(true);
    // The table may be held by others and outlive the rowset, so its link back is cut.
    if (rowsetTable)
        rowsetTable->detachRowset(rowsetFace());
    if (CQEConnection* owner = connection) {
        // Cleared before the Release, so that code running during it does not find a connection
        // that is going away.
        connection = nullptr;
        static_cast<IQEConnection*>(owner)->Release();
    }
    queryTableMap.clear();
    queryDef.reset();
    freeParamOutputValues();
    parameterOutputValueCollection.Release();
    // close() returns early for a rowset without a driver handle, so the columns are cleared here
    // for that case too.
    collectionColumns.clear();
    rowsetColumns.clear();
    localRangeInfo.Release();
}

// Frees in two steps, first what each value holds and then the block, which has to come from
// malloc. Resetting pointer and count makes a second call harmless.
void CQERowset::freeParamOutputValues() noexcept {
    if (!paramOutputValues)
        return;
    for (uint32_t i = 0; i < nParamOutputValues; ++i)
        FreeDbValue(&paramOutputValues[i]);
    std::free(paramOutputValues);
    paramOutputValues = nullptr;
    nParamOutputValues = 0;
}

// Without a driver the list is simply emptied. The index -1 stands for no current bookmark.
void CQERowset::freeBookmarks() noexcept {
    if (dbDll)
        for (DbBookmark bookmark : bookmarksInUse)
            dbDll->freeBookmark(bookmark);
    bookmarksInUse.clear();
    currentBookmarkInUse = -1;
}

// ---- State ----------------------------------------------------------------------------------

bool CQERowset::isOpen() {
    // Asking has a side effect: a pending open is carried out by get_State() before the answer is
    // given. If that fails the error is dropped and the answer is false.
    if (state == QERowsetOpening) {
        QERowsetStateEnum current = QERowsetClosed;
        get_State(&current);
        return current == QERowsetOpen;
    }
    return state == QERowsetOpen;
}

bool CQERowset::isClosed() {
    // Completes a pending open just as isOpen() does, so a failed open answers true here.
    if (state == QERowsetOpening) {
        QERowsetStateEnum current = QERowsetClosed;
        get_State(&current);
        return current == QERowsetClosed;
    }
    return state == QERowsetClosed;
}

HRESULT CQERowset::get_State(QERowsetStateEnum* pState) {
    if (!pState)
        return E_POINTER;
    if (state == QERowsetOpening) {
        const HRESULT hr = finishAsyncOpen();
        if (FAILED(hr)) {
            // The failure is returned only once: the state is no longer opening, so the next call
            // gives S_OK with QERowsetClosed.
            state = QERowsetClosed;
            *pState = QERowsetClosed;
            return hr;
        }
    }
    *pState = state;
    return S_OK;
}

// The pending open runs in the call that asked for the state, which therefore waits for execute()
// to finish.
HRESULT CQERowset::finishAsyncOpen() {
    QE_ASSERT(state == QERowsetOpening);
    return execute();
}

HRESULT CQERowset::Cancel() {
    if (isClosed())
        return raise(kClosedRowset, kClosedRowsetMessage, __LINE__);
    DbErrorInfo* chain = nullptr;
    // If the driver refuses to cancel, handle and state are left as they were and the rowset stays
    // usable.
    DbResult result = dbDll->cancelQuery(dllRowsetHandle, 0, &chain);
    if (result != 0)
        return raiseDriver(result, chain, __LINE__);
    result = dbDll->closeRowset(dllRowsetHandle, &chain);
    // Dropped even when closing failed, so the handle is not closed a second time. The event goes
    // out before that error is returned, and its handlers already see a closed rowset.
    dllRowsetHandle = nullptr;
    state = QERowsetClosed;
    Fire_OpenComplete(rowsetFace(), QEEventStatus_Canceled);
    if (result != 0)
        return raiseDriver(result, chain, __LINE__);
    return S_OK;
}

void CQERowset::removeRecordPool() noexcept {
    if (!recordPool)
        return;
    // The driver has to let go of the pool before its memory is deleted.
    dbDll->removeRecordPool(recordPool);
    delete recordPool;
    recordPool = nullptr;
}

// Without a handle there is nothing to close, so repeated calls fire no further events. With
// closeColumns false the columns survive the closing.
HRESULT CQERowset::close(bool closeColumns) {
    if (!dllRowsetHandle)
        return S_OK;
    // The record pool, the bookmarks and the bindings all go while the driver's rowset is still
    // open; closing the handle comes last.
    removeRecordPool();
    Fire_WillClose(rowsetFace());
    freeBookmarks();
    if (validColumnBindings)
        unbindColumns();
    if (closeColumns) {
        collectionColumns.clear();
        collectionBuilt = false;
        fieldToColumnMap.clear();
        forgetLocalSelection();
        rowsetColumns.clear();
    }
    DbResult result = 0;
    DbErrorInfo* chain = nullptr;
    if (!handleOwnedByConnection) {
        // The connection may keep this driver rowset under its command text. It has to forget it
        // before the handle is closed, or it could hand out a dead one.
        if (connection && !pendingCommandText.isEmpty())
            connection->forgetKeptDriverRowset(pendingCommandText);
        result = dbDll->closeRowset(dllRowsetHandle, &chain);
    }
    // A handle the connection keeps stays open for the rowset that will take it.
    dllRowsetHandle = nullptr;
    handleOwnedByConnection = false;
    pendingCommandText.clear();
    state = QERowsetClosed;
    // The rowset counts as closed even if the driver failed; the event carries the error status
    // and the error itself is returned afterwards.
    Fire_Closed(rowsetFace(), result == 0 ? QEEventStatus_Ok : QEEventStatus_Error);
    if (result != 0)
        return raiseDriver(result, chain, __LINE__);
    return S_OK;
}

// ---- Events ---------------------------------------------------------------------------------

HRESULT CQERowset::fireWillMove(QEMoveTypeEnum moveType) {
    VARIANT_BOOL useDefault = VARIANT_TRUE;
    return Fire_WillMove(rowsetFace(), moveType, &useDefault);
}

HRESULT CQERowset::fireMoveComplete(QEMoveTypeEnum moveType, bool succeeded) {
    return Fire_MoveComplete(rowsetFace(), moveType,
                             succeeded ? QEEventStatus_Ok : QEEventStatus_Error);
}

// ---- Properties -----------------------------------------------------------------------------

HRESULT CQERowset::get_Name(BSTR* pName) {
    if (!pName)
        return E_POINTER;
    *pName = SysAllocStringLen(name.data(), UINT(name.length()));
    // An empty name still gives an allocated BSTR of length 0, so null can only mean that memory
    // ran out. The caller frees the string.
    return *pName ? S_OK : E_OUTOFMEMORY;
}

HRESULT CQERowset::put_Name(BSTR newName) {
    try {
        // A null BSTR counts as an empty name. The length is taken from the BSTR, so embedded null
        // characters are kept.
        name.assign(newName ? std::u16string_view(newName, SysStringLen(newName))
                            : std::u16string_view());
        if (rowsetTable) {
            rowsetTable->setName(name);
            rowsetTable->put_Alias(newName);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CQERowset::get_RowCount(LONG* pRowCount) {
    if (!pRowCount)
        return E_POINTER;
    *pRowCount = 0;
    if (!isOpen())
        return raise(kClosedRowset, kClosedRowsetMessage, __LINE__);
    int32_t count = 0;
    DbErrorInfo* chain = nullptr;
    const DbResult result = dbDll->getNRecords(dllRowsetHandle, 0, &count, &chain);
    // A driver that cannot count is not treated as an error: the caller gets S_OK and 0. A count
    // of -1 also becomes 0, while 12 stays 12, so 0 does not prove that there are no rows.
    ReleaseDbErrorInfo(chain);
    *pRowCount = (result == 0 && count > 0) ? count : 0;
    return S_OK;
}

HRESULT CQERowset::get_ParameterOutputValues(IQEParameterValues** ppParameterValues) {
    if (!ppParameterValues)
        return E_POINTER;
    *ppParameterValues = nullptr;
    if (!isOpen())
        return raise(kClosedRowset, kClosedRowsetMessage, __LINE__);
    // Built on the first request and then kept; later calls return the same collection with one
    // more reference.
    if (!parameterOutputValueCollection) {
        if (!queryInfo)
            return raise(E_UNEXPECTED, 0, __LINE__);
        CQEParameterValues* made = nullptr;
        HRESULT hr = CQEParameterValues::CreateInstance(&made, getQESession());
        if (FAILED(hr))
            return hr;
        if (!made)
            return raise(E_FAIL, 0, __LINE__);
        CComPtr<IQEParameterValues> collection;
        // Attach takes over the reference from CreateInstance without adding one, so each early
        // return below frees the collection.
        collection.Attach(made);
        CComPtr<IQEParameterValues> inputs;
        // Without output values inputs stays null, the loop is skipped and the result is an empty
        // collection.
        if (paramOutputValues)
            hr = queryInfo->get_ParameterInputValues(&inputs);
        LONG count = 0;
        if (SUCCEEDED(hr) && inputs)
            hr = inputs->get_Count(&count);
        // Parameter i belongs to paramOutputValues[i], and the shorter list sets the limit: 5
        // parameters with 3 values visit 0 to 2.
        for (LONG i = 0; SUCCEEDED(hr) && i < count && uint32_t(i) < nParamOutputValues; ++i) {
            CComPtr<IQEParameter> parameter;
            hr = inputs->GetNthParameter(i, &parameter);
            if (FAILED(hr) || !parameter)
                break;
            QEParameterDirectionEnum direction = QEInputParameter;
            hr = parameter->get_direction(&direction);
            if (FAILED(hr))
                break;
            // Input parameters are passed over, but the index still advances. For an input, an
            // output and a return value, the values at 1 and 2 are added.
            if (direction != QEOutputParameter && direction != QEInputOutputParameter &&
                direction != QEReturnValueParameter)
                continue;
            CComVariant value;
            hr = ConvertDbValueToQEValue(&paramOutputValues[i], value, getQESession());
            if (SUCCEEDED(hr))
                hr = collection->Add(parameter, value);
        }
        // Nothing is stored on failure, so the next call starts over instead of returning a partly
        // filled collection.
        if (FAILED(hr))
            return hr;
        parameterOutputValueCollection = collection;
    }
    *ppParameterValues = parameterOutputValueCollection;
    (*ppParameterValues)->AddRef();
    return S_OK;
}

// The columns keep fetched values of their own, which would otherwise outlast the record the base
// drops.
HRESULT CQERowset::Invalidate() {
    CQERowsetBase::Invalidate();
    clearColumnCaches();
    return S_OK;
}

void CQERowset::clearColumnCaches() noexcept {
    for (CQERowsetColumn* column : rowsetColumns)
        if (column)
            column->clearCachedValue();
}

// ---- Tracing --------------------------------------------------------------------------------

void CQERowset::traceState() {
    // Tested first, so that the text is not built when nobody will see it.
    if (!IsLoggingLevelEnabled(kTraceDetailLevel))
        return;
    std::string line = "Rowset Table Name = ";
    // Only the first table is named, and the name is left out when any link on the way to it is
    // null.
    if (queryDef && queryDef->nTables > 0 && queryDef->tables && queryDef->tables[0] &&
        queryDef->tables[0]->tableName)
        line += SWCharString(queryDef->tables[0]->tableName).toUtf8();
    line += " <position=" + std::to_string(position) +
            ";numRecordsCached=" + std::to_string(numRecordsCached) +
            ";recordSetFullyCached=" + std::to_string(recordSetFullyCached ? 1 : 0) +
            ";startCachingPosition=" + std::to_string(startCachingPosition) +
            ";preparingBatchLookupValues=" + std::to_string(preparingBatchLookupValues ? 1 : 0) +
            ";nBatchesCompleted=" + std::to_string(nBatchesCompleted) + ">";
    LogRuntimeInfoA(kSourceFile, __LINE__, line.c_str(), kTraceDetailLevel);
}
