// The table's parameters: the collection made on demand or fetched from the driver, the
// parameters made by callers, and copies of the parameters for a copy of the table.
#include "qetable.h"

#include "createparameterfromarguments.h"
#include "dberrorinfo.h"
#include "dbrecord.h"
#include "driverlistfixups.h"
#include "isomnivarconnection.h"
#include "makedbtableinfo.h"
#include "qeconnection.h"
#include "qeconnectionerrors.h"
#include "qeerrorraise.h"
#include "qeparameter.h"
#include "qeparameters.h"

#include "atl/comptr.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <new>

// Gives the table its parameter collection and holds the shared path for driver calls that need a
// record of the table. A fetch goes through callDriverWithRecord, names the unnamed records, and
// only then makes the collection and fills it. Parameters that are fetched or copied become
// children of the table through adoptParameter before they are appended. A collection that exists
// is never fetched again.
HRESULT CQETable::ensureParameters() noexcept {
    if (parameters)
        return S_OK;
    const HRESULT hr = CQEParameters::CreateInstance(&parameters, getQESession());
    if (SUCCEEDED(hr))
        parameters->setOwnsRefs(false);
    return hr;
}

HRESULT CQETable::adoptParameter(CQEParameter* parameter) {
    addChild(parameter);
    return parameters->append(parameter);
}

// Builds the table's record, checks the connection and runs the given call, here for parameters
// and in fetchDriverIndexes for indexes. S_OK means the driver answered or the table belongs to a
// semantic view, S_FALSE that the driver lacks the call, and a failure has already been raised.
// Callers must therefore compare with S_OK, since SUCCEEDED is also true for S_FALSE.
HRESULT CQETable::callDriverWithRecord(const DriverTableCall& call) {
    if (!connection)
        return raise(E_UNEXPECTED);
    DbRecordPtr<DbTableInfo> record = CopyDbRecord<DbTableInfo>(nullptr);
    if (!record)
        return raise(E_OUTOFMEMORY);
    // The record is made before the semantic view test, so a table that cannot be described fails
    // even where no driver would be called.
    const HRESULT hr = MakeDbTableInfo(this, record.get());
    if (FAILED(hr))
        return hr;
    // A semantic view's tables have nothing of a driver.
    if (IsOmnivarConnection(connection))
        return S_OK;
    DbDll* dll = connection->getDbDll();
    if (!dll)
        return raise(E_UNEXPECTED);
    // A driver is never handed a connection it did not give.
    if (!connection->getDllServerHandle())
        return raise(kQEConnectionClosed, kQEClosedConnectionMessage);
    DbErrorInfo* chain = nullptr;
    const DbResult result = call(*dll, connection->getDllServerHandle(), record.get(), &chain);
    // A driver without the entry point has none.
    if (result != DbErr_NoError && result != DbErr_NotImplemented)
        return SetQEDbError("QETable", 0, getQESession(), result, chain, true);
    ReleaseDbErrorInfo(chain);
    return result == DbErr_NoError ? S_OK : S_FALSE;
}

HRESULT CQETable::fetchDriverParameters(DbRecordList<DbParameter>& records) {
    records.clear();
    const HRESULT hr = callDriverWithRecord(
        [&](DbDll& dll, DbConnectionHandle handle, const DbTableInfo* record, DbErrorInfo** chain) {
            return dll.fetchTableParameters(handle, record, records, chain);
        });
    // Both outcomes other than S_OK drop whatever the call left in the list. A missing entry point
    // then becomes S_OK with no records, while a failure keeps its code.
    if (hr != S_OK) {
        records.clear();
        return FAILED(hr) ? hr : S_OK;
    }
    try {
        NameUnnamedDbParameters(records);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}

HRESULT CQETable::fetchParameters() {
    if (parameters)
        return S_OK;
    // The table outlives whatever the fetch calls out to.
    const CComPtr<IQETable> keep(this);
    DbRecordList<DbParameter> records;
    // The driver is asked before the collection is made, the reverse of fetchIndexes. If it fails,
    // parameters stays null and the next get_Parameters tries again.
    HRESULT hr = fetchDriverParameters(records);
    if (FAILED(hr))
        return hr;
    hr = ensureParameters();
    if (FAILED(hr))
        return hr;
    for (DbRecordPtr<DbParameter>& record : records) {
        // Empty entries in the driver's list are skipped and are not an error.
        if (!record)
            continue;
        CQEParameter* parameter = nullptr;
        hr = CQEParameter::CreateInstance(&parameter, getQESession(), this, record.get());
        if (SUCCEEDED(hr))
            hr = adoptParameter(parameter);
        if (FAILED(hr))
            return hr;
        record.reset();
    }
    return S_OK;
}

HRESULT CQETable::get_Parameters(IQEParameters** ppParameters) {
    if (!ppParameters)
        return raise(E_POINTER);
    *ppParameters = nullptr;
    if (!parameters) {
        // Two conditions must both hold. A rowset table qualifies only if it can handle a
        // parameterized command, and an offline table only if its connection is open; otherwise
        // the caller gets an empty collection.
        const bool fetch =
            !(tableType == QETableType_RowsetTable && !canHandleParameterizedCommand()) &&
            (!getIsOffline() || isConnectionOpen(true));
        const HRESULT hr = fetch ? fetchParameters() : ensureParameters();
        if (FAILED(hr))
            return hr;
    }
    IQEParameters* face = parameters;
    face->AddRef();
    *ppParameters = face;
    return S_OK;
}

HRESULT CQETable::MakeParameter(BSTR parameterName, BSTR parameterDescription,
                                QEParameterDirectionEnum direction, QEValueTypeEnum dataType,
                                LONG size, LONG attributes, VARIANT_BOOL nullable,
                                VARIANT_BOOL multipleVals, VARIANT_BOOL ranges, VARIANT defValue,
                                IQEParameter** ppParameter) {
    const HRESULT hr = ensureParameters();
    // The collection itself is tested and not only the result, because it is used below. The new
    // parameter joins whatever is there, and nothing is fetched first.
    if (!parameters)
        return FAILED(hr) ? hr : raise(E_OUTOFMEMORY);
    const QEParameterArguments arguments(parameterName, parameterDescription, direction, dataType,
                                         size, attributes, nullable, multipleVals, ranges,
                                         &defValue);
    return CreateParameterFromArguments(getQESession(), this, arguments, parameters, ppParameter);
}

// The source must have a collection, which initCopy checks before calling. The loop stops at the
// first failure, and parameters adopted until then stay with this table.
HRESULT CQETable::copyParameters(CQETable& source) {
    HRESULT hr = ensureParameters();
    for (size_t i = 0; SUCCEEDED(hr) && i < source.parameters->size(); ++i) {
        CQEParameter* copy = nullptr;
        hr = CQEParameter::CreateCopy(&copy, getQESession(), this, source.parameters->at(i));
        if (SUCCEEDED(hr))
            hr = adoptParameter(copy);
    }
    return hr;
}
