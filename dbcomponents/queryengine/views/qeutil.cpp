/*
 * Translates between the query engine's COM objects and the report model's: connections in both
 * directions, and tables, fields and parameters from the engine to the model. A connection
 * information keeps its data in an attribute bag, with nested bags for logon properties and
 * properties, and both directions share those keys. The public methods check their arguments and
 * find the engine session, which the converters need for creating properties, reading passwords
 * and raising errors. Converting a table drives the field, parameter and connection conversions. A
 * newly made object reaches the caller only after all its steps have succeeded.
 */
#include "qeutil.h"

#include "bstrtext.h"
#include "oldencryptpassword.h"
#include "qeassert.h"
#include "qeerrorraise.h"
#include "qeproperty.h"
#include "qesession.h"
#include "safearrayiter.h"
#include "secretbstr.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "idatadefpropertybag.h"
#include "ikzxconnectioninfo.h"
#include "iqeconnection.h"
#include "iqefield.h"
#include "iqefields.h"
#include "iqeparameter.h"
#include "iqeparameters.h"
#include "iqeproperties.h"
#include "iqeproperty.h"
#include "iqesession.h"
#include "iqetable.h"
#include "win/comactivation.h"

#include <openssl/crypto.h>

#include <array>
#include <vector>

using NQLib500::SWCharString;

namespace {

constexpr char kSourceFile[] = "QEUtil";
// Written into each connection information filled here and demanded on the way back, so changing
// it would make already stored ones be refused.
constexpr LONG kEngineConnectionInfoKind = 5;

// Keys of a connection information's attributes.
constexpr char16_t kDatabaseDllKey[] = u"Database DLL";
// This key and the server description are written from a connection; building a connection from
// the bag does not read them.
constexpr char16_t kDatabaseTypeKey[] = u"QE_DatabaseType";
constexpr char16_t kServerDescriptionKey[] = u"QE_ServerDescription";
constexpr char16_t kLogonPropertiesKey[] = u"QE_LogonProperties";
constexpr char16_t kPropertiesKey[] = u"QE_QEProperties";
// Serves both as the key in the outer bag and as the name of the logon property made from it.
constexpr char16_t kUseSsoName[] = u"UseSSO";
constexpr char16_t kUserIdName[] = u"UserID";
constexpr char16_t kPasswordName[] = u"Password";
// Of a table's and a field's attributes.
constexpr char16_t kTableIsLinkableKey[] = u"Table_IsLinkable";
constexpr char16_t kFieldDataTypeKey[] = u"MetaDataDataDBFieldDataType";

// The answer of get_Properties that fillConnection takes as "this connection has no properties",
// upon which it skips the bag's ones without failing.
constexpr HRESULT kPropertiesNotAvailable = HRESULT(0x80049005);

// A macro and not a function, so that __LINE__ is the line that raises. Its value is the result to
// return.
#define QEUTIL_RAISE(hr, session) SetQEError(kSourceFile, __LINE__, (hr), 0, (session))

// The interface id is taken from the pointer's type, so the id asked for and the pointer filled
// cannot disagree.
template <class I>
HRESULT createByClassId(REFCLSID clsid, CComPtr<I>& made) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ZX_IID_OF(I),
                            reinterpret_cast<void**>(&made));
}

} // namespace

// Gives the engine's object behind a session interface, or null for a null pointer, an object that
// is no session, or a session of another implementation. The result carries no reference: the
// caller must keep the session alive while using it.
CQESession* EngineSessionOf(IUnknown* session) noexcept {
    IQESession* face = nullptr;
    if (!session ||
        FAILED(session->QueryInterface(IID_IQESession, reinterpret_cast<void**>(&face))) || !face)
        return nullptr;
    CQESession* object = dynamic_cast<CQESession*>(face);
    // Gives back the reference QueryInterface added; object stays valid through the caller's own
    // reference.
    face->Release();
    return object;
}

namespace {

// Stores a result and tests it in one expression, so that calls can be chained with ||. If the
// second of three calls fails, the third is not made and result holds the second's code.
bool failedWith(HRESULT hr, HRESULT& result) {
    result = hr;
    return FAILED(hr);
}

// A nested property bag of the attributes by its key; null when there is none.
CComPtr<IDataDefPropertyBag> nestedBag(IDataDefPropertyBag* bag, const char16_t* key) {
    // A missing key, a failed read and an item that is no property bag all end as null, so callers
    // treat the nested bag as optional.
    CComPtr<IUnknown> item;
    CComPtr<IDataDefPropertyBag> nested;
    if (SUCCEEDED(bag->GetObjectValue(CComBSTR(key), &item)) && item)
        item->QueryInterface(IID_IDataDefPropertyBag, reinterpret_cast<void**>(&nested));
    return nested;
}

// The names of a bag's items in their order.
HRESULT bagItemNames(IDataDefPropertyBag* bag, std::vector<CComBSTR>& names) {
    LONG count = 0;
    HRESULT hr = bag->get_Count(&count);
    if (FAILED(hr))
        return hr;
    // Names are added as they are read, so after a failure the vector may hold the first few; use
    // it only on success.
    for (LONG i = 0; i < count; ++i) {
        CComBSTR name;
        hr = bag->get_Item(i, &name);
        if (FAILED(hr))
            return hr;
        names.push_back(name);
    }
    return S_OK;
}

// The property of that name in the collection: S_OK with it, DISP_E_BADINDEX without.
HRESULT findProperty(IQEProperties* properties, std::u16string_view name,
                     CComPtr<IQEProperty>& found) {
    found.Release();
    // A text index makes the collection look up by name; the numeric indexes used elsewhere look
    // up by position.
    const CComVariant index(SWCharString(name).c_str());
    return properties->get_Item(index, &found);
}

// Adds a new property of the value's own type (a text is a string property).
HRESULT addProperty(IQEProperties* properties, IQESession* session, std::u16string_view name,
                    const VARIANT& value, LONG attributes) {
    CComPtr<IQEProperty> made;
    HRESULT hr = CQEUtil::makeVariantProperty(&made, session, name, value, attributes);
    if (SUCCEEDED(hr))
        hr = properties->Add(made);
    return hr;
}

HRESULT addStringProperty(IQEProperties* properties, IQESession* session,
                          std::u16string_view name, std::u16string_view value, LONG attributes) {
    // A string view need not end in a null character, so its text goes through a terminated string
    // first.
    return addProperty(properties, session, name, CComVariant(SWCharString(value).c_str()),
                       attributes);
}

// Sets the Value of the named property, or adds it (a string property with the attributes) when
// the collection has none.
HRESULT setOrAddProperty(IQEProperties* properties, IQESession* session,
                         std::u16string_view name, const VARIANT& value, LONG attributes) {
    CComPtr<IQEProperty> existing;
    const HRESULT found = findProperty(properties, name, existing);
    // Only the value of an existing property is replaced. Its data type and attributes stay, and
    // the attributes argument counts just for a new property.
    if (SUCCEEDED(found) && existing)
        return existing->put_Value(value);
    // "Not found" goes on to the add, and so does a success without an object. Any other failure
    // is returned, as adding then could make a second property of the same name.
    if (found != DISP_E_BADINDEX && FAILED(found))
        return found;
    return addProperty(properties, session, name, value, attributes);
}

// The value of a property as text into the bag under its name. A password's value comes from the
// session's password store; without convertPasswords a password is left out.
HRESULT writePropertiesToBag(CQESession* session, IQEProperties* properties,
                             IDataDefPropertyBag* bag, bool convertPasswords) {
    LONG count = 0;
    HRESULT hr = properties->get_Count(&count);
    if (FAILED(hr))
        return hr;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEProperty> property;
        hr = properties->get_Item(CComVariant(int32_t(i)), &property);
        // The collection ended before its count was reached; what has been written so far is kept
        // and the result is success.
        if (hr == DISP_E_BADINDEX)
            break;
        if (FAILED(hr))
            return hr;
        if (!property)
            continue;
        LONG attributes = 0;
        if (failedWith(property->get_Attributes(&attributes), hr))
            return hr;
        // Passwords are told by the attribute and not by the name. The test comes before the value
        // is read, so a password left out is not fetched at all.
        const bool password = (attributes & QEPropAttribute_Password) != 0;
        if (password && !convertPasswords)
            continue;
        CComBSTR name;
        if (failedWith(property->get_Name(&name), hr))
            return hr;
        CComVariant value;
        hr = password ? session->getPasswordPropertyValue(property, &value)
                      : property->get_Value(&value);
        if (FAILED(hr))
            return hr;
        // The bag gets text only, so other types are converted in place: the integer 42 becomes
        // "42". A value that cannot be converted ends the walk with the failure.
        if (value.vt != VT_BSTR && failedWith(VariantChangeType(&value, &value, 0, VT_BSTR), hr))
            return hr;
        hr = bag->PutStringValue(name, value.bstrVal);
        // Done before the result is tested, so that a failed write also leaves no password in this
        // buffer. The length is in bytes: a count of characters would clear only half of the
        // two-byte text.
        if (password && value.bstrVal)
            OPENSSL_cleanse(value.bstrVal, SysStringByteLen(value.bstrVal));
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// A discrete value of the report model holding the value and, when given, its description.
HRESULT makeDiscreteValue(const VARIANT& value, const BSTR description,
                          CComPtr<IKZXDiscreteValue>& made) {
    HRESULT hr = createByClassId(CLSID_KZXDiscreteValue, made);
    if (FAILED(hr))
        return hr;
    if (failedWith(made->put_Value(value), hr))
        return hr;
    // Without a description the object's own is left as it was created.
    return description ? made->put_Description(description) : S_OK;
}

// Both variant types stand for "no value"; a zero or an empty text is a value and is kept.
bool isEmptyValue(const VARIANT& value) {
    return value.vt == VT_EMPTY || value.vt == VT_NULL;
}

} // namespace

// ---- Value types ------------------------------------------------------------------------------

QEValueTypeEnum CQEUtil::varTypeToValueType(VARTYPE type) noexcept {
    struct Entry {
        VARTYPE varType;
        QEValueTypeEnum valueType;
    };
    // The two interface pointer types share one value type, so the mapping cannot be turned round
    // without a choice.
    static constexpr Entry kTypes[] = {
        {VT_I2, QEInt16sValue},        {VT_I4, QEInt32sValue},
        {VT_R8, QENumberValue},        {VT_CY, QECurrencyValue},
        {VT_DATE, QEDatetimeValue},    {VT_BSTR, QEStringValue},
        {VT_DISPATCH, QEInterfacePtrValue}, {VT_UNKNOWN, QEInterfacePtrValue},
        {VT_BOOL, QEBooleanValue},     {VT_DECIMAL, QEDecimalValue},
        {VT_I1, QEInt8sValue},         {VT_UI1, QEInt8uValue},
        {VT_UI2, QEInt16uValue},       {VT_UI4, QEInt32uValue},
        {VT_I8, QEInt64sValue},        {VT_UI8, QEInt64uValue},
        {VT_PTR, QEPointerValue},      {VT_BLOB, QEBlobValue},
    };
    // The by-reference flag is dropped, so VT_BYREF | VT_I4 maps like VT_I4. The array flag is
    // kept, so an array finds no entry and ends at the assertion with QEUnknownValue.
    const VARTYPE plain = VARTYPE(type & ~VT_BYREF);
    for (const Entry& entry : kTypes) {
        if (entry.varType == plain)
            return entry.valueType;
    }
    QE_ASSERT(false);
    return QEUnknownValue;
}

// The listed numbers pass through unchanged, so 13 gives 13. QESameAsInputValue becomes 25, and
// other numbers outside the list, such as 50, become 255 unless they are that value. A new engine
// value type therefore has to be added here before it can pass.
LONG CQEUtil::valueTypeToDataDefType(QEValueTypeEnum type) noexcept {
    const LONG number = LONG(type);
    if ((number >= 0 && number <= 11) || (number >= 13 && number <= 18) || number == 100 ||
        number == 101)
        return number;
    return type == QESameAsInputValue ? 25 : 255;
}

// ---- Properties -------------------------------------------------------------------------------

HRESULT CQEUtil::makeStringProperty(IQEProperty** ppProperty, IQESession* session,
                                    std::u16string_view name, std::u16string_view value,
                                    LONG attributes) {
    // A text's value type is QEStringValue.
    return makeVariantProperty(ppProperty, session, name, CComVariant(SWCharString(value).c_str()),
                               attributes);
}

// The data type follows from the variant's type, so the value must already have the type the
// property is to show. *ppProperty is written only on success. Neither session nor ppProperty is
// checked for null.
HRESULT CQEUtil::makeVariantProperty(IQEProperty** ppProperty, IQESession* session,
                                     std::u16string_view name, const VARIANT& value,
                                     LONG attributes) {
    CComPtr<IQEProperty> made;
    HRESULT hr = session->CreateProperty(&made);
    if (FAILED(hr))
        return hr;
    if (failedWith(made->put_Name(CComBSTR(SWCharString(name).c_str())), hr) ||
        failedWith(made->put_DataType(varTypeToValueType(value.vt)), hr) ||
        failedWith(made->put_Value(value), hr) || failedWith(made->put_Attributes(attributes), hr))
        return hr;
    *ppProperty = made.Detach();
    return S_OK;
}

// ---- Connection information to connection -----------------------------------------------------

namespace {

// Steps after the connection is made: its logon properties and properties from the bag, the
// user and the password.
HRESULT fillConnection(CQESession* session, IKZXConnectionInfo* info, VARIANT_BOOL convertPassword,
                       IQEConnection* connection) {
    IQESession* face = session;
    CComPtr<IQEProperties> logon;
    HRESULT hr = connection->get_LogonProperties(&logon);
    if (FAILED(hr))
        return hr;
    if (!logon)
        return QEUTIL_RAISE(E_FAIL, session);
    // Logon properties the new connection came with are dropped, so that the list holds only what
    // is added below.
    if (failedWith(logon->RemoveAll(), hr))
        return hr;

    CComPtr<IDataDefPropertyBag> bag;
    if (failedWith(info->get_Attributes(&bag), hr))
        return hr;
    // The driver module is the one attribute that must be there. A missing bag, a missing key and
    // a text shorter than two characters all raise E_FAIL.
    CComBSTR databaseDll;
    if (!bag || FAILED(bag->GetStringValue(CComBSTR(kDatabaseDllKey), &databaseDll)) ||
        databaseDll.Length() < 2)
        return QEUTIL_RAISE(E_FAIL, session);
    if (failedWith(connection->put_DatabaseDLL(databaseDll), hr))
        return hr;

    // The nested bag is optional; without it the connection keeps the properties it has.
    if (const CComPtr<IDataDefPropertyBag> wanted = nestedBag(bag, kPropertiesKey)) {
        CComPtr<IQEProperties> properties;
        hr = connection->get_Properties(&properties);
        if (hr != kPropertiesNotAvailable) {
            if (FAILED(hr) || !properties) {
                QE_ASSERT(false);
                return FAILED(hr) ? hr : E_FAIL;
            }
            std::vector<CComBSTR> names;
            if (failedWith(bagItemNames(wanted, names), hr))
                return hr;
            for (const CComBSTR& name : names) {
                CComPtr<IQEProperty> existing;
                // Only names the connection lacks are added: one it already has keeps its value,
                // and the bag's value for it is ignored. A lookup that fails in another way also
                // leaves the name alone.
                if (findProperty(properties, name.view(), existing) != DISP_E_BADINDEX)
                    continue;
                CComBSTR value;
                if (failedWith(wanted->GetStringValue(name, &value), hr) ||
                    failedWith(addStringProperty(properties, face, name.view(), value.view(), 0),
                               hr))
                    return hr;
            }
        }
    }

    // A bag without the entry means false, so the property is added in either case.
    CComVariant useSso;
    if (FAILED(bag->GetVariantValue(CComBSTR(kUseSsoName), &useSso)))
        useSso = CComVariant(false);
    {
        // Built step by step because makeVariantProperty would take the data type from the
        // variant; here it is boolean whatever type the bag returns.
        CComPtr<IQEProperty> made;
        if (failedWith(face->CreateProperty(&made), hr) ||
            failedWith(made->put_Name(CComBSTR(kUseSsoName)), hr) ||
            failedWith(made->put_DataType(QEBooleanValue), hr) ||
            failedWith(made->put_Value(useSso), hr) || failedWith(logon->Add(made), hr))
            return hr;
    }

    if (const CComPtr<IDataDefPropertyBag> given = nestedBag(bag, kLogonPropertiesKey)) {
        std::vector<CComBSTR> names;
        if (failedWith(bagItemNames(given, names), hr))
            return hr;
        for (const CComBSTR& name : names) {
            // Any of these names may be a password, so each value is read into a SecretBstr and
            // not into a plain string.
            SecretBstr value;
            if (failedWith(given->GetStringValue(name, &value.text), hr))
                return hr;
            // The bag holds bare text without attributes, so the password mark is found again from
            // the name. writePropertiesToBag depends on that mark when the connection is converted
            // back.
            const LONG attributes =
                CQEProperty::isPasswordName(name.view()) ? LONG(QEPropAttribute_Password) : 0;
            if (failedWith(addStringProperty(logon, face, name.view(), value.view(), attributes),
                           hr))
                return hr;
        }
    }

    // A user id of the connection information itself wins over one from the nested bag, because an
    // existing property is overwritten. If it is empty or cannot be read, the bag's stays.
    CComBSTR userId;
    if (SUCCEEDED(info->get_UserID(&userId)) && userId.Length() != 0 &&
        failedWith(setOrAddProperty(logon, face, kUserIdName, CComVariant(userId), 0), hr))
        return hr;

    // The flag governs the connection information's own password; the logon properties of the
    // nested bag have been copied by now whatever it says.
    if (convertPassword == VARIANT_FALSE)
        return S_OK;
    // The newer interface is preferred for its stored password, and an object without it is asked
    // for the plain interface's one. Both texts take the same decryption below.
    SecretBstr stored;
    CComPtr<IKZXConnectionInfo2> second;
    if (SUCCEEDED(info->QueryInterface(IID_IKZXConnectionInfo2,
                                       reinterpret_cast<void**>(&second))) &&
        second)
        hr = second->get_StoredPassword(&stored.text);
    else
        hr = info->get_Password(&stored.text);
    // No password to be had is no failure: the connection is handed out without one.
    if (FAILED(hr) || stored.view().empty())
        return S_OK;
    SWCharString password;
    // A text that is there but cannot be decrypted is an error, unlike a missing one, and the
    // whole conversion fails.
    if (!OldDecryptPassword(stored.view(), password))
        return QEUTIL_RAISE(E_INVALIDARG, session);
    CComVariant value(password.c_str());
    hr = setOrAddProperty(logon, face, kPasswordName, value, QEPropAttribute_Password);
    // Clears the decrypted text in this variant whether or not the property was set, which is why
    // the result is returned only afterwards.
    OPENSSL_cleanse(value.bstrVal, SysStringByteLen(value.bstrVal));
    return hr;
}

} // namespace

// The session must not be null: it creates the connection and raises the errors. Once the
// arguments are checked *ppConnection is null, and it stays so unless all steps succeed.
HRESULT ConvertConnectionInfoToConnection(CQESession* session, IKZXConnectionInfo* info,
                                          VARIANT_BOOL convertPassword,
                                          IQEConnection** ppConnection) {
    if (!info || !ppConnection)
        return QEUTIL_RAISE(E_POINTER, session);
    *ppConnection = nullptr;
    LONG kind = 0;
    HRESULT hr = info->get_Kind(&kind);
    if (FAILED(hr))
        return hr;
    // Connection information of another kind is refused before a connection is created.
    if (kind != kEngineConnectionInfoKind)
        return QEUTIL_RAISE(E_UNEXPECTED, session);
    CComPtr<IQEConnection> connection;
    hr = static_cast<IQESession*>(session)->CreateConnection(&connection);
    if (FAILED(hr) || !connection)
        return FAILED(hr) ? hr : QEUTIL_RAISE(E_FAIL, session);
    // A connection that is not handed out goes with its last reference, and with it from the
    // session's list.
    hr = fillConnection(session, info, convertPassword, connection);
    if (FAILED(hr))
        return hr;
    *ppConnection = connection.Detach();
    return S_OK;
}

HRESULT CQEUtil::ConvertIKZXConnectionInfoToIQEConnection(IQESession* pQESEssion,
                                                          IKZXConnectionInfo* pKZXConnectionInfo,
                                                          VARIANT_BOOL vbConvertPassword,
                                                          IQEConnection** ppQEConnection) {
    CQESession* session = EngineSessionOf(pQESEssion);
    // Without an engine session there is nothing to raise the error on, so the bare code is
    // returned.
    if (!session) {
        QE_ASSERT(session != nullptr);
        return E_POINTER;
    }
    if (!pKZXConnectionInfo || !ppQEConnection)
        return QEUTIL_RAISE(E_POINTER, session);
    return ConvertConnectionInfoToConnection(session, pKZXConnectionInfo, vbConvertPassword,
                                             ppQEConnection);
}

// ---- Connection to connection information -----------------------------------------------------

HRESULT ConvertConnectionToConnectionInfo(CQESession* session, IQEConnection* connection,
                                          VARIANT_BOOL convertPassword,
                                          IKZXConnectionInfo** ppInfo) {
    // ppInfo goes in as well as out, so the caller must set *ppInfo to null or to an object. An
    // object given is filled in place and may be partly filled after a failure; with null a new
    // one is made and handed out only at the end.
    CComPtr<IKZXConnectionInfo> info(*ppInfo);
    HRESULT hr = S_OK;
    if (!info && failedWith(createByClassId(CLSID_KZXConnectionInfo, info), hr))
        return hr;
    CComPtr<IDataDefPropertyBag> bag;
    hr = info->get_Attributes(&bag);
    if (FAILED(hr) || !bag)
        return FAILED(hr) ? hr : QEUTIL_RAISE(E_FAIL, session);
    if (!connection)
        return QEUTIL_RAISE(E_POINTER, session);
    if (failedWith(info->put_Kind(kEngineConnectionInfoKind), hr))
        return hr;

    // The driver module, its type and the server: a failure here is only asserted.
    using TextGetter = HRESULT (STDMETHODCALLTYPE IQEConnection::*)(BSTR*);
    struct Written {
        TextGetter get;
        const char16_t* key;
    };
    // One loop serves three getters of the same signature through member pointers. A getter or
    // write that fails leaves its key unwritten and the conversion goes on.
    for (const Written written : {Written{&IQEConnection::get_DatabaseDLL, kDatabaseDllKey},
                                  Written{&IQEConnection::get_DatabaseType, kDatabaseTypeKey},
                                  Written{&IQEConnection::get_ServerName, kServerDescriptionKey}}) {
        CComBSTR text;
        hr = (connection->*written.get)(&text);
        if (SUCCEEDED(hr))
            hr = bag->PutStringValue(CComBSTR(written.key), text);
        QE_ASSERT(SUCCEEDED(hr));
    }

    struct Nested {
        const char16_t* key;
        bool logon;
    };
    for (const Nested nested : {Nested{kLogonPropertiesKey, true}, Nested{kPropertiesKey, false}}) {
        CComPtr<IQEProperties> properties;
        hr = nested.logon ? connection->get_LogonProperties(&properties)
                          : connection->get_Properties(&properties);
        if (FAILED(hr) || !properties) {
            QE_ASSERT(false);
            return FAILED(hr) ? hr : E_FAIL;
        }
        // The nested bag is filled before it is put into the outer one, so a failure half way
        // never places an incomplete bag there.
        CComPtr<IDataDefPropertyBag> written;
        if (failedWith(createByClassId(CLSID_DataDefPropertyBag, written), hr) ||
            failedWith(writePropertiesToBag(session, properties, written,
                                            convertPassword != VARIANT_FALSE),
                       hr) ||
            failedWith(bag->PutObjectValue(CComBSTR(nested.key), written), hr))
            return hr;
    }
    // Only a newly made object is handed over. When the caller brought its own, its pointer is
    // unchanged and just the local reference goes away.
    if (!*ppInfo)
        *ppInfo = info.Detach();
    return S_OK;
}

HRESULT CQEUtil::ConvertIQEConnectionToIKZXConnectionInfo(IQEConnection* pQEConnection,
                                                          VARIANT_BOOL vbConvertPassword,
                                                          IKZXConnectionInfo** ppKZXConnectionInfo) {
    if (!pQEConnection) {
        QE_ASSERT(pQEConnection != nullptr);
        return E_POINTER;
    }
    // This reference keeps the session alive until the conversion is done, since EngineSessionOf
    // returns a pointer without one.
    CComPtr<IQESession> owner;
    const HRESULT hr = pQEConnection->get_Session(&owner);
    if (FAILED(hr))
        return hr;
    CQESession* session = EngineSessionOf(owner);
    if (!session)
        return E_POINTER;
    // Tested only now because raising the error needs the session, which comes from the
    // connection.
    if (!ppKZXConnectionInfo)
        return QEUTIL_RAISE(E_POINTER, session);
    return ConvertConnectionToConnectionInfo(session, pQEConnection, vbConvertPassword,
                                             ppKZXConnectionInfo);
}

// ---- Tables, fields and parameters -----------------------------------------------------------

HRESULT CQEUtil::convertField(IQEField* field, IKZXField* dataDefField, std::u16string_view alias,
                              CQESession* session) {
    (void)session;
    if (!field || !dataDefField)
        return E_INVALIDARG;
    CComBSTR name;
    CComBSTR description;
    QEValueTypeEnum type = QEUnknownValue;
    LONG size = 0;
    LONG attributes = 0;
    HRESULT hr = S_OK;
    // Everything is read before the first write, so a field that cannot be read leaves the target
    // untouched.
    if (failedWith(field->get_Name(&name), hr) ||
        failedWith(field->get_Description(&description), hr) ||
        failedWith(field->get_DataType(&type), hr) || failedWith(field->get_FieldSize(&size), hr) ||
        failedWith(field->get_Attributes(&attributes), hr)) {
        QE_ASSERT(false);
        return hr;
    }
    if (failedWith(dataDefField->put_Name(name), hr) ||
        failedWith(dataDefField->put_Description(description), hr) ||
        failedWith(dataDefField->put_ValueType(valueTypeToDataDefType(type)), hr) ||
        failedWith(dataDefField->put_Length(size), hr))
        return hr;
    // The table alias belongs to database fields alone; a target without that interface is
    // converted without it.
    CComPtr<IKZXDatabaseField> database;
    if (SUCCEEDED(dataDefField->QueryInterface(IID_IKZXDatabaseField,
                                               reinterpret_cast<void**>(&database))) &&
        database && failedWith(database->put_TableAlias(CComBSTR(SWCharString(alias).c_str())), hr))
        return hr;
    // The engine's attribute bits have no property of their own set here, so they go into the bag
    // as one integer. A field without a bag loses them and still succeeds.
    CComPtr<IDataDefPropertyBag> bag;
    if (SUCCEEDED(dataDefField->get_Attributes(&bag)) && bag)
        return bag->PutIntegerValue(CComBSTR(kFieldDataTypeKey), attributes);
    return S_OK;
}

HRESULT CQEUtil::convertFields(IQEFields* fields, IKZXFields* dataDefFields,
                               std::u16string_view alias, CQESession* session) {
    if (!fields || !dataDefFields)
        return E_INVALIDARG;
    LONG count = 0;
    HRESULT hr = fields->get_Count(&count);
    if (FAILED(hr))
        return hr;
    // Each field gets a new object, added in the source's order. After a failure the fields added
    // so far stay in dataDefFields, so the caller has to discard the whole target.
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IKZXField> made;
        if (failedWith(createByClassId(CLSID_KZXField, made), hr))
            return hr;
        CComPtr<IQEField> field;
        if (failedWith(fields->get_Item(CComVariant(int32_t(i)), &field), hr))
            return hr;
        // A success without an object is an error here, where writePropertiesToBag skips such an
        // item.
        if (!field)
            return E_UNEXPECTED;
        if (failedWith(convertField(field, made, alias, session), hr) ||
            failedWith(dataDefFields->Add(made), hr))
            return hr;
    }
    return S_OK;
}

HRESULT CQEUtil::convertParameters(IQEParameters* parameters, IKZXParameterFields* dataDefFields,
                                   bool flag, std::u16string_view alias, CQESession* session) {
    if (!parameters || !dataDefFields)
        return E_INVALIDARG;
    LONG count = 0;
    HRESULT hr = parameters->get_Count(&count);
    if (FAILED(hr))
        return hr;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEParameter> parameter;
        if (failedWith(parameters->get_Item(CComVariant(int32_t(i)), &parameter), hr))
            return hr;
        if (!parameter)
            return E_UNEXPECTED;
        QEParameterDirectionEnum direction = QEInputParameter;
        if (failedWith(parameter->get_direction(&direction), hr))
            return hr;
        // Only parameters that take a value in are carried over, so the target may be shorter than
        // the source: an input, an output and an input/output parameter give two fields. Positions
        // in the two collections need not agree.
        if (direction != QEInputParameter && direction != QEInputOutputParameter)
            continue;
        CComPtr<IKZXParameterField> made;
        if (failedWith(createByClassId(CLSID_KZXParameterField, made), hr) ||
            failedWith(convertParameter(parameter, made, flag, alias, session), hr) ||
            failedWith(dataDefFields->Add(made), hr))
            return hr;
    }
    return S_OK;
}

HRESULT CQEUtil::convertParameter(IQEParameter* parameter, IKZXParameterField* dataDefField,
                                  bool flag, std::u16string_view alias, CQESession* session) {
    if (!parameter || !dataDefField)
        return E_INVALIDARG;
    // A parameter is also a field, so name, description, type, length and alias go through
    // convertField, and only the parameter's own settings follow here.
    HRESULT hr = convertField(parameter, dataDefField, alias, session);
    if (FAILED(hr))
        return hr;
    QEParameterDirectionEnum direction = QEInputParameter;
    VARIANT_BOOL nullable = VARIANT_FALSE, multiple = VARIANT_FALSE, ranges = VARIANT_FALSE,
                 discrete = VARIANT_FALSE, partOfGroup = VARIANT_FALSE,
                 exclusiveGroup = VARIANT_FALSE, radioButton = VARIANT_FALSE,
                 checkBox = VARIANT_FALSE, customValues = VARIANT_FALSE;
    USHORT groupNumber = 0;
    CComVariant defaultValue, descriptions, minimum, maximum;
    CComBSTR editMask;
    QEParameterSortOrderEnum sortOrder{};
    QEParameterSortMethodEnum sortMethod{};
    QEParameterDefaultValueDisplayTypeEnum displayType{};
    // When one of these getters fails, the target already has its field part from above but none
    // of the parameter settings.
    if (failedWith(parameter->get_direction(&direction), hr) ||
        failedWith(parameter->get_IsNullable(&nullable), hr) ||
        failedWith(parameter->get_AllowsMultipleValues(&multiple), hr) ||
        failedWith(parameter->get_AllowsRanges(&ranges), hr) ||
        failedWith(parameter->get_DefaultValue(&defaultValue), hr) ||
        failedWith(parameter->get_DefaultValueDescriptions(&descriptions), hr) ||
        failedWith(parameter->get_AllowsDiscreteValues(&discrete), hr) ||
        failedWith(parameter->get_IsPartOfGroup(&partOfGroup), hr) ||
        failedWith(parameter->get_GroupNumber(&groupNumber), hr) ||
        failedWith(parameter->get_IsMutuallyExclusiveGroup(&exclusiveGroup), hr) ||
        failedWith(parameter->get_IsRadioButton(&radioButton), hr) ||
        failedWith(parameter->get_IsCheckBox(&checkBox), hr) ||
        failedWith(parameter->get_MinimumValue(&minimum), hr) ||
        failedWith(parameter->get_MaximumValue(&maximum), hr) ||
        failedWith(parameter->get_EditMask(&editMask), hr) ||
        failedWith(parameter->get_AllowCustomCurrentValues(&customValues), hr) ||
        failedWith(parameter->get_DefaultValueSortOrder(&sortOrder), hr) ||
        failedWith(parameter->get_DefaultValueSortMethod(&sortMethod), hr) ||
        failedWith(parameter->get_DefaultValueDisplayType(&displayType), hr)) {
        QE_ASSERT(false);
        return hr;
    }
    // Without ranges the kind is 1, whatever the discrete flag says. With ranges it is 2 when
    // discrete values are allowed as well, and 0 when only ranges are.
    const LONG valueKind = ranges == VARIANT_FALSE ? 1 : (discrete != VARIANT_FALSE ? 2 : 0);
    if (failedWith(dataDefField->put_IsPromptable(flag ? VARIANT_TRUE : VARIANT_FALSE), hr) ||
        failedWith(dataDefField->put_IsNullable(nullable), hr) ||
        failedWith(dataDefField->put_AllowsMultipleValues(multiple), hr) ||
        failedWith(dataDefField->put_ValueKind(valueKind), hr))
        return hr;

    // The default values at their indexes, each with the description of the same index.
    std::vector<CComBSTR> texts;
    // Taking the array flag off the variant's type leaves the element type the iterator needs.
    // Descriptions that are no array leave the list empty, and the defaults then go without.
    if ((descriptions.vt & VT_ARRAY) && descriptions.parray) {
        for (SafeArrayIter it(descriptions.parray, VARTYPE(descriptions.vt & ~VT_ARRAY));
             !it.isAtEnd(); it.next()) {
            const VARIANT* element = it.current();
            QE_ASSERT(element->vt == VT_BSTR);
            // An element that is not text still takes a place, as a null, so that later
            // descriptions keep the index of their value.
            texts.emplace_back(element->vt == VT_BSTR ? element->bstrVal : nullptr);
        }
    }
    CComPtr<IKZXDefaultValues> defaults;
    if (failedWith(dataDefField->get_DefaultValues(&defaults), hr))
        return hr;
    const auto addDefault = [&](LONG index, const VARIANT& value) -> HRESULT {
        CComPtr<IKZXDiscreteValue> made;
        // The description list may be shorter than the values; an index beyond its end means no
        // description.
        const BSTR text = size_t(index) < texts.size() ? texts[size_t(index)].m_str : nullptr;
        HRESULT added = makeDiscreteValue(value, text, made);
        // A missing collection is an error only when there is a default to add, so a parameter
        // without defaults passes.
        if (SUCCEEDED(added))
            added = defaults ? defaults->Add(index, made) : E_UNEXPECTED;
        return added;
    };
    // Empty elements are skipped but still counted, as the index moves in the loop header. Values
    // 1, empty, 3 with descriptions "a", "b" add 1 at index 0 with "a" and 3 at index 2 without a
    // description. A single value that is no array is added at index 0.
    if ((defaultValue.vt & VT_ARRAY) && defaultValue.parray) {
        LONG index = 0;
        for (SafeArrayIter it(defaultValue.parray, VARTYPE(defaultValue.vt & ~VT_ARRAY));
             !it.isAtEnd(); it.next(), ++index) {
            if (isEmptyValue(*it.current()))
                continue;
            if (failedWith(addDefault(index, *it.current()), hr))
                return hr;
        }
    } else if (!isEmptyValue(defaultValue) && failedWith(addDefault(0, defaultValue), hr)) {
        return hr;
    }
    if (failedWith(dataDefField->put_IsPromptable(VARIANT_TRUE), hr))
        return hr;

    // Both bounds take the same steps and differ only in the setter. An empty bound is left unset,
    // so a parameter may have a minimum without a maximum.
    for (const bool isMinimum : {true, false}) {
        const CComVariant& bound = isMinimum ? minimum : maximum;
        if (isEmptyValue(bound))
            continue;
        CComPtr<IKZXDiscreteValue> made;
        if (failedWith(makeDiscreteValue(bound, nullptr, made), hr) ||
            failedWith(isMinimum ? dataDefField->putref_MinimumValue(made)
                                 : dataDefField->putref_MaximumValue(made),
                       hr))
            return hr;
    }
    // The sort and display settings are passed on as bare numbers without a mapping, unlike the
    // value type in convertField.
    if (failedWith(dataDefField->put_EditMask(editMask), hr) ||
        failedWith(dataDefField->put_AllowCustomCurrentValues(customValues), hr) ||
        failedWith(dataDefField->put_DefaultValueSortOrder(LONG(sortOrder)), hr) ||
        failedWith(dataDefField->put_DefaultValueSortMethod(LONG(sortMethod)), hr) ||
        failedWith(dataDefField->put_DefaultValueDisplayType(LONG(displayType)), hr))
        return hr;
    return S_OK;
}

// *ppKZXTable is null from the argument check until the table is complete, so a failure in a
// field, a parameter or the connection gives no table at all.
HRESULT CQEUtil::ConvertIQETableToIKZXTable(IQETable* pQETable, VARIANT_BOOL vbConvertConnection,
                                            VARIANT_BOOL vbConvertField, IKZXTable** ppKZXTable) {
    if (!pQETable || !ppKZXTable)
        return E_INVALIDARG;
    *ppKZXTable = nullptr;
    CComPtr<IQEConnection> connection;
    CComBSTR name, overridden, qualified, description, alias, commandText;
    QETableTypeEnum type{};
    VARIANT_BOOL linkable = VARIANT_FALSE;
    HRESULT hr = S_OK;
    // All plain attributes are read before an object is created. One failing getter ends the
    // conversion, even for a value the table's type does not need, such as the command text of a
    // base table.
    if (failedWith(pQETable->get_Connection(&connection), hr) ||
        failedWith(pQETable->get_Name(&name), hr) ||
        failedWith(pQETable->get_OverriddenQualifiedTableName(&overridden), hr) ||
        failedWith(pQETable->get_QualifiedName(&qualified), hr) ||
        failedWith(pQETable->get_Description(&description), hr) ||
        failedWith(pQETable->get_Alias(&alias), hr) || failedWith(pQETable->get_Type(&type), hr) ||
        failedWith(pQETable->get_IsLinkable(&linkable), hr) ||
        failedWith(pQETable->get_RowsetCommandText(&commandText), hr)) {
        QE_ASSERT(false);
        return hr;
    }
    // Stays null when the table has no connection or the session is not the engine's. That alone
    // does not stop the conversion.
    CQESession* session = nullptr;
    if (connection) {
        CComPtr<IQESession> owner;
        if (SUCCEEDED(connection->get_Session(&owner)))
            session = EngineSessionOf(owner);
    }

    CComPtr<IKZXTable> made;
    CComPtr<IKZXProcedure> procedure;
    // The type decides the class of the object. made is set for each supported type; procedure is
    // set as well for the types that have parameters, and refers to the same object.
    switch (type) {
    case QETableType_BaseTable:
    case QETableType_View:
    case QETableType_SystemTable:
    case QETableType_Synonym:
    case QETableType_Alias:
        hr = createByClassId(CLSID_KZXTable, made);
        break;
    case QETableType_StoredProc:
        hr = createByClassId(CLSID_KZXProcedure, procedure);
        made = procedure;
        break;
    case QETableType_RowsetTable: {
        CComPtr<IKZXCommandTable> command;
        hr = createByClassId(CLSID_KZXCommandTable, command);
        // The command text is put here because the steps shared by all types, further down, know
        // only the table interface.
        if (SUCCEEDED(hr))
            hr = command->put_CommandText(commandText);
        made = command;
        procedure = command;
        break;
    }
    default:
        return QEUTIL_RAISE(E_UNEXPECTED, session);
    }
    // One test for all cases: a creation that failed leaves made null, and it must not be used
    // below.
    if (FAILED(hr))
        return hr;

    // For a procedure or command table the parameters are required. A failed getter and a missing
    // collection both become E_UNEXPECTED, so the getter's own code is not passed on.
    if (procedure) {
        CComPtr<IQEParameters> parameters;
        hr = pQETable->get_Parameters(&parameters);
        if (FAILED(hr) || !parameters)
            return QEUTIL_RAISE(E_UNEXPECTED, session);
        CComPtr<IKZXParameterFields> parameterFields;
        if (failedWith(procedure->get_ParameterFields(&parameterFields), hr) ||
            failedWith(convertParameters(parameters, parameterFields, true, alias.view(), session),
                       hr))
            return hr;
    }

    CComPtr<IDataDefPropertyBag> bag;
    // An overridden qualified name wins when it is not empty: with "x.t" overridden and "y.t"
    // qualified the table gets "x.t". The bag is optional, and without it the linkable flag is not
    // kept.
    if (failedWith(made->put_Name(name), hr) ||
        failedWith(made->put_Description(description), hr) ||
        failedWith(made->put_Alias(alias), hr) ||
        failedWith(made->put_QualifiedName(overridden.Length() != 0 ? overridden : qualified), hr) ||
        failedWith(made->get_Attributes(&bag), hr) ||
        (bag && failedWith(bag->PutBooleanValue(CComBSTR(kTableIsLinkableKey), linkable), hr)))
        return hr;

    // Passwords are left out here, as the conversion is called with VARIANT_FALSE. info must start
    // null, because the callee would otherwise fill the object it holds.
    if (vbConvertConnection != VARIANT_FALSE && connection) {
        CComPtr<IKZXConnectionInfo> info;
        if (failedWith(ConvertIQEConnectionToIKZXConnectionInfo(connection, VARIANT_FALSE, &info),
                       hr) ||
            failedWith(made->putref_ConnectionInfo(info), hr))
            return hr;
    }
    // The fields are asked for only when wanted, so a table whose fields cannot be read still
    // converts without them. The table's alias is handed down to each field.
    if (vbConvertField != VARIANT_FALSE) {
        CComPtr<IQEFields> fields;
        CComPtr<IKZXFields> dataDefFields;
        if (failedWith(pQETable->get_Fields(&fields), hr) ||
            failedWith(made->get_Fields(&dataDefFields), hr) ||
            failedWith(convertFields(fields, dataDefFields, alias.view(), session), hr))
            return hr;
    }
    *ppKZXTable = made.Detach();
    return S_OK;
}
