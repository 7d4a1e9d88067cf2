// The connection's logon properties and what is built from them: the driver's logon record
// (with the report server's stored credentials under single sign-on, and the session manager as
// its value), the password attributes they must carry, what the driver hands back after a logon
// or a resynchronisation, the server name, and one logon property's value by message id.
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
#include "secretbstr.h"
#include "qevalueconversion.h"

#include "atl/combstr.h"
#include "atl/comvariant.h"
#include "ikzxorbitanesdksession.h"
#include "ikzxorbitaneuserinfo.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"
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

// Compares whole names without regard to case: "pwd" matches, "PWD2" does not.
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

// Hands out the live collection with a reference for the caller, not a copy, so changes made
// through it go into the next logon record. The collection is created on first use.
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

namespace {

// The logon properties of single sign-on, the stored credentials it reads and the names it gives
// the driver.
constexpr char16_t kUseSsoName[] = u"UseSSO";
constexpr char16_t kSsoKeyName[] = u"SSOKEY";
constexpr char16_t kStoredUserName[] = u"DBUSER";
constexpr char16_t kStoredPasswordName[] = u"DBPASS";
constexpr char16_t kDriverUserName[] = u"UserID";
constexpr char16_t kDriverPasswordName[] = u"Password";

// Whether the logon property "UseSSO" turns single sign-on off: its value read as a boolean by
// the usual coercion is false. A value that gives no boolean leaves it on.
bool singleSignOnTurnedOff(CQEProperties& logonProperties) {
    CComPtr<IQEProperty> property;
    // A missing property counts as not turned off: single sign-on needs an explicit false to stop
    // it.
    if (FAILED(logonProperties.get_Item(CComVariant(kUseSsoName), &property)) || !property)
        return false;
    CComVariant value;
    if (FAILED(property->get_Value(&value)))
        return false;
    CComVariant flag;
    // The number 0 becomes VARIANT_FALSE and turns single sign-on off, 1 leaves it on, and a text
    // such as "abc" fails to convert and leaves it on too.
    if (FAILED(VariantChangeType(&flag, &value, 0, VT_BOOL)))
        return false;
    return flag.boolVal == VARIANT_FALSE;
}

// A string property record for the driver, appended to the collection.
void appendStringProperty(DbPropertyCollection& collection, const char16_t* name,
                          std::u16string_view text, uint32_t attributes, CQESession* session) {
    DbProperty record;
    InitDbProperty(&record);
    // Frees the local record on both ways out. AddDbPropertyCopy adds a copy, so this record stays
    // ours even after success.
    struct Release {
        DbProperty& record;
        ~Release() { FreeDbProperty(&record); }
    } release{record};
    record.propertyName = DuplicateWideString(name);
    record.valueType = QEStringValue;
    record.attributes = attributes;
    // Any conversion failure is thrown as bad_alloc, which buildLogonInfo catches and returns as
    // E_OUTOFMEMORY.
    if (FAILED(ConvertQEValueToDbValue(CComVariant(text), *record.value, session, nullptr,
                                       nullptr)))
        throw std::bad_alloc();
    AddDbPropertyCopy(&collection, &record);
}

} // namespace

// Works on the collection inside the logon record, so the connection's own logonProperties keep
// the entry.
void CQEConnection::removeDriverChoice(DbPropertyCollection& driverProperties) const {
    // The driver is not told which module it is: the name in the default language, or else in
    // the session's.
    SWCharString localName;
    loadQEMessage(localName, kQEDatabaseDllProperty, true);
    RemoveDbProperty(&driverProperties, LoadQEMessage(kQEDatabaseDllProperty, nullptr).c_str(),
                     localName.c_str());
}

// Returns false in one case: single sign-on applies but the user has no stored user name. True
// covers both credentials added and single sign-on not applying, so the caller cannot tell these
// two apart.
bool CQEConnection::applySingleSignOn(DbPropertyCollection& driverProperties) {
    const CComPtr<IKZXOrbitaneSessionManager> manager =
        qeSession ? qeSession->getSessionManager() : nullptr;
    // All four conditions must hold: a non-empty SSOKEY, no UseSSO that reads as false, the
    // process-wide DBUSER setting, and a session manager. With SSOKEY filled and UseSSO absent,
    // for example, the setting and the manager decide.
    if (logonProperties->getStringPropertyByName(kSsoKeyName).isEmpty() ||
        singleSignOnTurnedOff(*logonProperties) || !CQESession::getUseDBUSERInsteadOfSSO() ||
        !manager)
        return true;

    // Without a report-server session, its SDK interface or a current user the logon goes on
    // as it is.
    CComPtr<IUnknown> orbitaneSession;
    if (FAILED(manager->get_OrbitaneSession(&orbitaneSession)) || !orbitaneSession)
        return true;
    CComPtr<IKZXOrbitaneSdkSession> sdkSession;
    if (FAILED(orbitaneSession->QueryInterface(IID_IKZXOrbitaneSdkSession,
                                               reinterpret_cast<void**>(&sdkSession))) ||
        !sdkSession)
        return true;
    CComPtr<IKZXOrbitaneUserInfo> user;
    // Compared with S_OK and not tested with FAILED, so another success code also counts as having
    // no current user.
    if (sdkSession->GetCurrentUserInfo(&user) != S_OK || !user)
        return true;

    SecretBstr storedUser;
    const CComBSTR userName(kStoredUserName);
    // An empty stored name is treated like an unreadable one. The properties have not been touched
    // at this point, so callers that accept the false still hold the connection's own values.
    if (FAILED(user->GetStoredValue(userName, &storedUser.text)) || storedUser.view().empty())
        return false;
    SecretBstr storedPassword;
    const CComBSTR passwordName(kStoredPasswordName);
    // Only the user name is required. The result is not tested, and a Password entry is appended
    // either way.
    user->GetStoredValue(passwordName, &storedPassword.text);

    // After the connection's own properties: a "Password" of its own stays in front.
    appendStringProperty(driverProperties, kDriverUserName, storedUser.view(), 0, qeSession);
    // The flags travel with the value, so the entry is marked as a secret and as not to be stored
    // wherever the collection goes.
    appendStringProperty(driverProperties, kDriverPasswordName, storedPassword.view(),
                         QEPropAttribute_Password | QEPropAttribute_DoNotPersist, qeSession);
    // The two control names leave the record only once the credentials are in it; on the early
    // returns above they stay and reach the driver.
    RemoveDbProperty(&driverProperties, kUseSsoName, nullptr);
    RemoveDbProperty(&driverProperties, kSsoKeyName, nullptr);
    return true;
}

// Fills the record in a fixed order: connection properties, removal of the driver choice, single
// sign-on, binary data, session manager. S_FALSE means that the record is complete except for the
// stored credentials; openServer treats that as a failed logon, other callers continue.
HRESULT CQEConnection::buildLogonInfo(DbLogonInfo& logonInfo) {
    // Kept until the end instead of returned at once, because callers that accept missing
    // credentials still need the binary data and the session manager filled in.
    bool credentialsFound = true;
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
        // Has to follow the conversion, which is what puts the entry into the collection.
        removeDriverChoice(*logonInfo.logonProperties);
        credentialsFound = applySingleSignOn(*logonInfo.logonProperties);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    // Lent to the driver for the call: the record does not own it.
    if (logonInfo.canFreeBinaryData)
        std::free(logonInfo.binaryData);
    logonInfo.binaryData = binaryLogonData.get();
    logonInfo.binaryDataLength = binaryLogonDataLength;
    // With 0 here the record must not free the bytes, which binaryLogonData still owns; otherwise
    // they would be freed twice. The loan ends with the driver call: refreshBinaryLogonData may
    // replace the buffer while the record still exists, so its pointer must not be read
    // afterwards.
    logonInfo.canFreeBinaryData = 0;

    const HRESULT hr = setSessionManagerValue(logonInfo.value);
    if (FAILED(hr))
        return hr;
    return credentialsFound ? S_OK : S_FALSE;
}

// Success guarantees a non-null dbDll, which openServer and getLogonUIProperties then use without
// testing. A driver is looked for only when logon properties exist, and the outcome is judged by
// dbDll itself.
HRESULT CQEConnection::ensureDriverChosen() {
    if (!dbDll && logonProperties)
        ensureDatabaseDll();
    if (!dbDll)
        return raise(kQEConnectionNoDriver, kQENoDriverMessage);
    return S_OK;
}

// Starts from a fresh record and passes on buildLogonInfo's result, S_FALSE included, so callers
// have to distinguish more than success and failure.
HRESULT CQEConnection::makeLogonInfo(DbRecordPtr<DbLogonInfo>& logon) {
    logon = CopyDbRecord<DbLogonInfo>(nullptr);
    if (!logon)
        return raise(E_OUTOFMEMORY);
    return buildLogonInfo(*logon);
}

// Without a session manager the value stays as it was and the call succeeds. A value allocated
// here is stored in the record's own pointer at once, so it belongs to the record even if the
// conversion then fails.
HRESULT CQEConnection::setSessionManagerValue(DbValue*& value) {
    const CComPtr<IKZXOrbitaneSessionManager> manager =
        qeSession ? qeSession->getSessionManager() : nullptr;
    if (!manager)
        return S_OK;
    if (!value) {
        value = static_cast<DbValue*>(std::malloc(sizeof(DbValue)));
        if (!value)
            return raise(E_OUTOFMEMORY);
        // malloc leaves the memory undefined, and the conversion below writes into an existing
        // value, so it is initialised first.
        InitDbValue(value, QEUnknownValue);
    }
    return ConvertQEValueToDbValue(CComVariant(static_cast<IUnknown*>(manager.p)), *value,
                                   qeSession, nullptr, nullptr);
}

// Runs after each logon call, since the driver may have replaced the properties and a password
// could have come back without its attribute. get_Password finds the password by that mark.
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
        // The bit is added to the existing attributes, so the others survive.
        property->put_Attributes(LONG(property->getAttributes() | QEPropAttribute_Password));
    }
}

HRESULT CQEConnection::refreshBinaryLogonData(DbLogonInfo& returned) {
    if (!returned.logonProperties)
        return raise(E_POINTER);
    HRESULT hr = ensureLogonProperties();
    if (FAILED(hr))
        return hr;
    // Properties come first: if they cannot be taken over, the function returns before the binary
    // data is changed.
    hr = logonProperties->setFromDriverPropertyCollection(returned.logonProperties);
    if (FAILED(hr))
        return hr;
    // Data of length 0 keeps what the connection holds.
    if (returned.binaryDataLength != 0 && returned.binaryData) {
        QE_ASSERT(returned.canFreeBinaryData != 0);
        // The buffer changes owner. Setting the record's pointer to null keeps its release from
        // freeing bytes that the connection now holds.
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
            // The first candidate with a value wins, and a name already set is kept. With "DSN" as
            // "a" and "Server" as "b", and nothing earlier in the list, the result is "a".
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
    // Before a logon the name is derived from the properties; a successful logon replaces it with
    // the driver's own answer. If no candidate has a value, the text handed on is empty, not an
    // error.
    if (serverName.isEmpty())
        updateServerName();
    return CopyToBstr(serverName, pServerName);
}

HRESULT CQEConnection::get_ServerName(BSTR* pServerName) {
    return getServerName(pServerName);
}

// Asks the driver and writes only to the caller's string; openServer decides whether it becomes
// serverName.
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

HRESULT CQEConnection::updateLogonInfo() {
    // An update makes sense only for a logged-on driver connection. Otherwise nothing is sent and
    // the caller still gets S_OK.
    if (!dllServerHandle || !dbDll) {
        QE_ASSERT(false);
        return S_OK;
    }
    // Missing single-sign-on credentials do not stop an update.
    DbRecordPtr<DbLogonInfo> logon;
    const HRESULT hr = makeLogonInfo(logon);
    if (FAILED(hr))
        return hr;
    DbRecordPtr<DbLogonInfo> updated;
    DbErrorInfo* chain = nullptr;
    const DbResult result =
        dbDll->updateLogonInfo(dllServerHandle, logon.get(), updated, currentDirectory, &chain);
    // Updating is optional for a driver: one without it leaves the properties as they are, and
    // that counts as success.
    if (result == DbErr_NotImplemented) {
        ReleaseDbErrorInfo(chain);
        return S_OK;
    }
    if (result != DbErr_NoError)
        return raiseDriverError(result, chain);
    ReleaseDbErrorInfo(chain);
    if (updated && FAILED(refreshBinaryLogonData(*updated)))
        QE_ASSERT(false);
    return S_OK;
}

HRESULT CQEConnection::getLogonPropertyValue(uint32_t messageId, VARIANT* value) {
    // No collection is created just for a lookup: a connection without logon properties answers as
    // if the item did not exist.
    if (!logonProperties)
        return raise(DISP_E_BADINDEX);
    SWCharString name;
    try {
        // The properties are found by name, so the message text for the id serves as the key. An
        // empty text would match nothing useful and is reported as unexpected.
        name = LoadQEMessage(messageId, nullptr);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    if (name.isEmpty()) {
        QE_ASSERT(false);
        return raise(E_UNEXPECTED);
    }
    CComPtr<IQEProperty> property;
    HRESULT hr = logonProperties->get_Item(CComVariant(name.view()), &property);
    if (FAILED(hr))
        return hr;
    return property->get_Value(value);
}
