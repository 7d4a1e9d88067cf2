// The connection's life cycle: logging on (also asynchronously, completed by State), cancelling
// a logon, closing and logging off, the events around them, and the other calls that need the
// driver connection.
#include "qeconnection.h"

#include "connectionproperties.h"
#include "dberrorinfo.h"
#include "qeassert.h"
#include "qeconnectionerrors.h"
#include "qesession.h"

#include "iqeconnections.h"

namespace {

// "Can Connect Async": whether a logon still running can be cancelled.
constexpr uint32_t kCanConnectAsync = 216;

// Each option is its own bit, so they combine: Asynchronous together with DesignOnly gives
// asynchronous 1, designOnly 1 and initializeOnly 0. Fields not set here stay 0 from the value
// initialisation.
DbLogonOptions logonOptionsOf(QEOpenConnectionOptionEnum options) noexcept {
    DbLogonOptions record{};
    record.size = sizeof(DbLogonOptions);
    record.asynchronous = (options & QEOpenConnection_Asynchronous) ? 1 : 0;
    record.designOnly = (options & QEOpenConnection_DesignOnly) ? 1 : 0;
    record.initializeOnly = (options & QEOpenConnection_InitializeOnly) ? 1 : 0;
    return record;
}

} // namespace

HRESULT CQEConnection::Open(QEOpenConnectionOptionEnum connectOptions) {
    const bool designOnly = (connectOptions & QEOpenConnection_DesignOnly) != 0;
    // Being open already is answered with S_FALSE, a success code, and no event fires. A
    // design-only connection satisfies only another design-only request; a full request on it goes
    // on to open().
    if (state == QEConnectionOpen || (designOnly && state == QEConnectionOpenDesignOnly))
        return raise(S_FALSE, kQEOpenConnectionMessage);
    return open(connectOptions);
}

// Fires WillConnect, then logs on through this connection's own driver or, when it has child
// connections, by opening those that are not open yet. Polls from get_State go straight to
// openServer, so they do not fire WillConnect again.
HRESULT CQEConnection::open(QEOpenConnectionOptionEnum options) {
    VARIANT_BOOL useDefault = VARIANT_TRUE;
    Fire_WillConnect(this, &useDefault);
    if (!childConnections) {
        const HRESULT hr = openServer(options);
        return FAILED(hr) ? hr : S_OK;
    }

    LONG count = 0;
    HRESULT hr = childConnections->get_Count(&count);
    if (FAILED(hr))
        return hr;
    DbConnectionHandle lastOpened = nullptr;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEConnection> child;
        hr = childConnections->get_Item(i, &child);
        if (FAILED(hr))
            return hr;
        QEConnectionStateEnum childState = QEConnectionClosed;
        hr = child->get_State(&childState);
        if (FAILED(hr))
            return hr;
        if (childState == QEConnectionOpen)
            continue;
        hr = child->Open(QEOpenConnection_Default);
        if (FAILED(hr))
            return hr;
        // The collection hands out interfaces; the session leads back to the CQEConnection that
        // holds the driver handle. Without a session, or when it does not find the child, the
        // handle is null.
        const CQEConnection* opened = qeSession ? qeSession->findConnection(child) : nullptr;
        lastOpened = opened ? opened->getDllServerHandle() : nullptr;
    }
    // Borrowed from the last child opened in this call. The child logs its own handle off, which
    // is why logoff() only clears this copy when there are children.
    dllServerHandle = lastOpened;
    state = QEConnectionOpen;
    return S_OK;
}

// Runs for the first attempt and again for each poll by get_State while the state is Opening, so
// it must stand repetition: the logon record is rebuilt each time, and dllServerHandle hands the
// driver whatever the earlier attempt left in it.
HRESULT CQEConnection::openServer(QEOpenConnectionOptionEnum options) {
    if (!openAllowed)
        return raise(kQEConnectionOpenFailed, kQEOpenFailedMessage);
    HRESULT hr = ensureDriverChosen();
    if (FAILED(hr))
        return hr;
    DbRecordPtr<DbLogonInfo> logon;
    hr = makeLogonInfo(logon);
    if (FAILED(hr))
        return hr;
    // S_FALSE passes the FAILED test above, so it needs its own check. getLogonUIProperties and
    // updateLogonInfo get the same answer and go on.
    if (hr == S_FALSE) {
        // Single sign-on was asked for and the stored credentials are missing.
        state = QEConnectionClosed;
        Fire_ConnectComplete(this, QEEventStatus_Error);
        return raise(kQEConnectionOpenFailed, kQESsoCredentialsMessage);
    }

    const DbLogonOptions logonOptions = logonOptionsOf(options);
    DbRecordPtr<DbLogonInfo> updated;
    DbErrorInfo* chain = nullptr;
    const DbResult result = dbDll->logonServer(logon.get(), updated, &logonOptions,
                                               currentDirectory, &dllServerHandle, &chain);
    // What the driver returned replaces the logon properties, also after a failure.
    if (updated && FAILED(refreshBinaryLogonData(*updated)))
        QE_ASSERT(false);
    updated.reset();
    markPasswordProperties();

    // No ConnectComplete yet: it comes from the get_State call that finds the logon finished or
    // failed, or from Cancel.
    if (result == DbErr_StillRunning) {
        ReleaseDbErrorInfo(chain);
        state = QEConnectionOpening;
        return S_OK;
    }
    if (result != DbErr_NoError) {
        // A failed logon holds no driver connection, so nothing logs off what the driver never
        // gave.
        dllServerHandle = nullptr;
        state = QEConnectionClosed;
        Fire_ConnectComplete(this, QEEventStatus_Error);
        return raiseDriverError(result, chain);
    }
    ReleaseDbErrorInfo(chain);

    // Set before the driver is asked for details, because fetchServerName refuses a connection
    // that isOpen() does not report as open. The logon stands even if those details fail:
    // databaseType or serverName then keeps its earlier value.
    state = QEConnectionOpen;
    uint32_t changes = 0;
    resyncCapabilityProperties(changes);
    NQLib500::SWCharString text;
    if (SUCCEEDED(getDatabaseType(text)))
        databaseType = std::move(text);
    else
        QE_ASSERT(false);
    if (SUCCEEDED(fetchServerName(text)))
        serverName = std::move(text);
    else
        QE_ASSERT(false);
    if (qeSession)
        qeSession->notifyConnectionOpened(this);
    Fire_ConnectComplete(this, QEEventStatus_Ok);
    return S_OK;
}

HRESULT CQEConnection::get_State(QEConnectionStateEnum* pState) {
    if (!pState)
        return raise(E_POINTER);
    // Reading the state is what moves an asynchronous logon forward. Each call made while Opening
    // asks the driver again, and the caller sees Opening, Open, or an error together with Closed.
    if (state == QEConnectionOpening) {
        // Only the asynchronous bit goes with the poll.
        const HRESULT hr = openServer(QEOpenConnection_Asynchronous);
        if (FAILED(hr)) {
            state = QEConnectionClosed;
            *pState = QEConnectionClosed;
            return hr;
        }
    }
    *pState = state;
    return S_OK;
}

HRESULT CQEConnection::Cancel() {
    if (state == QEConnectionClosed)
        return raise(kQEConnectionClosed, kQEClosedConnectionMessage);
    if (state == QEConnectionOpen)
        return Close();
    // The default is false, so a driver that does not declare the ability gets no cancel call. The
    // refusal leaves the state at Opening, which is how Close learns that it still has to log off.
    if (!GetConnectionPropertyBool(this, kCanConnectAsync, false))
        return raise(E_NOTIMPL, kQENotThisConnectionMessage);
    DbErrorInfo* chain = nullptr;
    const DbResult result =
        dbDll ? dbDll->cancelLogon(dllServerHandle, &chain) : DbResult(DbErr_NoError);
    // Handle and state are reset before the result is looked at, so the connection is closed even
    // when the driver reports an error for the cancel.
    dllServerHandle = nullptr;
    state = QEConnectionClosed;
    Fire_ConnectComplete(this, QEEventStatus_Canceled);
    if (result != DbErr_NoError)
        return raiseDriverError(result, chain);
    ReleaseDbErrorInfo(chain);
    return S_OK;
}

HRESULT CQEConnection::Close() {
    if (state == QEConnectionClosed)
        return S_OK;
    // Rowsets go first, while the driver connection they were opened on still exists. A failure
    // here does not stop the close.
    closeDriverRowsets();
    // The state decides, not Cancel's result, since Cancel can return an error and still have
    // closed the connection. After a successful cancel ConnectComplete has already fired with
    // Canceled, so no disconnect events follow. If the driver cannot cancel, the normal logoff
    // below takes over.
    if (state == QEConnectionOpening) {
        Cancel();
        if (state == QEConnectionClosed)
            return S_OK;
    }
    Fire_WillDisconnect(this);
    // Closed before the logoff: a Close arriving meanwhile returns at once, and a failed logoff
    // still ends in the closed state. The failure shows in the return value and in the status of
    // Disconnected.
    state = QEConnectionClosed;
    const HRESULT hr = logoff();
    if (FAILED(hr))
        QE_ASSERT(false);
    if (qeSession)
        qeSession->notifyConnectionClosed(this);
    Fire_Disconnected(this, FAILED(hr) ? QEEventStatus_Error : QEEventStatus_Ok);
    return hr;
}

HRESULT CQEConnection::logoffServer() {
    return logoff();
}

HRESULT CQEConnection::logoff() {
    if (!childConnections) {
        // A null handle means that nothing is logged on, so a second logoff succeeds without
        // calling the driver.
        if (!dllServerHandle)
            return S_OK;
        QE_ASSERT(dbDll);
        DbErrorInfo* chain = nullptr;
        const DbResult result =
            dbDll ? dbDll->logoffServer(dllServerHandle, &chain) : DbResult(DbErr_NoError);
        // Gone whatever the driver answered.
        dllServerHandle = nullptr;
        if (result != DbErr_NoError)
            return raiseDriverError(result, chain);
        ReleaseDbErrorInfo(chain);
        return S_OK;
    }

    LONG count = 0;
    HRESULT hr = childConnections->get_Count(&count);
    if (FAILED(hr)) {
        QE_ASSERT(false);
        return hr;
    }
    // A child whose Close fails is asserted and passed over, so that the remaining children are
    // still closed.
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEConnection> child;
        hr = childConnections->get_Item(i, &child);
        if (FAILED(hr))
            return hr;
        if (FAILED(child->Close()))
            QE_ASSERT(false);
    }
    dllServerHandle = nullptr;
    return S_OK;
}

HRESULT CQEConnection::closeDriverRowsets() {
    if (keptDriverRowsets.empty())
        return S_OK;
    for (const auto& [key, rowset] : keptDriverRowsets) {
        // Null rowsets, and all of them when no driver is loaded, need no driver call; the clear
        // after the loop drops their entries.
        if (!rowset || !dbDll)
            continue;
        DbErrorInfo* chain = nullptr;
        const DbResult result = dbDll->closeRowset(rowset, &chain);
        if (result != DbErr_NoError)
            return raiseDriverError(result, chain);
        ReleaseDbErrorInfo(chain);
    }
    keptDriverRowsets.clear();
    return S_OK;
}

HRESULT CQEConnection::notifyEvent(uint32_t eventCode, uint64_t arg1, uint64_t arg2) {
    if (!dbDll)
        return raise(kQEConnectionNoDriver, kQENoDriverMessage);
    DbErrorInfo* chain = nullptr;
    const DbResult result = dbDll->notifyEvent(dllServerHandle, eventCode, arg1, arg2, &chain);
    if (result != DbErr_NoError)
        return raiseDriverError(result, chain);
    ReleaseDbErrorInfo(chain);
    return S_OK;
}

HRESULT CQEConnection::getNativeConnectionPtr(IUnknown** ppNative) {
    if (!ppNative)
        return raise(E_POINTER);
    *ppNative = nullptr;
    // S_OK does not promise a pointer: it stays null when nothing is logged on, and a driver
    // without this function also counts as success. Callers have to test the pointer as well as
    // the result.
    if (!dllServerHandle)
        return S_OK;
    if (!dbDll)
        return raise(E_UNEXPECTED);
    DbErrorInfo* chain = nullptr;
    const DbResult result = dbDll->getNativeConnectionPtr(dllServerHandle, ppNative, &chain);
    if (result == DbErr_NoError || result == DbErr_NotImplemented) {
        ReleaseDbErrorInfo(chain);
        return S_OK;
    }
    return raiseDriverError(result, chain);
}

HRESULT CQEConnection::get_NativeConnectionPtr(IUnknown** ppNative) {
    return getNativeConnectionPtr(ppNative);
}
