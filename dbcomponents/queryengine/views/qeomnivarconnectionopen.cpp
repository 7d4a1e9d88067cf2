// The semantic-view connection's life cycle: opening (the view loaded, its data connections
// prepared, the used child connections opened), logging off, its child connections and the
// logon requests handed to them.
#include "qeomnivarconnection.h"

#include "comidentity.h"
#include "loadomnivarview.h"
#include "preparedataconnections.h"
#include "qeassert.h"
#include "qeconnectionerrors.h"
#include "qeerrorraise.h"
#include "qeomnivarerrors.h"
#include "qeomnivarsource.h"
#include "qeproperties.h"

#include "atl/comvariant.h"

namespace {

// Whether the connection is one of the collection's, by identity.
HRESULT containsConnection(IQEConnections* connections, IQEConnection* connection, bool& found) {
    found = false;
    if (!connections)
        return S_OK;
    LONG count = 0;
    HRESULT hr = connections->get_Count(&count);
    if (FAILED(hr))
        return hr;
    for (LONG i = 0; i < count && !found; ++i) {
        CComPtr<IQEConnection> item;
        hr = connections->get_Item(i, &item);
        if (FAILED(hr))
            return hr;
        found = IsSameObject(item, connection);
    }
    return S_OK;
}

// Calls visit(child) for each connection of the collection, in index order, whose State is not
// QEConnectionOpen, until it answers true (done). A failure of Count, Item or State ends the walk
// and is returned; else the last result visit gave (S_OK when none).
template <class Visit>
HRESULT forEachChildNotOpen(IQEConnections* connections, Visit&& visit) {
    LONG count = 0;
    HRESULT hr = connections ? connections->get_Count(&count) : S_OK;
    if (FAILED(hr))
        return hr;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEConnection> child;
        hr = connections->get_Item(i, &child);
        if (FAILED(hr))
            return hr;
        QEConnectionStateEnum childState = QEConnectionClosed;
        hr = child->get_State(&childState);
        if (FAILED(hr))
            return hr;
        if (childState == QEConnectionOpen)
            continue;
        bool done = false;
        hr = visit(child.p, done);
        if (done)
            return hr;
    }
    return hr;
}

} // namespace

HRESULT CQEOmnivarConnection::open(QEOpenConnectionOptionEnum options) {
    return openUsedChildren(usedChildConnections, options);
}

HRESULT CQEOmnivarConnection::openUsedChildren(IQEConnections* usedConnections,
                                               QEOpenConnectionOptionEnum options) {
    if (!parentChildQUIDMapping) {
        CQEProperties* made = nullptr;
        const HRESULT hr = CQEProperties::Create(&made, getQESession(), false, true, false);
        if (FAILED(hr))
            return hr;
        parentChildQUIDMapping.Attach(static_cast<IQEProperties*>(made));
    }
    // The load's own failure is not handed on: the caller learns whether the view went away.
    if (FAILED(LoadOmnivarView(*this, false))) {
        if (IsDisconnected())
            return raiseOmnivar(kQEOmnivarDisconnected, kQEOmnivarDisconnectedMessage);
        return raiseOmnivar(kQEOmnivarLoadFailed);
    }
    if ((options & QEOpenConnection_DesignOnly) &&
        (state == QEConnectionOpen || state == QEConnectionOpenDesignOnly))
        return S_OK;
    HRESULT hr = PrepareDataConnections(*this);
    if (FAILED(hr))
        return SetQEErrorFromComCall(getQESession(), hr, kQEOmnivarSourceFile, 0);
    if (!usedConnections)
        return raiseOmnivar(E_POINTER);

    bool failed = false;
    hr = forEachChildNotOpen(usedConnections, [&](IQEConnection* child, bool& done) -> HRESULT {
        const HRESULT opened = child->Open(QEOpenConnection_Default);
        if (SUCCEEDED(opened))
            return S_OK;
        done = failed = true;
        // A child the caller sees speaks for itself; one only used here is reported as the
        // logon to the underlying database.
        bool exposed = false;
        const HRESULT looked = containsConnection(childConnections, child, exposed);
        if (FAILED(looked))
            return looked;
        if (exposed)
            return opened;
        return raiseOmnivar(kQEConnectionOpenFailed, kQEChildLogonFailedMessage, true);
    });
    if (FAILED(hr) || failed)
        return hr;
    state = QEConnectionOpen;
    return S_OK;
}

HRESULT CQEOmnivarConnection::logoff() {
    // The view stays loaded.
    state = QEConnectionOpenDesignOnly;
    if (!usedChildConnections)
        return S_OK;
    LONG count = 0;
    HRESULT hr = usedChildConnections->get_Count(&count);
    if (FAILED(hr)) {
        QE_ASSERT(false);
        return hr;
    }
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEConnection> child;
        hr = usedChildConnections->get_Item(i, &child);
        if (FAILED(hr)) {
            QE_ASSERT(false);
            return hr;
        }
        child->Close();
    }
    return S_OK;
}

HRESULT CQEOmnivarConnection::getChildConnections(IQEConnections** ppConnections, bool load) {
    if (!ppConnections)
        return raiseOmnivar(E_POINTER);
    *ppConnections = nullptr;
    if (!childConnections)
        return raiseOmnivar(E_UNEXPECTED);
    if (load) {
        HRESULT hr = LoadOmnivarView(*this, false);
        if (FAILED(hr))
            return SetQEErrorFromComCall(getQESession(), hr, kQEOmnivarSourceFile, 0);
        hr = PrepareDataConnections(*this);
        if (FAILED(hr))
            return SetQEErrorFromComCall(getQESession(), hr, kQEOmnivarSourceFile, 0);
    }
    *ppConnections = childConnections;
    (*ppConnections)->AddRef();
    return S_OK;
}

HRESULT CQEOmnivarConnection::handleLogonUIRequest(const VARIANT& requestHandleId, BSTR context,
                                                   IQEProperties* logonUIProperties,
                                                   IQEProperties** ppProperties) {
    bool handed = false;
    const HRESULT hr =
        forEachChildNotOpen(usedChildConnections, [&](IQEConnection* child, bool& done) {
            done = handed = true;
            CComVariant request(requestHandleId);
            return child->HandleDbLogonUIRequest(request, context, logonUIProperties,
                                                 ppProperties);
        });
    if (handed || FAILED(hr))
        return hr;
    // No child is waiting for its logon.
    QE_ASSERT(false);
    return hr;
}
