#include "qepersistimpl.h"

HRESULT IQEPersistImpl::PrepareToSave(UINT saveStateCookie) {
    if (saveStateCookie == 0)
        return E_UNEXPECTED;
    // The cookie is resolved to its save state here once saves exist.
    return E_NOTIMPL;
}

HRESULT IQEPersistImpl::SaveObject(UINT saveStateCookie) {
    if (saveStateCookie == 0)
        return E_UNEXPECTED;
    return E_NOTIMPL;
}

HRESULT IQEPersistImpl::get_IsOffline(VARIANT_BOOL* pIsOffline) {
    if (!pIsOffline)
        return E_POINTER;
    *pIsOffline = getIsOffline() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT IQEPersistImpl::put_IsOffline(VARIANT_BOOL offline) {
    setIsOffline(offline != VARIANT_FALSE);
    return S_OK;
}

HRESULT IQEPersistImpl::prepareToSave(QESaveState&) {
    return E_NOTIMPL;
}

HRESULT IQEPersistImpl::saveObject(QESaveState&, QERecordArchiveBase&) {
    return E_NOTIMPL;
}
