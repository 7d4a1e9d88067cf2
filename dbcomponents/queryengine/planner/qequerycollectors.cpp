// The collectors of the fields and tables a query reads.
#include "qequerycollectors.h"

#include "comidentity.h"
#include "qecollectionwalk.h"
#include "qeenumnumber.h"
#include "qetreedepth.h"
#include "rangeinfotree.h"
#include "safearrayiter.h"
#include "variantaccessors.h"

#include "atl/comvariant.h"
#include "iqedatabasefield.h"
#include "iqeexpressionfield.h"
#include "iqefields.h"
#include "iqeparameter.h"
#include "iqeparametervalue.h"
#include "iqeparametervalues.h"
#include "iqerangevalue.h"
#include "iqesortfield.h"
#include "iqesortfields.h"
#include "iqesummaryfield.h"
#include "iqetables.h"

namespace {

// Summary fields of the engine refuse longer chains; one of another kind could loop.
constexpr int kMaxSummaryChain = 256;

// Starts as unknown, a kind for which CollectFieldTables finds no table.
int32_t fieldKindOf(IQEField& field) {
    int32_t kind = QEFieldKind_Unknown;
    GetEnumNumber(field, &IQEField::get_FieldKind, kind);
    return kind;
}

// A field of the tree or of a value: parameters only when they are asked for.
void addTreeField(IQEField* field, QEFieldList& list, bool includeParameters) {
    if (field && (includeParameters || fieldKindOf(*field) != QEFieldKind_Parameter))
        AddSameObjectOnce(list, field);
}

HRESULT addFields(IQEFields* fields, QEFieldList& list) {
    return ForEachCollectionItem<IQEField>(
        fields, [&](IQEField& field) { AddSameObjectOnce(list, &field); });
}

// One of the field collections of the query info, read through its getter.
HRESULT addCollection(IQEQueryInfo& queryInfo,
                      HRESULT (STDMETHODCALLTYPE IQEQueryInfo::*getter)(IQEFields**),
                      QEFieldList& list) {
    CComPtr<IQEFields> fields;
    const HRESULT hr = (queryInfo.*getter)(&fields);
    return FAILED(hr) ? hr : addFields(fields, list);
}

// A sort field whose field cannot be read is passed over, but failing to get the collection itself
// ends the collecting.
HRESULT addSortFields(IQEQueryInfo& queryInfo, QEFieldList& list) {
    CComPtr<IQESortFields> sortFields;
    const HRESULT hr = queryInfo.get_SortFields(&sortFields);
    if (FAILED(hr))
        return hr;
    return ForEachCollectionItem<IQESortField>(sortFields.p, [&](IQESortField& sortField) {
        CComPtr<IQEField> field;
        if (SUCCEEDED(sortField.get_Field(&field)))
            AddSameObjectOnce(list, field.p);
    });
}

HRESULT addTree(IQEQueryInfo& queryInfo,
                HRESULT (STDMETHODCALLTYPE IQEQueryInfo::*getter)(IQERangeInfoNode**),
                QEFieldList& list, bool includeParameters) {
    CComPtr<IQERangeInfoNode> tree;
    if (FAILED((queryInfo.*getter)(&tree)))
        return S_OK; // an unset tree is no tree
    return CollectRangeInfoFields(tree, list, includeParameters);
}

HRESULT addParameters(IQEQueryInfo& queryInfo, QEFieldList& list) {
    CComPtr<IQEParameterValues> values;
    const HRESULT hr = queryInfo.get_ParameterInputValues(&values);
    if (FAILED(hr))
        return hr;
    // The template argument is given because the list holds IQEField while the pointer is an
    // IQEParameter, so the type could not be deduced from both.
    return ForEachCollectionItem<IQEParameterValue>(values.p, [&](IQEParameterValue& value) {
        CComPtr<IQEParameter> parameter;
        if (SUCCEEDED(value.get_Parameter(&parameter)))
            AddSameObjectOnce<IQEField>(list, parameter.p);
    });
}

// Looks for fields inside a value: arrays are searched element by element, ranges by their two
// bounds, and an object that is a field is added. Other values hold no fields and give S_OK. An
// array of field A and a range from field B to 5 adds A, then B; the array is level 1, the range
// level 2 and its bounds level 3.
HRESULT collectValue(const VARIANT& value, QEFieldList& list, bool includeParameters,
                     int depth) {
    if (depth > kRangeInfoTreeMaxDepth)
        return E_UNEXPECTED;
    // A byte array is one binary value, not a list, so its elements are not visited.
    if (VariantIsArray(value) && !VariantIsByteArray(value)) {
        HRESULT hr = S_OK;
        for (SafeArrayIter element(VariantGetArray(value), VariantGetArrayType(value));
             SUCCEEDED(hr) && !element.isAtEnd(); element.next())
            if (SUCCEEDED(element.loadResult()))
                hr = collectValue(*element.current(), list, includeParameters, depth + 1);
        return hr;
    }
    IUnknown* object = VariantIsObject(value) ? VariantGetInterface(value) : nullptr;
    if (!object)
        return S_OK;
    // The range is tested first, so an object that offers both interfaces is searched by its
    // bounds and not added as a field.
    if (CComQIPtr<IQERangeValue> range{object}) {
        CComVariant bound;
        HRESULT hr = S_OK;
        if (SUCCEEDED(range->get_StartValue(&bound)))
            hr = collectValue(bound, list, includeParameters, depth + 1);
        // The getter writes over the variant without freeing it, so the start value must be
        // released before the end value is read.
        bound.Clear();
        if (SUCCEEDED(hr) && SUCCEEDED(range->get_EndValue(&bound)))
            hr = collectValue(bound, list, includeParameters, depth + 1);
        return hr;
    }
    if (CComQIPtr<IQEField> field{object})
        addTreeField(field, list, includeParameters);
    return S_OK;
}

// And and Or nodes only pass the walk on to their children; fields come from the field range
// nodes. Unlike an unreadable field or value, an unreadable node type is a failure, since the walk
// cannot go on without it.
HRESULT collectTree(IQERangeInfoNode* node, QEFieldList& list, bool includeParameters,
                    int depth) {
    if (!node)
        return S_OK;
    if (depth > kRangeInfoTreeMaxDepth)
        return E_UNEXPECTED;
    int32_t type = QERange_UnspecifiedNode;
    if (HRESULT hr = GetEnumNumber(*node, &IQERangeInfoNode::get_NodeType, type); FAILED(hr))
        return hr;
    switch (type) {
    case QERange_AndNode:
    case QERange_OrNode:
        return ForEachRangeInfoChild(*node, [&](IQERangeInfoNode* child) {
            return collectTree(child, list, includeParameters, depth + 1);
        });
    case QERange_FieldRangeNode: {
        CComPtr<IQEField> field;
        // The node's own field is listed before the fields its value mentions.
        if (SUCCEEDED(node->get_Field(&field)))
            addTreeField(field, list, includeParameters);
        CComVariant value;
        if (FAILED(node->get_Value(&value)))
            return S_OK;
        // The value is counted from level 1 again, so nesting in the tree takes nothing from the
        // depth allowed in the value.
        return collectValue(value, list, includeParameters, 1);
    }
    default:
        // Reached by an unspecified node too; the whole collecting then fails.
        return E_INVALIDARG;
    }
}

HRESULT addTables(IQETables* tables, QETableList& list) {
    return ForEachCollectionItem<IQETable>(
        tables, [&](IQETable& table) { AddSameObjectOnce(list, &table); });
}

// The tables of the JoinInfo tree not listed yet.
HRESULT addJoinTables(IQEQueryInfo& queryInfo, QETableList& tables) {
    CComPtr<IQEJoinNode> tree;
    if (FAILED(queryInfo.get_JoinInfo(&tree)) || !tree)
        return S_OK; // an unset tree is no tree
    // Collected into a list of its own first: GetJoinTreeTables keeps duplicates, and a failure
    // halfway must not leave some of the join tables in the caller's list.
    QETableList joinTables;
    const HRESULT hr = GetJoinTreeTables(tree, joinTables, DbLinkTreeNode_bothSides);
    if (FAILED(hr))
        return hr;
    for (const CComPtr<IQETable>& table : joinTables)
        AddSameObjectOnce(tables, table.p);
    return S_OK;
}

} // namespace

// The list keeps the order of the calls: required, sort and group fields, both range trees, then
// details and parameters if asked for. The first failure ends the collecting, with the fields
// found so far left in the list. includeParameters filters the range trees only; a parameter among
// the required, sort, group or detail fields is listed either way.
HRESULT CollectQueryFields(IQEQueryInfo* queryInfo, QEFieldList& list, bool includeDetail,
                           bool includeParameters) {
    if (!queryInfo)
        return E_POINTER;
    IQEQueryInfo& query = *queryInfo;
    HRESULT hr = addCollection(query, &IQEQueryInfo::get_RequiredFields, list);
    if (SUCCEEDED(hr))
        hr = addSortFields(query, list);
    if (SUCCEEDED(hr))
        hr = addCollection(query, &IQEQueryInfo::get_GroupFields, list);
    if (SUCCEEDED(hr))
        hr = addTree(query, &IQEQueryInfo::get_RangeInfo, list, includeParameters);
    if (SUCCEEDED(hr))
        hr = addTree(query, &IQEQueryInfo::get_GroupRangeInfo, list, includeParameters);
    if (SUCCEEDED(hr) && includeDetail)
        hr = addCollection(query, &IQEQueryInfo::get_DetailFields, list);
    if (SUCCEEDED(hr) && includeParameters)
        hr = addParameters(query, list);
    return hr;
}

HRESULT CollectRangeInfoFields(IQERangeInfoNode* tree, QEFieldList& list, bool includeParameters) {
    return collectTree(tree, list, includeParameters, 1);
}

HRESULT CollectValueFields(const VARIANT& value, QEFieldList& list, bool includeParameters) {
    return collectValue(value, list, includeParameters, 1);
}

// Follows summary fields down to the field they summarize and adds the tables of that one. A
// summary of a summary of a database field takes three rounds, the last of which reads the table.
// With a limit of 256 rounds, a field under 255 summaries is still reached.
HRESULT CollectFieldTables(IQEField* field, QETableList& tables) {
    CComPtr<IQEField> current(field);
    for (int link = 0; current && link < kMaxSummaryChain; ++link) {
        CComPtr<IQETable> table;
        HRESULT hr = S_OK;
        switch (fieldKindOf(*current)) {
        case QEFieldKind_Database:
            if (CComQIPtr<IQEDatabaseField> database{current.p})
                hr = database->get_table(&table);
            break;
        case QEFieldKind_Expression:
            if (CComQIPtr<IQEExpressionField> expression{current.p}) {
                CComPtr<IQETables> used;
                hr = expression->get_Tables(&used);
                if (SUCCEEDED(hr))
                    hr = addTables(used, tables);
            }
            break;
        case QEFieldKind_Parameter:
            if (CComQIPtr<IQEParameter> parameter{current.p})
                hr = parameter->get_table(&table);
            break;
        case QEFieldKind_SummaryField:
            if (CComQIPtr<IQESummaryField> summary{current.p}) {
                CComPtr<IQEField> summarized;
                hr = summary->get_SummarizedField(&summarized);
                // A summary of nothing makes this null, which ends the loop with S_OK. After a
                // failed read the code below the switch returns the error.
                current = summarized;
                if (SUCCEEDED(hr))
                    continue;
            }
            break;
        default:
            break;
        }
        if (FAILED(hr))
            return hr;
        AddSameObjectOnce(tables, table.p);
        return S_OK;
    }
    // A field still left after the last round means the chain is too long or loops.
    return current ? E_UNEXPECTED : S_OK;
}

HRESULT CollectQueryTables(IQEQueryInfo* queryInfo, QETableList& tables, bool includeJoinTables) {
    if (!queryInfo)
        return E_POINTER;
    QEFieldList fields;
    // Detail fields are included and parameters are not, so the range trees and parameter values
    // add no parameter's table. The fields' tables come first in the list, the join tables after
    // them.
    HRESULT hr = CollectQueryFields(queryInfo, fields, true, false);
    if (FAILED(hr))
        return hr;
    for (const CComPtr<IQEField>& field : fields)
        CollectFieldTables(field, tables); // a field whose tables cannot be read is passed over
    return includeJoinTables ? addJoinTables(*queryInfo, tables) : S_OK;
}
