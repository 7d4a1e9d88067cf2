// The table's indexes: the collection made on demand or fetched from the driver, and copies of
// the indexes for a copy of the table.
#include "qetable.h"

#include "dberrorinfo.h"
#include "dbrecord.h"
#include "isomnivarconnection.h"
#include "makedbtableinfo.h"
#include "qeconnection.h"
#include "qeconnectionerrors.h"
#include "qeerrorraise.h"
#include "qeindex.h"
#include "qeindexes.h"

#include "atl/comptr.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <utility>
#include <vector>

// Gives the table its index collection, either empty, filled from the driver's records, or filled
// from another table's indexes. Both ways of filling make each index with this table as its owner
// and pass it to adoptIndex, which links it as a child before appending it. Since the collection
// is set not to own references, dropping it means releasing the children separately. Once a
// collection exists, get_Indexes returns it and does not ask the driver again.
HRESULT CQETable::ensureIndexes() noexcept {
    if (indexes)
        return S_OK;
    const HRESULT hr = CQEIndexes::Create(&indexes, getQESession());
    if (SUCCEEDED(hr))
        indexes->setOwnsRefs(false);
    return hr;
}

HRESULT CQETable::adoptIndex(CQEIndex* index) {
    addChild(index);
    return indexes->append(index);
}

void CQETable::dropIndexes() noexcept {
    // The member is nulled first, so code reached while the old collection is taken apart sees a
    // table without indexes.
    CQEIndexes* held = std::exchange(indexes, nullptr);
    if (!held)
        return;
    std::vector<CQEIndex*> owned;
    try {
        owned.reserve(held->size());
        for (size_t i = 0; i < held->size(); ++i) {
            if (auto* index = dynamic_cast<CQEIndex*>(held->at(i)))
                owned.push_back(index);
        }
    } catch (const std::bad_alloc&) {
        // The indexes then stay children of the table until it goes.
        owned.clear();
    }
    // The collection is emptied before the indexes are released below, so that it holds no pointer
    // to a deleted index even if a caller still has a reference to it.
    held->clear();
    static_cast<IQEIndexes*>(held)->Release();
    for (CQEIndex* index : owned) {
        bool deleted = false;
        releaseChild(index, deleted);
    }
}

HRESULT CQETable::fetchDriverIndexes(DbRecordList<DbIndexInfo>& records) {
    records.clear();
    const HRESULT hr = callDriverWithRecord(
        [&](DbDll& dll, DbConnectionHandle handle, const DbTableInfo* record, DbErrorInfo** chain) {
            return dll.fetchTableIndexes(handle, record, records, chain);
        });
    // S_FALSE means the driver has no such call. It becomes S_OK with an empty list, so a caller
    // sees a table without indexes and not an error.
    if (hr != S_OK)
        records.clear();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CQETable::fetchIndexes() {
    if (indexes)
        return S_OK;
    if (!connection)
        return raise(E_UNEXPECTED);
    // The table outlives whatever the fetch calls out to.
    const CComPtr<IQETable> keep(this);
    // The fields are fetched first if there are none. If that fails, no index collection has been
    // made yet, so a later call gets past the test at the top.
    HRESULT hr = fields ? S_OK : fetchFields(nullptr);
    if (FAILED(hr))
        return hr;
    // The empty collection stays when the driver fails.
    hr = ensureIndexes();
    if (FAILED(hr))
        return hr;
    DbRecordList<DbIndexInfo> records;
    hr = fetchDriverIndexes(records);
    if (FAILED(hr))
        return hr;
    for (DbRecordPtr<DbIndexInfo>& indexRecord : records) {
        if (!indexRecord)
            continue;
        CQEIndex* index = nullptr;
        hr = CQEIndex::CreateFromDriverInfo(&index, getQESession(), this, indexRecord.get());
        if (SUCCEEDED(hr))
            hr = adoptIndex(index);
        if (FAILED(hr))
            return hr;
        // Each record is freed as soon as its index is adopted, so the full list is not held until
        // the end.
        indexRecord.reset();
    }
    return S_OK;
}

HRESULT CQETable::get_Indexes(IQEIndexes** ppIndexes) {
    if (!ppIndexes)
        return raise(E_POINTER);
    *ppIndexes = nullptr;
    if (!indexes) {
        // Semantic views are not tested for here as they are in mayFetchFields:
        // callDriverWithRecord ends early for them and leaves the list empty.
        const bool mayFetch =
            tableType != QETableType_RowsetTable && (!getIsOffline() || isConnectionOpen(true));
        const HRESULT hr = mayFetch ? fetchIndexes() : ensureIndexes();
        if (FAILED(hr))
            return hr;
    }
    IQEIndexes* face = indexes;
    face->AddRef();
    *ppIndexes = face;
    return S_OK;
}

HRESULT CQETable::copyIndexes(CQETable& source) {
    HRESULT hr = ensureIndexes();
    for (size_t i = 0; SUCCEEDED(hr) && i < source.indexes->size(); ++i) {
        CQEIndex* copy = nullptr;
        hr = CQEIndex::CreateCopy(&copy, getQESession(), this, source.indexes->at(i));
        if (SUCCEEDED(hr))
            hr = adoptIndex(copy);
    }
    return hr;
}
