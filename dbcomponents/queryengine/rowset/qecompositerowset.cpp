// CQECompositeRowset: creation and the rowset's own members.
#include "qecompositerowset.h"

#include "qeerrorraise.h"

#include "atl/comobject.h"
#include "win/oleauto.h"

#include <new>

CQECompositeRowset::~CQECompositeRowset() {
    VariantClear(&clientBindingInfo);
    if (outputParameterValues)
        outputParameterValues->Release();
    if (rootRowset)
        rootRowset->Release();
}

HRESULT CQECompositeRowset::raise(HRESULT hr, uint32_t messageId, int32_t line) const noexcept {
    return SetQEError(kSourceFile, line, hr, messageId, getQESession());
}

HRESULT CQECompositeRowset::CreateInstance(CQECompositeRowset** ppRowset, CQESession* session,
                                           IQERowset* root, bool caseSensitive) noexcept {
    if (!ppRowset)
        return E_POINTER;
    *ppRowset = nullptr;
    CComObject<CQECompositeRowset>* made = nullptr;
    HRESULT hr = CComObject<CQECompositeRowset>::CreateInstance(&made);
    if (FAILED(hr) || !made)
        return E_OUTOFMEMORY;
    made->AddRef();
    hr = made->init(session, root, caseSensitive);
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    *ppRowset = made;
    return S_OK;
}

HRESULT CQECompositeRowset::init(CQESession* session, IQERowset* root, bool caseSensitiveFlag) {
    HRESULT hr = setQESession(session, true);
    if (FAILED(hr))
        return hr;
    if (root)
        root->AddRef();
    if (rootRowset)
        rootRowset->Release();
    rootRowset = root;
    caseSensitive = caseSensitiveFlag;
    passBindingToChildren = true;
    anyRowsetPositioned = false;
    return S_OK;
}

// The tree reading comes next; until then every read answers E_NOTIMPL.
HRESULT CQECompositeRowset::fetchColumnValue(CQERowsetColumn*, VARIANT*) { return E_UNEXPECTED; }
HRESULT CQECompositeRowset::closeRowset() { return rootRowset ? rootRowset->Close() : S_OK; }
HRESULT CQECompositeRowset::readFirstRecord() { return E_NOTIMPL; }
HRESULT CQECompositeRowset::readNextRecord(bool) { return E_NOTIMPL; }
HRESULT CQECompositeRowset::readLastRecord() { return E_NOTIMPL; }
HRESULT CQECompositeRowset::getBookmark(VARIANT*) { return E_NOTIMPL; }
HRESULT CQECompositeRowset::moveToBookmark(const VARIANT&) { return E_NOTIMPL; }
bool CQECompositeRowset::isBOF() { return CQERowsetBase::isBOF(); }
bool CQECompositeRowset::isEOF() { return CQERowsetBase::isEOF(); }
HRESULT CQECompositeRowset::fireWillMove(QEMoveTypeEnum) { return S_OK; }
HRESULT CQECompositeRowset::fireMoveComplete(QEMoveTypeEnum, bool) { return S_OK; }
HRESULT CQECompositeRowset::setClientBindingInfo(const VARIANT& bindingInfo) {
    return VariantCopy(&clientBindingInfo, &bindingInfo);
}
HRESULT CQECompositeRowset::Cancel() { return S_OK; }
HRESULT CQECompositeRowset::get_State(QERowsetStateEnum*) { return E_NOTIMPL; }
HRESULT CQECompositeRowset::get_Columns(IQERowsetColumns**) { return E_NOTIMPL; }
HRESULT CQECompositeRowset::get_ParameterOutputValues(IQEParameterValues**) { return E_NOTIMPL; }
HRESULT CQECompositeRowset::get_Name(BSTR*) { return E_NOTIMPL; }
HRESULT CQECompositeRowset::put_Name(BSTR) { return E_NOTIMPL; }
HRESULT CQECompositeRowset::BuildTableForRowset(IQETable**) { return E_NOTIMPL; }
