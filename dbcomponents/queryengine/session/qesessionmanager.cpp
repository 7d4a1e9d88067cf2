// The report-server session manager and the loader callback that the host sets on a session.
#include "qesession.h"

#include "atl/comptr.h"

// The reference that QueryInterface gives becomes the session's own, so there is no further
// AddRef. Null is refused, which means this method can replace a manager but not clear it.
HRESULT CQESession::put_OrbitaneSessionManager(IUnknown* pSessionManager) {
    IKZXOrbitaneSessionManager* manager = nullptr;
    if (!pSessionManager ||
        FAILED(pSessionManager->QueryInterface(IID_IKZXOrbitaneSessionManager,
                                               reinterpret_cast<void**>(&manager))) ||
        !manager)
        return raise(E_POINTER);
    {
        const std::lock_guard<std::mutex> guard(slotsLock);
        // After the swap the local pointer holds the former manager. It is released outside the
        // lock, since a last Release can run foreign code that calls back into the session.
        std::swap(manager, sessionManager);
    }
    if (manager)
        manager->Release();
    return S_OK;
}

HRESULT CQESession::get_OrbitaneSessionManager(IUnknown** ppSessionManager) {
    if (!ppSessionManager)
        return raise(E_POINTER);
    *ppSessionManager = nullptr;
    const CComPtr<IKZXOrbitaneSessionManager> manager = getSessionManager();
    if (!manager)
        return S_OK;
    // Asking for IUnknown gives the caller its own reference and, by the COM rules, the object's
    // identity pointer. With no manager set, the result was S_OK and null.
    return manager->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppSessionManager));
}

HRESULT CQESession::setSessionLoaderCallback(IQESessionLoaderCallback* pCallback) {
    // Starts as the new callback, so that the swap below both stores it and brings out the old
    // one. Null is accepted here and clears the callback.
    IQESessionLoaderCallback* previous = pCallback;
    {
        const std::lock_guard<std::mutex> guard(slotsLock);
        // Setting the same callback again must leave its reference count alone, so it returns
        // before the AddRef.
        if (loaderCallback == pCallback)
            return S_OK;
        if (pCallback)
            pCallback->AddRef();
        std::swap(previous, loaderCallback);
    }
    if (previous)
        previous->Release();
    return S_OK;
}

HRESULT CQESession::getSessionLoaderCallback(IQESessionLoaderCallback** ppCallback) const noexcept {
    if (!ppCallback)
        return E_FAIL;
    const std::lock_guard<std::mutex> guard(slotsLock);
    *ppCallback = loaderCallback;
    // The reference is taken under the lock; otherwise another thread could replace the callback
    // and release it before the caller owns it.
    if (loaderCallback)
        loaderCallback->AddRef();
    return S_OK;
}

HRESULT CQESession::getOrbitaneToken(BSTR* pToken) const noexcept {
    if (!pToken)
        return E_POINTER;
    *pToken = nullptr;
    const CComPtr<IKZXOrbitaneSessionManager> manager = getSessionManager();
    // The manager is called without slotsLock, kept alive by the local reference. A session
    // without a manager succeeds with a null token.
    return manager ? manager->get_OrbitaneToken(pToken) : S_OK;
}

CComPtr<IKZXOrbitaneSessionManager> CQESession::getSessionManager() const noexcept {
    const std::lock_guard<std::mutex> guard(slotsLock);
    return CComPtr<IKZXOrbitaneSessionManager>(sessionManager);
}
