// Handing the client's query to the nodes of the plan: fields, parameter values, selections,
// TopN settings and options, each to the node that holds its tables.
#include "qecompositequeryinfopass.h"

#include "qecollectionwalk.h"
#include "qeerrorraise.h"
#include "qelogging.h"
#include "qequerynode.h"
#include "qesession.h"
#include "rangeinfotree.h"

#include "atl/comvariant.h"
#include "iqefields.h"
#include "iqeparameter.h"
#include "iqeparametervalue.h"
#include "iqeparametervalues.h"
#include "iqequeryoptions.h"
#include "iqerangeinfonodes.h"
#include "iqesortfield.h"
#include "iqesortfields.h"
#include "iqesummaryfield.h"
#include "iqetopninfo.h"
#include "iqetopninfos.h"
#include "zxdb_shared/zxdb_query.h"

namespace {

// The field collection behind the getter, each field to its node through the node operation;
// a field without a node is passed over.
template <class Hand>
HRESULT handCollection(IQEQueryInfo& query,
                       HRESULT (STDMETHODCALLTYPE IQEQueryInfo::*getter)(IQEFields**),
                       const CQECompositeQueryInfo& planner, Hand&& hand) {
    // The getter is a member pointer, so the required, detail and group fields share this one walk
    // and differ only in the node operation. When the getter fails, its code goes back before a
    // field is handed out.
    CComPtr<IQEFields> fields;
    const HRESULT hr = (query.*getter)(&fields);
    if (FAILED(hr))
        return hr;
    return ForEachCollectionItem<IQEField>(fields.p, [&](IQEField& field) -> HRESULT {
        CQEQueryNode* node = planner.findNodeForField(&field);
        return node ? hand(*node, field) : S_OK;
    });
}

} // namespace

// Hands over the required fields first, then lets the root add its links and propagate inner
// joins, and only then gives out detail, sort and group fields. A failure returns at once and
// leaves what earlier steps put into the nodes in place.
HRESULT CQECompositeQueryInfo::Pass::handFields() {
    CQEQueryNode& root = *planner.planRoot;
    HRESULT hr =
        handCollection(query, &IQEQueryInfo::get_RequiredFields, planner,
                       [](CQEQueryNode& node, IQEField& field) { return node.addFields(&field); });
    // The chain stops at the first failure with its code in hr. The first test is on the required
    // fields, so addLinks and propagateInnerJoins run only after these have reached their nodes.
    if (FAILED(hr) || FAILED(hr = root.addLinks()) || FAILED(hr = root.propagateInnerJoins()))
        return hr;

    hr = handCollection(
        query, &IQEQueryInfo::get_DetailFields, planner,
        [](CQEQueryNode& node, IQEField& field) { return node.addDetailField(&field); });
    if (FAILED(hr))
        return hr;
    CComPtr<IQESortFields> sortFields;
    if (FAILED(hr = query.get_SortFields(&sortFields)))
        return hr;
    // A sort entry whose field cannot be read, is null or has no node is passed over with S_OK, so
    // it costs the plan that sort field but not the whole planning pass.
    hr = ForEachCollectionItem<IQESortField>(sortFields.p, [&](IQESortField& sortField) {
        CComPtr<IQEField> field;
        if (FAILED(sortField.get_Field(&field)) || !field)
            return S_OK;
        CQEQueryNode* node = planner.findNodeForField(field);
        if (!node)
            return S_OK;
        // Set again when the read fails, so that an entry without a readable direction sorts
        // ascending.
        VARIANT_BOOL ascending = VARIANT_TRUE;
        if (FAILED(sortField.get_Ascending(&ascending)))
            ascending = VARIANT_TRUE;
        return node->addSortField(field, ascending != VARIANT_FALSE);
    });
    if (FAILED(hr))
        return hr;
    return handCollection(
        query, &IQEQueryInfo::get_GroupFields, planner,
        [](CQEQueryNode& node, IQEField& field) { return node.addGroupField(&field); });
}

// Sends each value to the node that holds its parameter's table. An entry lacking a readable
// parameter, value or table is skipped without an error.
HRESULT CQECompositeQueryInfo::Pass::handParameterValues() {
    CComPtr<IQEParameterValues> values;
    HRESULT hr = query.get_ParameterInputValues(&values);
    if (FAILED(hr))
        return hr;
    CQEQueryNode& root = *planner.planRoot;
    return ForEachCollectionItem<IQEParameterValue>(values.p, [&](IQEParameterValue& entry) {
        CComPtr<IQEParameter> parameter;
        CComVariant value;
        CComPtr<IQETable> table;
        if (FAILED(entry.get_Parameter(&parameter)) || !parameter ||
            FAILED(entry.get_Value(&value)) || FAILED(parameter->get_table(&table)) || !table)
            return S_OK;
        CQEQueryNode* node = planner.findNodeForTable(table);
        if (!node) {
            // A stored procedure takes only the values of its own parameters.
            if (root.getQueryType() == QueryType_StoredProcedure)
                return S_OK;
            // Outside a stored procedure, a value whose table belongs to no node still goes to the
            // root, so it is not lost.
            node = &root;
        }
        return node->addParameterValue(parameter, value);
    });
}

// ---- Selections ------------------------------------------------------------------------------

HRESULT CQECompositeQueryInfo::Pass::cloneTree(IQERangeInfoNode* tree,
                                               CComPtr<IQERangeInfoNode>& copy) {
    // Emptied first, because the address of the pointer is handed out next and a reference still
    // held would be overwritten without a release.
    copy.Release();
    return CloneRangeInfoTree(tree, &copy, &session, false, nullptr);
}

// The node gets its own copy, so criteria appended later change the node's tree and not the
// client's. It can run several times for one node: the first tree is set, and the next ones are
// joined to it with And.
HRESULT CQECompositeQueryInfo::Pass::giveSelection(CQEQueryNode& node, IQERangeInfoNode* tree) {
    CComPtr<IQERangeInfoNode> copy;
    HRESULT hr = cloneTree(tree, copy);
    if (FAILED(hr))
        return hr;
    if (CComPtr<IQERangeInfoNode> own = node.getRangeInfo())
        return own->AppendANDedCriteria(copy);
    return node.setRangeInfo(copy);
}

HRESULT CQECompositeQueryInfo::Pass::handSelection() {
    CComPtr<IQERangeInfoNode> tree;
    if (FAILED(query.get_RangeInfo(&tree)) || !tree)
        return S_OK; // an unset tree is no tree
    // The whole tree is tried before its parts, so an Or whose tables all lie in one node reaches
    // that node intact.
    if (CQEQueryNode* node = planner.findNodeForRangeInfo(tree))
        return giveSelection(*node, tree);
    // A selection over several nodes: an And gives each criterion to its own node; criteria
    // that span nodes, and a spanning tree of another kind, go to no node.
    QERangeNodeTypeEnum type = QERange_UnspecifiedNode;
    if (FAILED(tree->get_NodeType(&type)) || type != QERange_AndNode)
        return S_OK;
    // Only direct children are tried. For an And of a, b and c, with a and b on node 1 and c on
    // node 2, node 1 is set to a copy of a and then has b appended, while node 2 is set to a copy
    // of c.
    return ForEachRangeInfoChild(*tree, [&](IQERangeInfoNode* child) {
        CQEQueryNode* node = child ? planner.findNodeForRangeInfo(child) : nullptr;
        return node ? giveSelection(*node, child) : S_OK;
    });
}

// Unlike the record selection, a group selection is never divided: a tree that no single node can
// hold ends planning with E_FAIL. An unreadable or missing tree means there is nothing to hand
// over.
HRESULT CQECompositeQueryInfo::Pass::handGroupSelection() {
    CComPtr<IQERangeInfoNode> tree;
    if (FAILED(query.get_GroupRangeInfo(&tree)) || !tree)
        return S_OK;
    CQEQueryNode* node = planner.findNodeForRangeInfo(tree);
    if (!node)
        return raise(E_FAIL);
    CComPtr<IQERangeInfoNode> copy;
    const HRESULT hr = cloneTree(tree, copy);
    return FAILED(hr) ? hr : node->setGroupRangeInfo(copy);
}

// ---- TopN and options ------------------------------------------------------------------------

HRESULT CQECompositeQueryInfo::Pass::handTopNInfos() {
    CComPtr<IQETopNInfos> infos;
    HRESULT hr = query.get_TopNInfos(&infos);
    if (FAILED(hr))
        return hr;
    CQEQueryNode* root = planner.planRoot.get();
    LONG count = 0;
    // An unreadable count is taken as zero, so the loop does not run and the plan goes on without
    // TopN.
    if (FAILED(infos->get_Count(&count)))
        count = 0;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQETopNInfo> info;
        if (FAILED(hr = infos->get_Item(i, &info)))
            return hr;
        if (!info)
            continue;
        CComPtr<IQEField> groupField;
        if (FAILED(hr = info->get_GroupField(&groupField)))
            return hr;
        CQEQueryNode* groupNode = planner.findNodeForField(groupField);
        if (!groupNode)
            continue;
        CComPtr<IQESummaryField> summary;
        // Starts as the group's node, so an info without a summary field is judged by its group
        // field alone.
        CQEQueryNode* summaryNode = groupNode;
        if (SUCCEEDED(info->get_SummaryField(&summary)) && summary)
            summaryNode = planner.findNodeForField(CComQIPtr<IQEField>(summary.p));
        // Only the root's rowset ranks its groups; the first that lies elsewhere ends TopN.
        if (groupNode != root || summaryNode != root)
            return S_OK;
        if (FAILED(hr = root->setTopNInfos(info)))
            return hr;
    }
    return S_OK;
}

// Both client settings are read before a node is touched, so a failed getter leaves the nodes'
// options as they were.
HRESULT CQECompositeQueryInfo::Pass::handOptions() {
    VARIANT_BOOL distinct = VARIANT_FALSE;
    HRESULT hr = query.get_SelectDistinctRecords(&distinct);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEQueryOptions> options;
    if (FAILED(hr = query.get_QueryOptions(&options)))
        return hr;
    CQEQueryNode& root = *planner.planRoot;
    hr = root.propagateQueryOptions(options, distinct != VARIANT_FALSE, planner.caseSensitive,
                                    planner.scrollable, planner.bookmarks, true);
    if (FAILED(hr))
        return hr;
    root.setAsynchronous(planner.asynchronous);
    root.setQueryOptions(options);
    // The client's asynchronous setting holds only for a plan of one node. Once the root has
    // children it is switched off again and a message is logged, but planning still succeeds.
    if (!root.getChildren().empty()) {
        root.setAsynchronous(false);
        LogRuntimeInfo(kCompositeQueryInfoSource, __LINE__,
                       u"the report do has multiple rowset,so far we do not support executing "
                       u"the report in async execution mode",
                       20);
    }
    return S_OK;
}
