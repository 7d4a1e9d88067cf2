// What a client reaches of a connection's logon: the connection string, the binary logon data,
// the driver's logon dialog (its properties and its requests) and the password in the old
// stored form that the report server reads.
#include "qeconnection.h"

#include "bstrtext.h"
#include "dberrorinfo.h"
#include "oldencryptpassword.h"
#include "qeassert.h"
#include "qeconnectionerrors.h"
#include "qeproperties.h"
#include "qeproperty.h"
#include "qepropertyitems.h"
#include "qesession.h"
#include "variantbytes.h"

#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_propcoll.h"

#include <openssl/crypto.h>

#include <new>

using NQLib500::SWCharString;

namespace {

// The only scheme of get_Password: the old stored form of database passwords.
constexpr std::u16string_view kOldEncryptPasswordToken = u"OldEncryptPasswordDB";

// A driver property collection on the stack, emptied when it goes.
struct DriverProperties {
    DbPropertyCollection collection;
    DriverProperties() { InitDbPropertyCollection(&collection); }
    ~DriverProperties() { ClearDbPropertyCollection(&collection); }
    // A copied struct would hold the same contents, and both destructors would clear them.
    DriverProperties(const DriverProperties&) = delete;
    DriverProperties& operator=(const DriverProperties&) = delete;
};

} // namespace

// ---- Connection string -----------------------------------------------------------------------

HRESULT CQEConnection::get_ConnectionString(BSTR* pConnectionString) {
    if (!pConnectionString)
        return raise(E_POINTER);
    *pConnectionString = nullptr;
    // get_LogonProperties creates the collection on first use, so a connection that was never
    // configured gives the string form of a new collection instead of an error.
    CComPtr<IQEProperties> properties;
    const HRESULT hr = get_LogonProperties(&properties);
    if (FAILED(hr))
        return hr;
    return properties->ToString(pConnectionString);
}

HRESULT CQEConnection::put_ConnectionString(BSTR connectionString) {
    // Anything but Closed refuses the change, which includes a logon still running: each poll
    // rebuilds the logon record from these properties, so a new string would alter a logon
    // halfway.
    if (state != QEConnectionClosed)
        return raise(kQEConnectionReadOnly, kQEReadOnlyMessage);
    CComPtr<IQEProperties> properties;
    HRESULT hr = get_LogonProperties(&properties);
    if (FAILED(hr))
        return hr;
    hr = properties->FromString(connectionString);
    updateServerName();
    return hr;
}

// ---- Binary logon data -----------------------------------------------------------------------

HRESULT CQEConnection::get_BinaryLogonData(VARIANT* pData) {
    if (!pData)
        return raise(E_POINTER);
    return BufferToByteArrayVariant(static_cast<const BYTE*>(binaryLogonData.get()),
                                    binaryLogonDataLength, pData);
}

HRESULT CQEConnection::put_BinaryLogonData(VARIANT data) {
    BYTE* bytes = nullptr;
    uint32_t length = 0;
    // The fields are touched only after the conversion has succeeded, so a VARIANT that cannot be
    // read leaves the old data in place.
    const HRESULT hr = ByteArrayVariantToBuffer(data, &bytes, &length);
    if (FAILED(hr))
        return hr;
    // The connection takes over the buffer and frees the previous one. The length follows the
    // pointer: with null bytes it is forced to 0, so the two agree when buildLogonInfo lends them
    // to the driver.
    binaryLogonData.reset(bytes);
    binaryLogonDataLength = bytes ? length : 0;
    return S_OK;
}

// ---- The driver's logon dialog ---------------------------------------------------------------

HRESULT CQEConnection::getLogonUIProperties(IQEProperties** ppProperties) {
    // The dialog's properties come from the driver, which gets the same kind of record as for a
    // logon. No open connection is required, so dllServerHandle may still be null in the call
    // below.
    HRESULT hr = ensureDriverChosen();
    if (FAILED(hr))
        return hr;
    // Missing single-sign-on credentials do not stop the dialog.
    DbRecordPtr<DbLogonInfo> logon;
    hr = makeLogonInfo(logon);
    if (FAILED(hr))
        return hr;
    DbRecordPtr<DbLogonInfo> returned;
    DbErrorInfo* chain = nullptr;
    const DbResult result =
        dbDll->fetchLogonUIInfo(dllServerHandle, logon.get(), currentDirectory, returned, &chain);
    if (result != DbErr_NoError)
        return raiseDriverError(result, chain);
    ReleaseDbErrorInfo(chain);

    CComPtr<IQEProperties> made;
    CQEProperties* properties = nullptr;
    hr = CQEProperties::Create(&properties, qeSession, false, true, false);
    if (FAILED(hr))
        return hr;
    // Attach takes over the reference from Create without adding one. From here on an early return
    // releases the object, and Detach passes that same reference to the caller.
    made.Attach(properties);
    hr = properties->setFromDriverPropertyCollection(returned ? returned->logonProperties
                                                              : nullptr);
    returned.reset();
    if (FAILED(hr))
        return hr;
    if (!ppProperties)
        return raise(E_POINTER);
    *ppProperties = made.Detach();
    return S_OK;
}

HRESULT CQEConnection::get_LogonUIProperties(IQEProperties** ppProperties) {
    // Tested before any work: getLogonUIProperties looks at the pointer only after the driver has
    // been asked.
    if (!ppProperties)
        return raise(E_POINTER);
    return getLogonUIProperties(ppProperties);
}

HRESULT CQEConnection::handleLogonUIRequest(const VARIANT& requestHandleId, BSTR context,
                                            IQEProperties* logonUIProperties,
                                            IQEProperties** ppProperties) {
    if (!logonUIProperties)
        return raise(E_POINTER);
    // Unlike getLogonUIProperties, this does not choose a driver. One must already be loaded, for
    // example by the call that fetched the dialog's properties.
    if (!dbDll)
        return raise(kQEConnectionNoDriver, kQENoDriverMessage);
    DbRecordPtr<DbPropertyCollection> returned;
    // The string for the context and the converted properties can both run out of memory. Catching
    // it here keeps the exception from leaving a COM method, and the inner block clears the given
    // collection before the answer is processed.
    try {
        DriverProperties given;
        HRESULT hr =
            CQEProperties::toDriverPropertyCollection(logonUIProperties, given.collection, qeSession);
        if (FAILED(hr))
            return hr;
        // The request is the 32 bits of the VARIANT's payload, whatever its type.
        const uint32_t requestId = uint32_t(requestHandleId.lVal);
        DbErrorInfo* chain = nullptr;
        const DbResult result =
            dbDll->handleUIPropertyRequest(dllServerHandle, requestId, &given.collection,
                                           currentDirectory, SWCharString(BstrView(context)),
                                           returned, &chain);
        if (result != DbErr_NoError)
            return raiseDriverError(result, chain);
        ReleaseDbErrorInfo(chain);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    // The driver may have nothing further to ask. That is success, and *ppProperties keeps what
    // the caller put there.
    if (!returned)
        return S_OK;

    CQEProperties* properties = nullptr;
    HRESULT hr = CQEProperties::Create(&properties, qeSession, false, true, true);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEProperties> made;
    made.Attach(properties);
    hr = properties->setFromDriverPropertyCollection(returned.get());
    if (FAILED(hr))
        return hr;
    if (!ppProperties)
        return raise(E_POINTER);
    *ppProperties = made.Detach();
    return S_OK;
}

HRESULT CQEConnection::HandleDbLogonUIRequest(VARIANT requestHandleID, BSTR context,
                                              IQEProperties* pLogonUIProps,
                                              IQEProperties** ppProperties) {
    return handleLogonUIRequest(requestHandleID, context, pLogonUIProps, ppProperties);
}

// ---- The password for the report server ------------------------------------------------------

HRESULT CQEConnection::get_Password(BSTR encryptToken, BSTR* pPassword) {
    if (!pPassword)
        return raise(E_INVALIDARG);
    // The password goes out in no other form, and to no caller that does not ask for this one.
    if (!SWCharString::equalsNoCase(BstrView(encryptToken), kOldEncryptPasswordToken))
        return raise(E_INVALIDARG);
    // S_FALSE says that there is no password to give, either because no logon properties exist or
    // because none of them is marked as a password. Errors are kept for bad arguments and failed
    // copies.
    if (!logonProperties)
        return S_FALSE;
    CComPtr<IQEProperty> password;
    for (const CComPtr<IQEProperty>& item : PropertyItems(logonProperties)) {
        // isPassword() belongs to the concrete class, not to the interface the collection yields.
        // An item of another class is asserted and skipped.
        const CQEProperty* property = dynamic_cast<const CQEProperty*>(item.p);
        if (!property) {
            QE_ASSERT(false);
            continue;
        }
        // The first marked property wins. The mark matters, not the name; after a logon attempt
        // markPasswordProperties sets it on the known password names that lack it.
        if (property->isPassword()) {
            password = item;
            break;
        }
    }
    if (!password)
        return S_FALSE;
    // The secret is wiped from the copy whatever happens to it.
    struct HiddenValue {
        CComVariant value;
        // The destructor body runs before the member value is destroyed, so the string is
        // overwritten while its memory is still allocated. SysStringByteLen counts bytes, not
        // characters: a password of 8 UTF-16 units has 16 bytes wiped. OPENSSL_cleanse is used
        // because a plain memset just before the release could be optimised away.
        ~HiddenValue() {
            if (value.vt == VT_BSTR && value.bstrVal)
                OPENSSL_cleanse(value.bstrVal, SysStringByteLen(value.bstrVal));
        }
    } secret;
    // The value is asked of the session and not read through the property's get_Value. The VT_BSTR
    // test has to come before bstrVal is used, since another type would leave that union member
    // meaningless.
    if (qeSession && SUCCEEDED(qeSession->getPasswordPropertyValue(password, &secret.value)) &&
        secret.value.vt == VT_BSTR) {
        try {
            const HRESULT hr =
                CopyToBstr(OldEncryptPassword(BstrView(secret.value.bstrVal)), pPassword);
            if (FAILED(hr))
                return raise(hr);
        } catch (const std::bad_alloc&) {
            return raise(E_OUTOFMEMORY);
        }
    }
    return S_OK;
}
