// CQERowset's side of child lookups: whether a child caches its records, the batch agreement
// when a child is attached, and the link values of a batch of parent records.
#include "qerowset.h"

bool CQERowset::usesLookupCache() {
    return false;
}

HRESULT CQERowset::attachChildRowset(IQERowset* rowset, IQELinkNode* linkNode) {
    return CQERowsetBase::attachChildRowset(rowset, linkNode);
}

HRESULT CQERowset::getColumnValues(IQERowsetColumn*, VARIANT* values) {
    if (values)
        VariantInit(values);
    return E_NOTIMPL;
}

void CQERowset::disableBatchLookup(CQERowset*, bool) {}
