// CQERowset's side of child lookups: whether a child caches its records, the batch agreement
// when a child is attached, and the link values of a batch of parent records.
#include "qerowset.h"

#include "qeassert.h"
#include "qeconnection.h"
#include "qelogging.h"
#include "qerowsetcolumn.h"
#include "qerowsets.h"
#include "variantcompare.h"

#include "atl/comptr.h"
#include "iqerowsets.h"
#include "win/oleauto.h"
#include "win/safearray.h"
#include "zxdb_shared/zxdb_records.h"

#include <algorithm>
#include <vector>

namespace {

// Gives null both for no rowset and for a rowset of another class. Callers rely on the latter to
// treat foreign rowsets as ones that take no part in batches.
CQERowset* driverRowset(IQERowset* rowset) noexcept {
    return rowset ? dynamic_cast<CQERowset*>(rowset) : nullptr;
}

// The type of the first table of a query definition, or -1 without one.
int64_t firstTableType(const DbQueryDefinition* queryDef) noexcept {
    if (!queryDef || queryDef->nTables == 0 || !queryDef->tables || !queryDef->tables[0])
        return -1;
    return queryDef->tables[0]->tableType;
}

} // namespace

// True means that the child keeps its records and finds matches among them; false means that the
// driver is asked again for each parent record. Without a table type the answer is the cache;
// without a parent or its list of children it is the driver.
bool CQERowset::usesLookupCache() {
    const int64_t tableType = firstTableType(queryDef.get());
    if (tableType < 0) {
        QE_ASSERT(tableType >= 0);
        return true;
    }
    if (!parentRowset) {
        QE_ASSERT(parentRowset);
        return false;
    }
    CComPtr<IQERowsets> siblings;
    LONG count = 0;
    if (FAILED(parentRowset->get_ChildRowsets(&siblings)) || !siblings ||
        FAILED(siblings->get_Count(&count))) {
        QE_ASSERT(siblings);
        return false;
    }
    // Without a connection the first two flags are false, so the condition below cannot hold and
    // the cache is used.
    const bool storedProcedures = connection && connection->canPushDownOnStoredProcedures();
    const bool selection = connection && connection->canPushDownSelection();
    const bool linkInFilter = !connection || connection->addLinkPushDownToFilter();
    // An only child whose driver filters by the link asks the driver for each parent record.
    if (count < 2 && ((selection && linkInFilter && !usesBatchLookup() &&
                       tableType == QETableType_BaseTable) ||
                      (storedProcedures && tableType == QETableType_StoredProc)))
        return false;
    // Two or more child rowsets lead here whatever the driver can do, and so does a base table
    // whose rowset uses batch lookup.
    return true;
}

// Attaches the child first and then checks whether parent and child can work in batches together.
// Batching is a property of the whole hierarchy, so one unsuitable child turns it off everywhere.
HRESULT CQERowset::attachChildRowset(IQERowset* rowset, IQELinkNode* linkNode) {
    const HRESULT hr = CQERowsetBase::attachChildRowset(rowset, linkNode);
    if (FAILED(hr))
        return hr;
    CQERowset* child = driverRowset(rowset);
    // Both sides have to agree: a batching parent with a child that does not batch, or the
    // reverse, ends in disableBatchLookup.
    bool keep = child && usesBatchLookup() == child->usesBatchLookup();
    if (keep && usesBatchLookup()) {
        // One driver query per batch works for an equality link only.
        QELinkOperatorEnum op = QEUnknownLink;
        // A missing link node or an operator that cannot be read counts as unsuitable, just like
        // an operator other than equality.
        keep = linkNode && SUCCEEDED(linkNode->get_LinkOperator(&op)) && op == QEEqualLink;
        // The table type is examined only for a query on exactly one table; for other queries the
        // equality link is enough here.
        if (keep && child->queryDef && child->queryDef->nTables == 1) {
            const int64_t tableType = firstTableType(child->queryDef.get());
            const bool pushesLink = connection && connection->canPushDownSelection() &&
                                    connection->addLinkPushDownToFilter();
            // A connection that can push down on stored procedures accepts any table type as long
            // as it filters by the link. Otherwise stored procedures and rowset tables are ruled
            // out as well.
            if (connection && connection->canPushDownOnStoredProcedures())
                keep = pushesLink;
            else
                keep = tableType != QETableType_StoredProc &&
                       tableType != QETableType_RowsetTable && pushesLink;
        }
    }
    // A child of another kind never batches: only a hierarchy without batches agrees with it.
    if (!child && !usesBatchLookup())
        keep = true;
    if (!keep)
        disableBatchLookup(this, true);
    return S_OK;
}

// Sets the batch size to 0 for a rowset and its descendants, starting from the topmost driver
// rowset when fromRoot is true. A null rowset, which driverRowset gives for one of another class,
// ends its branch.
void CQERowset::disableBatchLookup(CQERowset* rowset, bool fromRoot) {
    if (!rowset)
        return;
    // The climb ends at a rowset without a parent or below a parent of another class.
    if (fromRoot)
        while (CQERowset* parent = driverRowset(rowset->parentRowset))
            rowset = parent;
    rowset->batchLookupSize = 0;
    // A child that took every record for its batches goes back to the lookup cache's size.
    if (rowset->parentRowset)
        rowset->chooseCacheSize();
    // The children are visited with fromRoot false. With true each child would climb back to the
    // root and the recursion would not end.
    for (size_t i = 0; rowset->childRowsets && i < rowset->childRowsets->size(); ++i)
        disableBatchLookup(driverRowset(rowset->childRowsets->at(i)), false);
}

// Called on the child with the parent's link column: reads ahead in the parent for one batch,
// collects link values not sent before and puts the parent back on its record. The result is an
// array of VARIANTs the caller owns, or VT_EMPTY with S_OK if the batch brought no new value.
HRESULT CQERowset::getColumnValues(IQERowsetColumn* column, VARIANT* values) {
    trace("Beginning CQERowset::getColumnValues");
    traceState();
    if (!column || !values)
        return E_POINTER;
    VariantClear(values);
    CComPtr<IQERowset> owner;
    if (FAILED(column->get_Rowset(&owner)))
        return E_FAIL;
    CQERowset* parent = driverRowset(owner);
    if (!parent)
        return E_FAIL;
    auto* linkColumn = static_cast<CQERowsetColumn*>(column);
    const bool detail = IsLoggingLevelEnabled(kTraceDetailLevel);

    // Set while the parent is moved for reading ahead and reset once it is back. The errors met in
    // between are kept in answer and returned only after that.
    parent->preparingBatchLookupValues = true;
    if (detail) {
        trace("CQERowset::getColumnValues - Parent table info", kTraceDetailLevel);
        parent->traceState();
    }
    const uint32_t batchSize = getBatchLookupSize();
    const int32_t remembered = parent->position;
    HRESULT answer = S_OK;
    // A parent inside the hierarchy serves the batch from its cache, from the first record
    // that no completed batch covered.
    if (parent->parentRowset) {
        // readNextRecord moves on by one, so the position is set to the last record already
        // covered. With a batch size of 100 and 2 completed batches it becomes 200, and the read
        // delivers record 201.
        parent->position = int32_t(int64_t(batchSize) * nBatchesCompleted);
        answer = parent->readNextRecord(true);
        trace("CQERowset::getColumnValues - reposition parent rowset before getting lookup values",
              kTraceDetailLevel);
    }
    // The distinct values not sent before, in the order of lookupValuesSeen.
    std::vector<const CComVariant*> batch;
    uint32_t nRecords = 0;
    try {
        while (answer == S_OK) {
            const VARIANT* value = nullptr;
            // The record the parent stands on is evaluated before the next one is read, so a
            // topmost parent contributes its current record first.
            answer = linkColumn->currentValueRef(value);
            if (FAILED(answer))
                break;
            if (value->vt != VT_EMPTY && value->vt != VT_NULL) {
                // The values seen are kept across batches, so a value sent in an earlier batch is
                // not sent again. The batch holds pointers into this container, whose elements
                // must stay in place until they are copied into the array below.
                const auto added = lookupValuesSeen.emplace(*value);
                if (added.second)
                    batch.push_back(&*added.first);
            }
            // Counts records, not values: three records with the link values 7, 7 and null use up
            // three places of the batch but send only 7.
            ++nRecords;
            if (nRecords >= batchSize)
                break;
            // For a topmost parent the batch ends with its caching window, even if reading began
            // in the middle. With a window starting at 101, a batch size of 100 and the parent on
            // 150, reading stops at 200 after 51 records.
            if (!parent->parentRowset &&
                int64_t(parent->position) - parent->startCachingPosition + 1 >= int64_t(batchSize))
                break;
            answer = parent->readNextRecord(true);
        }
    } catch (const std::bad_alloc&) {
        answer = E_OUTOFMEMORY;
    }
    if (detail) {
        const std::string line = "CQERowset::getColumnValues - nRecordRead=" +
                                 std::to_string(nRecords) + ";nValues=" +
                                 std::to_string(batch.size());
        trace(line.c_str(), kTraceDetailLevel);
        trace("CQERowset::getColumnValues - reset to the current record", kTraceDetailLevel);
    }
    // Reading advances by one, so starting one before the remembered position brings the parent
    // back to exactly that record. This happens before any error is returned.
    parent->position = remembered - 1;
    const HRESULT back = parent->readNextRecord(true);
    parent->preparingBatchLookupValues = false;
    if (FAILED(answer))
        return answer;
    if (FAILED(back))
        return back;
    if (batch.empty())
        return S_OK;

    // Reached only with new values to send; a batch without any has returned above and leaves this
    // rowset as it was.
    Invalidate();
    // Sorts the pointers only; the values stay where lookupValuesSeen keeps them.
    std::sort(batch.begin(), batch.end(),
              [](const CComVariant* a, const CComVariant* b) { return compareVariants(*a, *b); });
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(batch.size()));
    if (!array)
        return E_UNEXPECTED;
    VARIANT* elements = nullptr;
    if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&elements)))) {
        SafeArrayDestroy(array);
        return E_UNEXPECTED;
    }
    HRESULT hr = S_OK;
    for (size_t i = 0; i < batch.size() && SUCCEEDED(hr); ++i)
        hr = VariantCopy(&elements[i], batch[i]);
    // The array must be unlocked before it is destroyed or handed over, since SafeArrayDestroy
    // refuses a locked one. Destroying it also clears the elements copied so far.
    SafeArrayUnaccessData(array);
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return E_UNEXPECTED;
    }
    values->vt = VT_ARRAY | VT_VARIANT;
    values->parray = array;
    trace("Finishing CQERowset::getColumnValues");
    // The last read may have ended with a success code other than S_OK, and the caller gets that
    // code together with the values.
    return answer;
}

// ---- The index of a batch child's cache by link value --------------------------------------

bool CQERowset::LinkValueOrder::operator()(const CComVariant& a, const CComVariant& b) const {
    // Only a definite "less than" counts, as an ordered map needs a strict order. Values of which
    // neither is less than the other share one list of records.
    return VariantCompare(a, b, type, caseSensitive) == VARCMP_LT;
}

namespace {

// A whole number that equals the value (as the selection test compares numbers), for the
// integer types and decimals without a fraction.
bool integerKey(const VARIANT& value, int64_t& key) noexcept {
    switch (value.vt) {
    case VT_I1:
        key = value.cVal;
        return true;
    case VT_UI1:
        key = value.bVal;
        return true;
    case VT_I2:
        key = value.iVal;
        return true;
    case VT_UI2:
        key = value.uiVal;
        return true;
    case VT_I4:
    case VT_INT:
        key = value.lVal;
        return true;
    case VT_UI4:
    case VT_UINT:
        key = value.ulVal;
        return true;
    case VT_I8:
        key = value.llVal;
        return true;
    case VT_UI8:
        // The key is set even for a value above INT64_MAX, but then the answer is false and the
        // key must not be used.
        key = int64_t(value.ullVal);
        return value.ullVal <= uint64_t(INT64_MAX);
    case VT_DECIMAL: {
        const DECIMAL& d = value.decVal;
        // A decimal with a scale is refused even if it is whole: 5.0 stored as 50 with scale 1
        // gives no key. The limit on Lo64 also means that the negation below cannot overflow.
        if (d.scale != 0 || d.Hi32 != 0 || d.Lo64 > uint64_t(INT64_MAX))
            return false;
        key = d.sign ? -int64_t(d.Lo64) : int64_t(d.Lo64);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Returns the index to its initial state, in which the lists by integer are tried first. The found
// pointer refers to a list inside the maps and has to go with them.
void CQERowset::clearLinkIndex() noexcept {
    linkIndex.records.clear();
    linkIndex.byInteger.clear();
    linkIndex.integral = true;
    linkIndex.column = nullptr;
    linkIndex.nIndexed = 0;
    linkIndex.lookedUpFor.Release();
    linkIndex.found = nullptr;
}

// Adds records in ascending order, so each list stays sorted, which the binary search in
// nextLinkedRecord needs. In integer mode one value without an integer key makes the answer false,
// and the caller then discards the integer lists.
bool CQERowset::indexLinkValues(CQERowsetColumn* column, bool integral) {
    // The records cached since the index was last brought up to date.
    for (int32_t i = linkIndex.nIndexed + 1; i <= numRecordsCached; ++i) {
        ValueByPosition* entry = column->valueAtPosition(uint32_t(i));
        if (!entry)
            return false;
        const VARIANT& value = entry->value;
        // A record with an empty or null link value is in no list and so is not found through the
        // index.
        if (value.vt == VT_EMPTY || value.vt == VT_NULL)
            continue;
        if (integral) {
            int64_t key = 0;
            if (!integerKey(value, key))
                return false;
            linkIndex.byInteger[key].push_back(i);
        } else {
            linkIndex.records[CComVariant(value)].push_back(i);
        }
    }
    // Moved on only when all records were added; the next call then continues with record nIndexed
    // + 1.
    linkIndex.nIndexed = numRecordsCached;
    return true;
}

// Gives the first cached record after afterIndex whose link value equals the one in
// batchLinkRangeInfo, or numRecordsCached + 1 if there is none. False means that the index cannot
// answer, and index is then not set.
bool CQERowset::nextLinkedRecord(int64_t afterIndex, int64_t& index) {
    IQERangeInfoNode* node = batchLinkRangeInfo;
    // The list found stays valid for further calls with the same node while the cache does not
    // grow. lookedUpFor holds a reference, so another node cannot appear at the same address and
    // be mistaken for it.
    if (linkIndex.lookedUpFor.p != node || linkIndex.nIndexed != numRecordsCached) {
        // Reset before the checks, so that a call that gives up leaves no earlier result behind
        // and the next one starts over.
        linkIndex.lookedUpFor.Release();
        linkIndex.found = nullptr;
        // An equality of one field with a plain value: the link of a batch hierarchy.
        QERangeNodeTypeEnum type = QERange_AndNode;
        // The initial operator and node type are ones the checks below reject, so a getter that
        // leaves them untouched is not taken for a suitable link.
        QERangeOperatorEnum op = QESelectIfNotEqual;
        CComPtr<IQEField> field;
        CComVariant value;
        if (FAILED(node->get_NodeType(&type)) || type != QERange_FieldRangeNode ||
            FAILED(node->get_Operator(&op)) || op != QESelectIfEqual ||
            FAILED(node->get_Field(&field)) || !field || FAILED(node->get_Value(&value)) ||
            (value.vt & VT_ARRAY) || value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN ||
            value.vt == VT_EMPTY || value.vt == VT_NULL)
            return false;
        CComPtr<IQERowsetColumn> held;
        if (FAILED(buildFieldToColumnMap(field, &held)) || !held)
            return false;
        auto* column = static_cast<CQERowsetColumn*>(held.p);
        QEValueTypeEnum dataType = QEUnknownValue;
        if (FAILED(field->get_DataType(&dataType)))
            return false;
        // The index is rebuilt for another column, for other comparison rules and when it covers
        // more records than are cached, for example 500 indexed with 100 left in the cache.
        if (linkIndex.column != column || linkIndex.nIndexed > numRecordsCached ||
            linkIndex.records.key_comp().type != dataType ||
            linkIndex.records.key_comp().caseSensitive != caseSensitive) {
            clearLinkIndex();
            // A map keeps the comparison it was made with, so a new type or case rule needs a new
            // map rather than a cleared one.
            linkIndex.records = decltype(linkIndex.records)(LinkValueOrder{dataType, caseSensitive});
            linkIndex.column = column;
        }
        int64_t wanted = 0;
        const bool wantedIntegral = integerKey(value, wanted);
        try {
            // A value that is no whole number: the lists by value from here on.
            if (linkIndex.integral && (!wantedIntegral || !indexLinkValues(column, true))) {
                // Starts again from record 1 with the lists by value. With 7 and 9 indexed, a
                // cached or wanted "A12" leads here, and the index stays in this mode until
                // clearLinkIndex.
                linkIndex.integral = false;
                linkIndex.byInteger.clear();
                linkIndex.nIndexed = 0;
            }
            if (!linkIndex.integral && !indexLinkValues(column, false))
                return false;
        } catch (const std::bad_alloc&) {
            // The exception may have come between two records, leaving lists that nIndexed does
            // not account for, so the whole index is dropped.
            clearLinkIndex();
            return false;
        }
        if (linkIndex.integral) {
            const auto found = linkIndex.byInteger.find(wanted);
            linkIndex.found = found == linkIndex.byInteger.end() ? nullptr : &found->second;
        } else {
            const auto found = linkIndex.records.find(value);
            linkIndex.found = found == linkIndex.records.end() ? nullptr : &found->second;
        }
        // Set only after a completed search, including one that found nothing; a null found then
        // stands for no matching record.
        linkIndex.lookedUpFor = node;
    }
    const std::vector<int32_t>* records = linkIndex.found;
    if (!records) {
        index = int64_t(numRecordsCached) + 1;
        return true;
    }
    // With records 3, 8 and 20 and 50 cached, afterIndex 0 gives 3, 8 gives 20, and 20 gives 51,
    // which is past the cache. A caller can therefore pass the last result back to step through
    // the matches.
    const auto next = std::upper_bound(records->begin(), records->end(), afterIndex);
    index = next == records->end() ? int64_t(numRecordsCached) + 1 : *next;
    return true;
}
