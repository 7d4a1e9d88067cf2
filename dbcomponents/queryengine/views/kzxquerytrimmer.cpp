#include "kzxquerytrimmer.h"

// The trimming itself needs the query planner; until it is there, the members answer
// E_NOTIMPL.

HRESULT CKZXQueryTrimmer::get_RequiredFields(IDataDefFields**) {
    return E_NOTIMPL;
}

HRESULT CKZXQueryTrimmer::put_RequiredFields(IDataDefFields*) {
    return E_NOTIMPL;
}

HRESULT CKZXQueryTrimmer::get_TableJoins(IDataDefTableJoins**) {
    return E_NOTIMPL;
}

HRESULT CKZXQueryTrimmer::put_TableJoins(IDataDefTableJoins*) {
    return E_NOTIMPL;
}

HRESULT CKZXQueryTrimmer::get_RecordFilters(IDataDefFilter**) {
    return E_NOTIMPL;
}

HRESULT CKZXQueryTrimmer::put_RecordFilters(IDataDefFilter*) {
    return E_NOTIMPL;
}

HRESULT CKZXQueryTrimmer::Trim() {
    return E_NOTIMPL;
}
