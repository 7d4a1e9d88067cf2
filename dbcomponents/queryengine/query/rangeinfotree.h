// The walks of a selection tree (IQERangeInfoNode): the push-down scan, the conversion into the
// driver's range records, and the deep copy with an optional mapping of its fields. Every walk
// goes at most kRangeInfoTreeMaxDepth levels deep: a deeper node (a tree that contains itself)
// is a bad node and ends the walk at once with the walk's bad-node error.
#ifndef ZXQE_QUERY_RANGEINFOTREE_H
#define ZXQE_QUERY_RANGEINFOTREE_H

#include "iqeparametervalues.h"
#include "iqerangeinfonode.h"
#include "iqerangeinfonodes.h"
#include "qefieldmapper.h"
#include "qetabletodbtablemap.h"
#include "win/oaidl.h"
#include "zxdb_shared/zxdb_query.h"

#include "atl/comptr.h"

class CQESession;

// Calls visit(child) for each child of an And or Or node, in order; the first failure (of the
// walk or of a visit) ends it and is returned. A node without a child collection has none.
template <class Visit>
HRESULT ForEachRangeInfoChild(IQERangeInfoNode& node, Visit&& visit) {
    CComPtr<IQERangeInfoNodes> children;
    LONG count = 0;
    HRESULT hr = node.get_ChildNodes(&children);
    if (SUCCEEDED(hr) && children)
        hr = children->get_Count(&count);
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
        CComPtr<IQERangeInfoNode> child;
        hr = children->get_Item(i, &child);
        if (SUCCEEDED(hr))
            hr = visit(child.p);
    }
    return hr;
}

// Sets hasOrNode when the tree has an Or node and hasIsNullTest when a field range tests
// IsNull or NotIsNull; a null node sets nothing. A node of another type (or too deep):
// E_INVALIDARG. The first failure ends the scan.
HRESULT ScanRangeInfoTree(IQERangeInfoNode* node, bool& hasOrNode, bool& hasIsNullTest);

// Fills the record (initialised by the caller, who frees it) from the tree: And and Or nodes
// with the children converted in order, a field range with its field (MakeDbFieldInfo with the
// table map) and its value (ConvertQEValueToDbValue with the session, the table map and the
// parameter values, which may be null). A child of an And or Or node that is a field range
// without a field (what an append to a fresh node leaves) is left out; any other child that
// fails fails the conversion with its error. A field range without a field fails with E_FAIL,
// a node of another type (or too deep) with E_UNEXPECTED, a null node with E_POINTER; after a
// failure the record holds nothing.
HRESULT ConvertIQERangeInfoNodeToDbRangeInfo(IQERangeInfoNode* node, DbRangeInfo& record,
                                             CQESession* session,
                                             const QETableToDbTableMap* tableMap,
                                             IQEParameterValues* parameterValues);

// A deep copy of the tree, made through the session's CreateRangeInfoNode. Without mapping, a
// field range's copy gets the field, then the value (so that it is coerced to the field's type),
// then the operator. With mapping, each field is given to the mapper: a field it leaves out
// makes the copy an Unspecified node, which its parent leaves out; otherwise the one mapped
// field replaces it and the value's fields are mapped too (MapRangeValue). A node of a type
// outside And, Or and field range (or too deep) gives E_INVALIDARG; any failure ends the copy
// and leaves *destination null.
HRESULT CloneRangeInfoTree(IQERangeInfoNode* source, IQERangeInfoNode** destination,
                           CQESession* session, bool mapFields, QEFieldMapper* mapper);

// The value of a field range with its fields mapped: an array with its mapped elements, a range
// value with mapped bounds (a new writable range value of the range's own session), a field as
// the mapped field. `mapped` stays VT_EMPTY when nothing maps.
HRESULT MapRangeValue(QEFieldMapper& mapper, const VARIANT& value, VARIANT& mapped);

#endif
