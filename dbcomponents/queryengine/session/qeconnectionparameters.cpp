// The connection's parameters: the values a driver asks for the connection as a whole, fetched
// on first use, resynchronised with the driver, made by callers, and handed to the driver with
// the values given (for the Java-beans and XML drivers every parameter, with the report
// server's user and logon token filled in).
#include "qeconnection.h"

#include "bstrtext.h"
#include "createparameterfromarguments.h"
#include "dberrorinfo.h"
#include "driverlistfixups.h"
#include "mergeparameters.h"
#include "qeassert.h"
#include "qeparameter.h"
#include "qeparameterrecord.h"
#include "qeparameters.h"
#include "qeparametervalues.h"
#include "qesession.h"
#include "secretbstr.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "ikzxorbitanesdksession.h"
#include "ikzxorbitanesessionmanager.h"
#include "ikzxorbitaneuserinfo.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <cstdlib>
#include <cstring>

using NQLib500::SWCharString;

namespace {

// Both names are matched without regard to case against the names the driver gave its parameters.
constexpr char16_t kUserParameterName[] = u"QMUSER";
constexpr char16_t kTokenParameterName[] = u"QMTOKEN";

// The parameter arrays handed to a driver, freed with their entries on every path.
struct DriverParameterArrays {
    // Both arrays must hold this many entries, since the destructor passes the one count for both;
    // it stays 0 until both arrays exist.
    uint32_t count = 0;
    DbParameter** parameters = nullptr;
    DbValue** values = nullptr;

    DriverParameterArrays() noexcept = default;
    // A copy would free the same arrays a second time, so the holder cannot be copied.
    DriverParameterArrays(const DriverParameterArrays&) = delete;
    DriverParameterArrays& operator=(const DriverParameterArrays&) = delete;
    ~DriverParameterArrays() { FreeDbParameterAndValueArrays(count, &parameters, &values); }
};

// The report server's user name and logon token, as far as the session manager gives them;
// failures leave what is known.
void readReportServerLogon(IKZXOrbitaneSessionManager* manager, CQESession* session,
                           SecretBstr& user, SecretBstr& token) {
    // Works in steps from the least to the most demanding source, and each step that fails returns
    // with what the earlier ones found. A manager that gives a token but no session thus yields
    // the token and an empty user.
    VARIANT_BOOL connected = VARIANT_FALSE;
    if (FAILED(manager->get_State(&connected)) || FAILED(manager->get_OrbitaneToken(&token.text)))
        return;
    // Either sign of a logon is enough to go on: a connected manager without a token, or a token
    // while the state says not connected. Only when both are lacking is there nothing to read.
    if (connected == VARIANT_FALSE && token.view().empty())
        return;
    CComPtr<IUnknown> orbitaneSession;
    if (FAILED(manager->get_OrbitaneSession(&orbitaneSession)) || !orbitaneSession)
        return;
    SecretBstr sessionToken;
    // The session's own token takes precedence over the manager's. It is read into a separate
    // holder first, so a failing call leaves the manager's token in place.
    if (session && SUCCEEDED(session->getOrbitaneToken(&sessionToken.text))) {
        token.clear();
        std::swap(token.text, sessionToken.text);
    }
    CComPtr<IKZXOrbitaneSdkSession> sdkSession;
    if (FAILED(orbitaneSession->QueryInterface(IID_IKZXOrbitaneSdkSession,
                                               reinterpret_cast<void**>(&sdkSession))) ||
        !sdkSession)
        return;
    CComPtr<IKZXOrbitaneUserInfo> userInfo;
    if (FAILED(sdkSession->GetCurrentUserInfo(&userInfo)) || !userInfo)
        return;
    SecretBstr name;
    if (SUCCEEDED(userInfo->get_UserName(&name.text))) {
        // The old text is cleared before the swap, so the local holder takes away an empty string
        // and the caller's holder owns the name.
        user.clear();
        std::swap(user.text, name.text);
    }
}

// The value becomes a string value holding the text (empty when there is none).
bool setStringValue(DbValue*& value, std::u16string_view text) {
    // The value is a reference to the array's slot, so one made here is stored in the array and
    // freed with it. A value that already exists is reused and only its content changes.
    if (!value) {
        value = static_cast<DbValue*>(std::malloc(sizeof(DbValue)));
        if (!value)
            return false;
        InitDbValue(value, QEStringValue);
    }
    // One element more than the text for the terminator: four characters take five elements, and
    // an empty text still gets a buffer holding just the 0.
    DbChar* copy = static_cast<DbChar*>(std::malloc((text.size() + 1) * sizeof(DbChar)));
    if (!copy)
        return false;
    std::memcpy(copy, text.data(), text.size() * sizeof(DbChar));
    copy[text.size()] = 0;
    // From here the buffer belongs to the value, so it is not freed in this function.
    SetDbValueBuffer(value, QEStringValue, copy, false);
    return true;
}

} // namespace

// ---- The collection ---------------------------------------------------------------------------

HRESULT CQEConnection::createConnectionParameters(const std::vector<IQEParameter*>* list) {
    // An existing collection is kept and the list is then ignored, so a caller with a list to
    // adopt must come before anything else has made the collection.
    if (conParameters)
        return S_OK;
    CQEParameters* made = nullptr;
    HRESULT hr = CQEParameters::CreateInstance(&made, qeSession);
    if (FAILED(hr))
        return hr;
    conParameters = made;
    if (!list)
        return S_OK;
    for (IQEParameter* parameter : *list) {
        hr = conParameters->append(parameter);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Asks the driver afresh at each call and leaves the connection's own collection alone; the first
// fetch and the resync both build on it. It needs a loaded driver and an open server handle, and
// clears the list before checking for them.
HRESULT CQEConnection::fetchDriverConnectionParameters(DbRecordList<DbParameter>& records) {
    records.clear();
    if (!dbDll || !dllServerHandle)
        return raise(E_UNEXPECTED);
    DbConnectionParameterOptions options;
    InitDbConnectionParameterOptions(&options);
    DbErrorInfo* chain = nullptr;
    const DbResult result =
        dbDll->getConnectionParameters(dllServerHandle, &options, records, &chain);
    // A driver without connection parameters has none.
    if (result != DbErr_NoError && result != DbErr_NotImplemented)
        return raiseDriverError(result, chain);
    // The error chain has one owner on each path: raiseDriverError receives it on failure, and it
    // is released here otherwise, as a successful call may still have left one.
    ReleaseDbErrorInfo(chain);
    try {
        // Names are completed before the records leave this method, because parameters are later
        // matched by name. An allocation failure becomes an HRESULT here, so it does not pass
        // through the callers as an exception.
        NameUnnamedDbParameters(records);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    return S_OK;
}

// Does nothing once a collection exists, even an empty one, so the driver is asked at most once
// this way; later differences come in through the resync.
HRESULT CQEConnection::fetchConnectionParameters() {
    if (conParameters)
        return S_OK;
    // The driver is asked before the collection is made. If it fails, conParameters stays null and
    // the next call tries again.
    DbRecordList<DbParameter> records;
    HRESULT hr = fetchDriverConnectionParameters(records);
    if (FAILED(hr))
        return hr;
    hr = createConnectionParameters();
    if (FAILED(hr))
        return hr;
    for (DbRecordPtr<DbParameter>& record : records) {
        if (!record)
            continue;
        CQEParameter* parameter = nullptr;
        hr = CQEParameter::CreateInstance(&parameter, qeSession, nullptr, record.get());
        if (FAILED(hr))
            return hr;
        // Holds a reference of its own for this pass, so the parameter stays alive across the
        // append and is let go on the error return too.
        const CComPtr<IQEParameter> kept(parameter);
        hr = conParameters->append(parameter);
        if (FAILED(hr))
            return hr;
        // The parameter is now in the collection, so the driver's record is freed at once and not
        // kept until the whole list is done.
        record.reset();
    }
    return S_OK;
}

HRESULT CQEConnection::get_ConnectionParameters(IQEParameters** ppParameters) {
    if (!ppParameters)
        return raise(E_POINTER);
    *ppParameters = nullptr;
    if (!conParameters) {
        // Read before logon the collection is made empty, and stays so until a resync.
        const HRESULT hr = isOpen() ? fetchConnectionParameters() : createConnectionParameters();
        if (FAILED(hr))
            return hr;
    }
    if (!conParameters) {
        QE_ASSERT(false);
        return raise(E_FAIL);
    }
    IQEParameters* face = conParameters;
    // The caller gets a reference of its own and must release it; the connection goes on using the
    // same collection, so changes made through this pointer are seen here.
    face->AddRef();
    *ppParameters = face;
    return S_OK;
}

HRESULT CQEConnection::resyncConnectionParameters(QEChangeTypeEnum* pChanges) {
    if (!pChanges)
        return raise(E_POINTER);
    // Once a resync reported a change, every later one reports the same.
    if (conParameterChanges != 0) {
        *pChanges = QEChangeTypeEnum(conParameterChanges);
        return S_OK;
    }
    if (!conParameters)
        return fetchConnectionParameters();
    *pChanges = QEChange_None;
    DbRecordList<DbParameter> records;
    HRESULT hr = fetchDriverConnectionParameters(records);
    if (FAILED(hr))
        return hr;
    // The merge reports what it changed as a number, which is kept in conParameterChanges. With 0
    // the next resync asks the driver again; with any other number it returns that number without
    // a driver call.
    uint32_t changes = 0;
    hr = MergeParameterList(records, qeSession, nullptr, conParameters, changes);
    *pChanges = QEChangeTypeEnum(changes);
    conParameterChanges = changes;
    return hr;
}

HRESULT CQEConnection::ResyncConnectionParameters(QEChangeTypeEnum* pConParameterChanges) {
    return resyncConnectionParameters(pConParameterChanges);
}

HRESULT CQEConnection::MakeConnectionParameter(BSTR pName, BSTR pDesc,
                                               QEParameterDirectionEnum direction,
                                               QEValueTypeEnum pDataType, LONG size,
                                               LONG attributes_, VARIANT_BOOL nullable,
                                               VARIANT_BOOL multipleVals, VARIANT_BOOL ranges,
                                               VARIANT defValue, IQEParameter** ppParameter) {
    // Makes an empty collection when there is none and does not ask the driver. Since the
    // collection then exists, a later read returns it with only the parameters made by callers
    // until a resync merges the driver's.
    if (!conParameters) {
        const HRESULT hr = createConnectionParameters();
        if (FAILED(hr) || !conParameters) {
            QE_ASSERT(false);
            return FAILED(hr) ? hr : raise(E_FAIL);
        }
    }
    // The default value is passed by address, so these arguments are good only for the length of
    // this call.
    const QEParameterArguments arguments(pName, pDesc, direction, pDataType, size, attributes_,
                                         nullable, multipleVals, ranges, &defValue);
    return CreateParameterFromArguments(qeSession, nullptr, arguments, conParameters,
                                        ppParameter);
}

HRESULT CQEConnection::getUsedConnectionParameters(LONG, IQEFields*,
                                                   IQEParameters** ppParameters) {
    if (!ppParameters)
        return raise(E_POINTER);
    *ppParameters = nullptr;
    // Every connection parameter: which ones a query needs is not looked at here.
    return get_ConnectionParameters(ppParameters);
}

HRESULT CQEConnection::get_UsedConnectionParameters(LONG userID, IQEFields* usedFields,
                                                    IQEParameters** ppParameters) {
    return getUsedConnectionParameters(userID, usedFields, ppParameters);
}

// ---- Values for the driver --------------------------------------------------------------------

HRESULT CQEConnection::setConnectionParameterValues(IQEParameterValues* values) {
    // The order of the steps matters: the caller's values fill the arrays, the missing parameters
    // are added, the logon is written over them, and only then does the driver see the result.
    if (!dbDll || !dllServerHandle)
        return raise(E_UNEXPECTED);
    DriverParameterArrays arrays;
    HRESULT hr = S_OK;
    if (values) {
        // The arrays can be drawn only from this library's own class, so another implementation of
        // the interface is refused. A null argument is allowed and starts with a count of 0.
        auto* given = dynamic_cast<CQEParameterValues*>(values);
        if (!given)
            return raise(E_INVALIDARG);
        hr = given->getDbParameterValues(arrays.count, arrays.parameters, arrays.values);
        if (FAILED(hr))
            return hr;
    }
    // This extra reference is for addConnectionParametersForDriver, which releases it. The
    // collection is not fetched here; when it was never read, the pointer is null and nothing is
    // added.
    IQEParameters* all = conParameters;
    if (all)
        all->AddRef();
    hr = addConnectionParametersForDriver(all, arrays.count, arrays.parameters, arrays.values);
    if (FAILED(hr))
        return hr;
    // Must follow the adding step, because it only fills records already in the arrays and never
    // creates one.
    hr = setOrbitaneLogonParameterValues(arrays.count, arrays.parameters, arrays.values);
    if (FAILED(hr))
        return hr;
    DbErrorInfo* chain = nullptr;
    // The arrays remain owned by this method and are freed when it returns, whatever the driver
    // answers. A driver that does not implement the call counts as success.
    const DbResult result = dbDll->setConnectionParameterValues(
        dllServerHandle, arrays.count, arrays.parameters, arrays.values, &chain);
    if (result != DbErr_NoError && result != DbErr_NotImplemented)
        return raiseDriverError(result, chain);
    ReleaseDbErrorInfo(chain);
    return S_OK;
}

HRESULT CQEConnection::SetConnectionParameterValues(IQEParameterValues* conParameterValues) {
    return setConnectionParameterValues(conParameterValues);
}

HRESULT CQEConnection::addConnectionParametersForDriver(IQEParameters* parameters,
                                                        uint32_t& count,
                                                        DbParameter**& parameterRecords,
                                                        DbValue**& values) {
    // The reference handed over goes on every path.
    const CComPtr<IQEParameters> held(parameters);
    // The holder has already added its own reference, so giving up the one handed over leaves
    // exactly one, which goes when the method returns.
    if (parameters)
        parameters->Release();
    // For other drivers the caller's arrays go through as they are, without the parameters it left
    // out.
    if (!dbDll || !dbDll->isBeanLinkOrXmlFeedDriver() || !parameters)
        return S_OK;
    LONG total = 0;
    HRESULT hr = parameters->get_Count(&total);
    if (FAILED(hr))
        return hr;
    // Completeness is judged by the count alone. With three parameters and three given the arrays
    // stay as they are; with three and one given, new arrays of three are built.
    if (total <= 0 || uint32_t(total) == count)
        return S_OK;
    DriverParameterArrays made;
    // Zeroed memory matters: on an early return the entries not yet reached are null and not stray
    // pointers.
    made.parameters = static_cast<DbParameter**>(std::calloc(size_t(total), sizeof(DbParameter*)));
    made.values = static_cast<DbValue**>(std::calloc(size_t(total), sizeof(DbValue*)));
    if (!made.parameters || !made.values)
        return raise(E_OUTOFMEMORY);
    // Set only now that both arrays exist; before this the cleanup sees 0 entries and cannot walk
    // an array that was not allocated.
    made.count = uint32_t(total);
    for (LONG i = 0; i < total; ++i) {
        CComPtr<IQEParameter> parameter;
        hr = parameters->get_Item(CComVariant(int32_t(i)), &parameter);
        if (FAILED(hr))
            return hr;
        CComBSTR name;
        hr = parameter->get_Name(&name);
        if (FAILED(hr))
            return hr;
        // The caller's record and value for that name, when it gave one.
        uint32_t given = count;
        // The starting value, count, stands for not found, and the loop stops at the first match.
        // With two given records a match on the second leaves 1, and no match leaves 2.
        for (uint32_t j = 0; j < count && given == count; ++j) {
            if (parameterRecords[j] && parameterRecords[j]->parameterName &&
                SWCharString::equalsNoCase(parameterRecords[j]->parameterName,
                                           BstrView(name)))
                given = j;
        }
        if (given < count) {
            // Record and value are copied, not moved, because the caller's arrays must remain
            // whole in case a later parameter fails.
            made.parameters[i] = CopyDbRecord<DbParameter>(parameterRecords[given]).release();
            made.values[i] = static_cast<DbValue*>(std::malloc(sizeof(DbValue)));
            if (!made.parameters[i] || !made.values[i] ||
                InitDbValueCopy(made.values[i], values[given]) != DbErr_NoError)
                return raise(E_OUTOFMEMORY);
            continue;
        }
        made.parameters[i] = static_cast<DbParameter*>(std::malloc(sizeof(DbParameter)));
        if (!made.parameters[i])
            return raise(E_OUTOFMEMORY);
        // Initialised before the conversion, so a conversion that fails leaves a record the
        // cleanup can free.
        InitDbParameter(made.parameters[i]);
        hr = ConvertIQEParameterToDbParameter(parameter, made.parameters[i], qeSession);
        if (FAILED(hr))
            return hr;
        made.values[i] = static_cast<DbValue*>(std::malloc(sizeof(DbValue)));
        if (!made.values[i])
            return raise(E_OUTOFMEMORY);
        // The driver gets an entry of unknown type for a parameter without a given value. The user
        // and token entries become strings in the logon step.
        InitDbValue(made.values[i], QEUnknownValue);
    }
    // The old arrays are freed only after every entry was built, so any failure above leaves the
    // caller's three variables unchanged.
    FreeDbParameterAndValueArrays(count, &parameterRecords, &values);
    // Emptying the local holder while handing over keeps its destructor from freeing the arrays
    // the caller now owns.
    count = std::exchange(made.count, 0);
    parameterRecords = std::exchange(made.parameters, nullptr);
    values = std::exchange(made.values, nullptr);
    return S_OK;
}

HRESULT CQEConnection::setOrbitaneLogonParameterValues(uint32_t count,
                                                       DbParameter** parameterRecords,
                                                       DbValue** values) {
    if (!dbDll || !dbDll->isBeanLinkOrXmlFeedDriver() || count == 0)
        return S_OK;
    SecretBstr user;
    SecretBstr token;
    // Without a session or a manager both texts stay empty, and the loop below still writes them.
    if (const CComPtr<IKZXOrbitaneSessionManager> manager =
            qeSession ? qeSession->getSessionManager() : nullptr)
        readReportServerLogon(manager, qeSession, user, token);
    for (uint32_t i = 0; i < count; ++i) {
        DbParameter* record = parameterRecords[i];
        if (!record || !record->parameterName)
            continue;
        // A match overwrites whatever value the caller gave for that name; all other records are
        // left alone.
        const bool isUser = SWCharString::equalsNoCase(record->parameterName, kUserParameterName);
        const bool isToken = SWCharString::equalsNoCase(record->parameterName, kTokenParameterName);
        if (!isUser && !isToken)
            continue;
        // Direction and type are forced to an input string, so the record agrees with the string
        // value stored beside it.
        record->direction = QEInputParameter;
        record->valueType = QEStringValue;
        // Failures on the report server's side are never reported; nor is a value that
        // cannot be written (the driver then gets the parameter without one).
        if (!setStringValue(values[i], isUser ? user.view() : token.view()))
            QE_ASSERT(false);
    }
    return S_OK;
}
