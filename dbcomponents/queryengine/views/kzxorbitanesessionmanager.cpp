#include "kzxorbitanesessionmanager.h"

// The logon to the report server comes with the report server's client objects; until then the
// members answer E_NOTIMPL.

HRESULT CKZXOrbitaneSessionManager::put_OrbitaneSession(IUnknown*) {
    return E_NOTIMPL;
}

HRESULT CKZXOrbitaneSessionManager::get_OrbitaneSession(IUnknown**) {
    return E_NOTIMPL;
}

HRESULT CKZXOrbitaneSessionManager::put_OrbitaneToken(BSTR) {
    return E_NOTIMPL;
}

HRESULT CKZXOrbitaneSessionManager::get_OrbitaneToken(BSTR*) {
    return E_NOTIMPL;
}

HRESULT CKZXOrbitaneSessionManager::put_ClientMode(VARIANT_BOOL) {
    return E_NOTIMPL;
}

HRESULT CKZXOrbitaneSessionManager::get_State(VARIANT_BOOL*) {
    return E_NOTIMPL;
}

HRESULT CKZXOrbitaneSessionManager::put_OrbitaneLogonInfo(BSTR, BSTR, BSTR, BSTR) {
    return E_NOTIMPL;
}

HRESULT CKZXOrbitaneSessionManager::put_MetaDataSession(IUnknown*) {
    return E_NOTIMPL;
}

HRESULT CKZXOrbitaneSessionManager::get_MetaDataSession(IUnknown**) {
    return E_NOTIMPL;
}
