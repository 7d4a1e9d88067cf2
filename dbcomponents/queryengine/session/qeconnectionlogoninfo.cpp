// The connection's logon properties and what is built from them: the driver's logon record,
// the password attributes they must carry, what the driver hands back after a logon, and the
// server name.
#include "qeconnection.h"

#include "bstrtext.h"
#include "dberrorinfo.h"
#include "qeassert.h"
#include "qeconnectionerrors.h"
#include "qemessage.h"
#include "qeproperties.h"
#include "qeproperty.h"
#include "qepropertyitems.h"
#include "qesession.h"
#include "qestringreaders.h"

#include "zxdb_shared/zxdb_propcoll.h"

#include <cstdlib>
#include <new>

using NQLib500::SWCharString;

namespace {

// The logon properties whose values are secrets, whatever their attributes say.
constexpr std::u16string_view kPasswordNames[] = {u"Password", u"PWD", u"Session Password"};

// The logon properties that name the server, in the order they are tried.
constexpr std::u16string_view kServerNameCandidates[] = {
    u"Dictionary Location",
    u"PreQEServerName",
    u"DSN",
    u"FDSN",
    u"FILEDSN",
    u"Data Source",
    u"Server",
    u"Repository Object Name",
    u"Database Name",
    u"PreQEDatabaseName",
};

bool isPasswordName(std::u16string_view name) {
    for (std::u16string_view password : kPasswordNames) {
        if (SWCharString::equalsNoCase(name, password))
            return true;
    }
    return false;
}

} // namespace

HRESULT CQEConnection::ensureLogonProperties() {
    if (logonProperties)
        return S_OK;
    return CQEProperties::Create(&logonProperties, qeSession, false, true, false);
}

HRESULT CQEConnection::get_LogonProperties(IQEProperties** ppProperties) {
    if (!ppProperties)
        return raise(E_POINTER);
    *ppProperties = nullptr;
    const HRESULT hr = ensureLogonProperties();
    if (FAILED(hr))
        return hr;
    if (!logonProperties)
        return raise(E_FAIL);
    *ppProperties = logonProperties;
    (*ppProperties)->AddRef();
    return S_OK;
}

HRESULT CQEConnection::buildLogonInfo(DbLogonInfo& logonInfo) {
    try {
        if (!logonInfo.logonProperties) {
            void* memory = std::malloc(sizeof(DbPropertyCollection));
            if (!memory)
                return raise(E_OUTOFMEMORY);
            logonInfo.logonProperties =
                InitDbPropertyCollection(static_cast<DbPropertyCollection*>(memory));
        }
        HRESULT hr = ensureLogonProperties();
        if (FAILED(hr))
            return hr;
        hr = CQEProperties::toDriverPropertyCollection(logonProperties, *logonInfo.logonProperties,
                                                       qeSession);
        if (FAILED(hr))
            return hr;
        // The driver is not told which module it is.
        SWCharString localName;
        loadQEMessage(localName, kQEDatabaseDllProperty, true);
        RemoveDbProperty(logonInfo.logonProperties,
                         LoadQEMessage(kQEDatabaseDllProperty, nullptr).c_str(), localName.c_str());
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    // Lent to the driver for the call: the record does not own it.
    if (logonInfo.canFreeBinaryData)
        std::free(logonInfo.binaryData);
    logonInfo.binaryData = binaryLogonData.get();
    logonInfo.binaryDataLength = binaryLogonDataLength;
    logonInfo.canFreeBinaryData = 0;
    return S_OK;
}

void CQEConnection::markPasswordProperties() {
    for (const CComPtr<IQEProperty>& item : PropertyItems(logonProperties)) {
        CQEProperty* property = dynamic_cast<CQEProperty*>(item.p);
        if (!property) {
            QE_ASSERT(false);
            continue;
        }
        if (property->isPassword() || !isPasswordName(GetNameString(item.p).view()))
            continue;
        QE_ASSERT(false);
        property->put_Attributes(LONG(property->getAttributes() | QEPropAttribute_Password));
    }
}

HRESULT CQEConnection::refreshBinaryLogonData(DbLogonInfo& returned) {
    if (!returned.logonProperties)
        return raise(E_POINTER);
    HRESULT hr = ensureLogonProperties();
    if (FAILED(hr))
        return hr;
    hr = logonProperties->setFromDriverPropertyCollection(returned.logonProperties);
    if (FAILED(hr))
        return hr;
    // Data of length 0 keeps what the connection holds.
    if (returned.binaryDataLength != 0 && returned.binaryData) {
        QE_ASSERT(returned.canFreeBinaryData != 0);
        binaryLogonData.reset(std::exchange(returned.binaryData, nullptr));
        binaryLogonDataLength = std::exchange(returned.binaryDataLength, 0u);
    }
    return S_OK;
}

void CQEConnection::updateServerName() {
    if (FAILED(ensureLogonProperties())) {
        QE_ASSERT(false);
        return;
    }
    try {
        for (std::u16string_view candidate : kServerNameCandidates) {
            if (!serverName.isEmpty())
                break;
            serverName = logonProperties->getStringPropertyByName(candidate);
        }
    } catch (const std::bad_alloc&) {
        QE_ASSERT(false);
    }
}

HRESULT CQEConnection::getServerName(BSTR* pServerName) {
    if (!pServerName)
        return raise(E_POINTER);
    *pServerName = nullptr;
    if (serverName.isEmpty())
        updateServerName();
    return CopyToBstr(serverName, pServerName);
}

HRESULT CQEConnection::get_ServerName(BSTR* pServerName) {
    return getServerName(pServerName);
}

HRESULT CQEConnection::fetchServerName(SWCharString& name) {
    if (!isOpen())
        return raise(kQEConnectionClosed, kQEClosedConnectionMessage);
    if (!dbDll)
        return raise(kQEConnectionNoDriver, kQENoDriverMessage);
    DbErrorInfo* chain = nullptr;
    const DbResult result = dbDll->fetchServerName(dllServerHandle, name, &chain);
    if (result != DbErr_NoError)
        return raiseDriverError(result, chain);
    ReleaseDbErrorInfo(chain);
    return S_OK;
}
