// The semantic-view connection: creation, the view's id and the metadata session, what it keeps
// and releases, and the operations by which it answers for itself rather than for a driver.
#include "qeomnivarconnection.h"

#include "bstrtext.h"
#include "ikzxomnivar.h"
#include "ikzxorbitanesessionmanager.h"
#include "qeassert.h"
#include "qeerrorraise.h"
#include "qemessage.h"
#include "qeomnivarerrors.h"
#include "qeomnivarsource.h"
#include "qeproperties.h"
#include "qesession.h"
#include "qeutil.h"

#include "atl/comobject.h"
#include "atl/comvariant.h"
#include "win/comactivation.h"

#include <new>

using NQLib500::SWCharString;

namespace {

// These two names are only reported, by getDatabaseDLL and getDatabaseType; nothing in this file
// loads a library by them.
constexpr char16_t kOmnivarDatabaseDll[] = u"zxdb_omnivar.dll";
constexpr char16_t kOmnivarDatabaseType[] = u"Omnivar";

} // namespace

CQEOmnivarConnection::~CQEOmnivarConnection() = default;

// Fills in the source file and this connection's session, so a method here passes only the result
// and, where there is one, a message id. Create cannot use it before an object exists and calls
// SetQEError with the session it was given.
HRESULT CQEOmnivarConnection::raiseOmnivar(HRESULT hr, uint32_t messageId,
                                           bool mark) const noexcept {
    return SetQEError(kQEOmnivarSourceFile, 0, hr, messageId, getQESession(), {}, mark);
}

HRESULT CQEOmnivarConnection::Create(CQESession* session,
                                     CQEOmnivarConnection** ppConnection) noexcept {
    if (!ppConnection)
        return E_POINTER;
    *ppConnection = nullptr;
    CComObject<CQEOmnivarConnection>* made = nullptr;
    if (FAILED(CComObject<CQEOmnivarConnection>::CreateInstance(&made)) || !made)
        return SetQEError(kQEOmnivarSourceFile, 0, E_OUTOFMEMORY, 0, session);
    // CreateInstance hands back an object with a reference count of zero. This pointer takes the
    // first reference, so each early return below destroys the half-made connection.
    CComPtr<IQEConnection> held(static_cast<IQEConnection*>(made));
    HRESULT hr = made->initialize(session);
    if (FAILED(hr))
        return hr;
    CComPtr<IKZXMetaDataService> service;
    hr = CoCreateInstance(CLSID_KZXMetaDataService, nullptr, CLSCTX_INPROC_SERVER,
                          ZX_IID_OF(IKZXMetaDataService), reinterpret_cast<void**>(&service));
    // A success code without an object is turned into E_NOINTERFACE, because passing the success
    // code on would tell the caller that a connection was made.
    if (FAILED(hr) || !service)
        return SetQEError(kQEOmnivarSourceFile, 0, FAILED(hr) ? hr : E_NOINTERFACE,
                          kQEMetaDataServiceMessage, session);
    made->setMetaDataService(service);
    // Gives up the pointer without releasing it: its one reference becomes the caller's. The count
    // goes 0, 1 at held, and is still 1 on return.
    held.Detach();
    *ppConnection = made;
    return S_OK;
}

// Makes two separate collections: one for the child connections in use, one for those shown to
// clients. The same child can therefore be in use without being shown. A failure to make the
// second is returned only after the bookkeeping has been cleared.
HRESULT CQEOmnivarConnection::initialize(CQESession* session) {
    // The binding of the session and the current directory do not fail in a way that matters.
    CQEConnection::initialize(session);
    if (!session)
        return raiseOmnivar(E_POINTER);
    CComPtr<IQEConnections> used;
    HRESULT hr = session->CreateConnections(&used);
    if (FAILED(hr))
        return hr;
    usedChildConnections = used;
    CComPtr<IQEConnections> exposed;
    hr = session->CreateConnections(&exposed);
    childConnections = exposed;
    clearChildBookkeeping();
    return hr;
}

// The cache, the table list and the child map hold COM references, so clearing them also releases
// those objects.
void CQEOmnivarConnection::clearChildBookkeeping() noexcept {
    mappedFieldCache.clear();
    dataConnectionTables.clear();
    childByDataConnection.clear();
    childCredentials.clear();
}

void CQEOmnivarConnection::FinalRelease() {
    // The connection's own release closes it, which closes the used child connections.
    CQEConnection::FinalRelease();
    clearChildBookkeeping();
    viewTables.clear();
    viewParameters.Release();
    connectionParameterValues.Release();
    parentChildQUIDMapping.Release();
    usedChildConnections.Release();
    viewRuntime.Release();
    metaDataService.Release();
    view.Release();
}

// ---- The view's id and the metadata session ---------------------------------------------------

HRESULT CQEOmnivarConnection::setQuorixID(BSTR id) {
    try {
        quorixID.assign(BstrView(id));
    } catch (const std::bad_alloc&) {
        return raiseOmnivar(E_OUTOFMEMORY);
    }
    // The property's name is loaded from a message rather than written here. IsDisconnected looks
    // the property up by the same message id, so the two must stay in step.
    const SWCharString name = LoadQEMessage(kQEQuorixIdName, getQESession());
    if (name.isEmpty())
        return raiseOmnivar(E_FAIL);
    CComPtr<IQEProperty> property;
    HRESULT hr = CQEUtil::makeStringProperty(&property, static_cast<IQESession*>(getQESession()),
                                             name.view(), quorixID.view(), 0);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEProperties> logon;
    hr = get_LogonProperties(&logon);
    if (FAILED(hr))
        return hr;
    return logon->Add(property);
}

// Asking also refreshes the kept id from the logon property, so a client's change to that property
// takes effect here. A value that is not a string leaves the kept id as it was: with "A1" kept and
// an empty variant read, the answer is false. Running out of memory counts as disconnected.
bool CQEOmnivarConnection::IsDisconnected() {
    CComVariant value;
    if (FAILED(getLogonPropertyValue(kQEQuorixIdName, &value)))
        return true;
    if (value.vt == VT_BSTR) {
        try {
            quorixID.assign(BstrView(value.bstrVal));
        } catch (const std::bad_alloc&) {
            return true;
        }
    }
    return quorixID.isEmpty();
}

// The id is checked first so that a missing one gets its own message instead of the general one
// for no session. The caller's reference is replaced only at the end, so a failure leaves it
// unchanged.
HRESULT CQEOmnivarConnection::GetMetaDataSession(CComPtr<IKZXMetaDataSession>& metaDataSession) {
    if (quorixID.isEmpty())
        return raiseOmnivar(kQEOmnivarNoViewId);
    CQESession* session = getQESession();
    const CComPtr<IKZXOrbitaneSessionManager> manager =
        session ? session->getSessionManager() : nullptr;
    if (!manager)
        return raiseOmnivar(kQEOmnivarNoMetaDataSession);
    CComPtr<IUnknown> made;
    const HRESULT hr = manager->get_MetaDataSession(&made);
    // S_FALSE passes FAILED, so it is tested separately; it is taken to mean that the manager has
    // no session to give.
    if (FAILED(hr) || hr == S_FALSE || !made)
        return raiseOmnivar(kQEOmnivarNoMetaDataSession);
    CComPtr<IKZXMetaDataSession> asked;
    // An object that is no metadata session serves no better than none.
    if (FAILED(made->QueryInterface(ZX_IID_OF(IKZXMetaDataSession),
                                    reinterpret_cast<void**>(&asked))) ||
        !asked)
        return raiseOmnivar(kQEOmnivarNoMetaDataSession);
    metaDataSession = asked;
    return S_OK;
}

HRESULT CQEOmnivarConnection::getViewRuntime(IUnknown** ppRuntime) {
    if (!ppRuntime)
        return E_POINTER;
    *ppRuntime = nullptr;
    // The runtime is kept after the first successful request, and later calls need neither the id
    // nor the report server.
    if (!viewRuntime) {
        CComQIPtr<IKZXOmnivarView> omnivarView(view);
        QE_ASSERT(omnivarView != nullptr);
        CComPtr<IKZXMetaDataSession> metaDataSession;
        // Comes before the check for a view, so a connection with neither an id nor a view reports
        // the missing id.
        HRESULT hr = GetMetaDataSession(metaDataSession);
        if (FAILED(hr))
            return SetQEErrorFromComCall(getQESession(), hr, kQEOmnivarSourceFile, 0);
        // Nothing is asked of the report server without a view.
        if (!omnivarView)
            return raiseOmnivar(E_POINTER);
        CComPtr<IUnknown> runtime;
        hr = metaDataSession->GetViewRuntime(omnivarView, &runtime);
        if (FAILED(hr))
            return SetQEErrorFromComCall(getQESession(), hr, kQEOmnivarSourceFile, 0);
        // If the call succeeded but gave no object, the member stays null: the caller gets S_OK
        // with a null pointer, and the next call asks again.
        viewRuntime = runtime;
    }
    *ppRuntime = viewRuntime;
    if (*ppRuntime)
        (*ppRuntime)->AddRef();
    return S_OK;
}

// ---- What the connection answers for itself ----------------------------------------------------

HRESULT CQEOmnivarConnection::getNativeConnectionPtr(IUnknown** ppNative) {
    if (!ppNative)
        return raiseOmnivar(E_POINTER);
    *ppNative = view;
    // Having no view is not an error: the result is S_OK with a null pointer, which callers must
    // test.
    if (*ppNative)
        (*ppNative)->AddRef();
    return S_OK;
}

HRESULT CQEOmnivarConnection::getServerName(BSTR* pServerName) {
    if (!pServerName)
        return raiseOmnivar(E_POINTER);
    if (!serverName.isEmpty())
        return CopyToBstr(serverName.view(), pServerName);
    // The substitute text is loaded for each call and not stored, so serverName stays empty and a
    // name set later is used at once.
    return CopyToBstr(LoadQEMessage(kQEDisconnectedOmnivarName, getQESession()).view(), pServerName);
}

HRESULT CQEOmnivarConnection::getDatabaseDLL(BSTR* pDatabaseDLL) {
    if (!pDatabaseDLL)
        return raiseOmnivar(E_POINTER);
    return CopyToBstr(kOmnivarDatabaseDll, pDatabaseDLL);
}

HRESULT CQEOmnivarConnection::getDatabaseType(SWCharString& type) {
    // The assignment may allocate; the exception is turned into a result here so that callers see
    // only an HRESULT.
    try {
        type = kOmnivarDatabaseType;
    } catch (const std::bad_alloc&) {
        return raiseOmnivar(E_OUTOFMEMORY);
    }
    return S_OK;
}

// A null out pointer is accepted because the call fails either way; a valid one is cleared first,
// so no stale pointer is left behind.
HRESULT CQEOmnivarConnection::getLogonUIProperties(IQEProperties** ppProperties) {
    if (ppProperties)
        *ppProperties = nullptr;
    // The view's logon is the report server's: there is no logon dialog of its own.
    return raiseOmnivar(E_FAIL);
}

// Without a view the result is still S_OK, so a caller must set both values beforehand to tell the
// cases apart.
HRESULT CQEOmnivarConnection::checkDataSourceAvailability(
    QEDataSourceAvailabilityEnum* pDllAvailable, QEDataSourceAvailabilityEnum* pServerAvailable) {
    if (!pDllAvailable || !pServerAvailable)
        return raiseOmnivar(E_INVALIDARG);
    if (view) {
        *pDllAvailable = QEDataSourceAvailable;
        *pServerAvailable = QEDataSourceAvailable;
    }
    return S_OK;
}

HRESULT CQEOmnivarConnection::getPropertiesForQuery(IQEQueryInfo*, IQEProperties** ppProperties) {
    if (!ppProperties)
        return raiseOmnivar(E_POINTER);
    *ppProperties = nullptr;
    return E_NOTIMPL;
}

HRESULT CQEOmnivarConnection::getConnectionsUsed(IQEQueryInfo*, IQEConnections** ppConnections) {
    if (!ppConnections)
        return raiseOmnivar(E_POINTER);
    *ppConnections = nullptr;
    return E_NOTIMPL;
}
