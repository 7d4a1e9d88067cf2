// The driver query definition of a query info: the record a driver builds its command from and
// executes. Every array and record in it is the definition's own, on the C heap, so that the
// driver-interface free helper releases it whole; the table map points into it.
#include "qequeryinfo.h"

#include "dbrecord.h"
#include "makedbfieldinfo.h"
#include "makedblinktree.h"
#include "makedbtableinfo.h"
#include "qeassert.h"
#include "qeerrorraise.h"
#include "qeparametervalues.h"
#include "qequerycollectors.h"
#include "qetopninfoconversion.h"
#include "rangeinfotree.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbjointree.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace {

constexpr const char* kSourceFile = "QEQueryInfo";

// A new array of `count` null entries, its count set with it, so that the definition's free
// helper releases whatever gets into it.
template <class Record>
bool allocateSlots(Record**& array, uint32_t& arrayCount, uint32_t count) noexcept {
    array = static_cast<Record**>(std::calloc(count, sizeof(Record*)));
    if (!array)
        return false;
    arrayCount = count;
    return true;
}

// A new record made by its initialiser, put into its slot of the definition. An initialiser
// that runs out of memory throws, and the record is not put in.
template <class Record>
bool newSlot(Record*& slot, Record* (*init)(Record*)) {
    auto* memory = static_cast<Record*>(std::malloc(sizeof(Record)));
    if (!memory)
        return false;
    try {
        init(memory);
    } catch (...) {
        std::free(memory);
        throw;
    }
    slot = memory;
    return true;
}

// Builds the parts of one definition; each step returns its failure, raised where it is an
// allocation failure.
class DefinitionBuilder {
public:
    DefinitionBuilder(const QEBase& owner, DbQueryDefinition& definition,
                      QETableToDbTableMap& tableMap) noexcept
        : owner_(owner), definition_(definition), tableMap_(tableMap) {}

    HRESULT outOfMemory() const noexcept {
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, owner_.getQESession());
    }

    HRESULT tables(IQEQueryInfo* query) {
        QETableList tables;
        HRESULT hr = CollectQueryTables(query, tables, true);
        if (FAILED(hr) || tables.empty())
            return hr;
        if (!allocateSlots(definition_.tables, definition_.nTables, uint32_t(tables.size())))
            return outOfMemory();
        for (size_t i = 0; i < tables.size(); ++i) {
            DbTableInfo*& slot = definition_.tables[i];
            if (!newSlot(slot, InitDbTableInfo))
                return outOfMemory();
            hr = MakeDbTableInfo(tables[i], slot);
            if (FAILED(hr))
                return hr;
            tableMap_.emplace(tables[i].p, slot);
        }
        return S_OK;
    }

    HRESULT joins(IQEJoinNode* joinInfo) {
        if (!joinInfo)
            return S_OK;
        DbRecordPtr<DbLinkTreeNode> tree = NewDbRecord<DbLinkTreeNode>(InitDbLinkTreeNode);
        if (!tree)
            return outOfMemory();
        const HRESULT hr = MakeDbLinkTree(joinInfo, *tree, owner_, tableMap_);
        if (FAILED(hr))
            return hr;
        definition_.linkTree = tree.release();
        orderTablesByLeaves();
        return S_OK;
    }

    HRESULT requiredFields(const std::vector<CComPtr<IQEField>>& fields) {
        if (fields.empty())
            return S_OK;
        if (!allocateSlots(definition_.requiredFields, definition_.nRequiredFields,
                           uint32_t(fields.size())))
            return outOfMemory();
        for (size_t i = 0; i < fields.size(); ++i) {
            const HRESULT hr = field(fields[i], definition_.requiredFields[i]);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    HRESULT sortFields(IQESortFields* sortFields) {
        LONG count = 0;
        if (!sortFields || FAILED(sortFields->get_Count(&count)) || count <= 0)
            return S_OK;
        if (!allocateSlots(definition_.sortFields, definition_.nSortFields, uint32_t(count)))
            return outOfMemory();
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQEField> sorted;
            VARIANT_BOOL ascending = VARIANT_TRUE;
            HRESULT hr = sortFields->GetSortInfo(CComVariant(int32_t(i)), &sorted, &ascending);
            if (FAILED(hr))
                return hr;
            DbSortField*& slot = definition_.sortFields[i];
            if (!newSlot(slot, InitDbSortField))
                return outOfMemory();
            slot->ascending = ascending != VARIANT_FALSE ? 1 : 0;
            hr = field(sorted, slot->field);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    HRESULT groupFields(IQEFields* groupFields) {
        LONG count = 0;
        if (!groupFields || FAILED(groupFields->get_Count(&count)) || count <= 0)
            return S_OK;
        if (!allocateSlots(definition_.groupFields, definition_.nGroupFields, uint32_t(count)))
            return outOfMemory();
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQEField> grouped;
            HRESULT hr = groupFields->get_Item(CComVariant(int32_t(i)), &grouped);
            if (FAILED(hr))
                return hr;
            DbGroupField*& slot = definition_.groupFields[i];
            if (!newSlot(slot, InitDbGroupField))
                return outOfMemory();
            hr = field(grouped, slot->field);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    HRESULT selection(IQERangeInfoNode* tree, DbRangeInfo*& slot,
                      IQEParameterValues* parameterValues) {
        if (!tree)
            return S_OK;
        if (!newSlot(slot, InitDbRangeInfo))
            return outOfMemory();
        return ConvertIQERangeInfoNodeToDbRangeInfo(tree, *slot, owner_.getQESession(), &tableMap_,
                                                    parameterValues);
    }

    HRESULT topNInfos(IQETopNInfos* topNInfos) {
        LONG count = 0;
        if (!topNInfos)
            return S_OK;
        HRESULT hr = topNInfos->get_Count(&count);
        if (FAILED(hr) || count <= 0)
            return hr;
        if (!allocateSlots(definition_.topNInfos, definition_.nTopNInfos, uint32_t(count)))
            return outOfMemory();
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQETopNInfo> info;
            hr = topNInfos->get_Item(i, &info);
            if (FAILED(hr))
                return hr;
            DbTopNInfo*& slot = definition_.topNInfos[i];
            if (!newSlot(slot, InitDbTopNInfo))
                return outOfMemory();
            hr = ConvertIQETopNInfoToDbTopNInfo(info, slot, tableMap_);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

private:
    // A new field record in the slot, converted with the table map.
    HRESULT field(IQEField* source, DbFieldInfo*& slot) {
        if (!newSlot(slot, InitDbFieldInfo))
            return outOfMemory();
        return MakeDbFieldInfo(source, *slot, tableMap_);
    }

    // The tables in the order of the join tree's leaves, from side before to side, when the
    // leaves name as many tables as the definition holds; otherwise the order stays.
    void orderTablesByLeaves() {
        std::vector<DbTableInfo*> leaves;
        DbTableInfo* table = nullptr;
        DbResult result = definition_.linkTree->firstTable(&table, nullptr);
        while (result == DbErr_NoError) {
            leaves.push_back(table);
            result = definition_.linkTree->nextTable(&table, nullptr);
        }
        if (result != DbErr_EndOfData || leaves.size() != definition_.nTables)
            return;
        for (size_t i = 0; i < leaves.size(); ++i)
            definition_.tables[i] = leaves[i];
    }

    const QEBase& owner_;
    DbQueryDefinition& definition_;
    QETableToDbTableMap& tableMap_;
};

} // namespace

HRESULT CQEQueryInfo::buildQueryDefinition(DbQueryDefinition** definition,
                                           QETableToDbTableMap& tableMap, bool includeSelection) {
    if (!definition)
        return raise(E_POINTER);
    *definition = nullptr;
    QE_ASSERT(tableMap.empty());
    if (!tableMap.empty())
        return raise(E_UNEXPECTED);

    DbRecordPtr<DbQueryDefinition> made;
    HRESULT hr = S_OK;
    try {
        made = NewDbRecord<DbQueryDefinition>(InitDbQueryDefinition);
        if (!made)
            return raise(E_OUTOFMEMORY);
        DbQueryDefinition& record = *made;
        DefinitionBuilder builder(*this, record, tableMap);

        hr = builder.tables(this);
        if (SUCCEEDED(hr))
            hr = builder.joins(joinInfo);
        if (SUCCEEDED(hr) && requiredFields) {
            std::vector<CComPtr<IQEField>> fields;
            hr = getRequiredFieldList(fields, queryType == QueryType_Tables);
            if (SUCCEEDED(hr))
                hr = builder.requiredFields(fields);
        }
        if (SUCCEEDED(hr))
            hr = builder.sortFields(sortFields);
        if (SUCCEEDED(hr))
            hr = builder.groupFields(groupFields);
        if (SUCCEEDED(hr) && includeSelection)
            hr = builder.selection(rangeInfo, record.recordSelection, parameterInputValues);
        if (SUCCEEDED(hr))
            hr = builder.selection(groupRangeInfo, record.groupSelection, parameterInputValues);
        if (SUCCEEDED(hr) && parameterInputValues) {
            // The collection is always the engine's own: the query info makes it.
            auto& values = static_cast<CQEParameterValues&>(*parameterInputValues.p);
            hr = values.getDbParameterValues(record.nParameters, record.parameters,
                                             record.parameterValues);
        }
        record.selectDistinct = selectDistinctRecords ? 1 : 0;
        if (SUCCEEDED(hr))
            hr = builder.topNInfos(topNInfos);
    } catch (const std::bad_alloc&) {
        hr = raise(E_OUTOFMEMORY);
    }
    if (FAILED(hr)) {
        // The map points into the records that go with the definition.
        tableMap.clear();
        return hr;
    }
    *definition = made.release();
    return S_OK;
}
