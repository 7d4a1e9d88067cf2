/*
 * Gathers the answers of a session's connections to a locale change and looks them up later.
 * Create makes the object, ties it to the session and runs collect, which fills the entry list;
 * needRefresh then searches that list without asking a driver again.
 */
#include "qelocalechangeresult.h"

#include "comidentity.h"
#include "qeconnection.h"
#include "qeerrorraise.h"
#include "qesession.h"

#include "atl/comobject.h"

#include <new>

namespace {

constexpr const char* kSourceFile = "QELocaleChangeResult";

} // namespace

HRESULT CQELocaleChangeResult::Create(CQELocaleChangeResult** ppResult, CQESession* session,
                                      uint32_t mode) noexcept {
    if (!ppResult)
        return E_POINTER;
    *ppResult = nullptr;
    CComObject<CQELocaleChangeResult>* made = nullptr;
    if (FAILED(CComObject<CQELocaleChangeResult>::CreateInstance(&made)) || !made)
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    // CreateInstance returns an object without a reference; this one keeps it alive during collect
    // and passes to the caller on success.
    made->AddRef();
    made->setQESession(session, true);
    HRESULT hr;
    // collect grows a vector, and bad_alloc must not leave a noexcept function.
    try {
        hr = made->collect(mode);
    } catch (const std::bad_alloc&) {
        hr = SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    }
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    *ppResult = made;
    return S_OK;
}

HRESULT CQELocaleChangeResult::collect(uint32_t mode) {
    if (!qeSession || mode > 1)
        return S_OK;
    for (CQEConnection* connection : qeSession->getConnections()) {
        const LCID locale =
            mode == 0 ? qeSession->getProductLocale() : qeSession->getPreferredViewLocale();
        uint16_t flag = 0;
        // A connection whose driver cannot be told gives no answer.
        if (FAILED(connection->notifyEvent(mode, locale, uint64_t(uintptr_t(&flag)))))
            continue;
        // The sign is kept when the 16-bit answer is widened: 0xFFFF is stored as -1, not as
        // 65535.
        entries.push_back({CComPtr<IQEConnection>(connection), int32_t(int16_t(flag))});
    }
    return S_OK;
}

HRESULT CQELocaleChangeResult::needRefresh(IQEConnection* pConnection, LONG* pNeedRefresh) {
    if (!pNeedRefresh)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, qeSession);
    *pNeedRefresh = 0;
    for (const Entry& entry : entries) {
        if (IsSameObject(entry.connection, pConnection)) {
            *pNeedRefresh = entry.needRefresh;
            break;
        }
    }
    return S_OK;
}
