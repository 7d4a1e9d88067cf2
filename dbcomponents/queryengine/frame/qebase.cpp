/*
 * Ties an engine object to its session and keeps the reference count in step with that tie. The
 * flag refCountSession records whether the current pointer carries a reference, so binding,
 * rebinding and destruction all consult it before they add or release one.
 */
#include "qebase.h"

#include "qeassert.h"
#include "qemessage.h"
#include "qesession.h"

namespace {

void addSessionRef(CQESession* session) noexcept {
    static_cast<IQESession*>(session)->AddRef();
}

void releaseSessionRef(CQESession* session) noexcept {
    static_cast<IQESession*>(session)->Release();
}

} // namespace

QEBase::QEBase(CQESession* session, bool refCount) noexcept
    : qeSession(session), refCountSession(refCount) {
    if (refCountSession && qeSession)
        addSessionRef(qeSession);
}

QEBase::~QEBase() {
    QE_ASSERT(!refCountSession || qeSession != NULL);
    if (refCountSession && qeSession) {
        CQESession* session = qeSession;
        // The pointer is cleared before the release, which may destroy the session.
        qeSession = nullptr;
        releaseSessionRef(session);
    }
}

HRESULT QEBase::setQESession(CQESession* session, bool refCount) noexcept {
    // The new reference comes first, so rebinding to the same session is harmless: a count of 1
    // goes to 2 and back to 1, never to 0.
    if (refCount && session)
        addSessionRef(session);
    // Read before the flag is overwritten, because only the old flag tells whether the old session
    // is owed a release.
    CQESession* previous = refCountSession ? qeSession : nullptr;
    qeSession = session;
    refCountSession = refCount;
    if (previous)
        releaseSessionRef(previous);
    return S_OK;
}

void QEBase::dependencyDestroyed(QEBase*) {}

HRESULT QEBase::getSessionInterface(IQESession** ppSession) const noexcept {
    if (!ppSession)
        return E_POINTER;
    *ppSession = nullptr;
    if (!qeSession)
        return E_UNEXPECTED;
    IQESession* session = static_cast<IQESession*>(qeSession);
    session->AddRef();
    *ppSession = session;
    return S_OK;
}

void QEBase::loadQEMessage(NQLib500::SWCharString& text, uint32_t messageId,
                           bool inSessionLanguage) const {
    text = LoadQEMessage(messageId, inSessionLanguage ? qeSession : nullptr);
}
