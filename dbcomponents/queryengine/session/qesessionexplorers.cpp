// The session's explorers: each is told when a connection of the session opens or closes.
#include "qesession.h"

#include "qeerrorraise.h"
#include "qeexplorer.h"

#include <new>

HRESULT CQESession::get_DatabaseExplorer(IQEExplorer** ppExplorer) {
    if (!ppExplorer)
        return SetQEError("QESession", 0, E_POINTER, 0, this);
    *ppExplorer = nullptr;
    // Each call makes a new explorer. The reference that Create gives passes to the caller on
    // success.
    CQEExplorer* explorer = nullptr;
    HRESULT hr = CQEExplorer::Create(&explorer, this);
    if (FAILED(hr))
        return hr;
    if (!explorer)
        return SetQEError("QESession", 0, E_FAIL, 0, this);
    IQEExplorer* face = explorer;
    hr = addExplorer(explorer);
    if (FAILED(hr)) {
        // The explorer could not be registered, so the reference from Create is dropped here and
        // the caller's pointer stays null.
        face->Release();
        return hr;
    }
    cacheDteObjects();
    *ppExplorer = face;
    return S_OK;
}

// Enters the explorer in the set first and then makes the session its dependent; if the second
// step fails the first is undone. The set holds plain pointers and takes no reference.
HRESULT CQESession::addExplorer(CQEExplorer* explorer) noexcept {
    if (!explorer)
        return E_POINTER;
    {
        const std::lock_guard<std::mutex> guard(connectionsLock);
        try {
            explorers.insert(explorer);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    // Called with connectionsLock free: the mutex is not recursive, so a call back into the
    // session that needs it would otherwise deadlock.
    const HRESULT hr = explorer->addDependentObject(this);
    if (FAILED(hr)) {
        const std::lock_guard<std::mutex> guard(connectionsLock);
        explorers.erase(explorer);
    }
    return hr;
}

// Accepts an object of another kind too: the comparison is made on the QEBase pointers, and false
// says that the object was not in the set.
bool CQESession::forgetExplorer(QEBase* object) noexcept {
    const std::lock_guard<std::mutex> guard(connectionsLock);
    for (auto it = explorers.begin(); it != explorers.end(); ++it) {
        if (static_cast<QEBase*>(*it) == object) {
            explorers.erase(it);
            return true;
        }
    }
    return false;
}

std::set<CQEExplorer*> CQESession::getExplorers() const {
    const std::lock_guard<std::mutex> guard(connectionsLock);
    return explorers;
}

// Walks a copy of the set, so the lock is free while the explorers run and they may call back into
// the session. An explorer added during the walk is not told of this connection.
void CQESession::notifyConnectionOpened(CQEConnection* connection) {
    for (CQEExplorer* explorer : getExplorers())
        explorer->onConnectionOpened(connection);
}

void CQESession::notifyConnectionClosed(CQEConnection* connection) {
    for (CQEExplorer* explorer : getExplorers())
        explorer->onConnectionClosed(connection);
}
