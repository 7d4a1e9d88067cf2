// The connection services that decide about a connection rather than read through it: whether
// another connection reaches the same data source with the same logon (so that one may serve
// for both), the capabilities that hold for one query, and the two light checks (whether the
// used fields changed, whether the driver module is there).
#include "qeconnection.h"

#include "bstrtext.h"
#include "dberrorinfo.h"
#include "dbrefptr.h"
#include "qeassert.h"
#include "qecompositequeryinfo.h"
#include "qeconnectionerrors.h"
#include "qeproperties.h"
#include "qesession.h"
#include "variantbytes.h"

#include "atl/combstr.h"
#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_propcoll.h"

#include <new>
#include <utility>

using NQLib500::SWCharString;

namespace {

// "Can Push Down Sorting": off for a query whose plan yields several rowsets.
constexpr uint32_t kCanPushDownSorting = 134;
constexpr uint32_t kCanPushDownSortingDescription = 155;

} // namespace

// ---- Matching --------------------------------------------------------------------------------

HRESULT CQEConnection::MatchesConnection(IQEConnection* pOtherConnection,
                                         QEMatchConnectionOptionEnum matchOptions,
                                         VARIANT_BOOL* pMatches) {
    // A connection that is not matchable answers "no match" with success before pOtherConnection
    // is looked at, so a null other connection is an error only for a matchable one.
    if (!matchable) {
        if (!pMatches)
            return raise(E_POINTER);
        *pMatches = VARIANT_FALSE;
        return S_OK;
    }
    return matchesConnection(pOtherConnection, uint8_t(matchOptions), pMatches);
}

// Carries out the match for a connection that has passed the matchable test. The answer is set to
// VARIANT_FALSE before any work, so a caller that ignores a failed HRESULT still reads "no match".
HRESULT CQEConnection::matchesConnection(IQEConnection* other, uint8_t matchOptions,
                                         VARIANT_BOOL* pMatches) {
    if (!other || !pMatches)
        return raise(E_POINTER);
    *pMatches = VARIANT_FALSE;
    bool matched = false;
    const HRESULT hr =
        matchDriverLogon(other, (matchOptions & QEMatchConnection_MatchAuthentication) != 0,
                         matched);
    if (FAILED(hr))
        return hr;
    *pMatches = matched ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

namespace {

// One side of the comparison: the connection's logon read through its COM interface, as the
// driver sees it (without "Database DLL"), with its binary logon data copied into the record.
HRESULT readLogonProperties(IQEConnection* connection, DbLogonInfo& logon, CQESession* session) {
    CComPtr<IQEProperties> properties;
    const HRESULT hr = connection->get_LogonProperties(&properties);
    if (FAILED(hr))
        return hr;
    // The collection is written straight into the record's own logonProperties, so the record has
    // to exist with its collection before this is called.
    return CQEProperties::toDriverPropertyCollection(properties, *logon.logonProperties, session);
}

HRESULT readBinaryLogonData(IQEConnection* connection, DbLogonInfo& logon) {
    CComVariant bytes;
    HRESULT hr = connection->get_BinaryLogonData(&bytes);
    if (FAILED(hr))
        return hr;
    // A connection without binary logon data leaves the record's binary fields as they were made,
    // and that counts as success.
    if (bytes.vt == VT_EMPTY)
        return S_OK;
    BYTE* copy = nullptr;
    uint32_t length = 0;
    hr = VariantCopyBytes(bytes, &copy, &length);
    // The record owns the copy, also the (empty) one a failure hands out.
    logon.binaryData = copy;
    // The length counts only together with a buffer: if the copy is null the record says 0,
    // whatever VariantCopyBytes left in length.
    logon.binaryDataLength = copy ? length : 0;
    logon.canFreeBinaryData = 1;
    return hr;
}

} // namespace

// Three cases end early with S_OK and matched false: this connection has no driver, the other uses
// a different driver, or the driver cannot compare logons. Otherwise both logons are brought into
// records of the same form and the driver itself decides. A failure to read either side is
// returned as an error, not as "no match".
HRESULT CQEConnection::matchDriverLogon(IQEConnection* other, bool matchAuthentication,
                                        bool& matched) {
    matched = false;
    if (!other)
        return raise(E_POINTER);
    if (!dbDll)
        return S_OK;
    CComBSTR otherDriver;
    HRESULT hr = other->get_DatabaseDLL(&otherDriver);
    if (FAILED(hr))
        return hr;
    // Has to come before the records are filled, since both are handed to this connection's
    // driver, which can only judge a logon meant for itself.
    if (!dbDll->isSameDriver(BstrView(otherDriver)) || !dbDll->canMatchLogonInfo())
        return S_OK;

    DbMatchLogonOptions options{};
    options.size = sizeof(DbMatchLogonOptions);
    // The driver gets the authentication choice as a plain number: 1 when
    // QEMatchConnection_MatchAuthentication is set, otherwise 0.
    options.optionWord = matchAuthentication ? 1u : 0u;
    // Copying from null gives a new record to fill. Both are held by owning pointers, so the many
    // early returns below need no cleanup.
    DbRecordPtr<DbLogonInfo> mine = CopyDbRecord<DbLogonInfo>(nullptr);
    DbRecordPtr<DbLogonInfo> theirs = CopyDbRecord<DbLogonInfo>(nullptr);
    if (!mine || !theirs)
        return raise(E_OUTOFMEMORY);
    SWCharString otherDirectory;
    try {
        // This connection is read through its interface just like the other one, so a difference
        // in how the two are stored cannot pass for a difference in logon. The driver choice is
        // taken out of both, as the drivers have already been compared.
        for (auto [connection, logon] : {std::pair<IQEConnection*, DbLogonInfo*>(this, mine.get()),
                                         std::pair<IQEConnection*, DbLogonInfo*>(other, theirs.get())}) {
            hr = readLogonProperties(connection, *logon, qeSession);
            if (FAILED(hr))
                return hr;
            removeDriverChoice(*logon->logonProperties);
        }
        // Only the other side's directory is fetched; this connection's own is the member
        // currentDirectory, passed to the driver below.
        GetConnectionCurrentDirectory(otherDirectory, other);
        hr = readBinaryLogonData(this, *mine);
        if (SUCCEEDED(hr))
            hr = readBinaryLogonData(other, *theirs);
        if (FAILED(hr))
            return hr;
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    // Both records go through the same step, so that the driver does not see the value set on one
    // side only.
    hr = setSessionManagerValue(mine->value);
    if (SUCCEEDED(hr))
        hr = setSessionManagerValue(theirs->value);
    if (FAILED(hr))
        return hr;

    DbErrorInfo* chain = nullptr;
    // The order of arguments pairs each record with its directory: this connection's comes first
    // in both pairs.
    const DbResult result = dbDll->matchLogonInfo(mine.get(), theirs.get(), currentDirectory,
                                                  otherDirectory, &options, &matched, &chain);
    if (result != DbErr_NoError) {
        // The driver writes matched directly and may have done so before failing, so it is reset
        // to keep a failure from carrying a "true".
        matched = false;
        return raiseDriverError(result, chain);
    }
    // Only the success path releases the chain here; on failure it has been handed to
    // raiseDriverError.
    ReleaseDbErrorInfo(chain);
    return S_OK;
}

// ---- Properties for a query ------------------------------------------------------------------

HRESULT CQEConnection::planHasMultipleRowsets(IQEQueryInfo* queryInfo, bool& multiple) {
    multiple = false;
    // The plan is built just to ask how many rowsets it yields, and the planner is let go on
    // return.
    DbRefPtr<CQECompositeQueryInfo> planner(new (std::nothrow) CQECompositeQueryInfo());
    if (!planner)
        return E_OUTOFMEMORY;
    const HRESULT hr = planner->build(qeSession, queryInfo, 0, 0);
    if (FAILED(hr))
        return hr;
    multiple = planner->hasMultipleRowsets();
    return S_OK;
}

// Works on a copy of the connection's capabilities, so that what is changed for one query does not
// show up in the connection's own set. A null queryInfo is accepted here and gives the plain copy,
// whereas get_PropertiesForQuery refuses it.
HRESULT CQEConnection::getPropertiesForQuery(IQEQueryInfo* queryInfo,
                                             IQEProperties** ppProperties) {
    HRESULT hr = buildCapabilityProperties();
    if (FAILED(hr))
        return hr;
    CQEProperties* copy = nullptr;
    hr = capabilityProperties->copy(qeSession, &copy);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEProperties> held;
    // The reference passes to held, so each failed return below releases the copy. The raw pointer
    // stays in use for addStandardProperty, which is called on the class.
    held.Attach(copy);
    if (queryInfo) {
        bool multiple = false;
        hr = planHasMultipleRowsets(queryInfo, multiple);
        if (FAILED(hr))
            return hr;
        // Rowsets related by the engine are sorted by the engine.
        if (multiple) {
            // A plan with two rowsets gets property 134 as false; a plan with one skips this and
            // keeps what was copied from the connection.
            hr = copy->addStandardProperty(kCanPushDownSorting, kCanPushDownSortingDescription,
                                           QEBooleanValue, CComVariant(false), true, false, true);
            if (FAILED(hr))
                return hr;
        }
    }
    if (!ppProperties)
        return raise(E_POINTER);
    if (!held)
        return raise(E_FAIL);
    *ppProperties = held.Detach();
    return S_OK;
}

HRESULT CQEConnection::get_PropertiesForQuery(IQEQueryInfo* queryInfo,
                                              IQEProperties** ppProperties) {
    if (!queryInfo || !ppProperties)
        return raise(E_POINTER);
    return getPropertiesForQuery(queryInfo, ppProperties);
}

// ---- Presetting ------------------------------------------------------------------------------

HRESULT CQEConnection::SetProperties(IKZXConnectionInfo* pKZXConnectionInfo) {
    if (!pKZXConnectionInfo)
        return raise(E_POINTER);
    return presetCapabilityProperties(pKZXConnectionInfo);
}

// ---- Light checks ----------------------------------------------------------------------------

HRESULT CQEConnection::checkForChanges(IQEFields*, VARIANT_BOOL* pHasChanged) {
    if (!pHasChanged)
        return raise(E_POINTER);
    // Changes are not looked for: the caller always resynchronises.
    *pHasChanged = VARIANT_TRUE;
    return S_OK;
}

HRESULT CQEConnection::CheckForChanges(IQEFields* usedFields, VARIANT_BOOL* hasChanged) {
    return checkForChanges(usedFields, hasChanged);
}

// Answers for the driver module only: the server is not contacted, so its answer stays "unknown".
// Without a driver the call fails with E_UNEXPECTED, but both answers are already set by then.
HRESULT CQEConnection::checkDataSourceAvailability(QEDataSourceAvailabilityEnum* pDllAvailable,
                                                   QEDataSourceAvailabilityEnum* pServerAvailable) {
    if (!pDllAvailable || !pServerAvailable) {
        QE_ASSERT(false);
        return raise(E_INVALIDARG);
    }
    *pDllAvailable = QEDataSourceNotAvailable;
    *pServerAvailable = QEDataSourceAvailabilityUnknown;
    if (!dbDll)
        return raise(E_UNEXPECTED);
    DbErrorInfo* chain = nullptr;
    // The result of the check becomes the answer and not an error, so the method returns S_OK for
    // an unusable driver too.
    if (dbDll->verifyInitialized(&chain) == DbErr_NoError)
        *pDllAvailable = QEDataSourceAvailable;
    // A driver that cannot be used is only reported as not available.
    ReleaseDbErrorInfo(chain);
    return S_OK;
}

HRESULT CQEConnection::CheckDataSourceAvailability(QEDataSourceAvailabilityEnum* pDllAvailable,
                                                   QEDataSourceAvailabilityEnum* pServerAvailable) {
    return checkDataSourceAvailability(pDllAvailable, pServerAvailable);
}
