// The query's share that the planning pass hands a node: the delegations to the node's own query
// info, the push-down decisions and the walks that fill the tree from the root.
#include "qequerynode.h"

#include "connectionproperties.h"
#include "fieldtable.h"
#include "parametervaluestovariant.h"
#include "qeassert.h"
#include "qeerrorraise.h"
#include "qequerycollectors.h"
#include "qequeryinfo.h"
#include "rangeinfotree.h"

#include "atl/comvariant.h"
#include "iqeparameter.h"
#include "iqeparameters.h"
#include "iqeparametervalues.h"
#include "iqesortfields.h"
#include "iqetables.h"
#include "iqetopninfos.h"
#include "zxdb_shared/zxdb_query.h"

#include <algorithm>

namespace {

// Whether the collection holds the field, looked up by the field itself.
bool holdsField(IQEFields& fields, IQEField* field) {
    // A failing lookup and a null result both mean that the field is not held.
    CComPtr<IQEField> found;
    return SUCCEEDED(fields.get_Item(CComVariant(static_cast<IUnknown*>(field)), &found)) && found;
}

// The table a required field is read from: a database field's own, an expression field's first.
CComPtr<IQETable> tableOfField(IQEField* field) {
    CComPtr<IQETable> table;
    GetFieldTable(field, &table);
    return table;
}

} // namespace

namespace {

// The names of the capabilities the push-down decisions read.
enum : uint32_t {
    kCanPushDownGrouping = 135,
    kCanPushDownSelection = 136,
    kCanPushDownSelectIsNull = 137,
    kCanPushDownOrSelections = 138,
};

// A required field that no node on the way to the root holds the table of.
constexpr HRESULT kFieldWithoutNode = HRESULT(0x80049024);

// The element of a collection getter of the query info, or null.
template <class I>
CComPtr<I> collectionOf(CQEQueryInfo& info,
                        HRESULT (STDMETHODCALLTYPE CQEQueryInfo::*getter)(I**)) {
    // The getter's HRESULT is dropped: a failure shows as a null collection, which the callers
    // report as E_UNEXPECTED.
    CComPtr<I> collection;
    (info.*getter)(&collection);
    return collection;
}

} // namespace

// Serves detail and group fields. Unlike addFields, it neither tests for a field already present
// nor passes the field up to a parent; the field goes straight to this node's list.
HRESULT CQEQueryNode::addToFields(HRESULT (STDMETHODCALLTYPE CQEQueryInfo::*getter)(IQEFields**),
                                  IQEField* field) {
    if (!queryInfo)
        return raise(E_UNEXPECTED);
    if (!field)
        return raise(E_POINTER);
    CComPtr<IQEFields> fields = collectionOf(*queryInfo, getter);
    if (!fields)
        return raise(E_UNEXPECTED);
    return fields->Add(field);
}

HRESULT CQEQueryNode::addDetailField(IQEField* field) {
    return addToFields(&CQEQueryInfo::get_DetailFields, field);
}

HRESULT CQEQueryNode::addGroupField(IQEField* field) {
    return addToFields(&CQEQueryInfo::get_GroupFields, field);
}

HRESULT CQEQueryNode::addSortField(IQEField* field, bool ascending) {
    if (!queryInfo)
        return raise(E_UNEXPECTED);
    if (!field)
        return raise(E_POINTER);
    CComPtr<IQESortFields> sorts = collectionOf(*queryInfo, &CQEQueryInfo::get_SortFields);
    if (!sorts)
        return raise(E_UNEXPECTED);
    // VARIANT_TRUE is -1, not 1, so the bool is mapped instead of converted.
    return sorts->Add(field, ascending ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CQEQueryNode::setTopNInfos(IQETopNInfo* topNInfo) {
    // A null setting gives E_UNEXPECTED here, where a null field or parameter gives E_POINTER. The
    // setting is then added to the list, not put in place of earlier ones.
    if (!queryInfo || !topNInfo)
        return raise(E_UNEXPECTED);
    CComPtr<IQETopNInfos> infos = collectionOf(*queryInfo, &CQEQueryInfo::get_TopNInfos);
    if (!infos)
        return raise(E_UNEXPECTED);
    return infos->Add(topNInfo);
}

HRESULT CQEQueryNode::addParameterValue(IQEParameter* parameter, const VARIANT& value) {
    if (!queryInfo)
        return raise(E_UNEXPECTED);
    if (!parameter)
        return raise(E_POINTER);
    CComPtr<IQEParameterValues> values =
        collectionOf(*queryInfo, &CQEQueryInfo::get_ParameterInputValues);
    if (!values)
        return raise(E_UNEXPECTED);
    return values->Add(parameter, value);
}

CComPtr<IQERangeInfoNode> CQEQueryNode::getRangeInfo() const noexcept {
    QE_ASSERT(queryInfo);
    return queryInfo ? queryInfo->getRangeInfo() : nullptr;
}

HRESULT CQEQueryNode::setRangeInfo(IQERangeInfoNode* tree) {
    if (!queryInfo)
        return raise(E_UNEXPECTED);
    return queryInfo->put_RangeInfo(tree);
}

HRESULT CQEQueryNode::setGroupRangeInfo(IQERangeInfoNode* tree) {
    if (!queryInfo)
        return raise(E_UNEXPECTED);
    return queryInfo->put_GroupRangeInfo(tree);
}

HRESULT CQEQueryNode::setJoinInfo(IQEJoinNode* tree) {
    if (!queryInfo)
        return raise(E_UNEXPECTED);
    return queryInfo->put_JoinInfo(tree);
}

HRESULT CQEQueryNode::getJoinInfo(IQEJoinNode** tree) {
    if (!queryInfo)
        return raise(E_UNEXPECTED);
    return queryInfo->get_JoinInfo(tree);
}

void CQEQueryNode::setQueryOptions(IQEQueryOptions* options) noexcept {
    // This setter and the ones after it return nothing, so without a query info the call is
    // asserted and then dropped; init has to come first.
    QE_ASSERT(queryInfo);
    if (queryInfo)
        queryInfo->setQueryOptions(options);
}

void CQEQueryNode::setScrollable(bool on) noexcept {
    QE_ASSERT(queryInfo);
    if (queryInfo)
        queryInfo->setScrollable(on);
}

void CQEQueryNode::setUseBookmarks(bool on) noexcept {
    QE_ASSERT(queryInfo);
    if (queryInfo)
        queryInfo->setUseBookmarks(on);
}

void CQEQueryNode::setAsynchronous(bool on) noexcept {
    QE_ASSERT(queryInfo);
    if (queryInfo)
        queryInfo->setAsynchronous(on);
}

void CQEQueryNode::setCaseSensitive(bool on) noexcept {
    QE_ASSERT(queryInfo);
    if (queryInfo)
        queryInfo->setCaseSensitive(on);
}

void CQEQueryNode::setQueryType(uint32_t type) noexcept {
    QE_ASSERT(queryInfo);
    if (queryInfo)
        queryInfo->setQueryType(type);
}

void CQEQueryNode::setQueryTypeFromTables() noexcept {
    // Takes the tables as they are now. A table added later can change the answer, for example
    // from one table to several, so the call belongs after the last addTable.
    setQueryType(queryTypeFromTables());
}

uint32_t CQEQueryNode::getQueryType() const noexcept {
    return queryInfo ? queryInfo->getQueryType() : uint32_t(QueryType_Unknown);
}

bool CQEQueryNode::canPushDownSelection() {
    if (!queryInfo || !connection)
        return false;
    CComPtr<IQERangeInfoNode> tree = queryInfo->getRangeInfo();
    // Nothing to push counts as success even when the driver pushes no selections or the tables
    // make no command. Callers that need a command must ask commandsSupported themselves.
    if (!tree)
        return true;
    if (!GetConnectionPropertyBool(connection, kCanPushDownSelection, false) ||
        !commandsSupported())
        return false;
    // One scan finds both features, and each needs its capability only when present. A tree that
    // just combines comparisons with And passes on a driver without Or support; one with an Or
    // node does not.
    bool hasOrNode = false, hasIsNullTest = false;
    if (FAILED(ScanRangeInfoTree(tree, hasOrNode, hasIsNullTest)))
        return false;
    if (hasOrNode && !GetConnectionPropertyBool(connection, kCanPushDownOrSelections, false))
        return false;
    if (hasIsNullTest && !GetConnectionPropertyBool(connection, kCanPushDownSelectIsNull, false))
        return false;
    return true;
}

bool CQEQueryNode::canPushDownGrouping() {
    if (!connection || !children.empty())
        return false;
    // Grouping has to follow the selection: if 10 rows form a group and a local selection would
    // keep 4, a driver that groups first would count 10. commandsSupported is asked again because
    // canPushDownSelection returns true without a selection before it looks at the tables.
    return GetConnectionPropertyBool(connection, kCanPushDownGrouping, false) &&
           canPushDownSelection() && commandsSupported();
}

HRESULT CQEQueryNode::applySelection() {
    if (!queryInfo || !connection)
        return raise(E_POINTER);
    // Decided for each node by itself, since nodes can have different connections: a parent may
    // push its selection while its child tests its own locally. The node needs its connection and
    // selection before this walk.
    const bool local = !canPushDownSelection();
    queryInfo->setEvaluateSelectionLocally(local);
    if (local) {
        // The rowset reads the values it tests.
        QEFieldList fields;
        if (HRESULT hr = CollectRangeInfoFields(queryInfo->getRangeInfo(), fields, false);
            FAILED(hr))
            return hr;
        CComPtr<IQEFields> required = collectionOf(*queryInfo, &CQEQueryInfo::get_RequiredFields);
        if (!required)
            return raise(E_UNEXPECTED);
        // Added directly to this node's list, not through addFields, so a tested field does not
        // move up to a parent. The test for presence keeps a field used in two conditions, or a
        // second run, from adding it twice.
        for (const CComPtr<IQEField>& field : fields)
            if (!holdsField(*required, field))
                if (HRESULT hr = required->Add(field); FAILED(hr))
                    return hr;
    }
    for (const auto& child : children)
        if (HRESULT hr = child->applySelection(); FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT CQEQueryNode::addFields(IQEField* field) {
    if (!queryInfo)
        return raise(E_UNEXPECTED);
    if (!field)
        return raise(E_POINTER);
    CComPtr<IQEFields> required = collectionOf(*queryInfo, &CQEQueryInfo::get_RequiredFields);
    if (!required)
        return raise(E_UNEXPECTED);
    // Tested again at each node on the way up, because the parent runs this same method; asking
    // twice for a field leaves one entry where it ends.
    if (holdsField(*required, field))
        return S_OK;
    CComPtr<IQETable> table = tableOfField(field);
    // A field without a table stays at the node that was asked. With Customers at the root and
    // Orders in its child, a Customers field given to the child goes up to the root, while an
    // Orders field given to the root is not sent down and raises kFieldWithoutNode.
    if (!table || std::find(tables.begin(), tables.end(), table.p) != tables.end())
        return required->Add(field);
    // The field is read where its table is, nearer the root.
    if (!parent)
        return raise(kFieldWithoutNode);
    return parent->addFields(field);
}

HRESULT CQEQueryNode::addLinks() {
    if (!queryInfo)
        return raise(E_UNEXPECTED);
    QEFieldList fields;
    for (const auto& child : children) {
        if (!child)
            return raise(E_UNEXPECTED);
        // The From side of a child's link is what this node has to read so that the child's rows
        // can be matched to its own.
        if (child->parentLink)
            GetLinkTreeFromFields(child->parentLink, fields);
    }
    if (parentLink) {
        // The node's own link gives both sides. The To fields are expected in this node's tables;
        // a From field of a table held by the parent climbs there through addFields, which finds
        // it already present if the parent's pass added it.
        GetLinkTreeToFields(parentLink, fields);
        GetLinkTreeFromFields(parentLink, fields);
    }
    for (const CComPtr<IQEField>& field : fields) {
        if (!field)
            return raise(E_UNEXPECTED);
        addFields(field);
    }
    for (const auto& child : children)
        if (HRESULT hr = child->addLinks(); FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT CQEQueryNode::addTableParameters() {
    if (!queryInfo)
        return raise(E_UNEXPECTED);
    for (IQETable* table : tables) {
        CComPtr<IQEParameters> parameters;
        LONG count = 0;
        // A table whose parameters cannot be read is passed over, and so is a single unreadable
        // parameter below; neither ends the walk.
        if (!table || FAILED(table->get_Parameters(&parameters)) || !parameters ||
            FAILED(parameters->get_Count(&count)))
            continue;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IQEParameter> parameter;
            if (FAILED(parameters->get_Item(CComVariant(int32_t(i)), &parameter)) || !parameter)
                continue;
            // A parameter without a readable default is still added, with an empty value, so the
            // query info knows of it. A failure to add it does end the walk.
            CComVariant value;
            if (FAILED(parameter->get_DefaultValue(&value)))
                value.Clear();
            if (HRESULT hr = addParameterValue(parameter, value); FAILED(hr))
                return hr;
        }
    }
    for (const auto& child : children)
        if (HRESULT hr = child->addTableParameters(); FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT CQEQueryNode::propagateQueryOptions(IQEQueryOptions* options, bool distinct,
                                            bool caseSensitive, bool scrollable, bool bookmarks,
                                            bool recurse) {
    // Whether the plan has several nodes is settled once, at the node where the walk starts, and
    // passed down unchanged. A leaf has no children of its own, yet under a root with two children
    // it gets true like the others, and getDbQueryOptions then gives the driver 0 for a limit of
    // 100. Started at a leaf instead, the walk would keep the limit.
    return propagateQueryOptions(options, distinct, caseSensitive, scrollable, bookmarks, recurse,
                                 !children.empty());
}

HRESULT CQEQueryNode::propagateQueryOptions(IQEQueryOptions* options, bool distinct,
                                            bool caseSensitive, bool scrollable, bool bookmarks,
                                            bool recurse, bool severalNodes) {
    if (!queryInfo)
        return raise(E_UNEXPECTED);
    queryInfo->setQueryOptions(options);
    queryInfo->setScrollable(scrollable);
    queryInfo->setUseBookmarks(bookmarks);
    queryInfo->setCaseSensitive(caseSensitive);
    // A record limit counts the rows of one driver query, not those of the joined result, so no
    // node of a plan of several applies one; the client's options keep theirs.
    queryInfo->setNoRecordLimit(severalNodes);
    if (HRESULT hr = queryInfo->put_SelectDistinctRecords(distinct ? VARIANT_TRUE : VARIANT_FALSE);
        FAILED(hr))
        return hr;
    if (!recurse)
        return S_OK;
    for (const auto& child : children) {
        if (HRESULT hr = child->propagateQueryOptions(options, distinct, caseSensitive, scrollable,
                                                      bookmarks, true, severalNodes);
            FAILED(hr))
            return hr;
        // Only nodes below the starting one are made synchronous; the starting node keeps the
        // setting its caller chose.
        child->setAsynchronous(false);
    }
    return S_OK;
}

HRESULT CQEQueryNode::openRowsetTableRowset(IQERowset** rowset, const VARIANT& clientBindingInfo) {
    if (!rowset)
        return raise(E_POINTER);
    *rowset = nullptr;
    // Only the first table is opened, and its type is not tested here; usingRowsetTable tells
    // whether the node has exactly one table of the right type.
    if (tables.empty() || !tables.front() || !queryInfo)
        return raise(E_UNEXPECTED);
    CComVariant parameterValues;
    IQEParameterValues* values = nullptr;
    if (SUCCEEDED(queryInfo->get_ParameterInputValues(&values)))
        ParameterValuesToVariant(values, &parameterValues);
    // When the parameter values could not be fetched, the variant is still empty and the rowset is
    // requested without them. The table's own HRESULT goes back to the caller.
    return tables.front()->get_RowsetWithBindingInfo(clientBindingInfo, parameterValues, rowset);
}
