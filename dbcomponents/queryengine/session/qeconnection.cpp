#include "qeconnection.h"

#include "comidentity.h"
#include "qeassert.h"
#include "qeerrorraise.h"
#include "qesession.h"
#include "qetable.h"

#include "atl/comobject.h"
#include "win/oleauto.h"

#include <filesystem>
#include <new>
#include <system_error>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEConnection";

} // namespace

CQEConnection::~CQEConnection() {
    // The session forgets the connection here.
    releaseDependentObjects();
    // Closing, logging off and releasing the driver instance and the properties join here
    // with the logon.
}

HRESULT CQEConnection::raise(HRESULT hr) const noexcept {
    return SetQEError(kSourceFile, 0, hr, 0, getQESession());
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
    const HRESULT hr = connection->initialize(session);
    connection->InternalRelease();
    if (FAILED(hr)) {
        delete connection;
        return hr;
    }
    *ppConnection = connection;
    return S_OK;
}

HRESULT CQEConnection::initialize(CQESession* session) noexcept {
    setQESession(session, true);
    try {
        std::error_code failed;
        const std::filesystem::path folder = std::filesystem::current_path(failed);
        if (!failed)
            currentDirectory = SWCharString::fromUtf8(folder.string());
    } catch (const std::bad_alloc&) {
        currentDirectory.clear();
    }
    return S_OK;
}

CQETable* CQEConnection::findTable(IUnknown* table) const noexcept {
    for (CQETable* candidate : tableObjects) {
        if (IsSameObject(static_cast<IQETable*>(candidate), table))
            return candidate;
    }
    return nullptr;
}

HRESULT CQEConnection::addTable(CQETable* table) noexcept {
    if (!table) {
        QE_ASSERT(FALSE);
        return SetQEError(kSourceFile, 0, E_INVALIDARG, 0, getQESession());
    }
    try {
        tableObjects.insert(table);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CQEConnection::removeTable(CQETable* table) noexcept {
    tableObjects.erase(table);
    return S_OK;
}

void CQEConnection::dependencyDestroyed(QEBase* object) {
    expressionFields.erase(object);
}

// ---- IQEConnection: state and settings ---------------------------------------------------

HRESULT CQEConnection::Close() {
    if (state == QEConnectionClosed)
        return S_OK;
    // Logging off through the driver comes with the logon.
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_State(QEConnectionStateEnum* pState) {
    if (!pState)
        return raise(E_POINTER);
    // An asynchronous logon still running is completed here with the logon.
    *pState = state;
    return S_OK;
}

HRESULT CQEConnection::get_Hidden(VARIANT_BOOL* pHidden) {
    if (!pHidden)
        return raise(E_POINTER);
    *pHidden = hidden ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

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
    *pCurrentDirectory =
        SysAllocStringLen(currentDirectory.data(), UINT(currentDirectory.length()));
    return *pCurrentDirectory ? S_OK : E_OUTOFMEMORY;
}

HRESULT CQEConnection::put_CurrentDirectory(BSTR newDirectory) {
    try {
        currentDirectory.assign(newDirectory
                                    ? std::u16string_view(newDirectory, SysStringLen(newDirectory))
                                    : std::u16string_view());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CQEConnection::get_ChildConnections(IQEConnections** ppConnections) {
    if (!ppConnections) {
        QE_ASSERT(false);
        return raise(E_POINTER);
    }
    *ppConnections = nullptr;
    return S_OK;
}

HRESULT CQEConnection::get_ChildConnectionsNoLoad(IQEConnections** ppConnections) {
    return get_ChildConnections(ppConnections);
}

HRESULT CQEConnection::get_ConnectionsUsed(IQEQueryInfo*, IQEConnections** ppConnections) {
    return get_ChildConnections(ppConnections);
}

HRESULT CQEConnection::get_HiddenFields(IQEFields*, IQEFields** ppFields) {
    if (!ppFields)
        return E_POINTER;
    *ppFields = nullptr;
    return S_OK;
}

HRESULT CQEConnection::get_UsedFieldsInFilters(IQEFields*, IQEFields** ppFields) {
    if (!ppFields)
        return E_POINTER;
    *ppFields = nullptr;
    return S_OK;
}

// ---- IQEConnection: what later parts provide -----------------------------------------------

HRESULT CQEConnection::Open(QEOpenConnectionOptionEnum) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::Cancel() {
    return E_NOTIMPL;
}

HRESULT CQEConnection::OpenUsedChildren(IQEConnections*, QEOpenConnectionOptionEnum) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_NativeConnectionPtr(IUnknown**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_DatabaseDLL(BSTR*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::put_DatabaseDLL(BSTR) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_DatabaseType(BSTR*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_ServerName(BSTR*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_LogonProperties(IQEProperties**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_ConnectionString(BSTR*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::put_ConnectionString(BSTR) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_BinaryLogonData(VARIANT*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::put_BinaryLogonData(VARIANT) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_LogonUIProperties(IQEProperties**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::HandleDbLogonUIRequest(VARIANT, BSTR, IQEProperties*, IQEProperties**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_Password(BSTR, BSTR*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_Properties(IQEProperties**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_ConnectionParameters(IQEParameters**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::ResyncConnectionParameters(QEChangeTypeEnum*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::SetConnectionParameterValues(IQEParameterValues*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::MakeConnectionParameter(BSTR, BSTR, QEParameterDirectionEnum,
                                               QEValueTypeEnum, LONG, LONG, VARIANT_BOOL,
                                               VARIANT_BOOL, VARIANT_BOOL, VARIANT,
                                               IQEParameter**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_UsedConnectionParameters(LONG, IQEFields*, IQEParameters**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::MatchesConnection(IQEConnection*, QEMatchConnectionOptionEnum,
                                         VARIANT_BOOL*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_PropertiesForQuery(IQEQueryInfo*, IQEProperties**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::SetProperties(IKZXConnectionInfo*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::CheckForChanges(IQEFields*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::CheckDataSourceAvailability(QEDataSourceAvailabilityEnum*,
                                                   QEDataSourceAvailabilityEnum*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_Tables(IQETables**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::MakeTable(BSTR, BSTR, BSTR, BSTR, QETableTypeEnum, VARIANT_BOOL,
                                 IQETable**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::BuildFullyQualifiedTableName(BSTR, BSTR, BSTR, BSTR*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::Resync(QEChangeTypeEnum*, QEChangeTypeEnum*) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::CreateExpressionField(BSTR, BSTR, QEValueTypeEnum, LONG, LONG, LONG,
                                             IQEExpressionField**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_ExpressionFields(IQEFields**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::GetForeignKeyInfo(VARIANT, VARIANT, IQEForeignKeyInfoItems**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::get_ServerFunctionCategories(VARIANT_BOOL, VARIANT_BOOL,
                                                    IQEServerFunctionCategories**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::OpenRowset(VARIANT, QEOpenRowsetOptionEnum, VARIANT, IQERowset**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::OpenRowsetWithBindingInfo(VARIANT, BSTR, VARIANT, QEOpenRowsetOptionEnum,
                                                 VARIANT, IQERowset**) {
    return E_NOTIMPL;
}

HRESULT CQEConnection::OpenRowsetWithBindingInfoEx(VARIANT, BSTR, VARIANT, QEOpenRowsetOptionEnum,
                                                   VARIANT, VARIANT_BOOL, IQERowset**) {
    return E_NOTIMPL;
}
