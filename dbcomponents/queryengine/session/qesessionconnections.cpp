// The session's list of connections: every live connection of the session in the order it was
// made or loaded, held without references.
#include "qesession.h"

#include "qeassert.h"
#include "qeconnection.h"
#include "qeconnections.h"
#include "qeerrorraise.h"

#include "atl/comptr.h"
#include "iqetable.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace {

constexpr const char* kSourceFile = "QESession";

} // namespace

HRESULT CQESession::CreateConnection(IQEConnection** ppConnection) {
    if (!ppConnection)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, this);
    *ppConnection = nullptr;
    CQEConnection* connection = nullptr;
    HRESULT hr = CQEConnection::CreateInstance(&connection, this);
    if (FAILED(hr))
        return hr;
    if (!connection)
        return SetQEError(kSourceFile, 0, E_FAIL, 0, this);
    IQEConnection* face = connection;
    face->AddRef();
    hr = addConnection(connection);
    if (FAILED(hr)) {
        face->Release();
        return hr;
    }
    cacheDteObjects();
    *ppConnection = face;
    return S_OK;
}

HRESULT CQESession::addConnection(CQEConnection* connection) noexcept {
    if (!connection)
        return E_POINTER;
    {
        const std::lock_guard<std::mutex> guard(connectionsLock);
        try {
            connections.push_back(connection);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    const HRESULT hr = connection->addDependentObject(this);
    if (FAILED(hr)) {
        // Another thread may have added its connection meanwhile: this one leaves by identity.
        const std::lock_guard<std::mutex> guard(connectionsLock);
        const auto found = std::find(connections.rbegin(), connections.rend(), connection);
        if (found != connections.rend())
            connections.erase(std::next(found).base());
    }
    return hr;
}

std::vector<CQEConnection*> CQESession::getConnections() const {
    const std::lock_guard<std::mutex> guard(connectionsLock);
    return connections;
}

CQEConnection* CQESession::findConnection(IQEConnection* connection) const noexcept {
    if (!connection)
        return nullptr;
    CComPtr<IUnknown> identity;
    if (FAILED(connection->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
        return nullptr;
    const std::lock_guard<std::mutex> guard(connectionsLock);
    for (CQEConnection* candidate : connections) {
        if (!candidate) {
            QE_ASSERT(false);
            continue;
        }
        // The session's own connections answer their identity without a call.
        if (candidate->GetUnknown() == identity.p)
            return candidate;
    }
    return nullptr;
}

CQEConnection* CQESession::findConnectionOfTable(IQETable* table) const noexcept {
    if (!table)
        return nullptr;
    CComPtr<IQEConnection> connection;
    if (FAILED(table->get_Connection(&connection)) || !connection)
        return nullptr;
    return findConnection(connection);
}

HRESULT CQESession::enumConnections(QEConnectionCallback callback, void* context, bool onlyOpen,
                                    bool stopOnError) {
    if (!callback)
        return raise(E_POINTER);
    std::vector<CQEConnection*> walk;
    try {
        walk = getConnections();
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    for (CQEConnection* connection : walk) {
        {
            // A callback may have ended a connection further down the list.
            const std::lock_guard<std::mutex> guard(connectionsLock);
            if (std::find(connections.begin(), connections.end(), connection) ==
                connections.end())
                continue;
        }
        if (onlyOpen) {
            QEConnectionStateEnum state = QEConnectionClosed;
            if (FAILED(connection->get_State(&state)))
                state = QEConnectionClosed;
            if (state != QEConnectionOpen && state != QEConnectionOpenDesignOnly)
                continue;
        }
        const HRESULT hr = callback(connection, context);
        if (hr == S_FALSE)
            return S_OK;
        if (FAILED(hr) && stopOnError)
            return hr;
    }
    return S_OK;
}

void CQESession::dependencyDestroyed(QEBase* object) {
    if (forgetExplorer(object))
        return;
    const std::lock_guard<std::mutex> guard(connectionsLock);
    const auto found =
        std::find_if(connections.begin(), connections.end(), [object](CQEConnection* connection) {
            return static_cast<QEBase*>(connection) == object;
        });
    if (found != connections.end())
        connections.erase(found);
}

HRESULT CQESession::CreateConnections(IQEConnections** ppConnections) {
    if (!ppConnections)
        return raise(E_POINTER);
    *ppConnections = nullptr;
    CQEConnections* made = nullptr;
    const HRESULT hr = CQEConnections::Create(&made, this);
    if (FAILED(hr))
        return hr;
    if (!made)
        return raise(E_FAIL);
    *ppConnections = made;
    return S_OK;
}

HRESULT CQESession::get_Connections(IQEConnections** ppConnections) {
    if (!ppConnections)
        return raise(E_POINTER);
    *ppConnections = nullptr;
    CComPtr<IQEConnections> made;
    HRESULT hr = CreateConnections(&made);
    if (FAILED(hr))
        return hr;
    try {
        for (CQEConnection* connection : getConnections()) {
            hr = made->Add(connection);
            if (FAILED(hr))
                return hr;
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    *ppConnections = made.Detach();
    return S_OK;
}
