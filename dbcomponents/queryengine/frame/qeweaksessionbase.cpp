/*
 * Ties an object to a session through the session's anchor, and hands out the session's interface
 * only while the anchor still yields one.
 */
#include "qeweaksessionbase.h"

#include "qesession.h"

void QEWeakSessionBase::attachSession(CQESession* session) noexcept {
    anchor = session ? session->getAnchor() : nullptr;
}

HRESULT QEWeakSessionBase::getSessionInterface(IQESession** ppSession) const noexcept {
    if (!ppSession)
        return E_POINTER;
    *ppSession = nullptr;
    CQESession* session = getQESession();
    if (!session)
        return E_UNEXPECTED;
    IQESession* face = session;
    // This reference belongs to the caller.
    face->AddRef();
    *ppSession = face;
    return S_OK;
}
