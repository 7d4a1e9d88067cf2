#include "rowsetopening.h"

#include "qeassert.h"
#include "qerowsetbase.h"

#include "atl/comptr.h"
#include "iqerowsets.h"

HRESULT MoveFirstAfterOpen(IQERowset* rowset) {
    if (!rowset)
        return E_POINTER;
    const HRESULT hr = rowset->MoveFirst();
    if (hr == CQERowsetBase::kRowsetEmpty)
        return S_OK;
    if (hr == CQERowsetBase::kLinkValueNull) {
        // A null link value on the very first move is not expected, but not a failure.
        QE_ASSERT(false);
        return S_OK;
    }
    return FAILED(hr) ? hr : S_OK;
}

int32_t GetChildRowsetCount(IQERowset* rowset) {
    if (!rowset)
        return 0;
    CComPtr<IQERowsets> children;
    if (FAILED(rowset->get_ChildRowsets(&children)) || !children)
        return 0;
    LONG count = 0;
    if (FAILED(children->get_Count(&count)) || count < 0)
        return 0;
    return int32_t(count);
}
