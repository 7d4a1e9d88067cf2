// The connection object: creation and destruction, the raising of its failures, the settings it
// keeps itself, its set of table objects and its kept driver rowsets.
#include "qeconnection.h"

#include "bstrtext.h"
#include "comidentity.h"
#include "dberrorinfo.h"
#include "qeassert.h"
#include "qeerrorraise.h"
#include "qeparameters.h"
#include "qeproperties.h"
#include "qesession.h"
#include "qetable.h"

#include "atl/comobject.h"
#include "win/oleauto.h"

#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEConnection";

// The member is set to null before the release, so code running during the release cannot reach
// the object through it or release it twice.
void releaseProperties(CQEProperties*& properties) noexcept {
    if (CQEProperties* held = std::exchange(properties, nullptr))
        static_cast<IQEProperties*>(held)->Release();
}

} // namespace

CQEConnection::~CQEConnection() {
    // Nothing is left to tell: FinalRelease did, unless the object never got that far.
    releaseDependentObjects();
}

void CQEConnection::FinalRelease() {
    // The session forgets the connection first.
    releaseDependentObjects();
    // The kept rowsets are closed while the driver connection they were opened on still exists, so
    // this stays ahead of Close and the logoff.
    closeDriverRowsets();
    if (state != QEConnectionClosed)
        Close();
    // Tested apart from the state, because a driver connection can be held although the state is
    // closed.
    if (dllServerHandle)
        logoffServer();
    releaseProperties(logonProperties);
    // The driver instance is let go only after the rowsets are closed and the server is logged
    // off, since both need its module.
    dbDll.reset();
    releaseProperties(capabilityProperties);
    binaryLogonData.reset();
    binaryLogonDataLength = 0;
    if (CQEParameters* parameters = std::exchange(conParameters, nullptr))
        static_cast<IQEParameters*>(parameters)->Release();
    childConnections.Release();
    // closeDriverRowsets keeps its entries when the driver fails to close one; whatever is left is
    // dropped here without another attempt.
    keptDriverRowsets.clear();
}

HRESULT CQEConnection::raise(HRESULT hr, uint32_t messageId,
                             const SWCharString& argument) const noexcept {
    return SetQEError(kSourceFile, 0, hr, messageId, getQESession(), argument);
}

HRESULT CQEConnection::raiseDriverError(DbResult result, DbErrorInfo* chain) const noexcept {
    return SetQEDbError(kSourceFile, 0, getQESession(), result, chain, true);
}

HRESULT CQEConnection::CreateInstance(CQEConnection** ppConnection, CQESession* session) noexcept {
    if (!ppConnection)
        return E_POINTER;
    *ppConnection = nullptr;
    CComObject<CQEConnection>* connection = nullptr;
    if (FAILED(CComObject<CQEConnection>::CreateInstance(&connection)))
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    // Dropped without the last-release handling, which would delete the new connection.
    connection->InternalAddRef();
    // The temporary reference keeps the count above zero while initialize hands the object around,
    // so a balanced AddRef and Release there cannot destroy it.
    const HRESULT hr = connection->initialize(session);
    connection->InternalRelease();
    if (FAILED(hr)) {
        delete connection;
        return hr;
    }
    *ppConnection = connection;
    // The count is back at zero here, so the caller must take the first reference itself.
    return S_OK;
}

HRESULT CQEConnection::initialize(CQESession* session) {
    setQESession(session, true);
    try {
        std::error_code failed;
        const std::filesystem::path folder = std::filesystem::current_path(failed);
        // The error code form reports a failure without throwing; the directory then stays empty
        // and the connection is created all the same.
        if (!failed)
            currentDirectory = SWCharString::fromUtf8(folder.string());
    } catch (const std::bad_alloc&) {
        currentDirectory.clear();
    }
    return S_OK;
}

void GetConnectionCurrentDirectory(SWCharString& directory, IQEConnection* connection) {
    directory.clear();
    BSTR text = nullptr;
    if (connection && SUCCEEDED(connection->get_CurrentDirectory(&text)) && text)
        directory.assign(BstrView(text));
    // Also reached with a null text, which SysFreeString accepts.
    SysFreeString(text);
}

// ---- Table objects ---------------------------------------------------------------------------

CQETable* CQEConnection::findTable(IUnknown* table) const noexcept {
    for (CQETable* candidate : tableObjects) {
        // Compared by COM identity, because the pointer passed in may be another interface of the
        // same object; that is why the set is walked instead of searched by address.
        if (IsSameObject(static_cast<IQETable*>(candidate), table))
            return candidate;
    }
    return nullptr;
}

HRESULT CQEConnection::addTable(CQETable* table) noexcept {
    if (!table) {
        QE_ASSERT(FALSE);
        return raise(E_INVALIDARG);
    }
    try {
        // Adding a table a second time leaves one entry, so a single removeTable takes it out.
        tableObjects.insert(table);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CQEConnection::removeTable(CQETable* table) noexcept {
    // Erasing a table that is not in the set does nothing and still gives S_OK.
    tableObjects.erase(table);
    return S_OK;
}

void CQEConnection::dependencyDestroyed(QEBase* object) {
    // Only the address is used, as the object is going away and must not be called; an object that
    // is no expression field is simply not found.
    expressionFields.erase(object);
}

// ---- Kept driver rowsets ---------------------------------------------------------------------

DbRowsetHandle CQEConnection::findKeptDriverRowset(const SWCharString& key) const {
    const auto found = keptDriverRowsets.find(key);
    return found == keptDriverRowsets.end() ? nullptr : found->second;
}

HRESULT CQEConnection::keepDriverRowset(const SWCharString& key, DbRowsetHandle rowset) noexcept {
    try {
        // A handle stored earlier under the key is replaced but not closed here, so its closing is
        // up to the caller.
        keptDriverRowsets.insert_or_assign(key, rowset);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}

void CQEConnection::forgetKeptDriverRowset(const SWCharString& key) noexcept {
    // Only the entry goes; the driver rowset itself is not closed.
    keptDriverRowsets.erase(key);
}

// ---- Settings kept on the connection ---------------------------------------------------------

HRESULT CQEConnection::get_Hidden(VARIANT_BOOL* pHidden) {
    if (!pHidden)
        return raise(E_POINTER);
    *pHidden = hidden ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Only VARIANT_TRUE, which is -1, hides the connection; another non-zero value such as 1 counts as
// not hidden.
HRESULT CQEConnection::put_Hidden(VARIANT_BOOL newHidden) {
    // Once hidden, a connection is never matched again.
    hidden = newHidden == VARIANT_TRUE;
    if (hidden)
        matchable = false;
    return S_OK;
}

HRESULT CQEConnection::get_CurrentDirectory(BSTR* pCurrentDirectory) {
    if (!pCurrentDirectory)
        return raise(E_POINTER);
    return CopyToBstr(currentDirectory, pCurrentDirectory);
}

HRESULT CQEConnection::put_CurrentDirectory(BSTR newDirectory) {
    try {
        // Stored as given, without a check that the folder exists; the directory of the process
        // does not change.
        currentDirectory.assign(BstrView(newDirectory));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// ---- Children and what a query uses ----------------------------------------------------------

HRESULT CQEConnection::getChildConnections(IQEConnections** ppConnections, bool) {
    if (!ppConnections) {
        QE_ASSERT(false);
        return raise(E_POINTER);
    }
    *ppConnections = nullptr;
    // Success with a null collection means there are no children, so a caller must test the
    // pointer as well as the result.
    return S_OK;
}

HRESULT CQEConnection::get_ChildConnections(IQEConnections** ppConnections) {
    if (!ppConnections)
        return raise(E_POINTER);
    // The null check is done before the virtual call, so an override reached this way gets a
    // usable pointer.
    return getChildConnections(ppConnections, true);
}

HRESULT CQEConnection::get_ChildConnectionsNoLoad(IQEConnections** ppConnections) {
    if (!ppConnections)
        return raise(E_POINTER);
    return getChildConnections(ppConnections, false);
}

HRESULT CQEConnection::getConnectionsUsed(IQEQueryInfo*, IQEConnections** ppConnections) {
    // Goes through get_ChildConnections and so through the virtual getChildConnections: a
    // connection kind that replaces only the latter changes this answer too.
    return get_ChildConnections(ppConnections);
}

HRESULT CQEConnection::get_ConnectionsUsed(IQEQueryInfo* queryInfo,
                                           IQEConnections** ppConnections) {
    return getConnectionsUsed(queryInfo, ppConnections);
}

// The used fields are ignored and the answer is null with S_OK, meaning nothing to hide. A
// connection kind with hidden fields overrides this method, as get_HiddenFields merely forwards to
// it.
HRESULT CQEConnection::getHiddenFields(IQEFields*, IQEFields** ppFields) {
    if (!ppFields)
        return raise(E_POINTER);
    *ppFields = nullptr;
    return S_OK;
}

HRESULT CQEConnection::get_HiddenFields(IQEFields* usedFields, IQEFields** ppFields) {
    return getHiddenFields(usedFields, ppFields);
}

HRESULT CQEConnection::getUsedFieldsInFilters(IQEFields*, IQEFields** ppFields) {
    if (!ppFields)
        return raise(E_POINTER);
    *ppFields = nullptr;
    // As with hidden fields, null stands for none and is not an error.
    return S_OK;
}

HRESULT CQEConnection::get_UsedFieldsInFilters(IQEFields* usedFields, IQEFields** ppFields) {
    return getUsedFieldsInFilters(usedFields, ppFields);
}

HRESULT CQEConnection::openUsedChildren(IQEConnections*, QEOpenConnectionOptionEnum options) {
    // The list of used connections is ignored, since this connection has no children; open is
    // virtual, so an override of it takes effect here as well.
    return open(options);
}

HRESULT CQEConnection::OpenUsedChildren(IQEConnections* usedConnections,
                                        QEOpenConnectionOptionEnum options) {
    return openUsedChildren(usedConnections, options);
}
